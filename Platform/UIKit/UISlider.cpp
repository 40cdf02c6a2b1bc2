/*
 * Maps between a value and a place on the track, and draws the result with cairo. thumbRect turns
 * a value into the thumb's rectangle and track() turns a touch's x back into a value, so the two
 * must stay inverse to each other. Touch handling and drawing both go through the virtual
 * rectangles, which lets a subclass reshape the slider in one place.
 */
#include "Platform/UIKit/UISlider.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumb = 28;
}

void UISlider::setValue(float value, bool) {
    // The inner max keeps the clamp's limits in order; with a maximum below the minimum the value
    // becomes the minimum.
    value_ = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue));
}

double UISlider::thumbCenterX(float value) const {
    CGRect b = bounds();
    return thumbRect(b, trackRect(b), value).midX();
}

CGRect UISlider::trackRect(const CGRect& b) const { return {b.minX(), b.midY() - 2, b.width(), 4}; }

CGRect UISlider::thumbRect(const CGRect& b, const CGRect& track, float value) const {
    auto image = currentThumbImage();
    CGSize size = image ? image->size() : CGSize{kThumb, kThumb};
    double span = maximumValue - minimumValue;
    double f = span > 0 ? (value - minimumValue) / span : 0;
    // The thumb stays within the track: on a 200 wide track from x 0 with the 28 point disc, 0.25
    // of the range puts the centre at 14 + 0.25 * 172 = 57. An empty range leaves it at the start.
    double x = track.minX() + size.width / 2 + f * std::max(0.0, track.width() - size.width);
    return {x - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
}

void UISlider::setThumbImage(std::shared_ptr<UIImage> image, unsigned state) {
    if (image) thumbImages_[state] = std::move(image);
    else thumbImages_.erase(state);
}

std::shared_ptr<UIImage> UISlider::thumbImage(unsigned state) const {
    auto it = thumbImages_.find(state);
    return it == thumbImages_.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> UISlider::currentThumbImage() const {
    // The whole state is the key: a combination without its own picture goes straight to normal,
    // and nullptr from there means the disc is drawn.
    if (auto image = thumbImage(state())) return image;
    return thumbImage(UIControlState::normal);
}

void UISlider::track(double x, bool send) {
    CGRect b = bounds(), t = trackRect(b);
    double w = thumbRect(b, t, minimumValue).width();
    // Reverses thumbRect: x 57 on that 200 wide track gives (57 - 14) / 172 = 0.25. At least 1 is
    // used, so a track no wider than the thumb does not divide by zero.
    double usable = std::max(1.0, t.width() - w);
    double f = std::clamp((x - t.minX() - w / 2) / usable, 0.0, 1.0);
    float v = float(minimumValue + f * (maximumValue - minimumValue));
    if (v != value_) {
        // Value and flag are set before the action, so that handlers see the new value.
        value_ = v;
        changed_ = true;
        if (send) sendActions(UIControlEvents::valueChanged);
    }
}

void UISlider::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    if (!isEnabled() || touches.empty()) return;
    // Restarted for each touch, so that a non-continuous slider reports at the end only what this
    // drag changed.
    changed_ = false;
    track(touches.front()->location(this).x, isContinuous);
}

void UISlider::touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (!tracking_ || touches.empty()) return;
    track(touches.front()->location(this).x, isContinuous);
}

void UISlider::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    // Remembered before the base class runs, so the test below does not depend on what that does
    // to tracking_.
    bool was = tracking_;
    UIControl::touchesEnded(touches, event);
    if (was && !isContinuous && changed_) sendActions(UIControlEvents::valueChanged);
}

void UISlider::draw(cairo_t* cr, const CGRect& rect) {
    drawTrack(cr, rect);
    drawThumb(cr, rect);
}

void UISlider::drawTrack(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds(), t = trackRect(b);
    double x = thumbCenterX(value_);
    // The line covers just the range of the thumb's centre. At 0.25 on the 200 wide track the
    // minimum colour runs from 14 to 57 and the maximum colour from 57 to 186.
    double start = t.minX() + thumbRect(b, t, minimumValue).width() / 2;
    double end = t.maxX() - thumbRect(b, t, maximumValue).width() / 2;
    cairosupport::addPath(cr, UIBezierPath::roundedRect({start, t.minY(), x - start, t.height()}, t.height() / 2));
    cairosupport::setColor(cr, minimumTrackTintColor.value_or(tintColor()).resolvedColor(traits));
    cairo_fill(cr);
    cairosupport::addPath(cr, UIBezierPath::roundedRect({x, t.minY(), end - x, t.height()}, t.height() / 2));
    cairosupport::setColor(cr, maximumTrackTintColor.value_or(UIColor::separator()).resolvedColor(traits));
    cairo_fill(cr);
}

void UISlider::drawThumb(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    CGRect thumb = thumbRect(b, trackRect(b), value_);
    if (auto image = currentThumbImage()) {
        image->impl().draw(cr, thumb, std::nullopt);
        return;
    }
    double x = thumb.midX(), y = thumb.midY();
    // The radius of 13 leaves a point around the disc, so that the 1 point outline, reaching 13.5,
    // stays inside the thumb's rectangle.
    cairo_arc(cr, x, y, kThumb / 2 - 1, 0, 2 * M_PI);
    cairosupport::setColor(cr, thumbTintColor.value_or(UIColor::white()).resolvedColor(traits));
    // Keeps the path for the outline; a plain fill would clear it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void UISlider::addDrawnState(DrawnState& s) const {
    s.add(value_), s.add(minimumValue), s.add(maximumValue), s.add(minimumTrackTintColor), s.add(maximumTrackTintColor);
    // The picture is entered by address, not by its pixels.
    s.add(thumbTintColor), s.add(tintColor()), s.add(static_cast<const void*>(currentThumbImage().get()));
}
