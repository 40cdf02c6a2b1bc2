/*
 * Checks that the gate passes waiters one at a time in arrival order and keeps spare permits, and
 * that an unusable width setting falls back to 3. Arrival is read from gate.count(), which drops
 * below zero by one for each waiter, so no sleeps are needed. The width test writes to the shared
 * defaults and removes its key at the end.
 */
#include "Corvane_iOS/Downloads/Semaphore.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits (yielding) until `condition` holds; the gate has no clock of its own to step.
template <class F> bool eventually(F condition) {
    // The bound makes a gate that stays shut fail the check instead of spinning for good.
    for (long spins = 0; spins < 200'000'000; ++spins) {
        if (condition()) return true;
        std::this_thread::yield();
    }
    return condition();
}

TEST(StartGate, WaitersPassOneAtATimeInArrivalOrder) {
    Semaphore gate(1);
    gate.wait();  // the first start phase holds the gate
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> starts;
    for (int i = 0; i < 3; ++i) {
        // A thread that passes does not signal, so each permit frees one waiter and the loop below
        // sets the pace. The count is 0 here, and the three waiters take it to -1, -2 and -3.
        starts.emplace_back([&, i] {
            gate.wait();
            std::lock_guard lock(orderMutex);
            order.push_back(i);
        });
        // The next one arrives only once this one waits.
        ASSERT_TRUE(eventually([&] { return gate.count() == -(i + 1); }));
    }
    auto passed = [&] {
        std::lock_guard lock(orderMutex);
        return order.size();
    };
    for (size_t released = 1; released <= 3; ++released) {
        EXPECT_EQ(passed(), released - 1) << "no one passes without a permit";
        gate.signal(1);
        ASSERT_TRUE(eventually([&] { return passed() == released; }));
    }
    for (auto& t : starts) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Three signals brought it from -3 back to 0, with no permit left over.
    EXPECT_EQ(gate.count(), 0);
}

TEST(StartGate, ASignalWithNoWaiterIsKeptAndANegativeOneRefused) {
    Semaphore gate(1);
    gate.signal(1);
    EXPECT_EQ(gate.count(), 2);
    gate.wait();
    gate.wait();  // neither blocks
    EXPECT_EQ(gate.count(), 0);
    gate.signal(-1);
    EXPECT_EQ(gate.count(), 0);
    EXPECT_EQ(&Semaphore::shared(), &Semaphore::shared());
    EXPECT_EQ(Semaphore::shared().count(), 1);
}

TEST(StartGate, TheQueueWidthIsTheSettingOrThree) {
    struct Case {
        const char* what;
        std::optional<PropertyListValue> stored;
        int width;
    };
    // 1 << 40 does not fit a 32-bit int, and a real or a text is not converted, so all three fall
    // back to 3.
    for (const auto& c : std::vector<Case>{{"missing", std::nullopt, 3},
                                           {"five", PropertyListValue(int64_t(5)), 5},
                                           {"one", PropertyListValue(int64_t(1)), 1},
                                           {"zero", PropertyListValue(int64_t(0)), 3},
                                           {"negative", PropertyListValue(int64_t(-2)), 3},
                                           {"past int", PropertyListValue(int64_t(1) << 40), 3},
                                           {"a real", PropertyListValue(2.5), 3},
                                           {"a text", PropertyListValue("4"), 3}}) {
        // The missing case needs the key gone, or a value set earlier would answer for it.
        if (c.stored) CXDefaults::defaults()->set(*c.stored, kMaxConcurrentDownloadCountKey);
        else CXDefaults::defaults()->removeObject(kMaxConcurrentDownloadCountKey);
        EXPECT_EQ(downloadQueueWidth(), c.width) << c.what;
    }
    CXDefaults::defaults()->removeObject(kMaxConcurrentDownloadCountKey);
}

} // namespace
