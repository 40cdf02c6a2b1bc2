/*
 * Flips a boolean when a tap ends and draws it as a rounded track with a knob. A tap changes the
 * state before valueChanged goes out, so a target reads the new value.
 */
#include "Platform/UIKit/UISwitch.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"

#include <algorithm>

void UISwitch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void UISwitch::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    // The negative inset widens the target by 20 on every side: a switch 51 wide accepts x from
    // -20 to about 71.
    bool inside = tracking_ && isEnabled() && !touches.empty() &&
                  bounds().insetBy(-20, -20).contains(touches.front()->location(this));
    if (inside) {
        on_ = !on_;
        setNeedsDisplay();
        sendActions(UIControlEvents::valueChanged);
    }
    UIControl::touchesEnded(touches, event);
}

void UISwitch::draw(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    // Larger bounds do not stretch the switch; it stays at the left, centred vertically.
    double h = std::min(b.height(), 31.0), w = std::min(b.width(), 51.0);
    CGRect track{{b.minX(), b.midY() - h / 2}, {w, h}};
    cairosupport::addPath(cr, UIBezierPath::roundedRect(track, h / 2));
    UIColor fill = on_ ? onTintColor.value_or(UIColor(0.2, 0.78, 0.35, 1)) : UIColor::systemGray().withAlphaComponent(0.4);
    cairosupport::setColor(cr, fill.resolvedColor(traits));
    cairo_fill(cr);
    double d = h - 4;
    // At full size the knob is 27 across, with x at 2 when off and 51 - 27 - 2 = 22 when on.
    double x = on_ ? track.maxX() - d - 2 : track.minX() + 2;
    cairosupport::addPath(cr, UIBezierPath::roundedRect({{x, track.minY() + 2}, {d, d}}, d / 2));
    cairosupport::setColor(cr, UIColor::white().withAlphaComponent(isEnabled() ? 1 : 0.6));
    cairo_fill(cr);
}

void UISwitch::addDrawnState(DrawnState& s) const {
    s.add(on_), s.add(isEnabled());
    if (onTintColor) s.add(*onTintColor);
}
