/*
 * Sizes the view-all button first and gives the section's name the width that remains.
 */
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"

#include <algorithm>

void HomeMediaHeaderView::viewAllActionSent(UIControl*) {
    if (viewAllAction) viewAllAction();
}

void HomeMediaHeaderView::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const CGRect b = bounds();
    const double pad = 16;
    double buttonWidth = 0;
    if (auto button = viewAllBtn.lock(); button && !button->isHidden()) {
        CGSize size = button->intrinsicContentSize();
        buttonWidth = std::min(size.width, b.width() / 2);
        button->setFrame(
            {b.width() - pad - buttonWidth, (b.height() - size.height) / 2, buttonWidth, size.height});
        // The gap before the button: at width 320 with a 60 point button, the name ends at 236 and
        // the button starts at 244.
        buttonWidth += 8;
    }
    if (auto label = nameLabel.lock())
        label->setFrame({pad, 0, std::max(0.0, b.width() - pad * 2 - buttonWidth), b.height()});
}
