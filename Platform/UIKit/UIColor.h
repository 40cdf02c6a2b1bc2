#pragma once
// A colour as red, green, blue and alpha components in 0...1 (sRGB). A plain value.
// A dynamic colour carries a second set of components for the dark appearance; the plain
// components are its light value, so code that never resolves it sees the light colour.

#include <optional>
#include <string>
#include <string_view>

struct UITraitCollection;

class UIColor {
public:
    constexpr UIColor() = default;
    constexpr UIColor(double red, double green, double blue, double alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}
    constexpr UIColor(double white, double alpha) : red(white), green(white), blue(white), alpha(alpha) {}

    static constexpr UIColor clear() { return {0, 0, 0, 0}; }
    static constexpr UIColor black() { return {0, 0, 0, 1}; }
    static constexpr UIColor white() { return {1, 1, 1, 1}; }
    static constexpr UIColor dynamic(const UIColor& light, const UIColor& dark) {
        UIColor c = light;
        c.hasDark_ = true;
        c.dark_[0] = dark.red, c.dark_[1] = dark.green, c.dark_[2] = dark.blue, c.dark_[3] = dark.alpha;
        return c;
    }

    // The semantic system colours (dynamic).
    static UIColor systemBackground();
    static UIColor secondarySystemBackground();
    static UIColor label();
    static UIColor secondaryLabel();
    static UIColor placeholderText();
    static UIColor separator();
    static UIColor systemBlue();
    static UIColor systemGray();
    static UIColor systemRed();

    // "#RRGGBB" or "#RRGGBBAA" (the '#' is optional); nullopt for anything else.
    static std::optional<UIColor> fromHex(std::string_view hex);
    // A colour of the app's colour assets (Resources/Colors/*.json), nullopt when unknown.
    static std::optional<UIColor> named(const std::string& name);

    bool isDynamic() const { return hasDark_; }
    // The plain colour for these traits (the dark value when the style is dark).
    UIColor resolvedColor(const UITraitCollection& traits) const;
    UIColor resolvedColor(bool dark) const;
    UIColor withAlphaComponent(double a) const;

    // Exact component equality, as the platform compares colours of one colour space.
    bool operator==(const UIColor&) const = default;

    // "UIColor(r g b a)", for logs and test output.
    std::string description() const;

    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

private:
    bool hasDark_ = false;
    double dark_[4] = {0, 0, 0, 0};
};
