#include "Platform/UIKit/UIImageView.h"

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : UIView(CGRect{}) {
    setUserInteractionEnabled(false);
    if (image) setFrame({0, 0, image->size().width, image->size().height});
    setImage(std::move(image));
    setContentMode(UIViewContentMode::scaleToFill);
}

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    layer().contents = image_;
    tintColorDidChange();
    invalidateIntrinsicContentSize();
}

void UIImageView::setContentMode(UIViewContentMode mode) {
    contentMode = mode;
    switch (mode) {
    case UIViewContentMode::scaleAspectFit: layer().contentsGravity = CALayerContentsGravity::resizeAspect; break;
    case UIViewContentMode::scaleAspectFill: layer().contentsGravity = CALayerContentsGravity::resizeAspectFill; break;
    case UIViewContentMode::center: layer().contentsGravity = CALayerContentsGravity::center; break;
    default: layer().contentsGravity = CALayerContentsGravity::resize; break;
    }
}

CGSize UIImageView::intrinsicContentSize() const { return image_ ? image_->size() : CGSize{-1, -1}; }

void UIImageView::tintColorDidChange() { layer().contentsTint = tintColor(); }
