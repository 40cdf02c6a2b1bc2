#include "Platform/UIKit/UITableViewCell.h"

UITableViewCell::UITableViewCell(const CGRect& frame) : UIView(frame) {
    contentView_ = UIView::make({0, 0, frame.width(), frame.height()});
    contentView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    addSubview(contentView_);
}

void UITableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
}

CGSize UITableViewCell::sizeThatFits(const CGSize& size) const {
    return {size.width, 44};
}

void UITableViewCell::layoutSubviews() {
    contentView_->setFrame(bounds());
}
