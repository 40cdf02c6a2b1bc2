#pragma once
// The Home tab's navigation controller: the home screen at its root, the detail pages and
// lists pushed above it. It gives its bar the app's look after every controller it shows,
// except a detail page, which sets its own. Main queue only.

#include "Platform/UIKit/UINavigationController.h"

#include <memory>

class HomeNC : public UINavigationController, public UINavigationControllerDelegate {
public:
    using UINavigationController::UINavigationController;
    // With the home screen of the storyboard "Home" as its root.
    static std::shared_ptr<HomeNC> make();

    void viewDidLoad() override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    void didShow(UINavigationController&, UIViewController& shown, bool animated) override;
    virtual void setupNavigationBarAppearance();
};
