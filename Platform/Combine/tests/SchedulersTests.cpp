/*
 * Drives the delay and the repeating timer on a manual clock, so that a test decides how much time
 * passes and when the main loop gets to run due work.
 */
#include "Platform/Combine/Schedulers.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Moves the clock in steps of 0.05 and drains the main loop after each one, so that work runs
// close to its due time. One jump of several seconds would make a repeating timer skip ticks.
void runFor(ScopedManualClock& clock, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
        clock.advance(0.05);
        MainLoop::drain();
    }
}

TEST(Schedulers, DelayedValueArrivesOnceAndNotAfterACancel) {
    ScopedManualClock clock;
    int fired = 0, cancelledFired = 0;
    auto once = afterDelay(2, DispatchQueue::main(), [&] { ++fired; });
    auto cancelled = afterDelay(2, DispatchQueue::main(), [&] { ++cancelledFired; });
    runFor(clock, 1.9);
    EXPECT_EQ(fired, 0);
    cancelled.cancel();
    runFor(clock, 3);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
}

TEST(Schedulers, TimerTicksWithTheClockUntilCancelled) {
    ScopedManualClock clock;
    std::vector<double> ticks;
    auto timer = timerPublisher(1, [&](double date) { ticks.push_back(date); });
    runFor(clock, 3.02);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(ticks[0], 1, 0.06);
    EXPECT_NEAR(ticks[2], 3, 0.06);
    timer.cancel();
    runFor(clock, 2);
    EXPECT_EQ(ticks.size(), 3u);
}

} // namespace
