/*
 * Holds points, sizes, rectangles, affine transforms and edge insets as small values with no
 * shared state; the methods return new values and leave their object unchanged. A rectangle stores
 * its origin and size exactly as given and the getters sort the edges, so code that reads `size`
 * directly sees the raw sign. The transform helpers build on concatenating(), where the order of
 * the two operands decides the result.
 */
#pragma once
// Core Graphics' plain geometry values. A rectangle with a negative size is read in standard
// form by the min/max getters, as the platform does.

#include <algorithm>
#include <cmath>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    static constexpr CGPoint zero() { return {0, 0}; }
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    static constexpr CGSize zero() { return {0, 0}; }
    bool operator==(const CGSize&) const = default;
};

// Equality compares the stored fields, so (10, 0, -10, 5) and (0, 0, 10, 5) are unequal although
// they cover the same area.
struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) : origin{x, y}, size{width, height} {}
    constexpr CGRect(CGPoint origin, CGSize size) : origin(origin), size(size) {}
    static constexpr CGRect zero() { return {}; }

    CGFloat minX() const { return std::min(origin.x, origin.x + size.width); }
    CGFloat maxX() const { return std::max(origin.x, origin.x + size.width); }
    CGFloat minY() const { return std::min(origin.y, origin.y + size.height); }
    CGFloat maxY() const { return std::max(origin.y, origin.y + size.height); }
    CGFloat midX() const { return (minX() + maxX()) / 2; }
    CGFloat midY() const { return (minY() + maxY()) / 2; }
    CGFloat width() const { return maxX() - minX(); }
    CGFloat height() const { return maxY() - minY(); }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // Half-open, as the platform: the max edges are outside.
    bool contains(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    CGRect offsetBy(CGFloat dx, CGFloat dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // The origin moves by the full inset even when the size is clamped: a 10 wide rectangle inset
    // by 8 gets width 0 at minX() + 8. Negative insets grow the rectangle.
    CGRect insetBy(CGFloat dx, CGFloat dy) const {
        return {minX() + dx, minY() + dy, std::max<CGFloat>(0, width() - 2 * dx), std::max<CGFloat>(0, height() - 2 * dy)};
    }
    CGRect intersection(const CGRect& o) const {
        CGFloat x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        CGFloat x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that only share an edge count as disjoint. The result is then the zero
        // rectangle at (0, 0), not an empty one at the place of contact, and intersects() relies
        // on it being empty.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool intersects(const CGRect& o) const { return !intersection(o).isEmpty(); }

    bool operator==(const CGRect&) const = default;
};

// A 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform identity() { return {}; }
    static CGAffineTransform scale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform translation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }
    // The angle is in radians. (1, 0) goes to (cos, sin), which looks clockwise where y points
    // down.
    static CGAffineTransform rotation(CGFloat angle) {
        return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    }
    bool isIdentity() const { return *this == CGAffineTransform{}; }

    // `this` applied first, then `t`.
    CGAffineTransform concatenating(const CGAffineTransform& t) const {
        return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
                c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // The new step is applied before the existing transform: translation(10, 0).scaledBy(2, 2)
    // takes (1, 0) to (2, 0) and then to (12, 0). rotated() and translatedBy() follow the same
    // order.
    CGAffineTransform scaledBy(CGFloat sx, CGFloat sy) const { return scale(sx, sy).concatenating(*this); }
    CGAffineTransform rotated(CGFloat angle) const { return rotation(angle).concatenating(*this); }
    CGAffineTransform translatedBy(CGFloat x, CGFloat y) const { return translation(x, y).concatenating(*this); }
    CGAffineTransform inverted() const {
        CGFloat det = a * d - b * c;
        // A transform that flattens the plane has no inverse and comes back unchanged, which also
        // avoids dividing by zero.
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    bool operator==(const CGAffineTransform&) const = default;
};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    static constexpr UIEdgeInsets zero() { return {}; }
    bool operator==(const UIEdgeInsets&) const = default;
};

// Negative insets grow the rectangle. Insets larger than the rectangle leave size 0, with the
// origin still moved by the full left and top.
inline CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i) {
    return {r.minX() + i.left, r.minY() + i.top, std::max<CGFloat>(0, r.width() - i.left - i.right),
            std::max<CGFloat>(0, r.height() - i.top - i.bottom)};
}
