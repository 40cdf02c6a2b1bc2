#pragma once
// Real-time wait durations from seconds, clamped so that "forever" or a negative value cannot
// overflow the condition variable's clock arithmetic.

#include <chrono>
#include <cmath>

inline std::chrono::nanoseconds waitDuration(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    constexpr double kLongest = 100.0 * 365 * 24 * 3600; // a century
    return std::chrono::nanoseconds(int64_t(std::min(seconds, kLongest) * 1e9));
}
