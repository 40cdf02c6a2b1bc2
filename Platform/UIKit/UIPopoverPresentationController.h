#pragma once
// A popover: the presented view as a card of its preferred content size beside a source view,
// over the presenter, which stays visible. On a compact window its delegate is asked whether to
// adapt; answering none (or having no delegate that adapts) keeps the popover. A tap beside the
// card dismisses it. Main thread only.

#include "Platform/UIKit/UIPresentationController.h"

#include <optional>

struct UIPopoverArrowDirection {
    static constexpr unsigned up = 1, down = 2, left = 4, right = 8, any = 15, unknown = ~0u;
};

class UIPopoverPresentationController : public UIPresentationController {
public:
    using UIPresentationController::UIPresentationController;

    std::weak_ptr<UIView> sourceView;
    // Where in the source view the card points; none: the whole source view.
    std::optional<CGRect> sourceRect;
    // 0: no arrow, the card centres on the source view.
    unsigned permittedArrowDirections = UIPopoverArrowDirection::any;

    CGRect frameOfPresentedViewInContainerView() const override;
    void presentationTransitionWillBegin() override;
    void containerViewWillLayoutSubviews() override;

private:
    std::shared_ptr<UIView> backdrop_;
};
