#include "Corvane_iOS/Home/HomeMediaHeaderView.h"

#include <algorithm>

void HomeMediaHeaderView::viewAllActionSent(UIControl*) {
    if (viewAllAction) viewAllAction();
}

double HomeMediaHeaderView::placeViewAllButton(const CGRect& b, const std::shared_ptr<UIButton>& button,
                                               double pad) {
    double taken = 0;
    if (button && !button->isHidden()) {
        CGSize size = button->intrinsicContentSize();
        const double width = std::min(size.width, b.width() / 2);
        button->setFrame({b.width() - pad - width, (b.height() - size.height) / 2, width, size.height});
        taken = width + 8;
    }
    return std::max(0.0, b.width() - pad * 2 - taken);
}

void HomeMediaHeaderView::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const double room = placeViewAllButton(bounds(), viewAllBtn.lock());
    if (auto label = nameLabel.lock()) label->setFrame({16, 0, room, bounds().height()});
}
