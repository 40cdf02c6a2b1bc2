#pragma once
// A font by family, point size and weight. The system font is Noto Sans CJK (fontconfig),
// which covers Latin, Chinese, Japanese and Korean text; DejaVu Sans backs it up.

#include "Platform/UIKit/CGGeometry.h"

#include <string>

class UIFont {
public:
    // The platform's weights, from ultra-light (-0.8) to black (0.62).
    struct Weight {
        static constexpr double ultraLight = -0.8, thin = -0.6, light = -0.4, regular = 0, medium = 0.23,
                                semibold = 0.3, bold = 0.4, heavy = 0.56, black = 0.62;
    };

    UIFont() = default;
    UIFont(std::string familyName, double pointSize, double weight = Weight::regular)
        : familyName(std::move(familyName)), pointSize(pointSize), weight(weight) {}

    static UIFont systemFont(double size, double weight = Weight::regular);
    static UIFont boldSystemFont(double size) { return systemFont(size, Weight::bold); }
    // Digits of equal width, so changing figures do not shift the text.
    static UIFont monospacedDigitSystemFont(double size, double weight);
    UIFont withSize(double size) const {
        UIFont f = *this;
        f.pointSize = size;
        return f;
    }

    // Metrics in points, from the font fontconfig picks for this description.
    double lineHeight() const;
    double ascender() const;
    double descender() const; // negative, as on the platform

    // A pango font description text, e.g. "Noto Sans CJK SC, DejaVu Sans Bold 14px".
    std::string pangoDescription() const;

    bool operator==(const UIFont&) const = default;

    std::string familyName = "system";
    double pointSize = 17;
    double weight = Weight::regular;
    bool monospacedDigits = false;
};

enum class NSTextAlignment { left, center, right, natural, justified };
enum class NSLineBreakMode { byWordWrapping, byCharWrapping, byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle };

// Text measurement with line-fragment origins: the box the text takes when laid out within
// `size` (a dimension of 0 or less is unbounded), wrapped at word boundaries. numberOfLines
// 0 means unlimited. Thread-safe.
CGRect boundingRect(const std::string& text, CGSize size, const UIFont& font, int numberOfLines = 0);
