/*
 * Checks how the drives' rate limiters grant, park and refill request permits, on a clock the
 * tests move by hand instead of real seconds. Callers are stood in for by numbered callbacks
 * passed to consume(), and an Order collects the numbers as permits are granted, so its list shows
 * who went at once and who had to wait. The limiter's signal() is the number of permits left, and
 * it drops below zero by one for each parked caller. Tests first overspend a budget, then step the
 * clock with tickTo() and compare both the list and the count. The remaining tests cover which
 * instances are shared and when a blocked wait gives up.
 */
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records the order in which parked callers get their permits.
struct Order {
    std::mutex mutex;
    std::vector<int> resumed;
    // The callback keeps a bare pointer to this Order, so the Order has to outlive any callback
    // still parked. The tests declare it before the factory, which is therefore destroyed first.
    std::function<void()> note(int who) {
        return [this, who] {
            std::lock_guard lock(mutex);
            resumed.push_back(who);
        };
    }
    // Returns a copy made under the lock, so a test can index it while later permits are still
    // being recorded.
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return resumed;
    }
};

// Moves the manual clock one second at a time until the limiter has ticked `ticks` times.
void tickTo(ScopedManualClock& clock, const PermitLimiter& limiter, int64_t ticks) {
    while (limiter.ticks() < ticks) {
        auto before = limiter.ticks();
        clock.advance(1);
        // Waits for each tick before the next advance, so that no two steps merge into one refill.
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(MainLoop::runUntil([&] { return limiter.ticks() > before; }, 10)) << "no tick";
    }
}

TEST(DriveQPSFactory, AliyunPermitsFollowTheScheduleInArrivalOrder) {
    ScopedManualClock clock(0);
    Order order;
    AliYunQPSFactory factory;
    for (int i = 0; i < 13; ++i)
        factory.consume(AliYunQPSType::others, order.note(i));
    // No main loop turn has run yet, so a free permit must call back inside consume() itself.
    EXPECT_EQ(order.seen().size(), 13u) << "the first 13 go at once";
    for (int i = 13; i < 30; ++i)
        factory.consume(AliYunQPSType::others, order.note(i));
    // 13 permits less 30 calls gives -17, which matches the 17 parked callers.
    EXPECT_EQ(factory.signal(AliYunQPSType::others), -17);
    EXPECT_EQ(factory.waiting(AliYunQPSType::others), 17u);

    tickTo(clock, *factory.limiter(), 1);
    // The refill replaces the negative count: 13 go, in order; the other 4 wait for the next tick.
    auto seen = order.seen();
    // Fatal on a mismatch, because the loop below indexes 26 entries.
    ASSERT_EQ(seen.size(), 26u);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(seen[i], i);
    // The refill set the count to 13 and the 13 resumed callers spent it, so it reads 0 although 4
    // are still parked.
    EXPECT_EQ(factory.signal(AliYunQPSType::others), 0);
    tickTo(clock, *factory.limiter(), 2);
    EXPECT_EQ(order.seen().size(), 30u);
    // The last 4 callers take their permits from a fresh 13, leaving 9.
    EXPECT_EQ(factory.signal(AliYunQPSType::others), 9);

    // Folder listings: 80 per ten ticks.
    for (int i = 0; i < 81; ++i)
        factory.consume(AliYunQPSType::listFile, order.note(100 + i));
    // 30 earlier entries plus 80 listings; the 81st, number 180, is parked.
    EXPECT_EQ(order.seen().size(), 110u);
    tickTo(clock, *factory.limiter(), 9);
    EXPECT_EQ(order.seen().size(), 110u) << "no listing permit before the 10th tick";
    // The count was 9 after tick 2, and seven more refills bring it to 13, not to 9 + 7 * 13.
    EXPECT_EQ(factory.signal(AliYunQPSType::others), 13) << "unspent permits do not pile up";
    // The refill falls on the limiter's 10th tick, not ten ticks after the first listing, which
    // was asked for at tick 2.
    tickTo(clock, *factory.limiter(), 10);
    EXPECT_EQ(order.seen().back(), 180);
    // 80 new permits less the one that the parked listing takes.
    EXPECT_EQ(factory.signal(AliYunQPSType::listFile), 79);
    EXPECT_EQ(factory.signal(AliYunQPSType::getDownloadUrl), 20);
}

