/*
 * Draws a wheel of eight fading spokes once and leaves the turning to a keyframe animation on the
 * layer, so the drawing does not depend on the animation's phase. Starting shows the view and adds
 * the animation; stopping removes it by the same key and may hide the view again.
 */
#include "Platform/UIKit/UIActivityIndicatorView.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"

#include <cmath>

UIActivityIndicatorView::UIActivityIndicatorView(Style style) : UIView(CGRect{}), style_(style) {
    CGSize s = intrinsicContentSize();
    setFrame({0, 0, s.width, s.height});
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped);
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const {
    double d = style_ == Style::large ? 37 : 20;
    return {d, d};
}

void UIActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    // Turns in eighths, like the platform's wheel.
    auto spin = CAKeyframeAnimation::make("transform.rotation.z");
    // Nine values from 0 to a full turn; the last looks like the first, so the repeat shows no
    // jump.
    for (int i = 0; i <= 8; ++i) spin->values.push_back(i * M_PI / 4);
    spin->calculationMode = CAKeyframeAnimation::CalculationMode::discrete;
    spin->duration = 1;
    spin->repeatCount = FLT_MAX;
    spin->isRemovedOnCompletion = false;
    layer().add(spin, "spin");
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    layer().removeAnimation("spin");
    if (hidesWhenStopped) setHidden(true);
}

void UIActivityIndicatorView::draw(cairo_t* cr, const CGRect&) {
    CGRect b = bounds();
    UIColor c = color.value_or(UIColor::secondaryLabel().withAlphaComponent(1)).resolvedColor(traitCollection());
    double r = std::min(b.width(), b.height()) / 2;
    double inner = r * 0.45, width = std::max(2.0, r * 0.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < 8; ++i) {
        double a = -M_PI / 2 + i * M_PI / 4;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * (0.25 + 0.75 * i / 7.0));
        cairo_move_to(cr, b.midX() + std::cos(a) * inner, b.midY() + std::sin(a) * inner);
        // Ends half a line width early because the round cap adds that much: at 20 points r is 10
        // and the width 2, so the line stops at 9 and the ink at 10.
        cairo_line_to(cr, b.midX() + std::cos(a) * (r - width / 2), b.midY() + std::sin(a) * (r - width / 2));
        cairo_stroke(cr);
    }
}

void UIActivityIndicatorView::addDrawnState(DrawnState& s) const { s.add(color); }
