/*
 * Draws a progress ring with two shape layers, one for the full track and one for the arc above
 * it. Setters, layout passes and draw all end in layoutRing, which rebuilds both layers' frames,
 * colours and paths from the stored values and the current bounds, so no caller has to refresh
 * anything afterwards.
 */
#include "Corvane_iOS/SharedUI/Controls/CXCircleProgress.h"

#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"

#include <cmath>

CXCircleProgress::CXCircleProgress(const CGRect& frame)
    : UIControl(frame), trackColor_(controlcolors::lightGray), progressColor_(controlcolors::darkGray) {
    backLayer_ = CAShapeLayer::make();
    backLayer_->strokeColor = trackColor_;
    backLayer_->fillColor = UIColor::clear();
    backLayer_->lineWidth = 2;
    foreLayer_ = CAShapeLayer::make();
    foreLayer_->strokeColor = progressColor_;
    foreLayer_->fillColor = UIColor::clear();
    foreLayer_->lineWidth = 2;
    foreLayer_->lineCap = CAShapeLayer::LineCap::round;
    setBackgroundColor(UIColor::clear());
    layer().addSublayer(backLayer_);
    // Added after the track, so the arc covers it.
    layer().addSublayer(foreLayer_);
}

// Each setter lays the ring out at once: the layers' new look is in the tree before the host
// draws, so the host draws once, and a value that changes nothing draws nothing.
void CXCircleProgress::setTrackColor(const UIColor& color) {
    trackColor_ = color;
    layoutRing();
}

void CXCircleProgress::setProgressColor(const UIColor& color) {
    progressColor_ = color;
    layoutRing();
}

// The value is stored as given, without clamping; 0 to 1 spans one full turn.
void CXCircleProgress::setProgress(double progress) {
    progress_ = progress;
    layoutRing();
}

void CXCircleProgress::layoutSubviews() {
    UIControl::layoutSubviews();
    layoutRing();
}

void CXCircleProgress::draw(cairo_t*, const CGRect&) {
    layoutRing();
}

// The frames must be set first, because both paths are measured from them. The inset of 1 is half
// the line width and keeps the stroke inside: bounds of 40 by 40 give a frame of 38, a radius of
// 19 and a stroke from 18 to 20.
void CXCircleProgress::layoutRing() {
    CGRect b = bounds();
    CGRect frame{b.minX() + 1, b.minY() + 1, b.width() - 2, b.height() - 2};
    backLayer_->setFrame(frame);
    foreLayer_->setFrame(frame);
    backLayer_->strokeColor = trackColor_;
    foreLayer_->strokeColor = progressColor_;
    backLayer_->path = UIBezierPath::ovalIn(backLayer_->bounds);
    CGRect f = foreLayer_->frame();
    UIBezierPath arc;
    // The angle starts at -π/2, which is twelve o'clock. A progress of 0.3 ends at 0.6π - 0.5π =
    // 0.1π, just past three o'clock, and 1 ends at 1.5π, a whole turn.
    arc.addArc({f.width() / 2, f.height() / 2}, f.width() / 2, -M_PI / 2, progress_ * 2 * M_PI - M_PI / 2,
               true);
    foreLayer_->path = arc;
}
