/*
 * Turns numbers into short texts with one printf format each; sizes also lose a trailing ".0".
 */
#include "KZPlayerCore/Core/NumberFormatting.h"

#include <cstdio>

namespace {

std::string format(const char* fmt, double value) {
    // Holds any finite double: the largest has 309 digits before the point, and "%.6f" adds the
    // point and six more.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string withoutPointZero(std::string text) {
    for (size_t at; (at = text.find(".0")) != std::string::npos;) text.erase(at, 2);
    return text;
}

}  // namespace

std::string sixthPlacesOfDecimal(double value) {
    return format("%.6f", value);
}

std::string onePlacesOfDecimal(double value) {
    return format("%.1f", value);
}

std::string readableFileSize(double x) {
    if (x >= 1'000'000'000) return withoutPointZero(format("%.1fG", x / 1'000'000'000));
    if (x >= 1'000'000 && x < 1'000'000'000) return withoutPointZero(format("%.1fM", x / 1'000'000));
    // 12 345 gives "12.3K"; 10 000 is first "10.0K", then "10K".
    if (x >= 10'000 && x <= 999'999) return withoutPointZero(format("%.1fK", x / 1'000));
    return format("%.0f", x);
}
