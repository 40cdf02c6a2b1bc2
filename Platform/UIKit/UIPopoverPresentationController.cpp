#include "Platform/UIKit/UIPopoverPresentationController.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainerView() const {
    UIView* c = containerView();
    auto presented = presentedViewController();
    if (!c || !presented) return {};
    CGRect b = c->bounds();
    CGSize size = presented->preferredContentSize;
    if (size.width <= 0 || size.height <= 0) size = {320, 400};
    size = {std::min(size.width, b.width() - 16), std::min(size.height, b.height() - 16)};
    CGPoint anchor{b.midX(), b.midY()};
    double below = 0;
    if (auto source = sourceView.lock(); source && source->window()) {
        CGRect r = source->convert(sourceRect.value_or(source->bounds()), c);
        anchor = {r.midX(), r.midY()};
        below = r.height() / 2;
    }
    double x = std::clamp(anchor.x - size.width / 2, 8.0, std::max(8.0, b.width() - size.width - 8));
    // With an arrow the card sits below the source (above when there is no room); without one
    // it centres on the source.
    double y = permittedArrowDirections ? anchor.y + below + 8 : anchor.y - size.height / 2;
    if (y + size.height > b.height() - 8) y = permittedArrowDirections ? anchor.y - below - 8 - size.height : b.height() - 8 - size.height;
    y = std::max(8.0, y);
    return {{x, y}, size};
}

void UIPopoverPresentationController::presentationTransitionWillBegin() {
    backdrop_ = UIView::make(containerView()->bounds());
    backdrop_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    std::weak_ptr<UIPresentationController> weak = shared_from_this();
    backdrop_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock())
            if (auto presented = self->presentedViewController()) presented->dismiss(true);
    }));
    containerView()->insertSubview(backdrop_, 0);
    if (auto v = presentedView()) {
        v->layer().cornerRadius = 13;
        v->setClipsToBounds(true);
    }
}

void UIPopoverPresentationController::containerViewWillLayoutSubviews() {
    if (auto v = presentedView()) v->setFrame(frameOfPresentedViewInContainerView());
}
