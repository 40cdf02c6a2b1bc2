/*
 * Checks timer schedules on a manual clock, so that long intervals cost no time: a test moves the
 * clock and then drains the main loop, which runs the blocks that have fallen due. A timer made
 * for a dispatch queue ticks on that queue instead and is awaited through a semaphore. One last
 * test uses the system clock.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr double kPatience = 10;

TEST(Timer, RepeatingTimerTicksOnPlanWithoutDriftAndSkipsMissedTicks) {
    ScopedManualClock clock(10);
    std::vector<double> ticks;
    auto timer =
        Timer::scheduledTimer(1, true, [&](const std::shared_ptr<Timer>&) { ticks.push_back(clock.now()); });
    EXPECT_DOUBLE_EQ(timer->fireDate(), 11);
    MainLoop::drain();
    EXPECT_TRUE(ticks.empty());

    // Each step: advance by, expected ticks so far, expected next fire date.
    struct Step {
        double advance;
        size_t ticks;
        double next;
    };
    // Started at 10 with an interval of 1. The clock goes to 11.25 (tick, next 12 and not 12.25),
    // 12 (tick), 12.5 (nothing), 16.75 and 17. At 16.75 the dates 13 to 16 have all passed, yet
    // one tick is given and the next date is 17, still on the plan.
    for (Step step :
         {Step{1.25, 1, 12}, Step{0.75, 2, 13}, Step{0.5, 2, 13}, Step{4.25, 3, 17}, Step{0.25, 4, 18}}) {
        clock.advance(step.advance);
        MainLoop::drain();
        EXPECT_EQ(ticks.size(), step.ticks) << "at " << clock.now();
        EXPECT_DOUBLE_EQ(timer->fireDate(), step.next) << "at " << clock.now();
    }
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock.advance(10);
    MainLoop::drain();
    EXPECT_EQ(ticks.size(), 4u);
}

TEST(Timer, OneShotTimerFiresOnceAndInvalidatesItself) {
    ScopedManualClock clock;
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduledTimer(0.2, false, [&](const std::shared_ptr<Timer>& t) {
            EXPECT_TRUE(t->isValid());
            ++fired;
        });
        // The local shared_ptr ends with this scope, so what keeps the timer alive afterwards is a
        // reference held elsewhere.
        weak = timer;
    }
    EXPECT_FALSE(weak.expired()) << "the loop keeps a scheduled timer";
    clock.advance(0.2);
    MainLoop::drain();
    clock.advance(5);
    MainLoop::drain();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired()) << "a fired one-shot timer is let go";
}

TEST(Timer, MovingTheFireDateReschedules) {
    ScopedManualClock clock;
    std::vector<double> ticks;
    auto timer =
        Timer::scheduledTimer(10, true, [&](const std::shared_ptr<Timer>&) { ticks.push_back(clock.now()); });
    timer->setFireDate(2);
    clock.advance(2);
    MainLoop::drain();
    EXPECT_EQ(ticks, (std::vector<double>{2}));
    // The moved date becomes the new base: 2 plus the interval of 10.
    EXPECT_DOUBLE_EQ(timer->fireDate(), 12);
    // Pushed into the future: the old date passes without a tick.
    timer->setFireDate(100);
    clock.advance(20);
    MainLoop::drain();
    EXPECT_EQ(ticks.size(), 1u);
    clock.set(100);
    MainLoop::drain();
    EXPECT_EQ(ticks, (std::vector<double>{2, 100}));
    timer->invalidate();
}

TEST(Timer, FireRunsNowWithoutChangingTheSchedule) {
    ScopedManualClock clock;
    int repeatingTicks = 0, oneShotTicks = 0;
    auto repeating = Timer::scheduledTimer(5, true, [&](const std::shared_ptr<Timer>&) { ++repeatingTicks; });
    auto oneShot = Timer::scheduledTimer(5, false, [&](const std::shared_ptr<Timer>&) { ++oneShotTicks; });
    repeating->fire();
    oneShot->fire();
    EXPECT_EQ(repeatingTicks, 1);
    EXPECT_EQ(oneShotTicks, 1);
    EXPECT_TRUE(repeating->isValid());
    // Still the date set at creation, so the tick at 5 comes on top of the manual one. Firing the
    // one-shot used it up instead.
    EXPECT_DOUBLE_EQ(repeating->fireDate(), 5);
    EXPECT_FALSE(oneShot->isValid());
    clock.advance(5);
    MainLoop::drain();
    EXPECT_EQ(repeatingTicks, 2);
    EXPECT_EQ(oneShotTicks, 1);
    repeating->invalidate();
}

TEST(Timer, InvalidatingFromItsOwnBlockStopsIt) {
    ScopedManualClock clock;
    int ticks = 0;
    Timer::scheduledTimer(1, true, [&](const std::shared_ptr<Timer>& timer) {
        // The third of six possible ticks ends it. The timer is reached through the block's
        // parameter, since the test keeps no pointer to it.
        if (++ticks == 3) timer->invalidate();
    });
    for (int i = 0; i < 6; ++i) {
        clock.advance(1);
        MainLoop::drain();
    }
    EXPECT_EQ(ticks, 3);
}

TEST(Timer, QueueTimerFiresOnItsQueueWhenTheManualClockMoves) {
    ScopedManualClock clock;
    auto queue = DispatchQueue::make("test.timer");
    DispatchSemaphore ticked;
    std::atomic<int> ticks{0};
    std::atomic<bool> onQueue{true};
    auto timer = Timer::make(queue, 0.5, true, [&](const std::shared_ptr<Timer>&) {
        if (!queue->isCurrent()) onQueue = false;
        ++ticks;
        ticked.signal();
    });
    EXPECT_FALSE(ticked.wait(0.05));
    clock.advance(0.5);
    // Awaited before the clock moves again, so that two dates give two ticks and do not merge into
    // one late tick.
    EXPECT_TRUE(ticked.wait(kPatience));
    clock.advance(0.5);
    EXPECT_TRUE(ticked.wait(kPatience));
    timer->invalidate();
    clock.advance(5);
    EXPECT_FALSE(ticked.wait(0.05));
    // Lets a block already on the queue run first, so that a stray tick would be in the count.
    queue->sync([] {});
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(onQueue);
}

TEST(Timer, SystemClockTimerFiresInRealTime) {
    // About real time: a short timer on the system clock, bounded by runUntil's timeout.
    bool fired = false;
    Timer::scheduledTimer(0.01, false, [&](const std::shared_ptr<Timer>&) { fired = true; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return fired; }, kPatience));
}

} // namespace
