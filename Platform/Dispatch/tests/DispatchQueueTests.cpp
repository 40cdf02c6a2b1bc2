/*
 * Exercises queues end to end: ordering, sync, barriers, suspension, delayed and cancelled work,
 * pool growth, process exit and fork. Blocks record what they saw in locals captured by reference,
 * and a group or semaphore tells the test when those may be read. Waits that should succeed get
 * kPatience, while waits that should fail get 0.05 real seconds. Tests of delays install a
 * ScopedManualClock first, so that deadlines move only when the test advances it. Death tests run
 * their statement in a child process and check its message or exit code.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Internal/WorkerPool.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPatience = 10; // real seconds a test waits before calling it a hang

// Submits 500 blocks with a sync after every 50th, so the order holds 500 indices and 10 markers
// of -1, placed after 0, 50, 100 and so on up to 450.
TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto queue = DispatchQueue::make("test.serial");
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto group = DispatchGroup::make();
    for (int i = 0; i < 500; ++i) {
        queue->async(group, [&, i] {
            // A non-zero previous count means another block is between its add and its subtract,
            // so two blocks overlapped.
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i); // unguarded on purpose: the queue is the guard
            inside.fetch_sub(1);
        });
        if (i % 50 == 0) queue->sync([&] { order.push_back(-1); });
    }
    // The group covers the async blocks, and each sync has already returned, so order can be read
    // here without a lock.
    ASSERT_TRUE(group->wait(kPatience));
    EXPECT_FALSE(overlapped);
    std::vector<int> blocks;
    for (int value : order) {
        if (value >= 0) blocks.push_back(value);
    }
    ASSERT_EQ(blocks.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(blocks[i], i);
    // Each sync ran after the block submitted just before it.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == -1) {
            ASSERT_GT(i, 0u);
            // The block before a marker must be one of the multiples of 50. Two markers in a row
            // would fail as well, since -1 % 50 is -1.
            EXPECT_EQ(order[i - 1] % 50, 0);
        }
    }
}

// A sync block borrows the caller's thread instead of moving to a worker, so being on a queue is a
// matter of what the thread is running, not of which thread it is.
TEST(DispatchQueue, SyncReturnsTheValueAndRunsOnTheCallingThread) {
    auto queue = DispatchQueue::make("test.sync");
    auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    int value = queue->sync([&] {
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(queue->isCurrent());
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ranOn, caller);
    EXPECT_FALSE(queue->isCurrent());
}

// A thread inside nested syncs counts as being on both queues. The precondition in the inner block
// would abort the test if entering the inner queue hid the outer one.
TEST(DispatchQueue, NestedSyncKeepsTheOuterQueueCurrent) {
    auto outer = DispatchQueue::make("test.outer");
    auto inner = DispatchQueue::make("test.inner");
    bool outerSeenInside = false;
    bool innerSeenInside = false;
    outer->sync([&] {
        inner->sync([&] {
            outerSeenInside = outer->isCurrent();
            innerSeenInside = inner->isCurrent();
            dispatchPrecondition(DispatchPredicate::onQueue(outer));
        });
    });
    EXPECT_TRUE(outerSeenInside);
    EXPECT_TRUE(innerSeenInside);
}

TEST(DispatchQueueDeathTest, SyncOntoTheSerialQueueItRunsOnAborts) {
    // The threadsafe style runs the test again in a fresh process up to the death statement, which
    // matters because a plain fork would copy a process that may already have worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto queue = DispatchQueue::make("test.self-sync");
    // The inner sync would wait for the outer block to end while that block waits for it, so the
    // queue aborts with a message instead of hanging.
    EXPECT_DEATH(queue->sync([&] { queue->sync([] {}); }), "would deadlock");
    auto other = DispatchQueue::make("test.other");
    // Through another queue's sync the thread still holds the first queue.
    EXPECT_DEATH(queue->sync([&] { other->sync([&] { queue->sync([] {}); }); }), "would deadlock");
}

// Checks both directions: onQueue fails off the queue, and notOnQueue fails inside its sync. The
// expected text is the queue's label, so a failed precondition can be traced to its queue.
TEST(DispatchQueueDeathTest, PreconditionNamesTheQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto queue = DispatchQueue::make("test.precondition");
    EXPECT_DEATH(dispatchPrecondition(DispatchPredicate::onQueue(queue)), "test.precondition");
    EXPECT_DEATH(queue->sync([&] { dispatchPrecondition(DispatchPredicate::notOnQueue(queue)); }),
                 "test.precondition");
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksTogether) {
    auto queue = DispatchQueue::make("test.concurrent", DispatchQueue::Attributes::concurrent);
    // Two blocks that each wait for the other can only finish if they run at the same time.
    DispatchSemaphore first, second;
    auto group = DispatchGroup::make();
    std::atomic<bool> firstSawSecond{false}, secondSawFirst{false};
    queue->async(group, [&] {
        // Each block signals the other's semaphore before waiting on its own; waiting first in
        // both would block them even when they run together.
        second.signal();
        firstSawSecond = first.wait(kPatience);
    });
    queue->async(group, [&] {
        first.signal();
        secondSawFirst = second.wait(kPatience);
    });
    // Twice the patience lets the inner waits time out first. If the blocks ran one after the
    // other, the first would give up after 10 seconds and the group would still finish, leaving
    // firstSawSecond false to show the cause.
    ASSERT_TRUE(group->wait(kPatience * 2));
    EXPECT_TRUE(firstSawSecond);
    EXPECT_TRUE(secondSawFirst);
}

// Queues eight blocks, a barrier, eight more blocks and a sync barrier, then checks the log:
// indices 0 to 7 are "before", 8 is the barrier, 9 to 16 are "after" and 17 is the sync barrier.
// Order within each group of eight is left open.
TEST(DispatchQueue, BarrierRunsAloneBetweenEarlierAndLaterBlocks) {
    auto queue = DispatchQueue::make("test.barrier", DispatchQueue::Attributes::concurrent);
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> running{0};
    std::atomic<bool> barrierOverlapped{false};
    auto log = [&](std::string event) {
        // The queue is concurrent, so unlike in the serial test the vector needs its own lock.
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    };
    auto group = DispatchGroup::make();
    for (int i = 0; i < 8; ++i) {
        queue->async(group, [&] {
            ++running;
            log("before");
            --running;
        });
    }
    // This asyncBarrier call takes no group, so the barrier is counted by hand: enter before
    // submitting, leave as its last step.
    group->enter();
    queue->asyncBarrier([&] {
        // Read before and after logging, to catch an earlier block that is still running as well
        // as a later one that starts too soon.
        if (running != 0) barrierOverlapped = true;
        log("barrier");
        if (running != 0) barrierOverlapped = true;
        group->leave();
    });
    for (int i = 0; i < 8; ++i) {
        queue->async(group, [&] {
            ++running;
            log("after");
            --running;
        });
    }
    // Blocks the test thread until the sixteen blocks and the first barrier are done, and returns
    // the count seen inside, which must be 0.
    int fromSyncBarrier = queue->syncBarrier([&] {
        log("sync barrier");
        return int(running.load());
    });
    ASSERT_TRUE(group->wait(kPatience));
    EXPECT_FALSE(barrierOverlapped);
    EXPECT_EQ(fromSyncBarrier, 0);
    ASSERT_EQ(events.size(), 18u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(events[i], "before");
    EXPECT_EQ(events[8], "barrier");
    for (int i = 9; i < 17; ++i)
        EXPECT_EQ(events[i], "after");
    EXPECT_EQ(events[17], "sync barrier");
}

// Suspensions are counted: after two suspends the first resume leaves the queue held and the
// second starts it. Serial and concurrent queues must behave alike.
TEST(DispatchQueue, SuspendHoldsNewBlocksUntilResumedAsOftenAsSuspended) {
    for (auto attributes : {DispatchQueue::Attributes::serial, DispatchQueue::Attributes::concurrent}) {
        auto queue = DispatchQueue::make("test.suspend", attributes);
        std::atomic<int> ran{0};
        DispatchSemaphore done;
        queue->suspend();
        queue->suspend();
        for (int i = 0; i < 3; ++i)
            queue->async([&] {
                // The atomic increment gives each block a different number, so exactly one sees 3
                // and signals, even when the blocks run in parallel.
                if (++ran == 3) done.signal();
            });
        EXPECT_FALSE(done.wait(0.05));
        queue->resume();
        EXPECT_FALSE(done.wait(0.05)) << "one resume for two suspends must not start anything";
        // Needed beside the timed wait, because done stays silent when only one or two of the
        // three blocks have run.
        EXPECT_EQ(ran, 0);
        queue->resume();
        EXPECT_TRUE(done.wait(kPatience));
        EXPECT_EQ(ran, 3);
    }
}

TEST(DispatchQueue, SyncWaitsForASuspendedQueue) {
    auto queue = DispatchQueue::make("test.suspend-sync");
    queue->suspend();
    std::atomic<bool> ran{false};
    DispatchSemaphore finished;
    // The sync needs a thread of its own: on the test thread it would block before reaching the
    // resume() that frees it.
    std::thread caller([&] {
        queue->sync([&] { ran = true; });
        finished.signal();
    });
    EXPECT_FALSE(finished.wait(0.05));
    EXPECT_FALSE(ran);
    queue->resume();
    EXPECT_TRUE(finished.wait(kPatience));
    EXPECT_TRUE(ran);
    caller.join();
}

TEST(DispatchQueue, BlockedBlocksDoNotStarveTheRest) {
    // More blocks wait on a semaphore than the pool has threads; the one that signals them is
    // submitted last and must still get a thread.
    size_t blockers = WorkerPool::shared().threadCount() + 4;
    // Starts at zero, so every blocker waits until the last block signals. With 8 pool threads
    // there would be 12 blockers and 12 signals, one for each.
    DispatchSemaphore release;
    auto group = DispatchGroup::make();
    for (size_t i = 0; i < blockers; ++i)
        DispatchQueue::global()->async(group, [&] { release.wait(); });
    DispatchQueue::global(DispatchQoS::background)->async(group, [&] {
        for (size_t i = 0; i < blockers; ++i)
            release.signal();
    });
    EXPECT_TRUE(group->wait(kPatience));
}

TEST(DispatchQueue, WorkStillRunsWhenThreadsBlockOutsideDispatch) {
    // Blocks stuck in a plain condition variable look busy to the pool; the stall watch adds
    // a thread so that the block which frees them runs.
    size_t blockers = WorkerPool::shared().threadCount() + 4;
    std::mutex mutex;
    std::condition_variable condition;
    bool open = false;
    auto group = DispatchGroup::make();
    for (size_t i = 0; i < blockers; ++i) {
        DispatchQueue::global()->async(group, [&] {
            std::unique_lock lock(mutex);
            // The predicate lets a blocker that starts after the notify see open already set and
            // pass without waiting, so late starters are not left behind.
            condition.wait(lock, [&] { return open; });
        });
    }
    DispatchQueue::global()->async(group, [&] {
        std::lock_guard lock(mutex);
        open = true;
        condition.notify_all();
    });
    EXPECT_TRUE(group->wait(kPatience));
}

TEST(DispatchQueue, AsyncAfterFiresWhenTheManualClockReachesTheDeadline) {
    // Installed before the delays are requested, so that they count from 100: the blocks are due
    // at 102 and 101, submitted in the opposite order to their deadlines.
    ScopedManualClock clock(100);
    auto queue = DispatchQueue::make("test.after");
    DispatchSemaphore fired;
    std::vector<int> order;
    queue->asyncAfter(2, [&] {
        order.push_back(2);
        fired.signal();
    });
    queue->asyncAfter(1, [&] {
        order.push_back(1);
        fired.signal();
    });
    EXPECT_FALSE(fired.wait(0.05));
    // The clock stands at 100.999, just short of the first deadline; the next 0.001 brings it to
    // 101 and must release one block only.
    clock.advance(0.999);
    EXPECT_FALSE(fired.wait(0.05));
    clock.advance(0.001);
    ASSERT_TRUE(fired.wait(kPatience));
    EXPECT_FALSE(fired.wait(0.05));
    clock.advance(5);
    ASSERT_TRUE(fired.wait(kPatience));
    // Read through the queue, so the check runs after both blocks and does not race with their
    // writes.
    queue->sync([&] { EXPECT_EQ(order, (std::vector<int>{1, 2})); });
}

TEST(DispatchQueue, AsyncAfterOnTheGlobalQueueFollowsTheManualClock) {
    ScopedManualClock clock(100);
    DispatchSemaphore fired;
    // Starts as true so that the final check passes only if the block really ran and stored false.
    std::atomic<bool> onMain{true};
    DispatchQueue::global(DispatchQueue::QoS::defaultQoS)->asyncAfter(0.2, [&] {
        onMain = MainLoop::isMainThread();
        fired.signal();
    });
    EXPECT_FALSE(fired.wait(0.05)) << "the real time that passed does not count";
    clock.advance(0.19);
    EXPECT_FALSE(fired.wait(0.05));
    clock.advance(0.01);
    ASSERT_TRUE(fired.wait(kPatience));
    EXPECT_FALSE(onMain.load());
}

TEST(DispatchQueue, CancelledAsyncAfterNeverRunsAndReleasesItsBlock) {
    ScopedManualClock clock;
    auto queue = DispatchQueue::make("test.cancel");
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    std::atomic<bool> ran{false};
    auto item = queue->asyncAfter(1, [&ran, captured] { ran = true; });
    // Leaves the block's copy as the only owner, so the weak pointer expires exactly when the item
    // gives up its block.
    captured.reset();
    DispatchSemaphore sentinel;
    // Has the same deadline as the cancelled item and is submitted after it. Once it has fired and
    // the sync has passed through the serial queue, a block that had wrongly survived would have
    // had its turn.
    queue->asyncAfter(1, [&] { sentinel.signal(); });
    item->cancel();
    EXPECT_TRUE(item->isCancelled());
    // Checked before the clock moves: cancelling releases the captures at once rather than at the
    // deadline.
    EXPECT_TRUE(watch.expired());
    clock.advance(1);
    ASSERT_TRUE(sentinel.wait(kPatience));
    queue->sync([] {});
    EXPECT_FALSE(ran);
    EXPECT_TRUE(item->wait(kPatience)) << "a cancelled item counts as done once its deadline passed";
}

TEST(DispatchQueue, WorkItemWaitAndNotify) {
    auto queue = DispatchQueue::make("test.item");
    // Suspended so that the item is still pending when notify is registered and when the first
    // wait times out.
    queue->suspend();
    std::atomic<int> value{0};
    auto item = DispatchWorkItem::make([&] { value = 1; });
    DispatchSemaphore notified;
    item->notify(DispatchQueue::global(), [&] {
        // The notification goes to another queue, so seeing 1 here shows that it is submitted
        // after the item's block has finished.
        EXPECT_EQ(value, 1);
        notified.signal();
    });
    queue->async(item);
    EXPECT_FALSE(item->wait(0.05));
    queue->resume();
    EXPECT_TRUE(item->wait(kPatience));
    EXPECT_TRUE(notified.wait(kPatience));
}

TEST(DispatchQueue, GlobalQueuesAreSharedAndTreatBarriersAsPlainBlocks) {
    // Compares shared pointers, so it checks for the same queue object: no argument and the
    // default class give one queue, while utility gives another.
    EXPECT_EQ(DispatchQueue::global(), DispatchQueue::global(DispatchQoS::defaultQoS));
    EXPECT_NE(DispatchQueue::global(DispatchQoS::utility), DispatchQueue::global());
    EXPECT_TRUE(DispatchQueue::global()->isConcurrent());
    DispatchSemaphore blockRunning, barrierRan, release;
    auto group = DispatchGroup::make();
    DispatchQueue::global()->async(group, [&] {
        blockRunning.signal();
        release.wait();
    });
    // Makes sure the first block is occupying the queue before the barrier is submitted; otherwise
    // the barrier could run early and prove nothing.
    ASSERT_TRUE(blockRunning.wait(kPatience));
    DispatchQueue::global()->asyncBarrier([&] { barrierRan.signal(); });
    // The first block is still waiting for release, which is signalled below. A barrier that
    // waited for earlier blocks would time out here.
    EXPECT_TRUE(barrierRan.wait(kPatience));
    release.signal();
    EXPECT_TRUE(group->wait(kPatience));
}

} // namespace

namespace {

TEST(DispatchShutdownDeathTest, ProcessExitsCleanlyWhileQueuesAndTimersAreBusy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with up to 100 sleeping blocks queued, one short timer and one due in 60
    // seconds. It must end with code 0, without waiting for the long timer or crashing as statics
    // are destroyed under running workers.
    EXPECT_EXIT(
        {
            auto serial = DispatchQueue::make("exit.serial");
            for (int i = 0; i < 50; ++i) {
                // The short sleep keeps both queues occupied when exit is called.
                serial->async([] { Thread::sleep(0.001); });
                DispatchQueue::global()->async([] { Thread::sleep(0.001); });
            }
            DispatchQueue::global()->asyncAfter(0.001, [] {});
            DispatchQueue::main()->asyncAfter(60, [] {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DispatchForkDeathTest, AForkedChildGetsFreshThreads) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer stops a forked child of a threaded process that starts threads";
#endif
    // The fast style forks without starting the program again, so the child inherits the parent's
    // memory but only the forking thread. The threadsafe style would give it a new process and
    // miss the case under test.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Make sure the parent has pool and timer threads before forking.
    DispatchSemaphore warm;
    // A delayed block on a global queue passes through both the timer and the pool, so one signal
    // shows that both have started.
    DispatchQueue::global()->asyncAfter(0, [&] { warm.signal(); });
    ASSERT_TRUE(warm.wait(kPatience));
    // The child needs a delayed block to run on a new queue and a main-queue block to run in
    // drain(); it exits with 0 only if both did.
    EXPECT_EXIT(
        {
            DispatchSemaphore ran;
            auto queue = DispatchQueue::make("child.serial");
            queue->asyncAfter(0, [&] { ran.signal(); });
            bool mainRan = false;
            DispatchQueue::main()->async([&] { mainRan = true; });
            MainLoop::drain();
            // _exit: a plain fork's child keeps the parent's thread list in the leak checker,
            // which then cannot stop the world and reports the threads' own memory as leaked.
            // A clean exit with busy queues is the shutdown test's (a fresh process).
            _exit(ran.wait(kPatience) && mainRan ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// Covers no work, a single call, a small count and a count large enough to be shared among
// threads. The counters are read straight after the call, so it must not return before every index
// is done.
TEST(DispatchQueue, ConcurrentPerformCallsEveryIndexOnce) {
    for (size_t iterations : {0u, 1u, 7u, 1000u}) {
        std::vector<std::atomic<int>> calls(iterations);
        // Each index has its own atomic counter, so a skipped index shows as 0 and a repeated one
        // as 2.
        DispatchQueue::concurrentPerform(iterations, [&](size_t i) { ++calls[i]; });
        for (size_t i = 0; i < iterations; ++i)
            ASSERT_EQ(calls[i], 1) << i << " of " << iterations;
    }
}

} // namespace
