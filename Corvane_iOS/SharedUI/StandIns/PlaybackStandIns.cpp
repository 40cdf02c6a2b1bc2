#include "Corvane_iOS/SharedUI/StandIns/PlaybackStandIns.h"

#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Platform/UIKit/UIScreen.h"

KZHostingController::~KZHostingController() {
    isPlayerPresented = false;
}

void KZHostingController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::black());
}

void KZHostingController::viewWillAppear(bool) {
    if (KZDefaults::enablePlayerBrightness() && KZDefaults::object(SettingKeysLumora::playerBrightness))
        UIScreen::main()->setBrightness(KZDefaults::playerBrightness());
}

void KZHostingController::viewWillDisappear(bool) {
    if (KZDefaults::enablePlayerBrightness())
        UIScreen::main()->setBrightness(KZDefaults::userInterfaceBrightness());
}

void KZHostingController::viewWillTransitionToSize(CGSize size,
                                                   UIViewControllerTransitionCoordinator& coordinator) {
    UIHostingController<KZPlayerView>::viewWillTransitionToSize(size, coordinator);
    rootView()->viewModel()->isLandscapeUIMode.set(size.width > size.height);
}
