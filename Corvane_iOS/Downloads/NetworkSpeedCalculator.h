#pragma once
// The network speed a stream plays at: once a second, the bytes the Wi-Fi and cellular links
// received since the last second, as "<bytes>/s"; after three still seconds in a row, an empty
// text so that the display clears. Main thread only (its timer is a main run-loop timer).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Timer;

class NetworkSpeedCalculator : public std::enable_shared_from_this<NetworkSpeedCalculator> {
public:
    using UpdateClosure = std::function<void(const std::string& text)>;
    ~NetworkSpeedCalculator();
    void start(UpdateClosure updateClosure);
    // Ends the sampling and drops the closure.
    void stop();
    bool isRunning() const { return speedTimer_ != nullptr; }
    std::optional<std::string> storedSpeed() const { return storedSpeed_; }

private:
    void tick();

    UpdateClosure updateClosure_;
    std::shared_ptr<Timer> speedTimer_;
    uint64_t totalBytes_ = 0;
    std::optional<std::string> storedSpeed_;
    int invalidTimes_ = 0;
};
