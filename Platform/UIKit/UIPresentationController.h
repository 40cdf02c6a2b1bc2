#pragma once
// Manages one modal presentation: where the presented view sits in the container view (a
// full-window view the presentation adds to the window) and what surrounds it (dimming).
// The platform's styles use the built-in controllers; custom presentations subclass this.
// Created per presentation and released after it. Main thread only.

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewControllerTransitioning.h"

#include <memory>

class UIViewController;
enum class UIModalPresentationStyle;

class UIPresentationController : public std::enable_shared_from_this<UIPresentationController> {
public:
    UIPresentationController(const std::shared_ptr<UIViewController>& presented,
                             const std::shared_ptr<UIViewController>& presenting);
    virtual ~UIPresentationController() = default;

    std::shared_ptr<UIViewController> presentedViewController() const { return presented_.lock(); }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // The container view, set when the presentation starts.
    UIView* containerView() const { return container_.get(); }
    std::shared_ptr<UIView> presentedView() const;
    std::weak_ptr<UIAdaptivePresentationControllerDelegate> delegate;
    UITraitCollection traitCollection() const;

    // Where the presented view goes in the container (the default: all of it).
    virtual CGRect frameOfPresentedViewInContainerView() const;
    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool completed) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool completed) {}
    // Around each layout of the container (size changes, rotation).
    virtual void containerViewWillLayoutSubviews() {}
    virtual void containerViewDidLayoutSubviews() {}
    virtual CGSize sizeForChildContentContainer(const UIViewController* child, CGSize parentSize) const {
        return parentSize;
    }
    // Whether the presenter's views leave the window once the presentation is over.
    virtual bool shouldRemovePresentersView() const { return false; }

    // The style in force, after adaptation.
    UIModalPresentationStyle presentationStyle() const;

private:
    friend struct PresentationTransition;
    std::weak_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIView> container_;
    int style_ = 0;
};
