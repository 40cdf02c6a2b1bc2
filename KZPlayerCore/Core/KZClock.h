#pragma once
// What one output presented last: its time, its byte position in the file, and when (host
// clock seconds, Clock::currentTime()). A value; the item owns one per output and writes it
// when an output reports a presented frame.

#include "Platform/CoreMedia/CMTime.h"

#include <cstdint>

class KZClock {
public:
    // lastMediaTime = now, bytePosition -1, time zero.
    KZClock();

    double lastMediaTime() const { return lastMediaTime_; }
    int64_t bytePosition() const { return bytePosition_; }
    CMTime time() const { return time_; }

    // Also stamps lastMediaTime with the current host time.
    void setTime(CMTime time);
    void setBytePosition(int64_t position) { bytePosition_ = position; }

private:
    double lastMediaTime_;
    int64_t bytePosition_ = -1;
    CMTime time_ = CMTime::zero();
};
