#pragma once
// Shows an image, scaled by the content mode. Template images take the view's tint.

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

class UIImageView : public UIView {
public:
    static std::shared_ptr<UIImageView> make(std::shared_ptr<UIImage> image = nullptr) {
        return std::make_shared<UIImageView>(std::move(image));
    }
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr);
    explicit UIImageView(const CGRect& frame);

    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    void setContentMode(UIViewContentMode mode);

    CGSize intrinsicContentSize() const override;
    void tintColorDidChange() override;
    void didMoveToSuperview() override { tintColorDidChange(); }

private:
    std::shared_ptr<UIImage> image_;
};
