/*
 * Draws the bar with two nested views whose frames are set by hand. The width constraint serves as
 * the stored fill width: progress and bounds go into its constant, and applyConstraints turns that
 * constant into frames. Setting the progress updates the constant and the visibility at once,
 * while the frames wait for the next layoutSubviews, which works the width out again from the
 * bounds of that moment.
 */
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"

#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"

double clampedFraction(double fraction) {
    if (fraction > 1) return 1;
    if (fraction <= 0) return 0;
    return fraction;
}

CXProgressBar::CXProgressBar() : CXProgressBar(CGRect{}) {
    unsupportedInitializer();
}

CXProgressBar::CXProgressBar(const CGRect& frame)
    : UIView(frame), trackColor_(controlcolors::placeholderText) {
    // Runs inside the constructor, so this class's own setupViews is called even when a subclass
    // overrides it.
    setupViews();
}

void CXProgressBar::setupViews() {
    trackView_ = UIView::make();
    trackView_->translatesAutoresizingMaskIntoConstraints = false;
    trackView_->setClipsToBounds(true);
    progressView_ = UIView::make();
    progressView_->translatesAutoresizingMaskIntoConstraints = false;

    trackView_->setBackgroundColor(trackColor_);
    trackView_->layer().cornerRadius = trackRadius_;
    addSubview(trackView_);
    progressView_->setBackgroundColor(progressColor_);
    trackView_->addSubview(progressView_);
    // The track's edges equal the bar's; the fill keeps the track's height and its width
    // constant, pinned nowhere else, so it grows from the track's top-left corner.
    progressViewWidthConstraint_ = std::make_shared<NSLayoutConstraint>(0, this);
    // Has to follow the creation of the constraint, whose constant applyConstraints reads.
    applyConstraints();
}

void CXProgressBar::applyConstraints() {
    CGRect b = bounds();
    trackView_->setFrame({0, 0, b.width(), b.height()});
    progressView_->setFrame({0, 0, progressViewWidthConstraint_->constant(), b.height()});
}

void CXProgressBar::setTrackColor(const UIColor& color) {
    trackColor_ = color;
    trackView_->setBackgroundColor(color);
}

void CXProgressBar::setTrackRadius(double radius) {
    trackRadius_ = radius;
    trackView_->layer().cornerRadius = radius;
}

void CXProgressBar::setProgressColor(const UIColor& color) {
    progressColor_ = color;
    progressView_->setBackgroundColor(color);
}

void CXProgressBar::setProgress(float progress) {
    progress_ = progress;
    updateProgressLayout();
}

// On a bar 200 wide, a progress of 0.25 gives a fill of 50 and 1.7 gives 200; -1 hides both views
// and gives 0.
void CXProgressBar::updateProgressLayout() {
    bool shown = progress_ > 0.000001f;
    trackView_->setHidden(!shown);
    progressView_->setHidden(!shown);
    trackView_->setBackgroundColor(shown ? trackColor_ : UIColor::clear());
    progressViewWidthConstraint_->setConstant(bounds().width() * clampedFraction(progress_));
}

void CXProgressBar::layoutSubviews() {
    UIView::layoutSubviews();
    double width = bounds().width() * clampedFraction(progress_);
    // Only a real change asks for another pass; the frames follow below in this one.
    if (width != progressViewWidthConstraint_->constant()) progressViewWidthConstraint_->setConstant(width);
    applyConstraints();
}
