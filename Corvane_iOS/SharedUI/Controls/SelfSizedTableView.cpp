#include "Corvane_iOS/SharedUI/Controls/SelfSizedTableView.h"

void SelfSizedTableView::setContentSize(const CGSize& size) {
    bool changed = !(size == contentSize());
    UITableView::setContentSize(size);
    if (!changed) return;
    invalidateIntrinsicContentSize();
    // The surrounding layout reads the new height at its next pass.
    if (superview()) superview()->setNeedsLayout();
}

CGSize SelfSizedTableView::intrinsicContentSize() const {
    // Laying out is how the rows get measured; asking for the size may have to do it first.
    const_cast<SelfSizedTableView*>(this)->layoutIfNeeded();
    return {-1, contentSize().height};
}
