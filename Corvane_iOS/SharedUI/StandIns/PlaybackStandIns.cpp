/*
 * Switches the screen between the player's and the interface's brightness as the player comes and
 * goes, and passes size changes on to the view model. On appearing, the brightness is set before
 * recording starts, so that this change is not taken for the user's.
 */
#include "Corvane_iOS/SharedUI/StandIns/PlaybackStandIns.h"

#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "KZPlayerUI/PlayerBrightnessObserver.h"
#include "Platform/UIKit/UIScreen.h"

KZHostingController::~KZHostingController() {
    // Cleared when the controller ends, not in viewWillDisappear, which can also run while the
    // screen is only covered.
    isPlayerPresented = false;
}

void KZHostingController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::black());
}

void KZHostingController::viewWillAppear(bool) {
    // Applied only if a player brightness has been stored; otherwise the screen keeps the
    // brightness it has.
    if (KZDefaults::enablePlayerBrightness() && KZDefaults::object(SettingKeysLumora::playerBrightness))
        UIScreen::main()->setBrightness(KZDefaults::playerBrightness());
    if (auto observer = rootView()->playerBrightnessObserver()) observer->startRecording();
}

void KZHostingController::viewWillDisappear(bool) {
    if (!KZDefaults::enablePlayerBrightness()) return;
    // The interface's brightness coming back is not the user's choice for the player: the
    // screen stops recording before it, or the player's brightness would be overwritten.
    if (auto observer = rootView()->playerBrightnessObserver()) observer->stopRecording();
    UIScreen::main()->setBrightness(KZDefaults::userInterfaceBrightness());
}

void KZHostingController::viewWillTransitionToSize(CGSize size,
                                                   UIViewControllerTransitionCoordinator& coordinator) {
    UIHostingController<KZPlayerView>::viewWillTransitionToSize(size, coordinator);
    // Wider than high counts as landscape; a square does not.
    rootView()->viewModel()->isLandscapeUIMode.set(size.width > size.height);
}
