#pragma once
// A flat bar showing how much of an item was watched or downloaded. The fill grows from the
// left inside a track; with no progress (1e-6 or less) the whole bar disappears. Values outside
// 0...1 are clamped when laid out. Main thread only.

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIView.h"

class CXProgressBar : public UIView {
public:
    static std::shared_ptr<CXProgressBar> make(const CGRect& frame) {
        return std::make_shared<CXProgressBar>(frame);
    }
    // Refused: a bar needs a frame (the app stops with a message).
    CXProgressBar();
    explicit CXProgressBar(const CGRect& frame);

    UIColor trackColor() const { return trackColor_; }
    void setTrackColor(const UIColor& color);
    double trackRadius() const { return trackRadius_; }
    void setTrackRadius(double radius);
    UIColor progressColor() const { return progressColor_; }
    void setProgressColor(const UIColor& color);
    float progress() const { return progress_; }
    void setProgress(float progress);

    const std::shared_ptr<UIView>& trackView() const { return trackView_; }
    const std::shared_ptr<UIView>& progressView() const { return progressView_; }
    const std::shared_ptr<NSLayoutConstraint>& progressViewWidthConstraint() const {
        return progressViewWidthConstraint_;
    }

    void layoutSubviews() override;
    // Sizes the fill to the current progress now.
    virtual void updateProgressLayout();

protected:
    virtual void setupViews();

private:
    void applyConstraints();

    UIColor trackColor_;
    double trackRadius_ = 0;
    UIColor progressColor_ = UIColor::white();
    float progress_ = 0;
    std::shared_ptr<UIView> trackView_;
    std::shared_ptr<UIView> progressView_;
    std::shared_ptr<NSLayoutConstraint> progressViewWidthConstraint_;
};

// Clamps a fraction for drawing: above 1 is 1, 0 or below is 0.
double clampedFraction(double fraction);
