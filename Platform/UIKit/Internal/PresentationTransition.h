#pragma once
// One running presentation or dismissal: the transition context an animator works with, and
// the coordinator that runs work alongside it. Owned by the presented controller while running.

#include "Platform/UIKit/UIPresentationController.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

struct PresentationTransition : UIViewControllerContextTransitioning,
                                UIViewControllerTransitionCoordinator,
                                std::enable_shared_from_this<PresentationTransition> {
    bool presenting = true;
    bool animated = false;
    bool finished = false;
    double duration = 0;
    std::shared_ptr<UIViewController> presented;
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<UIPresentationController> controller;
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
    std::vector<Block> completions;
    std::function<void()> userCompletion;

    UIView* containerView() const override { return controller->containerView(); }
    std::shared_ptr<UIViewController> viewController(Key key) const override;
    std::shared_ptr<UIView> view(Key key) const override;
    CGRect initialFrame(const UIViewController* vc) const override;
    CGRect finalFrame(const UIViewController* vc) const override;
    bool isAnimated() const override { return animated; }
    void completeTransition(bool didComplete) override;
    bool animateAlongsideTransition(Block alongside, Block completion) override;

    void start();
    static void present(const std::shared_ptr<UIViewController>& presenter, const std::shared_ptr<UIViewController>& vc,
                        bool animated, std::function<void()> completion);
    static void dismiss(const std::shared_ptr<UIViewController>& presented, bool animated, std::function<void()> completion);
};

// Size changes: alongside work runs at once; completions on the next turn of the main queue.
struct SizeTransitionCoordinator : UIViewControllerTransitionCoordinator {
    std::vector<Block> completions;
    bool animateAlongsideTransition(Block alongside, Block completion) override;
    void finish();
};
