#pragma once
// A download's speed: bytes counted over windows of at least one second, read as "<bytes>/s"
// (binary units). A window begins with bytes: at the first ones after the calculator was made
// or reset, or after a pause of more than kPause seconds (which also drops the figure from
// before it). Fed from the session's delegate queue and read from the main queue; guarded
// by its own lock. Time is the process clock (manual in tests).

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// "<count in binary units>/s".
std::string speedText(int64_t bytesPerSecond);

class CXDataTaskSpeedCalculator {
public:
    CXDataTaskSpeedCalculator();
    // Counts `bytes`; once a window of a second or more closes, stores its average and calls
    // `completion` (outside the lock).
    void record(int64_t bytes, const std::function<void()>& completion = nullptr);
    void reset();
    std::optional<std::string> storedSpeed() const;
    // Start of the current window, on the process clock.
    double recordTime() const;
    static constexpr double kPause = 3.0;

private:
    mutable std::mutex mutex_;
    int64_t totalBytes_ = 0;
    double recordTime_ = 0;
    std::optional<double> lastBytesTime_;
    std::optional<std::string> storedSpeed_;
};
