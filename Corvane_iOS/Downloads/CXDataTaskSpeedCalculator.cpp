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
        const double now = Clock::currentTime();
        // The time before the first bytes, or a pause between them, was spent connecting or
        // waiting: a window begins with the bytes, so no figure is read over the silence (the
        // first chunk after a long wait would read as a few bytes a second), and a figure from
        // before a pause is not shown as current.
        if (!lastBytesTime_ || now - *lastBytesTime_ > kPause) {
            if (lastBytesTime_) storedSpeed_.reset();
            totalBytes_ = 0;
            recordTime_ = now;
        }
        lastBytesTime_ = now;
        totalBytes_ += bytes;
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
    lastBytesTime_.reset();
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
