#include "Corvane_iOS/Downloads/CXDataTaskSpeedCalculator.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/NumberFormatter.h"

std::string speedText(int64_t bytesPerSecond) {
    return ByteCountFormatter::string(bytesPerSecond, ByteCountFormatter::CountStyle::binary) + "/s";
}

CXDataTaskSpeedCalculator::CXDataTaskSpeedCalculator() : recordTime_(Clock::currentTime()) {}

void CXDataTaskSpeedCalculator::record(int64_t bytes, const std::function<void()>& completion) {
    {
        std::lock_guard lock(mutex_);
        totalBytes_ += bytes;
        double now = Clock::currentTime();
        double seconds = now - recordTime_;
        if (seconds < 1.0) return;
        storedSpeed_ = speedText(int64_t(double(totalBytes_) / seconds));
        totalBytes_ = 0;
        recordTime_ = now;
    }
    if (completion) completion();
}

void CXDataTaskSpeedCalculator::reset() {
    std::lock_guard lock(mutex_);
    totalBytes_ = 0;
    recordTime_ = Clock::currentTime();
    storedSpeed_.reset();
}

std::optional<std::string> CXDataTaskSpeedCalculator::storedSpeed() const {
    std::lock_guard lock(mutex_);
    return storedSpeed_;
}

double CXDataTaskSpeedCalculator::recordTime() const {
    std::lock_guard lock(mutex_);
    return recordTime_;
}
