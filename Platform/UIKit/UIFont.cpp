/*
 * Turns a font's family, size and weight into a pango description, and gets line metrics and text
 * boxes by measuring laid-out text through cairosupport.
 */
#include "Platform/UIKit/UIFont.h"

#include "Platform/UIKit/Internal/CairoSupport.h"

#include <cmath>
#include <cstdio>

UIFont UIFont::systemFont(double size, double weight) { return UIFont("system", size, weight); }

UIFont UIFont::monospacedDigitSystemFont(double size, double weight) {
    UIFont f = systemFont(size, weight);
    f.monospacedDigits = true;
    return f;
}

std::string UIFont::pangoDescription() const {
    std::string family = familyName == "system" ? "Noto Sans CJK SC, DejaVu Sans" : familyName + ", Noto Sans CJK SC";
    // The platform's weight scale onto CSS weights.
    int css = weight <= -0.7 ? 100 : weight <= -0.5 ? 200 : weight <= -0.2 ? 300 : weight < 0.15 ? 400
              : weight < 0.27 ? 500 : weight < 0.35 ? 600 : weight < 0.5 ? 700 : weight < 0.6 ? 800 : 900;
    // The weight steps are upper bounds, tested from light to heavy: semibold 0.3 is not below
    // 0.27 but is below 0.35, so it becomes 600 and "Semi-Bold", while bold 0.4 becomes 700.
    // Regular adds no word, as pango takes a missing weight as normal.
    char buf[160];
    const char* word = css == 100 ? "Thin" : css == 200 ? "Ultra-Light" : css == 300 ? "Light" : css == 400 ? ""
                     : css == 500 ? "Medium" : css == 600 ? "Semi-Bold" : css == 700 ? "Bold" : css == 800 ? "Ultra-Bold" : "Heavy";
    std::snprintf(buf, sizeof buf, "%s %s %gpx", family.c_str(), word, pointSize);
    return buf;
}

namespace {
struct Metrics {
    double ascent, descent;
};
Metrics metricsOf(const UIFont& font) {
    cairosupport::TextStyle style;
    style.font = font;
    // One line's logical box: pango's line height for this font.
    CGSize one = cairosupport::measure("Ag", style, 0, 0);
    // The ascent is taken as 80% of the line height, rounded to hundredths, and the descent is the
    // remainder, so the two add up to the line: a height of 23.17 gives 18.54 and 4.63.
    double ascent = std::round(one.height * 0.8 * 100) / 100;
    return {ascent, one.height - ascent};
}
} // namespace

double UIFont::lineHeight() const { return cairosupport::measure("Ag", {*this}, 0, 0).height; }
double UIFont::ascender() const { return metricsOf(*this).ascent; }
double UIFont::descender() const { return -metricsOf(*this).descent; }

CGRect boundingRect(const std::string& text, CGSize size, const UIFont& font, int numberOfLines) {
    cairosupport::TextStyle style;
    style.font = font;
    style.numberOfLines = numberOfLines;
    style.lineBreak = NSLineBreakMode::byWordWrapping;
    CGSize s = cairosupport::measure(text, style, size.width, size.height);
    return {0, 0, s.width, s.height};
}
