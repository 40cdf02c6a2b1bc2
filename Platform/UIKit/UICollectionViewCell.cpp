#include "Platform/UIKit/UICollectionViewCell.h"

UICollectionViewCell::UICollectionViewCell(const CGRect& frame) : UICollectionReusableView(frame) {
    contentView_ = UIView::make({0, 0, frame.width(), frame.height()});
    contentView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    addSubview(contentView_);
}

void UICollectionViewCell::layoutSubviews() {
    // Nib-built cells may have been sized before their content view followed.
    contentView_->setFrame(bounds());
}
