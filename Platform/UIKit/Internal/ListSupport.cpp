#include "Platform/UIKit/Internal/ListSupport.h"

void EmptyStateSlot::hide(UIScrollView& list) {
    view_->removeFromSuperview();
    list.isScrollEnabled = scrollEnabledBefore_;
}

void EmptyStateSlot::set(UIScrollView& list, std::shared_ptr<EmptyStateView> view) {
    if (isShowing(list)) hide(list);
    view_ = std::move(view);
    list.setNeedsLayout();
}

void EmptyStateSlot::update(UIScrollView& list, bool empty) {
    if (!view_) return;
    if (empty) {
        if (!isShowing(list)) {
            // Saved on the way in alone: later passes find the flag already overridden and would
            // remember the wrong value.
            scrollEnabledBefore_ = list.isScrollEnabled;
            list.addSubview(view_);
        }
        list.isScrollEnabled = view_->allowsScroll && scrollEnabledBefore_;
        view_->setFrame(list.bounds());
    } else if (isShowing(list)) {
        hide(list);
    }
}
