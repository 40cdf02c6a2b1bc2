#include "Corvane_iOS/Home/HomeNC.h"

#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"

std::shared_ptr<HomeNC> HomeNC::make() { return std::make_shared<HomeNC>(HomeVC::make()); }

void HomeNC::viewDidLoad() {
    UINavigationController::viewDidLoad();
    delegate = std::static_pointer_cast<HomeNC>(shared_from_this());
}

UIStatusBarStyle HomeNC::preferredStatusBarStyle() const {
    auto top = topViewController();
    return top ? top->preferredStatusBarStyle() : UIStatusBarStyle::defaultStyle;
}

void HomeNC::didShow(UINavigationController&, UIViewController& shown, bool) {
    // The detail page and the search hide the bar themselves (the search's own field and Cancel
    // take its place): showing it again under them would leave the search laid out for a
    // bar it does not have.
    if (dynamic_cast<MediaDetailVC*>(&shown) || dynamic_cast<HomeSearchVC*>(&shown)) return;
    // A detail page hides the bar as it leaves; the screens below it keep theirs.
    if (isNavigationBarHidden()) setNavigationBarHidden(false, false);
    setupNavigationBarAppearance();
}

void HomeNC::setupNavigationBarAppearance() { applyAppNavigationBarAppearance(*navigationBar()); }
