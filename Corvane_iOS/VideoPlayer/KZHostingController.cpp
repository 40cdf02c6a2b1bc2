#include "Corvane_iOS/VideoPlayer/KZHostingController.h"

#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerBrightnessObserver.h"
#include "Platform/UIKit/UIScreen.h"

KZHostingController::KZHostingController(std::shared_ptr<KZPlayerView> rootView)
    : UIHostingController<KZPlayerView>(std::move(rootView)) {
    setOverrideUserInterfaceStyle(UIUserInterfaceStyle::dark);
}

KZHostingController::~KZHostingController() { isPlayerPresented = false; }

void KZHostingController::viewDidLoad() {
    UIHostingController<KZPlayerView>::viewDidLoad();
    view()->setBackgroundColor(UIColor::black());
}

// The stored brightnesses read 0 (or no number) as full brightness, never as a dark screen.
void KZHostingController::viewDidAppear(bool animated) {
    UIHostingController<KZPlayerView>::viewDidAppear(animated);
    if (KZDefaults::enablePlayerBrightness() && KZDefaults::object(SettingKeysLumora::playerBrightness))
        UIScreen::main()->setBrightness(KZDefaults::playerBrightness());
    if (auto observer = rootView()->playerBrightnessObserver()) observer->startRecording();
}

void KZHostingController::viewWillDisappear(bool animated) {
    UIHostingController<KZPlayerView>::viewWillDisappear(animated);
    if (!KZDefaults::enablePlayerBrightness()) return;
    // The interface's brightness coming back is not the user's choice for the player: the
    // screen stops recording before it, or the player's brightness would be overwritten.
    if (auto observer = rootView()->playerBrightnessObserver()) observer->stopRecording();
    UIScreen::main()->setBrightness(KZDefaults::userInterfaceBrightness());
}

void KZHostingController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    UIHostingController<KZPlayerView>::viewWillTransitionToSize(size, coordinator);
    std::weak_ptr<KZPlayerViewModel> model = PlayLauncher::shared().playViewModel;
    coordinator.animateAlongsideTransition({}, [model, size](const UIViewControllerTransitionCoordinator::Context&) {
        if (auto viewModel = model.lock()) viewModel->isLandscapeUIMode.set(size.width > size.height);
    });
}
