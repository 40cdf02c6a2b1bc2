#pragma once
// Shows an image, scaled by the content mode. Template images take the view's tint.

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

#include <vector>

class Timer;

// One picture of an animation and how long it stays.
struct UIImageViewFrame {
    std::shared_ptr<UIImage> image;
    double delay = 0; // seconds
};

class UIImageView : public UIView {
public:
    static std::shared_ptr<UIImageView> make(std::shared_ptr<UIImage> image = nullptr) {
        return std::make_shared<UIImageView>(std::move(image));
    }
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr);
    explicit UIImageView(const CGRect& frame);

    std::shared_ptr<UIImage> image() const { return image_; }
    // Also ends an animation.
    void setImage(std::shared_ptr<UIImage> image);
    // Shows the frames in turn, each for its own delay, over and over, on the main run loop's
    // clock (a delay under 0.02 s counts as 0.1 s, as GIF viewers do).
    void setAnimatedFrames(std::vector<UIImageViewFrame> frames);
    bool isAnimating() const { return animationTimer_ != nullptr; }
    size_t animationFrameCount() const { return frames_.size(); }
    ~UIImageView() override;
    void setContentMode(UIViewContentMode mode);

    CGSize intrinsicContentSize() const override;
    void tintColorDidChange() override;
    void didMoveToSuperview() override { tintColorDidChange(); }

private:
    void showFrame(size_t index);
    void stopAnimation();
    std::shared_ptr<UIImage> image_;
    std::vector<UIImageViewFrame> frames_;
    std::shared_ptr<Timer> animationTimer_;
};
