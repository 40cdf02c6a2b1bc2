#include "Corvane_iOS/Model/MediaTime.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Truncated toward zero and clamped, so that no conversion is undefined.
int64_t truncatedClamped(double value) {
    if (std::isnan(value)) return 0;
    constexpr double limit = 9223372036854775807.0; // rounds to 2^63
    if (value >= limit) return std::numeric_limits<int64_t>::max();
    if (value <= -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::string twoDigits(int64_t n) { return n > 9 ? std::to_string(n) : "0" + std::to_string(n); }

} // namespace

const MediaTime& MediaTime::infinite() {
    static const MediaTime value(3596400);
    return value;
}

int64_t MediaTime::milliseconds() const { return truncatedClamped(second * 1000); }

std::string MediaTime::stringRepresentation(unsigned precision) const {
    if (*this == infinite()) return "End";
    if (std::isnan(second)) return MediaTime(0).stringRepresentation(precision);
    if (std::isinf(second) || std::fabs(second) >= 9223372036854775807.0) return "End";
    if (second < 0) return "-" + MediaTime(-second).stringRepresentation(precision);

    const int64_t s = truncatedClamped(second);
    std::string hours = s < 3600 ? "" : std::to_string(s / 3600) + ":";
    const int64_t r = s % 3600;
    const int64_t minutes = r / 60;
    std::string minutesText = r > 599 ? std::to_string(minutes) : "0" + std::to_string(minutes);
    std::string secondsText;
    if (precision >= 1 && precision <= 3) {
        char format[16];
        std::snprintf(format, sizeof format, "%%0%u.%uf", precision + 3, precision);
        char text[64];
        std::snprintf(text, sizeof text, format, std::fmod(second, 60.0));
        secondsText = text;
    } else {
        secondsText = twoDigits(r % 60);
    }
    return hours + minutesText + ":" + secondsText;
}
