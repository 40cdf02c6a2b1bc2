#pragma once
// The player's position bar: a track with a lighter buffered fill behind the position fill.
// Both fills grow from the left; values outside 0...1 are clamped. It can take focus. A control:
// a touch lifted on it sends touch-up-inside, and tap gestures around it leave it alone.
// Main thread only.

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIFocus.h"
#include "Platform/UIKit/UIControl.h"

class CXPlaybackSlider : public UIControl, public UIFocusItem {
public:
    static std::shared_ptr<CXPlaybackSlider> make(const CGRect& frame) {
        return std::make_shared<CXPlaybackSlider>(frame);
    }
    // Refused: a slider needs a frame (the app stops with a message).
    CXPlaybackSlider();
    explicit CXPlaybackSlider(const CGRect& frame);

    UIColor cacheTrackColor() const { return cacheTrackColor_; }
    void setCacheTrackColor(const UIColor& color);
    UIColor trackColor() const { return trackColor_; }
    void setTrackColor(const UIColor& color);
    double trackRadius() const { return trackRadius_; }
    void setTrackRadius(double radius);
    UIColor progressColor() const { return progressColor_; }
    void setProgressColor(const UIColor& color);
    float value() const { return value_; }
    void setValue(float value);
    float cacheValue() const { return cacheValue_; }
    void setCacheValue(float value);

    const std::shared_ptr<UIView>& trackView() const { return trackView_; }
    const std::shared_ptr<UIView>& progressView() const { return progressView_; }
    const std::shared_ptr<UIView>& cacheView() const { return cacheView_; }
    const std::shared_ptr<NSLayoutConstraint>& progressViewWidthConstraint() const {
        return progressViewWidthConstraint_;
    }
    const std::shared_ptr<NSLayoutConstraint>& cacheViewWidthConstraint() const {
        return cacheViewWidthConstraint_;
    }

    bool canBecomeFocused() const override { return true; }
    void layoutSubviews() override;

protected:
    virtual void setupViews();

private:
    void applyConstraints();
    static void setWidth(NSLayoutConstraint& constraint, double width);

    UIColor cacheTrackColor_;
    UIColor trackColor_;
    double trackRadius_ = 0;
    UIColor progressColor_ = UIColor::white();
    float value_ = 0;
    float cacheValue_ = 0;
    std::shared_ptr<UIView> trackView_;
    std::shared_ptr<UIView> progressView_;
    std::shared_ptr<UIView> cacheView_;
    std::shared_ptr<NSLayoutConstraint> progressViewWidthConstraint_;
    std::shared_ptr<NSLayoutConstraint> cacheViewWidthConstraint_;
};