// With a budget of 1, three calls leave the count at -2. Each tick sets it back to 1 and the next
// caller in line spends that.
TEST(DriveQPSFactory, BaiduAllowsOneFileMoveATick) {
    ScopedManualClock clock(0);
    Order order;
    BaiduDriveQPSFactory factory;
    for (int i = 0; i < 3; ++i)
        factory.consume(BaiduDriveQPSType::fileMove, order.note(i));
    EXPECT_EQ(order.seen(), std::vector<int>{0});
    tickTo(clock, *factory.limiter(), 1);
    EXPECT_EQ(order.seen(), (std::vector<int>{0, 1}));
    tickTo(clock, *factory.limiter(), 2);
    EXPECT_EQ(order.seen(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(factory.signal(BaiduDriveQPSType::fileMove), 0);
}

TEST(DriveQPSFactory, ProvidersOfOneUserShareALimiterAndOthersDoNot) {
    // Held to the end of the test, so the pointers below are compared with a live factory.
    auto a = AliYunQPSFactory::forUser("user-a");
    EXPECT_EQ(AliYunQPSFactory::forUser("user-a"), a);
    EXPECT_NE(AliYunQPSFactory::forUser("user-b"), a);
    EXPECT_EQ(AliYunQPSFactory::forUser(""), AliYunQPSFactory::forUser(AliYunQPSFactory::globalKey));
    EXPECT_EQ(&BaiduDriveQPSFactory::shared(), &BaiduDriveQPSFactory::shared());
}

TEST(DriveQPSFactory, APermitWaitEndsAfterThirtySecondsOnTheSharedClock) {
    ScopedManualClock clock(0);
    // A kind that is refilled too rarely to end the wait itself.
    auto limiter = PermitLimiter::make({{1, 1000}});
    // Spends the only permit, so the caller below has to park.
    EXPECT_TRUE(waitForPermit([&](std::function<void()> resume) { limiter->consume(0, std::move(resume)); }));
    // -1 means still waiting, 1 that a permit came, 0 that the wait timed out.
    std::atomic<int> outcome{-1};
    // waitForPermit blocks its caller, so it needs a thread of its own while this one moves the
    // clock.
    std::thread caller([&] {
        outcome = waitForPermit([&](std::function<void()> resume) { limiter->consume(0, std::move(resume)); })
                      ? 1
                      : 0;
    });
    clock.advance(29);
    // Seeing the caller parked proves that its request reached the limiter; without this, the -1
    // below could just mean that the thread had not started.
    ASSERT_TRUE(MainLoop::runUntil([&] { return limiter->parked(0) == 1; }, 10));
    EXPECT_EQ(outcome, -1);
    // Nudged on until the caller's own 30 s have passed (it may have begun a moment after).
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            if (outcome == -1) clock.advance(1);
            return outcome != -1;
        },
        10));
    caller.join();
    EXPECT_EQ(outcome, 0);
}

} // namespace

namespace {

// The budgets per tick are 10 listings, 5 moves and 3 links, each with its own count and queue.
TEST(DriveQPSFactory, The123BudgetsRefillEachSecondInArrivalOrder) {
    ScopedManualClock clock(0);
    Order order;
    Drive123QPSFactory factory;
    for (int i = 0; i < 13; ++i)
        factory.consume(Drive123QPSType::listFile, order.note(i));
    EXPECT_EQ(order.seen().size(), 10u) << "ten go at once";
    EXPECT_EQ(factory.signal(Drive123QPSType::listFile), -3);
    EXPECT_EQ(factory.waiting(Drive123QPSType::listFile), 3u);

    // The families do not share: moves and links still go while listings wait.
    for (int i = 0; i < 5; ++i)
        factory.consume(Drive123QPSType::fileMove, order.note(100 + i));
    for (int i = 0; i < 3; ++i)
        factory.consume(Drive123QPSType::download_info, order.note(200 + i));
    // 10 listings, 5 moves and 3 links have gone; the next move and link find their own budgets
    // empty.
    EXPECT_EQ(order.seen().size(), 18u);
    factory.consume(Drive123QPSType::fileMove, order.note(105));
    factory.consume(Drive123QPSType::download_info, order.note(203));
    EXPECT_EQ(order.seen().size(), 18u);

    tickTo(clock, *factory.limiter(), 1);
    auto seen = order.seen();
    ASSERT_EQ(seen.size(), 23u);
    EXPECT_EQ(std::vector<int>(seen.begin() + 18, seen.end()), (std::vector<int>{10, 11, 12, 105, 203}))
        << "listings first, then moves, then links, each in arrival order";
    // Each count is the fresh budget less what was parked: 10 - 3, 5 - 1 and 3 - 1.
    EXPECT_EQ(factory.signal(Drive123QPSType::listFile), 7);
    EXPECT_EQ(factory.signal(Drive123QPSType::fileMove), 4);
    EXPECT_EQ(factory.signal(Drive123QPSType::download_info), 2);
}

TEST(DriveQPSFactory, The115LetsOneCallOfEachFamilyThroughASecond) {
    ScopedManualClock clock(0);
    Order order;
    Drive115QPSFactory factory;
    for (int i = 0; i < 4; ++i)
        factory.consume(Drive115QPSType::listFile, order.note(i));
    factory.consume(Drive115QPSType::download_info, order.note(50));
    EXPECT_EQ(order.seen(), (std::vector<int>{0, 50}));
    for (int64_t second = 1; second <= 3; ++second) {
        tickTo(clock, *factory.limiter(), second);
        EXPECT_EQ(order.seen().size(), 2u + second) << "one parked listing a second";
        // Listing 0 went at once, so the listing released in second n is number n.
        EXPECT_EQ(order.seen().back(), second);
    }
    EXPECT_EQ(factory.signal(Drive115QPSType::listFile), 0);
    // No move was asked for, so its single permit is still there after three refills.
    EXPECT_EQ(factory.signal(Drive115QPSType::fileMove), 1);
}

TEST(DriveQPSFactory, EachDriveHasOneLimiterForTheProcessUntilATestResetsIt) {
    std::vector<std::shared_ptr<Drive123QPSFactory>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and all are joined before the slots are read, so the
    // vector needs no lock.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = Drive123QPSFactory::shared(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& factory : seen)
        EXPECT_EQ(factory, seen.front()) << "made once under concurrent first use";
    EXPECT_NE(static_cast<void*>(Drive115QPSFactory::shared().get()), static_cast<void*>(seen.front().get()));
    Drive123QPSFactory::resetShared();
    // `seen` still owns the old factory, so the new one cannot come to lie at the same address and
    // pass for it.
    EXPECT_NE(Drive123QPSFactory::shared(), seen.front());
    EXPECT_EQ(Drive123QPSFactory::shared()->signal(Drive123QPSType::listFile), 10);
}

} // namespace
