/*
 * Checks which observers a post reaches, on which thread they run, and what happens when observers
 * are added or removed around a post. Each test makes its own center, so registrations never carry
 * over from one test to the next. Observers registered with a null queue have run by the time post
 * returns, so their results are read straight after it. Those given the main queue run only once
 * the test pumps MainLoop.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(NotificationCenter, FiltersByNameAndObject) {
    auto center = NotificationCenter::make();
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::vector<std::string> heard;
    // Takes who by copy, because the handler outlives the call that built it, while heard is
    // shared by reference so one list shows the order across observers.
    auto record = [&heard](std::string who) {
        return [&heard, who](const Notification& n) { heard.push_back(who + ":" + n.name); };
    };
    // An empty name or a null object matches anything, so these four cover each mix of fixed and
    // open filters.
    center->addObserver("A", nullptr, nullptr, record("anyA"));
    center->addObserver("", nullptr, nullptr, record("all"));
    center->addObserver("A", sender, nullptr, record("senderA"));
    center->addObserver("", sender, nullptr, record("senderAll"));

    center->post("A", sender);
    center->post("A", other);
    center->post("B", nullptr);
    center->post("B", sender, {{"k", std::string("v")}});

    // Within a post, observers are heard in the order they were added. The last post, B from
    // sender, skips both observers bound to A and leaves all and senderAll.
    EXPECT_EQ(heard, (std::vector<std::string>{"anyA:A", "all:A", "senderA:A", "senderAll:A", // A from sender
                                               "anyA:A", "all:A",                             // A from other
                                               "all:B",                                       // B, no object
                                               "all:B", "senderAll:B"}));
}

TEST(NotificationCenter, PassesObjectAndUserInfo) {
    auto center = NotificationCenter::make();
    auto sender = std::make_shared<std::string>("me");
    std::optional<Notification> got;
    center->addObserver("N", nullptr, nullptr, [&](const Notification& n) { got = n; });
    center->post("N", sender, {{"count", 3}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->object.get(), sender.get());
    // any_cast needs the exact stored type: the literal 3 is held as an int, and asking for
    // another integer type would throw.
    EXPECT_EQ(std::any_cast<int>(got->userInfo.at("count")), 3);
}

TEST(NotificationCenter, HoldsTheObservedObjectWeakly) {
    auto center = NotificationCenter::make();
    auto sender = std::make_shared<int>(7);
    std::weak_ptr<int> watch = sender;
    int calls = 0;
    auto token = center->addObserver("N", sender, nullptr, [&](const Notification&) { ++calls; });
    sender.reset();
    EXPECT_TRUE(watch.expired());
    // A post without an object must not match an observer whose object has died. An expired weak
    // pointer locks to null, so comparing pointers alone would wrongly pair the two.
    center->post("N", nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, QueuedObserversRunOnTheirQueue) {
    auto center = NotificationCenter::make();
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    center->addObserver("N", nullptr, DispatchQueue::main(), [&](const Notification& n) {
        onMain = MainLoop::isMainThread();
        EXPECT_EQ(std::any_cast<std::string>(n.userInfo.at("from")), "worker");
        // Counted last, so once the wait below sees 1, onMain has already been set.
        ++calls;
    });
    std::thread poster([&] { center->post("N", nullptr, {{"from", std::string("worker")}}); });
    // After the join, post has surely returned, so a count of 0 shows that the delivery was queued
    // and not run on the worker.
    poster.join();
    EXPECT_EQ(calls, 0) << "delivered before the main queue ran";
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls == 1; }, 5));
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, ObserverRemovedBeforeItsQueuedDeliveryIsNotCalled) {
    auto center = NotificationCenter::make();
    int calls = 0;
    auto token =
        center->addObserver("N", nullptr, DispatchQueue::main(), [&](const Notification&) { ++calls; });
    center->post("N");
    center->removeObserver(token);
    // Gives the queued delivery its chance to run; without this the count would be 0 whether or
    // not removal worked.
    MainLoop::drain();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, RemovingAndAddingDuringAPostIsSafe) {
    auto center = NotificationCenter::make();
    std::vector<std::string> heard;
    // Declared ahead of the handlers, which capture them by reference and read them only during a
    // post, when addObserver has filled them in.
    NotificationToken second, self;
    center->addObserver("N", nullptr, nullptr, [&](const Notification&) {
        heard.push_back("first");
        // Removes an observer whose turn in this same post is still to come, so post has to check
        // for removal before each call. On the second post the token is already gone and removing
        // it again changes nothing.
        center->removeObserver(second);
        // Added during the post: heard from the next post on.
        center->addObserver("N", nullptr, nullptr, [&](const Notification&) { heard.push_back("late"); });
    });
    second =
        center->addObserver("N", nullptr, nullptr, [&](const Notification&) { heard.push_back("second"); });
    self = center->addObserver("N", nullptr, nullptr, [&](const Notification&) {
        heard.push_back("self");
        center->removeObserver(self);
    });

    center->post("N");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self"}));
    heard.clear();
    center->post("N");
    // The first handler adds another late observer here too, but that one waits for a third post,
    // so "late" appears once.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

TEST(NotificationCenter, DroppingTheTokenKeepsTheObserverButAGuardRemovesIt) {
    auto center = NotificationCenter::make();
    int unguarded = 0, guarded = 0;
    center->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++unguarded; });
    {
        ObserverGuard guard(
            center, center->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++guarded; }));
        center->post("N");
        // The registration moves with the guard: the next post is still heard, and the observer
        // goes when the block ends.
        ObserverGuard moved = std::move(guard);
        center->post("N");
    }
    center->post("N");
    EXPECT_EQ(unguarded, 3);
    EXPECT_EQ(guarded, 2);
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsDeliverToLiveObservers) {
    auto center = NotificationCenter::make();
    // Atomic because null-queue handlers run on the posting threads, several at a time.
    std::atomic<int> stable{0};
    center->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++stable; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto token = center->addObserver("N", nullptr, nullptr, [](const Notification&) {});
                center->post("N");
                center->removeObserver(token);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 500 posts: the steady observer misses none while others come and go around
    // it.
    EXPECT_EQ(stable, 2000);
}

} // namespace
