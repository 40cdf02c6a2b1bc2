#pragma once
// The navigation controller that carries the core-engine player: it decides which
// orientations the player may take (the rest of the app stays upright), hides the status bar,
// tells the player's view model whether it is laid out in landscape, and turns the app back to
// portrait when the player is gone. Main thread only.

#include "Platform/UIKit/UINavigationController.h"

class KZNavigationController : public UINavigationController {
public:
    KZNavigationController();
    explicit KZNavigationController(const std::shared_ptr<UIViewController>& root);

    // The device orientation when the controller was made.
    const UIDeviceOrientation currentOrientation;

    bool shouldAutorotate() const override { return false; }
    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
    void viewDidDisappear(bool animated) override;
};
