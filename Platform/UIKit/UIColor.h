#pragma once
// A colour as red, green, blue and alpha components in 0...1 (sRGB). A plain value.

#include <string>

class UIColor {
public:
    constexpr UIColor() = default;
    constexpr UIColor(double red, double green, double blue, double alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    static constexpr UIColor clear() { return {0, 0, 0, 0}; }
    static constexpr UIColor black() { return {0, 0, 0, 1}; }
    static constexpr UIColor white() { return {1, 1, 1, 1}; }

    // Exact component equality, as the platform compares colours of one colour space.
    bool operator==(const UIColor&) const = default;

    // "UIColor(r g b a)", for logs and test output.
    std::string description() const;

    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};
