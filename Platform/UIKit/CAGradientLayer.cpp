/*
 * Fills the layer's presented bounds with a cairo gradient pattern built anew on each draw. Start
 * and end points are scaled from unit coordinates to those bounds, so the gradient follows an
 * animated size. The same fields go into the drawn state.
 */
#include "Platform/UIKit/CAGradientLayer.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <cmath>

void CAGradientLayer::drawContent(cairo_t* cr, const Presentation& p, const UITraitCollection& traits) {
    if (colors.empty()) return;
    const CGRect& b = p.bounds;
    auto at = [&](CGPoint u) { return CGPoint{b.minX() + u.x * b.width(), b.minY() + u.y * b.height()}; };
    CGPoint s = at(startPoint), e = at(endPoint);
    // A radial gradient is centred on the start point, its radius the distance to the end point.
    cairo_pattern_t* pattern = type == Type::radial
                                   ? cairo_pattern_create_radial(s.x, s.y, 0, s.x, s.y, std::hypot(e.x - s.x, e.y - s.y))
                                   : cairo_pattern_create_linear(s.x, s.y, e.x, e.y);
    for (size_t i = 0; i < colors.size(); ++i) {
        // Three colours without matching locations land at 0, 0.5 and 1; a lone colour takes 0,
        // which avoids dividing by zero.
        double offset = locations.size() == colors.size() ? locations[i]
                        : colors.size() == 1             ? 0
                                                         : double(i) / double(colors.size() - 1);
        UIColor c = colors[i].resolvedColor(traits);
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, c.alpha);
    }
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void CAGradientLayer::addDrawnState(DrawnState& s) const {
    CALayer::addDrawnState(s);
    s.add(colors), s.add(locations), s.add(startPoint), s.add(endPoint), s.add(type);
}
