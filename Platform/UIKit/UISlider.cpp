#include "Platform/UIKit/UISlider.h"

#include "Platform/UIKit/Internal/CairoSupport.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumb = 28;
}

void UISlider::setValue(float value, bool) {
    value_ = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue));
}

double UISlider::thumbCenterX(float value) const {
    double span = maximumValue - minimumValue;
    double f = span > 0 ? (value - minimumValue) / span : 0;
    return kThumb / 2 + f * std::max(0.0, bounds().width() - kThumb);
}

void UISlider::track(double x, bool send) {
    double usable = std::max(1.0, bounds().width() - kThumb);
    double f = std::clamp((x - kThumb / 2) / usable, 0.0, 1.0);
    float v = float(minimumValue + f * (maximumValue - minimumValue));
    if (v != value_) {
        value_ = v;
        changed_ = true;
        if (send) sendActions(UIControlEvents::valueChanged);
    }
}

void UISlider::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    if (!isEnabled() || touches.empty()) return;
    changed_ = false;
    track(touches.front()->location(this).x, isContinuous);
}

void UISlider::touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (!tracking_ || touches.empty()) return;
    track(touches.front()->location(this).x, isContinuous);
}

void UISlider::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    bool was = tracking_;
    UIControl::touchesEnded(touches, event);
    if (was && !isContinuous && changed_) sendActions(UIControlEvents::valueChanged);
}

void UISlider::draw(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    double x = thumbCenterX(value_);
    double y = b.midY();
    cairosupport::addPath(cr, UIBezierPath::roundedRect({kThumb / 2, y - 2, x - kThumb / 2, 4}, 2));
    cairosupport::setColor(cr, minimumTrackTintColor.value_or(tintColor()).resolvedColor(traits));
    cairo_fill(cr);
    cairosupport::addPath(cr, UIBezierPath::roundedRect({x, y - 2, b.width() - kThumb / 2 - x, 4}, 2));
    cairosupport::setColor(cr, maximumTrackTintColor.value_or(UIColor::separator()).resolvedColor(traits));
    cairo_fill(cr);
    cairo_arc(cr, x, y, kThumb / 2 - 1, 0, 2 * M_PI);
    cairosupport::setColor(cr, thumbTintColor.value_or(UIColor::white()).resolvedColor(traits));
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}
