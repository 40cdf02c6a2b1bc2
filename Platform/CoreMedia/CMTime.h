#pragma once
// Core Media's rational media time: value / timescale seconds. A plain value.

#include <cstdint>
#include <string>

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;  // 1 = valid
    int64_t epoch = 0;

    static constexpr uint32_t kValid = 1;

    static constexpr CMTime make(int64_t value, int32_t timescale) { return {value, timescale, kValid, 0}; }
    static constexpr CMTime zero() { return {0, 1, kValid, 0}; }
    static constexpr CMTime invalid() { return {}; }

    bool isValid() const { return (flags & kValid) != 0; }
    // value / timescale; 0 for a zero timescale.
    double seconds() const { return timescale == 0 ? 0.0 : static_cast<double>(value) / timescale; }
    // "value / timescale" in plain decimal, for logs ("1001 / 30000"); flags and epoch are not shown.
    std::string description() const { return std::to_string(value) + " / " + std::to_string(timescale); }

    bool operator==(const CMTime&) const = default;
};

struct CMTimeRange {
    CMTime start;
    CMTime duration;
    bool operator==(const CMTimeRange&) const = default;
};
