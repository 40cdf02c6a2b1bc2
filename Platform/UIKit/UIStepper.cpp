/*
 * Turns a tap into a one-step change of a bounded value and draws the two halves. touchesEnded
 * picks the side and calls step, which clamps, stores, asks for a redraw and only then tells the
 * targets. setValue clamps the same way but stays silent. Images are kept per control state, while
 * drawing reads just the entries for the normal state.
 */
#include "Platform/UIKit/UIStepper.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"

#include <algorithm>

void UIStepper::setValue(double value) {
    // The limits are public fields that can be set in any order, and std::clamp needs its low
    // bound not above its high one. With minimum 10 and maximum 5 the upper bound becomes 10, so
    // the value is 10.
    value_ = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue));
    setNeedsDisplay();
}

void UIStepper::step(int direction) {
    if (!isEnabled()) return;
    double next = std::clamp(value_ + direction * stepValue, minimumValue, std::max(minimumValue, maximumValue));
    // At a limit nothing moves, so no action is sent. With maximum 100 and step 1, 99.5 goes to
    // 100 and sends valueChanged; the next plus gives 100 again and returns here.
    if (next == value_) return;
    value_ = next;
    setNeedsDisplay();
    sendActions(UIControlEvents::valueChanged);
}

void UIStepper::setIncrementImage(std::shared_ptr<UIImage> image, unsigned state) {
    // A null image is stored as an entry, yet reads back like a missing one: the getter gives
    // nullptr for both and draw falls back to the sign.
    incrementImages_[state] = std::move(image);
    setNeedsDisplay();
}
void UIStepper::setDecrementImage(std::shared_ptr<UIImage> image, unsigned state) {
    decrementImages_[state] = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<UIImage> UIStepper::incrementImage(unsigned state) const {
    auto it = incrementImages_.find(state);
    return it == incrementImages_.end() ? nullptr : it->second;
}
std::shared_ptr<UIImage> UIStepper::decrementImage(unsigned state) const {
    auto it = decrementImages_.find(state);
    return it == decrementImages_.end() ? nullptr : it->second;
}

void UIStepper::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (tracking_ && !touches.empty()) {
        CGPoint p = touches.front()->location(this);
        // The middle belongs to plus: in a stepper 94 wide, x = 47 adds a step. A finger lifted
        // outside the bounds changes nothing.
        if (bounds().contains(p)) step(p.x >= bounds().midX() ? +1 : -1);
    }
    UIControl::touchesEnded(touches, event);
}

void UIStepper::draw(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    cairosupport::addPath(cr, UIBezierPath::roundedRect(b.insetBy(0.5, 0.5), 8));
    cairosupport::setColor(cr, UIColor::systemGray().withAlphaComponent(0.25).resolvedColor(traits));
    cairo_fill(cr);
    cairosupport::setColor(cr, UIColor::separator().resolvedColor(traits));
    // The divider stops 6 short of each edge, 20 tall in a height of 32. The max keeps its height
    // from going negative below 12.
    cairo_rectangle(cr, b.midX() - 0.5, b.minY() + 6, 1, std::max(0.0, b.height() - 12));
    cairo_fill(cr);
    // The halves draw their images when given, else a minus and a plus.
    UIColor ink = tintColor().resolvedColor(traits);
    auto half = [&](bool plus) {
        CGRect r{{plus ? b.midX() : b.minX(), b.minY()}, {b.width() / 2, b.height()}};
        auto image = plus ? incrementImage(UIControlState::normal) : decrementImage(UIControlState::normal);
        if (image && image->size().width > 0) {
            CGSize s = image->size();
            // Centred in its half at its own size, without scaling or clipping to the half.
            image->impl().draw(cr, {{r.midX() - s.width / 2, r.midY() - s.height / 2}, s}, ink);
            return;
        }
        cairosupport::setColor(cr, ink);
        cairo_rectangle(cr, r.midX() - 7, r.midY() - 1, 14, 2);
        if (plus) cairo_rectangle(cr, r.midX() - 1, r.midY() - 7, 2, 14);
        cairo_fill(cr);
    };
    half(false);
    half(true);
}

void UIStepper::addDrawnState(DrawnState& s) const {
    s.add(value_), s.add(isEnabled()), s.add(tintColor());
    s.add(incrementImage(UIControlState::normal) != nullptr), s.add(decrementImage(UIControlState::normal) != nullptr);
}
