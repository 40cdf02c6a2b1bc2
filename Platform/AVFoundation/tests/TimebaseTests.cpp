/*
 * Checks how a timebase derives its time from a clock or from another timebase, and how a render
 * synchronizer sets rate and time. Each test installs a manual clock before it makes any timebase
 * or synchronizer, so time passes only through advance() and the expected values can be exact.
 * Within a test, each expectation builds on the time reached by the steps before it, so their
 * order matters.
 */
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/AVFoundation/CMTimebase.h"
#include "Platform/Dispatch/Clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::shared_ptr<CMTimebase> hostTimebase() {
    return CMTimebase::createWithMasterClock(CMClockGetHostTimeClock()).value();
}

} // namespace

TEST(TimebaseTests, FollowsItsClockAtItsRate) {
    ScopedManualClock clock(100);
    auto timebase = hostTimebase();
    // The clock stands at 100 here: a new timebase starts at zero, not at its clock's reading.
    EXPECT_DOUBLE_EQ(timebase->seconds(), 0);
    clock.advance(2);
    EXPECT_DOUBLE_EQ(timebase->seconds(), 0) << "a new timebase is paused";

    timebase->setRate(1);
    clock.advance(1.5);
    EXPECT_DOUBLE_EQ(timebase->seconds(), 1.5);

    timebase->setRate(2);
    clock.advance(1);
    // 1.5 already reached, plus 1 s at rate 2, gives 3.5.
    EXPECT_DOUBLE_EQ(timebase->seconds(), 3.5) << "a rate change keeps the time reached";

    timebase->setTime(CMTime::make(10, 1));
    clock.advance(0.25);
    // setTime keeps the rate of 2: 10 + 0.25 * 2 = 10.5.
    EXPECT_DOUBLE_EQ(timebase->seconds(), 10.5);

    timebase->setRate(0);
    clock.advance(5);
    EXPECT_DOUBLE_EQ(timebase->seconds(), 10.5);
}

TEST(TimebaseTests, SlavedTimebaseFollowsEveryChangeOfItsMaster) {
    ScopedManualClock clock(0);
    auto master = hostTimebase();
    auto slave = CMTimebase::createWithMasterTimebase(master).value();
    slave->setRate(1);
    std::atomic<int> changes{0};
    slave->addChangeListener([&] { ++changes; });

    master->setRate(1);
    EXPECT_EQ(changes, 1) << "a master's change reaches the slave's listeners";
    clock.advance(1);
    EXPECT_DOUBLE_EQ(slave->seconds(), 1);

    // Ties time 20 to the master's present clock reading, so the jump and the new rate begin at
    // the same instant.
    master->setRateAndAnchorTime(0.5, CMTime::make(20, 1), master->masterSeconds());
    clock.advance(2);
    // The master jumped to 20 and ran at half speed for 2 s; the slave reads the master one to one.
    EXPECT_DOUBLE_EQ(slave->seconds(), 21);
    // The slave's own rate is still 1; the effective rate takes in the master's: 1 * 0.5.
    EXPECT_DOUBLE_EQ(slave->effectiveRate(), 0.5);

    master->setRate(0);
    double frozen = slave->seconds();
    clock.advance(3);
    EXPECT_DOUBLE_EQ(slave->seconds(), frozen) << "pausing the master freezes the slave";
}

TEST(TimebaseTests, ANewMasterKeepsTheTimeAndCyclesAreRefused) {
    ScopedManualClock clock(0);
    auto a = hostTimebase();
    auto b = hostTimebase();
    a->setRate(1);
    b->setRateAndAnchorTime(1, CMTime::make(50, 1), b->masterSeconds());
    auto slave = CMTimebase::createWithMasterTimebase(a).value();
    slave->setRate(1);
    clock.advance(2);
    double before = slave->seconds();
    // An empty result means success. At this point b reads 52 and the slave 2, so taking over the
    // new master's time would show in the next check.
    ASSERT_FALSE(slave->setMasterTimebase(b).has_value());
    EXPECT_DOUBLE_EQ(slave->seconds(), before);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(slave->seconds(), before + 1);

    auto cycle = b->setMasterTimebase(slave);
    ASSERT_TRUE(cycle.has_value()) << "b would follow slave, which follows b";
    EXPECT_FALSE(slave->setMasterTimebase(nullptr) == std::nullopt);
    EXPECT_FALSE(CMTimebase::createWithMasterClock(nullptr).ok());
    EXPECT_FALSE(CMTimebase::createWithMasterTimebase(nullptr).ok());
}

TEST(TimebaseTests, SynchronizerSetsRateAndTimeTogether) {
    ScopedManualClock clock(5);
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    EXPECT_EQ(synchronizer->rate(), 0);
    synchronizer->setRate(1.5, CMTime::make(3000000, 1000000));
    EXPECT_DOUBLE_EQ(synchronizer->currentTime().seconds(), 3);
    clock.advance(2);
    // 3 + 2 s * 1.5 = 6.
    EXPECT_DOUBLE_EQ(synchronizer->currentTime().seconds(), 6);
    synchronizer->setRate(0);
    clock.advance(2);
    EXPECT_DOUBLE_EQ(synchronizer->currentTime().seconds(), 6);
}
