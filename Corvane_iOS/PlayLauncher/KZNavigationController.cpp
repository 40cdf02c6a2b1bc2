/*
 * Decides which way up the screens in this navigation stack may be shown and keeps the player
 * informed of the current shape. The app lock, the player's manual choice and the user's default
 * setting are asked in turn, and the first that applies wins. The player model is held weakly by
 * the shared PlayLauncher, so each use locks it and copes with there being none. Leaving the
 * screen asks for portrait again.
 */
#include "Corvane_iOS/PlayLauncher/KZNavigationController.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

KZNavigationController::KZNavigationController() : currentOrientation(KitFoundation::currentDeviceOrientation()) {}

KZNavigationController::KZNavigationController(const std::shared_ptr<UIViewController>& root)
    : UINavigationController(root), currentOrientation(KitFoundation::currentDeviceOrientation()) {}

namespace {
bool defaultLandscape() { return CXDefaults::boolForKey("enableDefaultLandscapeDisplay", true); }
} // namespace

// The order of the checks is the rule: the lock outranks a manual choice, and a manual choice
// outranks the default. isViewLoaded() comes first because asking UIKit for a view loads it.
unsigned KZNavigationController::supportedInterfaceOrientations() const {
    // While the app lock covers the app on a phone, only upright.
    if (UIDevice::current().userInterfaceIdiom() != UIUserInterfaceIdiom::pad && isViewLoaded()) {
        UIWindow* window = const_cast<KZNavigationController*>(this)->view()->window();
        auto root = window ? window->rootViewController() : nullptr;
        if (root) {
            for (auto& child : root->children())
                if (std::dynamic_pointer_cast<PasswordProtectionVC>(child)) return UIInterfaceOrientationMask::portrait;
        }
    }
    auto model = PlayLauncher::shared().playViewModel.lock();
    if (model && model->manuallyChangeToPortrait.get()) return UIInterfaceOrientationMask::portrait;
    if (model && model->manuallyChangeToLandscape.get()) return UIInterfaceOrientationMask::landscape;
    return defaultLandscape() ? UIInterfaceOrientationMask::landscapeRight : UIInterfaceOrientationMask::all;
}

// The device orientation held in currentOrientation comes before the manual choice here, so a
// phone already in landscape keeps its side.
UIInterfaceOrientation KZNavigationController::preferredInterfaceOrientationForPresentation() const {
    if (currentOrientation == UIDeviceOrientation::landscapeLeft) return UIInterfaceOrientation::landscapeLeft;
    if (currentOrientation == UIDeviceOrientation::landscapeRight) return UIInterfaceOrientation::landscapeRight;
    auto model = PlayLauncher::shared().playViewModel.lock();
    if (model && model->manuallyChangeToPortrait.get()) return UIInterfaceOrientation::portrait;
    if (model && model->manuallyChangeToLandscape.get()) return UIInterfaceOrientation::landscapeRight;
    return defaultLandscape() ? UIInterfaceOrientation::landscapeRight : UIInterfaceOrientation::portrait;
}

void KZNavigationController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    UINavigationController::viewWillTransitionToSize(size, coordinator);
    // size is captured by value because the block can run after this method has returned. A square
    // size counts as portrait.
    coordinator.animateAlongsideTransition({}, [size](const UIViewControllerTransitionCoordinator::Context&) {
        if (auto model = PlayLauncher::shared().playViewModel.lock()) model->isLandscapeUIMode.set(size.width > size.height);
    });
}

void KZNavigationController::viewDidDisappear(bool animated) {
    UINavigationController::viewDidDisappear(animated);
    KitFoundation::requestOrientation(UIInterfaceOrientation::portrait, UIInterfaceOrientationMask::portrait);
}
