#pragma once
// Custom transitions: a presented controller's transitioning delegate can supply its own
// presentation controller and the animators that move views in and out. The transition
// context tells an animator where views start and end, and hears when the animation is done.

#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <memory>

class UIPresentationController;
class UIView;
class UIViewController;
struct UITraitCollection;
enum class UIModalPresentationStyle;

class UIViewControllerContextTransitioning {
public:
    enum class Key { from, to };
    virtual ~UIViewControllerContextTransitioning() = default;
    virtual UIView* containerView() const = 0;
    virtual std::shared_ptr<UIViewController> viewController(Key key) const = 0;
    virtual std::shared_ptr<UIView> view(Key key) const = 0;
    virtual CGRect initialFrame(const UIViewController* vc) const = 0;
    virtual CGRect finalFrame(const UIViewController* vc) const = 0;
    virtual bool isAnimated() const = 0;
    virtual bool transitionWasCancelled() const { return false; }
    // The animator calls this exactly once when its animation is over.
    virtual void completeTransition(bool didComplete) = 0;
};

class UIViewControllerAnimatedTransitioning {
public:
    virtual ~UIViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const UIViewControllerContextTransitioning* context) const = 0;
    virtual void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};

class UIViewControllerTransitioningDelegate {
public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<UIPresentationController> presentationController(
        const std::shared_ptr<UIViewController>& presented, const std::shared_ptr<UIViewController>& presenting,
        const std::shared_ptr<UIViewController>& source) {
        return nullptr;
    }
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning> animationController(
        const std::shared_ptr<UIViewController>& presented, const std::shared_ptr<UIViewController>& presenting,
        const std::shared_ptr<UIViewController>& source) {
        return nullptr;
    }
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForDismissed(
        const std::shared_ptr<UIViewController>& dismissed) {
        return nullptr;
    }
};

class UIAdaptivePresentationControllerDelegate {
public:
    virtual ~UIAdaptivePresentationControllerDelegate() = default;
    // The style to adapt to for these traits; UIModalPresentationStyle::none keeps the
    // presentation as it is.
    virtual UIModalPresentationStyle adaptivePresentationStyle(UIPresentationController& controller,
                                                               const UITraitCollection& traits);
    // A sheet the user closes himself (Escape): asked first, told after it has gone.
    virtual bool presentationControllerShouldDismiss(UIPresentationController&) { return true; }
    virtual void presentationControllerDidDismiss(UIPresentationController&) {}
};

// Runs work alongside a transition (presentation, dismissal or size change) and after it.
class UIViewControllerTransitionCoordinator {
public:
    struct Context {
        bool isAnimated = false;
        bool isCancelled = false;
        double transitionDuration = 0;
    };
    using Block = std::function<void(const Context&)>;
    virtual ~UIViewControllerTransitionCoordinator() = default;
    // `alongside` runs inside an animation of the transition's duration; `completion` once it
    // is over. Returns false when the transition is already over.
    virtual bool animateAlongsideTransition(Block alongside, Block completion) = 0;
};
