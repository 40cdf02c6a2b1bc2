/*
 * Turns a number of seconds into duration text. The interval is first split into the allowed
 * units, largest first. The positional style then joins the numbers with colons itself, while the
 * other styles hand the non-zero units to ICU, which words them for the locale. An ICU failure at
 * any step gives nullopt.
 */
#include "Platform/Foundation/DateComponentsFormatter.h"

#include "Platform/Foundation/ICUSupport.h"

#include <cmath>
#include <memory>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <vector>

std::optional<std::string> DateComponentsFormatter::string(TimeInterval from) const {
    if (!std::isfinite(from) || from < 0) return std::nullopt;
    // Unknown bits are masked off, so parts below holds at least one entry and parts.back() is
    // valid.
    const unsigned units = allowedUnits & (day | hour | minute | second);
    if (!units) return std::nullopt;

    // Split into the allowed units, largest first; the rest below the smallest is dropped.
    int64_t remaining = int64_t(std::floor(from));
    struct Part {
        unsigned unit;
        int64_t size;
        int64_t value = 0;
    };
    std::vector<Part> parts;
    for (auto [unit, size] : {std::pair{unsigned(day), int64_t(86400)}, {unsigned(hour), int64_t(3600)},
                              {unsigned(minute), int64_t(60)}, {unsigned(second), int64_t(1)}}) {
        if (!(units & unit)) continue;
        // Each unit takes what the larger allowed ones left: 3909 seconds become 1, 5 and 9 with
        // hours, minutes and seconds, but 65 and 9 without hours.
        parts.push_back({unit, size, remaining / size});
        remaining %= size;
    }

    if (unitsStyle == UnitsStyle::positional) {
        // "1:05:09": the leading unit unpadded, the rest two digits; zero leading units dropped
        // down to minutes, as the platform does.
        size_t first = 0;
        while (first + 1 < parts.size() && parts[first].value == 0 && parts[first].unit > minute) ++first;
        // With hours, minutes and seconds allowed, 45 seconds print as "0:45". With hours and
        // seconds alone, the zero hour is dropped and "45" remains.
        std::string out;
        for (size_t i = first; i < parts.size(); ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, i == first ? "%lld" : "%02lld", (long long)parts[i].value);
            if (i > first) out += ':';
            out += buf;
        }
        return out;
    }

    UMeasureFormatWidth width = UMEASFMT_WIDTH_WIDE;
    if (unitsStyle == UnitsStyle::abbreviated) width = UMEASFMT_WIDTH_NARROW;
    if (unitsStyle == UnitsStyle::shortStyle || unitsStyle == UnitsStyle::brief) width = UMEASFMT_WIDTH_SHORT;

    // One status runs through all the ICU calls; they do nothing once it holds a failure, so it
    // can be checked after the loop.
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icusupport::locale(locale.identifier()), width, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::vector<std::unique_ptr<icu::Measure>> owned;
    auto unitFor = [&](unsigned unit) -> icu::MeasureUnit* {
        switch (unit) {
        case day: return icu::MeasureUnit::createDay(status);
        case hour: return icu::MeasureUnit::createHour(status);
        case minute: return icu::MeasureUnit::createMinute(status);
        default: return icu::MeasureUnit::createSecond(status);
        }
    };
    for (const Part& p : parts) {
        if (p.value == 0) continue;  // zero units are left out
        // The Measure takes ownership of the unit created here, so the raw pointer needs no
        // delete.
        owned.push_back(std::make_unique<icu::Measure>(icu::Formattable(p.value), unitFor(p.unit), status));
    }
    // All zero: the smallest allowed unit shows the zero ("0 minutes").
    if (owned.empty()) owned.push_back(std::make_unique<icu::Measure>(icu::Formattable(int64_t(0)), unitFor(parts.back().unit), status));
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString out;
    icu::FieldPosition position;
    // formatMeasures reads a contiguous array of Measure objects, not pointers, hence the copies.
    std::vector<icu::Measure> values;
    for (auto& m : owned) values.push_back(*m);
    format.formatMeasures(values.data(), int32_t(values.size()), out, position, status);
    if (U_FAILURE(status)) return std::nullopt;
    return icusupport::toUTF8(out);
}
