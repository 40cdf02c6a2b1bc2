#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"

#include "Corvane_iOS/Downloads/CXDataTaskSpeedCalculator.h"
#include "Corvane_iOS/Downloads/DataUsage.h"
#include "Platform/Dispatch/Timer.h"

namespace {
uint64_t receivedNow() {
    auto counts = DataUsage::interfaceByteCounts();
    return counts.wifiReceived + counts.cellularReceived;
}
} // namespace

NetworkSpeedCalculator::~NetworkSpeedCalculator() {
    if (speedTimer_) speedTimer_->invalidate();
}

void NetworkSpeedCalculator::start(UpdateClosure updateClosure) {
    updateClosure_ = std::move(updateClosure);
    totalBytes_ = receivedNow();
    if (speedTimer_) speedTimer_->invalidate();
    std::weak_ptr<NetworkSpeedCalculator> weak = weak_from_this();
    speedTimer_ = Timer::scheduledTimer(1.0, true, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->tick();
    });
}

void NetworkSpeedCalculator::stop() {
    if (speedTimer_) speedTimer_->invalidate();
    speedTimer_.reset();
    updateClosure_ = nullptr;
}

void NetworkSpeedCalculator::tick() {
    uint64_t current = receivedNow();
    if (current > totalBytes_) {
        // The difference is one second's bytes: the timer does not drift.
        storedSpeed_ = speedText(int64_t(current - totalBytes_));
        invalidTimes_ = 0;
        if (updateClosure_) updateClosure_(*storedSpeed_);
    } else if (++invalidTimes_ > 2) {
        // A smaller total (an interface gone) counts as still too; the next second measures from it.
        if (updateClosure_) updateClosure_("");
    }
    totalBytes_ = current;
}
