/*
 * Records a path as a list of move, line, curve, arc and close elements and answers questions
 * about it. The shape builders only append elements; bounds() and operator== read the list
 * directly, while contains() replays it into Cairo.
 */
#include "Platform/UIKit/UIBezierPath.h"

#include "Platform/UIKit/Internal/CairoSupport.h"

#include <cairo.h>

#include <limits>

UIBezierPath UIBezierPath::rect(const CGRect& r) {
    UIBezierPath p;
    p.move({r.minX(), r.minY()});
    p.addLine({r.maxX(), r.minY()});
    p.addLine({r.maxX(), r.maxY()});
    p.addLine({r.minX(), r.maxY()});
    p.close();
    return p;
}

UIBezierPath UIBezierPath::roundedRect(const CGRect& r, CGFloat cornerRadius) {
    return roundedRect(r, UIRectCorner::allCorners, cornerRadius);
}

UIBezierPath UIBezierPath::roundedRect(const CGRect& r, UIRectCorner corners, CGFloat radius) {
    // Limited to half the shorter side so that neighbouring arcs can't overlap: radius 30 on a 100
    // by 20 rectangle becomes 10. Zero or negative radii give the plain rectangle.
    CGFloat rad = std::max<CGFloat>(0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (rad == 0) return rect(r);
    // A corner that isn't asked for gets radius 0; its arc is skipped and the two edges meet in
    // the sharp corner.
    auto rr = [&](UIRectCorner c) { return (corners & c) ? rad : 0.0; };
    CGFloat tl = rr(UIRectCorner::topLeft), tr = rr(UIRectCorner::topRight);
    CGFloat br = rr(UIRectCorner::bottomRight), bl = rr(UIRectCorner::bottomLeft);
    UIBezierPath p;
    // Starts just right of the top-left corner and goes clockwise with y pointing down, each arc
    // beginning where the edge before it ends.
    p.move({r.minX() + tl, r.minY()});
    p.addLine({r.maxX() - tr, r.minY()});
    if (tr > 0) p.addArc({r.maxX() - tr, r.minY() + tr}, tr, -M_PI / 2, 0, true);
    p.addLine({r.maxX(), r.maxY() - br});
    if (br > 0) p.addArc({r.maxX() - br, r.maxY() - br}, br, 0, M_PI / 2, true);
    p.addLine({r.minX() + bl, r.maxY()});
    if (bl > 0) p.addArc({r.minX() + bl, r.maxY() - bl}, bl, M_PI / 2, M_PI, true);
    p.addLine({r.minX(), r.minY() + tl});
    if (tl > 0) p.addArc({r.minX() + tl, r.minY() + tl}, tl, M_PI, 3 * M_PI / 2, true);
    p.close();
    return p;
}

UIBezierPath UIBezierPath::ovalIn(const CGRect& r) {
    // Four quarter curves with the usual circle constant.
    const CGFloat k = 0.5522847498;
    CGFloat cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    UIBezierPath p;
    // Starts at the rightmost point and runs through bottom, left and top. For a 200 by 100
    // rectangle at the origin the first curve goes from (200, 50) to (100, 100), with control
    // points near (200, 77.6) and (155.2, 100).
    p.move({cx + rx, cy});
    p.addCurve({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
    p.addCurve({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
    p.addCurve({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
    p.addCurve({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
    p.close();
    return p;
}

void UIBezierPath::move(CGPoint p) { elements_.push_back({Op::move, {p, {}, {}}}); }
void UIBezierPath::addLine(CGPoint p) { elements_.push_back({Op::line, {p, {}, {}}}); }
// The end point comes first as a parameter but is stored last, in p[2], after both control points.
void UIBezierPath::addCurve(CGPoint to, CGPoint c1, CGPoint c2) { elements_.push_back({Op::curve, {c1, c2, to}}); }
void UIBezierPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    // Only p[0] is used, for the centre; the angles are in radians.
    Element e{Op::arc, {center, {}, {}}};
    e.radius = radius;
    e.start = startAngle;
    e.end = endAngle;
    e.clockwise = clockwise;
    elements_.push_back(e);
}
void UIBezierPath::close() { elements_.push_back({Op::close, {}}); }
void UIBezierPath::append(const UIBezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

// A box that holds the path but may be larger than it: control points count as if they were on the
// curve, and an arc counts as its full circle. A quarter arc of radius 10 around (0, 0) gives
// (-10, -10, 20, 20). Line width is not included.
CGRect UIBezierPath::bounds() const {
    if (elements_.empty()) return {};
    CGFloat x0 = std::numeric_limits<CGFloat>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    auto add = [&](CGPoint p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (auto& e : elements_) {
        switch (e.op) {
        case Op::move:
        case Op::line: add(e.p[0]); break;
        case Op::curve: add(e.p[0]), add(e.p[1]), add(e.p[2]); break;
        case Op::arc:
            add({e.p[0].x - e.radius, e.p[0].y - e.radius});
            add({e.p[0].x + e.radius, e.p[0].y + e.radius});
            break;
        case Op::close: break;
        }
    }
    // Still inverted when the path holds nothing but close elements, which add no point.
    if (x1 < x0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool UIBezierPath::contains(CGPoint p) const {
    // The surface only serves to create a context; cairo_in_fill tests the geometry and ignores
    // the surface's size. It tests the filled area, not the stroke.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairosupport::addPath(cr, *this);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

// Compares how the paths were built, with exact numbers, so the same outline drawn from another
// starting point is unequal.
bool UIBezierPath::operator==(const UIBezierPath& o) const {
    if (lineWidth != o.lineWidth || elements_.size() != o.elements_.size()) return false;
    for (size_t i = 0; i < elements_.size(); ++i) {
        auto& a = elements_[i];
        auto& b = o.elements_[i];
        if (a.op != b.op || a.radius != b.radius || a.start != b.start || a.end != b.end || a.clockwise != b.clockwise)
            return false;
        for (int k = 0; k < 3; ++k)
            if (!(a.p[k] == b.p[k])) return false;
    }
    return true;
}
