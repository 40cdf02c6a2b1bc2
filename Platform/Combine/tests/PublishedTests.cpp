/*
 * Pins down the delivery rules of published values, subjects and scheduled delivery by recording
 * what the callbacks receive and comparing it with the exact result expected. Handles stay in
 * named locals or a bag, since a dropped handle cancels its subscription at once.
 */
#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/Combine/Published.h"
#include "Platform/Combine/ReceiveOn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Published, SubscriberGetsCurrentValueThenEveryAssignmentIncludingEqualOnes) {
    Published<int> value(1);
    std::vector<int> seen;
    auto c = value.sink([&](const int& v) { seen.push_back(v); });
    value.set(2);
    value.set(2);
    // The function gets a copy of the stored 2, so the assignment that subscribers hear is 2 + 5 =
    // 7.
    value.modify([](int& v) { v += 5; });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 7}));
    EXPECT_EQ(value.get(), 7);
}

TEST(Published, SubscriberHearsBeforeTheValueIsStored) {
    Published<int> value(1);
    int readBack = -1;
    auto c = value.sinkChanges([&](const int&) { readBack = value.get(); });
    value.set(9);
    EXPECT_EQ(readBack, 1);
    EXPECT_EQ(value.get(), 9);
}

TEST(Published, CancelledOrDestroyedSubscriptionIsNotCalledAgain) {
    Published<int> value;
    int calls = 0;
    {
        auto c = value.sinkChanges([&](const int&) { ++calls; });
        value.set(1);
    }
    value.set(2);
    // The first handle ended with its block, so set(2) reached nobody; the second is cancelled
    // before set(3). That leaves the one call from set(1).
    auto c2 = value.sinkChanges([&](const int&) { ++calls; });
    c2.cancel();
    value.set(3);
    EXPECT_EQ(calls, 1);
}

TEST(PassthroughSubject, SubscriberMayCancelItselfDuringDelivery) {
    PassthroughSubject<void> subject;
    int calls = 0;
    AnyCancellable self;
    // The handle is declared before the subscription so that the callback can reach and cancel it.
    self = subject.sink([&] {
        ++calls;
        self.cancel();
    });
    subject.send();
    subject.send();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

TEST(PassthroughSubject, ConcurrentSendsReachEverySubscriberOnce) {
    PassthroughSubject<int> subject;
    std::atomic<int> total{0};
    std::vector<AnyCancellable> bag;
    for (int i = 0; i < 4; ++i) subject.sink([&](const int& v) { total += v; }).store(bag);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) subject.send(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(total.load(), 4 * 4 * 1000);
}

TEST(Published, ReceivedValuesArriveThroughTheSchedulerInOrderAndNotAfterCancelling) {
    Published<int> value(1);
    std::vector<std::function<void()>> pending;
    std::vector<int> seen;
    auto c = receive(value, [&](std::function<void()> delivery) { pending.push_back(std::move(delivery)); },
                     std::function<void(const int&)>([&](const int& v) { seen.push_back(v); }));
    value.set(2);
    value.set(3);
    EXPECT_TRUE(seen.empty()) << "nothing is delivered on the assigning thread";
    // Runs the deliveries of 1 and 2 and leaves the one of 3 queued, so that the cancellation
    // below meets a waiting delivery.
    for (size_t i = 0; i < 2; ++i)
        pending[i]();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    c.cancel();
    pending[2]();
    value.set(4);
    EXPECT_EQ(seen, (std::vector<int>{1, 2})) << "a waiting delivery is dropped once cancelled";
    EXPECT_EQ(pending.size(), 3u);
}
