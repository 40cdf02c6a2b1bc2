#pragma once
// Core Graphics' plain geometry values. A rectangle with a negative size is read in standard
// form by the min/max getters, as the platform does.

#include <algorithm>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    static constexpr CGSize zero() { return {0, 0}; }
    bool operator==(const CGSize&) const = default;
};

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
    CGFloat width() const { return maxX() - minX(); }
    CGFloat height() const { return maxY() - minY(); }

    bool operator==(const CGRect&) const = default;
};
