/*
 * Checks that groups and semaphores count correctly and wake their waiters, first on real time and
 * then on a manual clock. Groups are driven by enter and leave or by async blocks, and semaphores
 * by signals from the test or its helper threads. An outcome of -1 means that a helper thread has
 * not returned from its wait yet.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr double kPatience = 10;

TEST(DispatchGroup, WaitReturnsOnlyAfterEveryLeave) {
    auto group = DispatchGroup::make();
    EXPECT_TRUE(group->wait(0)) << "an empty group is done";
    group->enter();
    // Entered twice, so the first leave takes the count from 2 to 1 and the next wait must still
    // time out.
    group->enter();
    EXPECT_FALSE(group->wait(0.02));
    group->leave();
    EXPECT_FALSE(group->wait(0.02));
    std::thread leaver([&] { group->leave(); });
    EXPECT_TRUE(group->wait(kPatience));
    leaver.join();
}

TEST(DispatchGroup, NotifyRunsOnceTheGroupEmptiesOnTheGivenQueue) {
    auto group = DispatchGroup::make();
    auto queue = DispatchQueue::make("test.group");
    std::atomic<int> finished{0};
    std::atomic<int> seenAtNotify{-1};
    for (int i = 0; i < 20; ++i)
        DispatchQueue::global()->async(group, [&] { ++finished; });
    bool onMain = false;
    bool notified = false;
    group->notify(DispatchQueue::main(), [&] {
        seenAtNotify = finished.load();
        onMain = MainLoop::isMainThread();
        notified = true;
    });
    // The notification goes to the main queue, which runs only while pumped; a blocking wait here
    // would hold up the thread that has to run it. That is also why plain bools are enough for the
    // flags.
    EXPECT_TRUE(MainLoop::runUntil([&] { return notified; }, kPatience));
    EXPECT_EQ(seenAtNotify, 20);
    EXPECT_TRUE(onMain);

    // On an already empty group notify submits at once.
    DispatchSemaphore ran;
    group->notify(queue, [&] { ran.signal(); });
    EXPECT_TRUE(ran.wait(kPatience));
}

TEST(DispatchGroupDeathTest, UnbalancedLeaveAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchGroup group;
    EXPECT_DEATH(group.leave(), "without a matching enter");
}

TEST(DispatchSemaphore, WaitTimesOutWithoutASignalAndCountsSignals) {
    DispatchSemaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.02));
    // The result tells whether a waiter was woken. The signal itself is kept, so the two waits of
    // zero seconds below succeed and the third finds nothing left.
    EXPECT_FALSE(semaphore.signal()) << "nobody was waiting";
    EXPECT_FALSE(semaphore.signal());
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0)) << "two signals, two waits";
}

TEST(DispatchSemaphore, StartValueLimitsConcurrentHolders) {
    DispatchSemaphore slots(2);
    std::atomic<int> holders{0}, most{0};
    auto group = DispatchGroup::make();
    for (int i = 0; i < 16; ++i) {
        DispatchQueue::global()->async(group, [&] {
            slots.wait();
            int now = ++holders;
            int seen = most.load();
            // Raises the recorded maximum. When another thread changes it first, the failed
            // exchange reloads seen and the loop tries again, stopping once the stored value is at
            // least now.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Gives other blocks a chance to run while the slot is held, which makes going over
            // the limit more likely to show.
            std::this_thread::yield();
            --holders;
            slots.signal();
        });
    }
    ASSERT_TRUE(group->wait(kPatience));
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 1);
}

} // namespace

TEST(DispatchSemaphore, WaitOnTheManualClockEndsOnlyWhenTheClockPassesTheDeadline) {
    ScopedManualClock clock(100);
    DispatchSemaphore semaphore(0);
    std::atomic<int> outcome{-1};
    // An absolute deadline: the thread may start after the clock has moved.
    std::thread waiter([&] { outcome = waitUntilClock(semaphore, 110) ? 1 : 0; });
    // The clock stands at 109.5, short of the deadline of 110; the later 0.5 reaches it, and the
    // wait returns false, stored as 0.
    clock.advance(9.5);
    // Real time passes too; only the manual clock may end the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome, -1);
    clock.advance(0.5);
    waiter.join();
    EXPECT_EQ(outcome, 0);
}

TEST(DispatchSemaphore, WaitOnTheClockTakesASignalBeforeOrDuringTheWait) {
    ScopedManualClock clock(0);
    DispatchSemaphore early(0);
    early.signal();
    EXPECT_TRUE(waitOnClock(early, 10));

    DispatchSemaphore late(0);
    std::atomic<int> outcome{-1};
    std::thread waiter([&] { outcome = waitOnClock(late, 10) ? 1 : 0; });
    // The signal may come before or after the helper starts waiting. Both orders must give 1 while
    // the clock stays at 0.
    late.signal();
    waiter.join();
    EXPECT_EQ(outcome, 1);
    EXPECT_DOUBLE_EQ(clock.now(), 0);
}
