#pragma once
// Shows an image, scaled by the content mode. Template images take the view's tint.

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <functional>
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
    // Also ends an animation, and cancels a bound load.
    void setImage(std::shared_ptr<UIImage> image);

    // Shown instead of the image while highlighted (when there is one).
    std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // An asynchronous load bound to this view (an image loader's, opaque here). Binding another,
    // cancelLoad() or an image set directly runs the earlier one's `cancel` and unbinds it, so a
    // late answer for an earlier item never lands on a reused view. Main thread.
    uint64_t bindLoad(std::function<void()> cancel);
    bool isBoundLoad(uint64_t token) const { return token != 0 && token == loadToken_; }
    bool hasBoundLoad() const { return loadToken_ != 0; }
    // Ends the bound load `token`: shows `image` (none keeps what is shown) and returns true;
    // false, showing nothing, when that load is no longer bound.
    bool finishLoad(uint64_t token, std::shared_ptr<UIImage> image);
    void cancelLoad();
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
    void showContents();
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
    std::vector<UIImageViewFrame> frames_;
    std::shared_ptr<Timer> animationTimer_;
    uint64_t loadToken_ = 0;
    std::function<void()> cancelBoundLoad_;
};
