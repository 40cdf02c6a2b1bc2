/*
 * Applies one shared bar look at load and again after later navigation, which it hears of because
 * the controller is its own delegate.
 */
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"

#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"

void applyMediaServerBarLook(UINavigationBar& bar) { applyAppNavigationBarAppearance(bar); }

void MediaServerBarLookNC::viewDidLoad() {
    UINavigationController::viewDidLoad();
    delegate = std::dynamic_pointer_cast<UINavigationControllerDelegate>(shared());
    applyMediaServerBarLook(*navigationBar());
}

UIStatusBarStyle MediaServerBarLookNC::preferredStatusBarStyle() const {
    auto top = topViewController();
    // An empty stack has no top screen to ask, so the default style is given.
    return top ? top->preferredStatusBarStyle() : UIStatusBarStyle::defaultStyle;
}

void MediaServerBarLookNC::didShow(UINavigationController&, UIViewController& shown, bool) {
    // The cast matches subclasses of the detail page too.
    if (dynamic_cast<MediaServerItemDetailVC*>(&shown)) return;
    applyMediaServerBarLook(*navigationBar());
}
