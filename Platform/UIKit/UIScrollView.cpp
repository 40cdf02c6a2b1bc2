#include "Platform/UIKit/UIScrollView.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIRefreshControl.h"

#include <algorithm>
#include <cmath>

UIScrollView::UIScrollView(const CGRect& frame) : UIView(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<UIPanGestureRecognizer>([this](UIGestureRecognizer& g) {
        auto& pan = static_cast<UIPanGestureRecognizer&>(g);
        if (dragTaken(pan)) return;
        if (!isScrollEnabled) return;
        if (pan.state() == UIGestureRecognizer::State::began) panStart_ = contentOffset();
        // Translation is read in the window so that moving the offset does not feed back into it.
        CGPoint t = pan.translation(nullptr);
        CGPoint offset = clampedOffset({panStart_.x - t.x, panStart_.y - t.y});
        const bool pulled = pan.state() == UIGestureRecognizer::State::ended &&
                            panStart_.y - t.y < minimumContentOffset().y - UIRefreshControl::pullDistance;
        if (isPagingEnabled && pan.state() == UIGestureRecognizer::State::ended) {
            CGSize page = bounds().size;
            if (page.width > 0) offset.x = std::round(offset.x / page.width) * page.width;
            if (page.height > 0) offset.y = std::round(offset.y / page.height) * page.height;
            setContentOffset(clampedOffset(offset), true);
            return;
        }
        setContentOffset(offset);
        if (!pulled) return;
        // Pulled down past the top: a refresh control among the subviews starts.
        for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews()))
            if (auto control = std::dynamic_pointer_cast<UIRefreshControl>(v)) {
                control->pull();
                break;
            }
    });
    // Taps on the content still reach it; only a real drag scrolls.
    pan_->cancelsTouchesInView = true;
    addGestureRecognizer(pan_);
}

void UIScrollView::setContentSize(const CGSize& size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    // Content that shrank under the place scrolled to (a list reloaded with fewer rows) is shown
    // up to its end, not left scrolled past it with nothing in view.
    const CGPoint now = contentOffset(), hi = maximumContentOffset();
    if (now.x > hi.x || now.y > hi.y) setContentOffset({std::min(now.x, hi.x), std::min(now.y, hi.y)}, false);
    setNeedsLayout();
}

CGPoint UIScrollView::minimumContentOffset() const {
    return {-contentInset.left, -contentInset.top};
}

CGPoint UIScrollView::maximumContentOffset() const {
    CGRect b = bounds();
    CGPoint lo = minimumContentOffset();
    return {std::max(lo.x, contentSize_.width + contentInset.right - b.width()),
            std::max(lo.y, contentSize_.height + contentInset.bottom - b.height())};
}

CGPoint UIScrollView::clampedOffset(CGPoint o) const {
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    CGRect b = bounds();
    b.origin = offset;
    if (animated)
        UIView::animate(0.3, [&] { setBounds(b); });
    else
        setBounds(b);
}

bool UIScrollView::scrollWheel(const CGPoint& delta) {
    if (!isScrollEnabled) return false;
    CGPoint now = contentOffset();
    CGPoint next = clampedOffset({now.x + delta.x, now.y + delta.y});
    if (next == now) return false;
    setContentOffset(next);
    return true;
}
