/*
 * Provides one shared CMClock for the process that forwards each reading to the process clock and
 * caches no time of its own.
 */
#include "Platform/AVFoundation/CMClock.h"

#include "Platform/Dispatch/Clock.h"

namespace {

class HostTimeClock final : public CMClock {
public:
    double seconds() const override { return Clock::currentTime(); }
    bool advancesByItself() const override { return Clock::current()->advancesByItself(); }
};

} // namespace

std::shared_ptr<CMClock> CMClockGetHostTimeClock() {
    static const auto clock = std::make_shared<HostTimeClock>();
    return clock;
}
