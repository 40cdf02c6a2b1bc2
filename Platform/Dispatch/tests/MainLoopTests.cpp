/*
 * Tests the main loop as a host would drive it: work is posted to the main queue, from this thread
 * or others, and runs when the test calls drain, runUntil or run. The thread running the tests is
 * the main thread, so helper threads do the posting, clock moves or stopping while it waits. State
 * shared with a running helper is atomic or is read after a join. Timeouts are in real time even
 * when a manual clock is installed.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr double kPatience = 10;

TEST(MainLoop, TheTestThreadIsTheMainThread) {
    EXPECT_TRUE(MainLoop::isMainThread());
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
    bool otherIsMain = true;
    // Joined at once, so the plain bool is written before it is read.
    std::thread([&] { otherIsMain = MainLoop::isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

TEST(MainLoop, MainQueueWorkRunsOnlyWhenPumpedAndOnTheMainThread) {
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    std::thread([&] {
        DispatchQueue::main()->async([&] {
            onMain = MainLoop::isMainThread() && DispatchQueue::main()->isCurrent();
            ++ran;
        });
    }).join();
    // The posting thread has been joined, so the block is already queued and 0 shows that posting
    // alone does not run it.
    EXPECT_EQ(ran, 0) << "nothing drains the main queue but the host loop";
    EXPECT_TRUE(MainLoop::runUntil([&] { return ran == 1; }, kPatience));
    EXPECT_TRUE(onMain);
}

TEST(MainLoop, DrainRunsWorkQueuedByWorkInOrder) {
    std::vector<int> order;
    auto main = DispatchQueue::main();
    main->async([&] {
        order.push_back(1);
        main->async([&] { order.push_back(3); });
    });
    main->async([&] { order.push_back(2); });
    // The count includes the block queued during the drain: 1 queues 3 behind 2, and all three run
    // in one call.
    EXPECT_EQ(MainLoop::drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MainLoop::drain(), 0u);
}

TEST(MainLoop, RunUntilTimesOutOnRealTimeEvenWithAStoppedManualClock) {
    ScopedManualClock clock;
    bool ran = false;
    DispatchQueue::main()->asyncAfter(1, [&] { ran = true; });
    // The clock stays at 0 and the block is due at 1, so only the real 0.05 second timeout can end
    // this call. The timer stays pending and fires in the second call.
    EXPECT_FALSE(MainLoop::runUntil([&] { return ran; }, 0.05));
    clock.advance(1);
    EXPECT_TRUE(MainLoop::runUntil([&] { return ran; }, kPatience));
}

// The main thread counts as being on the main queue, yet this sync runs in place, whereas a nested
// sync onto an ordinary serial queue aborts.
TEST(MainLoop, SyncOntoMainFromMainRunsInline) {
    int value = DispatchQueue::main()->sync([] { return 5; });
    EXPECT_EQ(value, 5);
}

TEST(MainLoop, SyncOntoMainFromAnotherThreadRunsOnMainAtTheNextPump) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    // The worker blocks inside sync until the main thread pumps, so the test must pump before
    // joining it; joining first would leave both waiting.
    std::thread worker([&] {
        ranOnMain = DispatchQueue::main()->sync([] { return MainLoop::isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(MainLoop::runUntil([&] { return done.load(); }, kPatience));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainLoop, WaitForWorkWakesWhenAnotherThreadPostsWork) {
    std::atomic<bool> handlerCalled{false};
    MainLoop::setWakeHandler([&] { handlerCalled = true; });
    std::thread poster([] {
        Thread::sleep(0.02);
        DispatchQueue::main()->async([] {});
    });
    EXPECT_TRUE(MainLoop::waitForWork(kPatience));
    poster.join();
    // The handler captures a local by reference, so it is removed before that local goes out of
    // scope.
    MainLoop::setWakeHandler(nullptr);
    EXPECT_TRUE(handlerCalled);
    // Waiting only reports that work is there; the block is still queued and runs in this drain.
    EXPECT_EQ(MainLoop::drain(), 1u);
    EXPECT_FALSE(MainLoop::waitForWork(0.01));
}

TEST(MainLoop, WaitForWorkWakesWhenTheManualClockReachesAMainTimer) {
    ScopedManualClock clock;
    bool fired = false;
    DispatchQueue::main()->asyncAfter(3, [&] { fired = true; });
    ASSERT_TRUE(MainLoop::nextTimerDate().has_value());
    // The clock starts at 0, so a delay of 3 gives the absolute date 3.
    EXPECT_DOUBLE_EQ(*MainLoop::nextTimerDate(), 3);
    std::thread mover([&] {
        Thread::sleep(0.02);
        // The wait has no posted work to wake it, so moving the clock from another thread must do
        // so by making the timer due.
        clock.advance(3);
    });
    EXPECT_TRUE(MainLoop::waitForWork(kPatience));
    mover.join();
    MainLoop::drain();
    EXPECT_TRUE(fired);
}

TEST(MainLoop, SuspendedMainQueueHoldsWorkButRunStops) {
    auto main = DispatchQueue::main();
    bool ran = false;
    main->suspend();
    main->async([&] { ran = true; });
    // Nothing runs while suspended, but the block is kept: the drain after resume() counts it as
    // 1.
    EXPECT_EQ(MainLoop::drain(), 0u);
    main->resume();
    EXPECT_EQ(MainLoop::drain(), 1u);
    EXPECT_TRUE(ran);

    std::thread stopper([] {
        Thread::sleep(0.02);
        DispatchQueue::main()->async([] { MainLoop::stop(); });
    });
    MainLoop::run(); // returns only through stop()
    stopper.join();
}

TEST(MainLoop, RunForPumpsRealTimers) {
    // About real time: the system clock drives the deadline, bounded by runUntil's timeout.
    bool fired = false;
    DispatchQueue::main()->asyncAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return fired; }, kPatience));
}

} // namespace

namespace {

// A stop with no run in progress is remembered: the next run() still makes one pass over queued
// work, then returns. The second half checks that this used it up, so another run() waits until a
// new stop arrives.
TEST(MainLoop, StopBeforeRunEndsTheNextRunAndIsUsedUp) {
    MainLoop::stop();
    bool ran = false;
    DispatchQueue::main()->async([&] { ran = true; });
    MainLoop::run(); // returns after one pass
    EXPECT_TRUE(ran);
    // The stop was used up: a later wait is a real wait again.
    EXPECT_FALSE(MainLoop::waitForWork(0.02));
    std::thread stopper([] {
        Thread::sleep(0.02);
        MainLoop::stop(); // from another thread, while run() waits
    });
    MainLoop::run();
    stopper.join();
}

} // namespace
