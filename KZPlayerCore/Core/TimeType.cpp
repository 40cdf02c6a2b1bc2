/*
 * Splits whole seconds into clock fields by integer division and prints them zero-padded, except
 * for the leading hours.
 */
#include "KZPlayerCore/Core/TimeType.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string minText(int64_t s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64, s / 60, s % 60);
    return buf;
}

std::string hourText(int64_t s) {
    char buf[64];
    // For 3725 s: 1 hour, 62 - 60 = 2 minutes and 5 seconds, so "1:02:05".
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600, s / 60 - (s / 3600) * 60, s % 60);
    return buf;
}

}  // namespace

std::string toString(int64_t s, TimeType type) {
    switch (type) {
    case TimeType::min: return minText(s);
    case TimeType::hour: return hourText(s);
    case TimeType::minOrHour: return s < 3600 ? minText(s) : hourText(s);
    case TimeType::millisecond: {
        // Counted in hundredths: 3725 s is 372500, which gives h = 1, m = 62 % 60 = 2, sec = 5 and
        // c = 0, so "1:02:05.00".
        const int64_t t = s * 100;
        const int64_t h = t / 360000;
        const int64_t m = (t / 6000) % 60;
        const int64_t sec = (t / 100) % 60;
        const int64_t c = t % 100;
        char buf[96];
        if (h > 0)
            std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, h, m, sec, c);
        else
            std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ".%02" PRId64, m, sec, c);
        return buf;
    }
    }
    // Reached only by a value outside the enumerators.
    return minText(s);
}
