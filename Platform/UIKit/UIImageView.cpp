/*
 * Keeps a layer's contents, gravity and tint in step with the image, the highlight and the content
 * mode. A still image, an animation and a bound load displace one another: setImage and
 * setAnimatedFrames cancel the load and stop the timer before they show anything new. An animation
 * is a chain of one-shot timers, each showing a frame and scheduling the next.
 */
#include "Platform/UIKit/UIImageView.h"

#include "Platform/Dispatch/Timer.h"

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : UIView(CGRect{}) {
    setUserInteractionEnabled(false);
    if (image) setFrame({0, 0, image->size().width, image->size().height});
    setImage(std::move(image));
    setContentMode(UIViewContentMode::scaleToFill);
}

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::~UIImageView() { stopAnimation(); }

void UIImageView::stopAnimation() {
    if (animationTimer_) animationTimer_->invalidate();
    animationTimer_.reset();
    frames_.clear();
}

void UIImageView::setAnimatedFrames(std::vector<UIImageViewFrame> frames) {
    cancelLoad();
    stopAnimation();
    if (frames.empty()) return setImage(nullptr);
    frames_ = std::move(frames);
    showFrame(0);
}

void UIImageView::showFrame(size_t index) {
    image_ = frames_[index].image;
    showContents();
    tintColorDidChange();
    invalidateIntrinsicContentSize();
    if (frames_.size() < 2) return;
    // A delay of 0.01 becomes 0.1, while 0.02 is kept.
    const double delay = frames_[index].delay < 0.02 ? 0.1 : frames_[index].delay;
    // The view owns the timer, so a strong capture would make a cycle between them until the timer
    // fired.
    std::weak_ptr<UIImageView> weak = std::static_pointer_cast<UIImageView>(shared());
    // With three frames, index 2 is followed by (2 + 1) % 3 = 0.
    const size_t next = (index + 1) % frames_.size();
    animationTimer_ = Timer::scheduledTimer(delay, false, [weak, next](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock(); self && !self->frames_.empty()) self->showFrame(next % self->frames_.size());
    });
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    // Comes before the same-image test, so setting the image already shown still unbinds a pending
    // load.
    cancelLoad();
    // The picture shown again: nothing to draw (a row refreshed with its icon, say).
    if (image == image_ && frames_.empty()) return;
    stopAnimation();
    image_ = std::move(image);
    showContents();
    tintColorDidChange();
    invalidateIntrinsicContentSize();
}

void UIImageView::showContents() {
    layer().contents = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image) {
    highlightedImage_ = std::move(image);
    showContents();
}

void UIImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    showContents();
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

// UIKit's mark for no intrinsic size on an axis is -1.
CGSize UIImageView::intrinsicContentSize() const { return image_ ? image_->size() : CGSize{-1, -1}; }

void UIImageView::tintColorDidChange() { layer().contentsTint = tintColor(); }

uint64_t UIImageView::bindLoad(std::function<void()> cancel) {
    // Tokens come from one counter for every view, so a token never names a later load.
    static uint64_t lastToken = 0;
    cancelLoad();
    // Incremented before use, so the first token is 1 and 0 can mean that nothing is bound.
    loadToken_ = ++lastToken;
    cancelBoundLoad_ = std::move(cancel);
    return loadToken_;
}

bool UIImageView::finishLoad(uint64_t token, std::shared_ptr<UIImage> image) {
    if (!isBoundLoad(token)) return false;
    // Unbound before setImage, whose cancelLoad would otherwise run the cancel of a load that has
    // just finished.
    loadToken_ = 0;
    cancelBoundLoad_ = nullptr;
    if (image) setImage(std::move(image));
    return true;
}

void UIImageView::cancelLoad() {
    if (loadToken_ == 0) return;
    // Cleared before the callback runs, so a cancelLoad made from inside it returns at once.
    loadToken_ = 0;
    // Moved out first: the cancel may release the last reference to this view's loader.
    auto cancel = std::move(cancelBoundLoad_);
    cancelBoundLoad_ = nullptr;
    if (cancel) cancel();
}
