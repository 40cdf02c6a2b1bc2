#pragma once
// A custom presentation for panels: a sheet 360 points deep sliding up from the bottom on a
// phone held upright, or a full-height side panel sliding in from the right on iPad and on a
// phone in landscape, over a dimmed background whose tap dismisses it. A presenter keeps one
// manager, sets the panel's style to custom and its transitioning delegate to the manager.

#include "Platform/UIKit/UIPresentationController.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>

class ActionPresentationController;

class ActionViewTransitionManager : public UIViewControllerTransitioningDelegate,
                                    public UIAdaptivePresentationControllerDelegate,
                                    public std::enable_shared_from_this<ActionViewTransitionManager> {
public:
    ActionViewTransitionManager();
    bool disableCompactHeight = false;
    // Kept for presenters; the geometry does not read it.
    std::optional<CGSize> frameSize;

    std::shared_ptr<UIPresentationController> presentationController(
        const std::shared_ptr<UIViewController>& presented, const std::shared_ptr<UIViewController>& presenting,
        const std::shared_ptr<UIViewController>& source) override;
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationController(
        const std::shared_ptr<UIViewController>& presented, const std::shared_ptr<UIViewController>& presenting,
        const std::shared_ptr<UIViewController>& source) override;
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForDismissed(
        const std::shared_ptr<UIViewController>& dismissed) override;
    UIModalPresentationStyle adaptivePresentationStyle(UIPresentationController& controller,
                                                       const UITraitCollection& traits) override;
};

class ActionPresentationController : public UIPresentationController {
public:
    static constexpr double sheetDepth = 360;
    ActionPresentationController(const std::shared_ptr<UIViewController>& presented,
                                 const std::shared_ptr<UIViewController>& presenting)
        : UIPresentationController(presented, presenting) {}

    std::shared_ptr<UIView> dimmingView;
    bool enableDimmingViewInteraction = true;

    void setupDimmingView();
    // The panel's size within a parent of `parentSize` (zero without a main window).
    CGSize sheetSize(CGSize parentSize) const;

    CGRect frameOfPresentedViewInContainerView() const override;
    void presentationTransitionWillBegin() override;
    void dismissalTransitionWillBegin() override;
    void containerViewWillLayoutSubviews() override;
    CGSize sizeForChildContentContainer(const UIViewController* child, CGSize parentSize) const override;
    // A tap on the dimmed area: closes the keyboard when it is up, else dismisses the panel.
    void handleTap();
};

class ActionViewAnimator : public UIViewControllerAnimatedTransitioning {
public:
    explicit ActionViewAnimator(bool isPresentation) : isPresentation(isPresentation) {}
    const bool isPresentation;
    double transitionDuration(const UIViewControllerContextTransitioning*) const override { return 0.3; }
    void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
};
