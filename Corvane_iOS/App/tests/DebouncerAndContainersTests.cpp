/*
 * Tests the debouncer against a hand-driven clock and the thread-safe dictionary against real
 * threads. In the debouncer cases time moves only when the test sets or advances the clock, and
 * MainLoop::drain() then runs what has come due, so both steps are needed, in that order. The
 * dictionary cases check that a read issued after a write sees it, first on one thread and then
 * with 200 tasks on a global queue.
 */
#include "Corvane_iOS/App/Foundation/CXDebouncer.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeDictionary.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Debouncer, ABurstRunsTheLastActionOnceAfterTheQuietPeriod) {
    ScopedManualClock clock(100);
    auto debouncer = CXDebouncer::make(0.5, DispatchQueue::main());
    std::vector<std::pair<int, double>> runs;
    double lastCall = 0;
    // Ten calls 0.1 apart, at about 100.0 to 100.9, each replacing the action before it. No gap
    // reaches the quiet period of 0.5, so nothing may run inside the loop.
    for (int i = 1; i <= 10; ++i) {
        lastCall = clock.now();
        debouncer->debounce([&runs, i, &clock] { runs.emplace_back(i, clock.now()); });
        clock.advance(0.1);
        MainLoop::drain();
    }
    EXPECT_TRUE(runs.empty());
    // Just short of the quiet period, which counts from the last call and not the first: about
    // 101.39, with the run due at 101.4.
    clock.set(lastCall + 0.49);
    MainLoop::drain();
    EXPECT_TRUE(runs.empty());
    clock.set(lastCall + 0.5);
    MainLoop::drain();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 10);
    EXPECT_DOUBLE_EQ(runs[0].second, lastCall + 0.5);
    EXPECT_FALSE(debouncer->isPending());

    // A call after the run schedules a fresh action.
    debouncer->debounce([&runs] { runs.emplace_back(11, 0); });
    EXPECT_TRUE(debouncer->isPending());
    clock.advance(0.5);
    MainLoop::drain();
    EXPECT_EQ(runs.size(), 2u);
}

TEST(Debouncer, ReleasingItDoesNotCancelThePendingAction) {
    ScopedManualClock clock(0);
    int runs = 0;
    {
        // The inner scope gives up the test's reference before the action is due; the scheduled
        // action must still run.
        auto debouncer = CXDebouncer::make(1.0, DispatchQueue::main());
        debouncer->debounce([&runs] { ++runs; });
    }
    clock.advance(1.0);
    MainLoop::drain();
    EXPECT_EQ(runs, 1);
}

TEST(ThreadSafeDictionary, AReadAfterAWriteCallSeesIt) {
    auto dictionary = ThreadSafeDictionary<std::string, std::string>::make();
    EXPECT_EQ(dictionary->concurrentQueue()->label(), "safe_dict");
    dictionary->set("mirror", std::string("1.2.3.4"));
    EXPECT_EQ(dictionary->get("mirror"), "1.2.3.4");
    // Storing nullopt removes a key, and for a key that is not there it adds nothing, so the count
    // stays at 1.
    dictionary->set("missing", std::nullopt);
    EXPECT_EQ(dictionary->count(), 1u);
    dictionary->set("mirror", std::nullopt);
    EXPECT_EQ(dictionary->get("mirror"), std::nullopt);
    EXPECT_TRUE(dictionary->isEmpty());
}

TEST(ThreadSafeDictionary, ManyWritersAndReaders) {
    auto dictionary = ThreadSafeDictionary<int, int>::make();
    auto group = DispatchGroup::make();
    for (int i = 0; i < 200; ++i) {
        // Each task captures its own copy of the shared pointer and uses its own key, so the value
        // it reads back cannot come from another task.
        DispatchQueue::global()->async(group, [dictionary, i] {
            dictionary->set(i, i * i);
            EXPECT_EQ(dictionary->get(i), i * i);
        });
    }
    // All writers are done after this, so the count and the index walk below see a dictionary that
    // no longer changes.
    group->wait();
    EXPECT_EQ(dictionary->count(), 200u);
    int sum = 0;
    for (auto at = dictionary->startIndex(); at != dictionary->endIndex(); at = dictionary->index(at)) {
        sum += dictionary->element(at)->first;
    }
    // The keys 0 to 199 add up to 19900, so a walk that skips an entry or visits one twice is
    // noticed, except for key 0, which the count covers.
    EXPECT_EQ(sum, 199 * 200 / 2);
}

} // namespace
