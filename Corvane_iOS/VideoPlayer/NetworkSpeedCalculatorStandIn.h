#pragma once
// Stand-in for the downloads subsystem's network-speed sampler until it lands: it keeps the
// update closure between start and stop and passes on the texts it is given ("1.2 MB/s", or
// empty). It measures nothing itself.

#include <functional>
#include <string>

class NetworkSpeedCalculatorStandIn {
public:
    using UpdateClosure = std::function<void(const std::string& text)>;
    void start(UpdateClosure updateClosure) {
        updateClosure_ = std::move(updateClosure);
        running_ = true;
    }
    // Invalidates the sampling and drops the closure.
    void stop() {
        updateClosure_ = nullptr;
        running_ = false;
    }
    bool isRunning() const { return running_; }
    // A sample's text, as the sampler would deliver it (from any queue).
    void deliver(const std::string& text) {
        if (updateClosure_) updateClosure_(text);
    }

private:
    UpdateClosure updateClosure_;
    bool running_ = false;
};
