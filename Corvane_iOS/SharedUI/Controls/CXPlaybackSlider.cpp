/*
 * Shows a playback position over a buffered amount as two fills inside a rounded track. The
 * setters keep the raw value and turn it into a width held by a constraint object;
 * applyConstraints then copies those widths into the view frames during layout. The raw values are
 * kept so that layoutSubviews can work the widths out again when the bar is resized.
 */
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"

#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"

CXPlaybackSlider::CXPlaybackSlider() : CXPlaybackSlider(CGRect{}) {
    unsupportedInitializer();
}

CXPlaybackSlider::CXPlaybackSlider(const CGRect& frame)
    : UIControl(frame), cacheTrackColor_(controlcolors::lightGray), trackColor_(controlcolors::gray) {
    setupViews();
}

void CXPlaybackSlider::setupViews() {
    trackView_ = UIView::make();
    trackView_->translatesAutoresizingMaskIntoConstraints = false;
    // Clipping cuts the square-ended fills to the track's rounded corners.
    trackView_->setClipsToBounds(true);
    cacheView_ = UIView::make();
    progressView_ = UIView::make();

    trackView_->setBackgroundColor(trackColor_);
    trackView_->layer().cornerRadius = trackRadius_;
    // Touches land on the bar itself, which is the control.
    trackView_->setUserInteractionEnabled(false);
    addSubview(trackView_);
    cacheView_->setBackgroundColor(cacheTrackColor_);
    trackView_->addSubview(cacheView_);
    cacheViewWidthConstraint_ = std::make_shared<NSLayoutConstraint>(0, this);
    // Added after the buffered fill, so the position lies above it.
    progressView_->setBackgroundColor(progressColor_);
    trackView_->addSubview(progressView_);
    progressViewWidthConstraint_ = std::make_shared<NSLayoutConstraint>(0, this);
    // Must come last: it dereferences both width constraints and all three views.
    applyConstraints();
}

// The constraints serve only as stores for the widths; the frames are set here by hand.
void CXPlaybackSlider::applyConstraints() {
    CGRect b = bounds();
    trackView_->setFrame({0, 0, b.width(), b.height()});
    cacheView_->setFrame({0, 0, cacheViewWidthConstraint_->constant(), b.height()});
    progressView_->setFrame({0, 0, progressViewWidthConstraint_->constant(), b.height()});
}

// Writes only on a change, so a layout pass with unchanged widths leaves the constraints
// untouched.
void CXPlaybackSlider::setWidth(NSLayoutConstraint& constraint, double width) {
    if (constraint.constant() != width) constraint.setConstant(width);
}

void CXPlaybackSlider::setCacheTrackColor(const UIColor& color) {
    cacheTrackColor_ = color;
    cacheView_->setBackgroundColor(color);
}

void CXPlaybackSlider::setTrackColor(const UIColor& color) {
    trackColor_ = color;
    trackView_->setBackgroundColor(color);
}

void CXPlaybackSlider::setTrackRadius(double radius) {
    trackRadius_ = radius;
    trackView_->layer().cornerRadius = radius;
}

void CXPlaybackSlider::setProgressColor(const UIColor& color) {
    progressColor_ = color;
    progressView_->setBackgroundColor(color);
}

// A fraction of 0.25 on a bar 200 wide gives 50. Before the first layout the width may be 0, and
// layoutSubviews later corrects the constant from value_.
void CXPlaybackSlider::setValue(float value) {
    value_ = value;
    progressViewWidthConstraint_->setConstant(bounds().width() * clampedFraction(value));
}

void CXPlaybackSlider::setCacheValue(float value) {
    cacheValue_ = value;
    cacheViewWidthConstraint_->setConstant(bounds().width() * clampedFraction(value));
}

// The widths are renewed before the frames that read them. When a bar grows from 200 to 400, a
// position at 0.25 moves from 50 to 100.
void CXPlaybackSlider::layoutSubviews() {
    UIView::layoutSubviews();
    double width = bounds().width();
    setWidth(*progressViewWidthConstraint_, width * clampedFraction(value_));
    setWidth(*cacheViewWidthConstraint_, width * clampedFraction(cacheValue_));
    applyConstraints();
}
