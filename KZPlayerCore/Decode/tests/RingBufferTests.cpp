/*
 * Checks RingBuffer through its public calls, with a small Item that carries only a timestamp. The
 * three constructor arguments used here are the requested capacity, whether to sort by timestamp,
 * and whether to grow when full. The single-threaded tests push a few items and read the order
 * back with pop. The blocking tests start a second thread, wait through waitingWriters or
 * waitingReaders until it is counted as waiting, and only then act, so the result does not depend
 * on thread timing. Each thread is joined before its results are finally compared and before the
 * ring goes out of scope.
 */
#include "KZPlayerCore/Decode/RingBuffer.h"
#include "KZPlayerCore/Decode/tests/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Only the timestamp is stored; the other setters discard their value and their getters report
// zero. With a timebase of 1/1 a timestamp of 30 means 30 whole seconds.
class Item : public QueuableItem {
public:
    explicit Item(int64_t ts) : ts_(ts) {}
    AVRational timebase() const override { return {1, 1}; }
    int64_t timestamp() const override { return ts_; }
    void setTimestamp(int64_t v) override { ts_ = v; }
    int64_t duration() const override { return 0; }
    void setDuration(int64_t) override {}
    int64_t position() const override { return 0; }
    void setPosition(int64_t) override {}
    int32_t size() const override { return 0; }
    void setSize(int32_t) override {}
    int64_t dts() const override { return 0; }
    void setDts(int64_t) override {}

private:
    int64_t ts_;
};

using Ring = RingBuffer<Item>;
auto item(int64_t ts) {
    return std::make_shared<Item>(ts);
}

} // namespace

// Sizes are rounded up, never down: 3 gives 4, 257 gives 512, while 256 stays as it is. A request
// for 0 still gives one slot. A ring that was told no frame rate reports 24.
TEST(RingBuffer, CapacityIsTheNextPowerOfTwo) {
    struct Case {
        size_t requested;
        int64_t capacity;
    };
    for (Case c :
         {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{4, 4}, Case{255, 256}, Case{256, 256}, Case{257, 512}}) {
        Ring ring(c.requested, false, false);
        EXPECT_EQ(ring.maxCount(), c.capacity) << c.requested;
        EXPECT_EQ(ring.fps(), 24.0f);
    }
}

// Equal timestamps are both kept: 30 is pushed twice and comes out twice. The five items stay
// below the capacity of 8, so no push blocks.
TEST(RingBuffer, SortedRingPopsInTimestampOrder) {
    Ring ring(8, true, false);
    for (int64_t ts : {10, 30, 20, 5, 30})
        ring.push(item(ts));
    std::vector<int64_t> popped;
    while (auto i = ring.pop())
        popped.push_back(i->timestamp());
    EXPECT_EQ(popped, (std::vector<int64_t>{5, 10, 20, 30, 30}));
}

TEST(RingBuffer, UnsortedRingKeepsArrivalOrder) {
    Ring ring(8, false, false);
    for (int64_t ts : {10, 30, 20})
        ring.push(item(ts));
    EXPECT_EQ(ring.pop()->timestamp(), 10);
    EXPECT_EQ(ring.pop()->timestamp(), 30);
}

// A frame decoded for the old position must not land in the ring a seek has just emptied.
TEST(RingBuffer, AnItemMadeBeforeAFlushIsDroppedAfterIt) {
    Ring ring(8, true, false);
    // The count has to be taken before the item is made; read at push time it would already
    // include the flush, and the stale item would pass.
    uint64_t before = ring.flushCount();
    ring.pushUnlessFlushedSince(item(1), before);
    EXPECT_EQ(ring.count(), 1) << "no flush since: stored";
    ring.flush();
    ring.pushUnlessFlushedSince(item(179), before);
    EXPECT_EQ(ring.count(), 0) << "flushed since: dropped";
    ring.pushUnlessFlushedSince(item(20), ring.flushCount());
    ASSERT_EQ(ring.count(), 1);
    EXPECT_EQ(ring.pop()->timestamp(), 20);
}

// Growth happens on the push that fills the ring, not on the one that would no longer fit. The
// second item fills 2 slots and makes them 4, the fourth fills 4 and makes them 8, hence 2, 4, 4,
// 8, 8.
TEST(RingBuffer, ExpandingRingGrowsInsteadOfBlocking) {
    Ring ring(2, false, true);
    std::vector<int64_t> sizes;
    for (int64_t ts = 1; ts <= 5; ++ts) {
        ring.push(item(ts));
        sizes.push_back(ring.maxCount());
    }
    EXPECT_EQ(sizes, (std::vector<int64_t>{2, 4, 4, 8, 8}));
    EXPECT_EQ(ring.count(), 5);
    for (int64_t ts = 1; ts <= 5; ++ts)
        EXPECT_EQ(ring.pop()->timestamp(), ts);
}

TEST(RingBuffer, GrowthAfterWrapKeepsOrder) {
    Ring ring(4, false, true);
    for (int64_t ts = 1; ts <= 3; ++ts)
        ring.push(item(ts));
    ring.pop();
    ring.pop(); // read index now in the middle
    // One item, 3, is left when these arrive. Item 6 brings the count to 4 and triggers the growth
    // while the contents run past the end of the four slots, so a plain copy in slot order would
    // put 5 and 6 ahead of 3.
    for (int64_t ts = 4; ts <= 8; ++ts)
        ring.push(item(ts));
    std::vector<int64_t> popped;
    while (auto i = ring.pop())
        popped.push_back(i->timestamp());
    EXPECT_EQ(popped, (std::vector<int64_t>{3, 4, 5, 6, 7, 8}));
}

TEST(RingBuffer, FullRingBlocksTheWriterUntilHalfIsTaken) {
    Ring ring(4, false, false);
    // Three items only, because the push that fills the ring is the one that blocks, and on this
    // thread nobody would be left to pop.
    for (int64_t ts = 1; ts <= 3; ++ts)
        ring.push(item(ts));
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        ring.push(item(4));
        returned = true;
    });
    ASSERT_TRUE(eventually([&] { return ring.waitingWriters() == 1; }));
    // The blocked push has already stored its item: the writer waits after storing, not before.
    EXPECT_EQ(ring.count(), 4);
    ring.pop(); // 3 left: not yet half, nothing wakes the writer
    EXPECT_EQ(ring.waitingWriters(), 1);
    EXPECT_FALSE(returned);
    ring.pop(); // 2 left: the writer goes on
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    writer.join();
    EXPECT_EQ(ring.pop()->timestamp(), 3);
    EXPECT_EQ(ring.pop()->timestamp(), 4);
}

TEST(RingBuffer, BlockedWriterNeverOverwritesTheUnreadHead) {
    // However often the writer wakes, the item in the head slot must survive until popped.
    Ring ring(2, false, false);
    // One of the two slots is taken, so this push returns; the next one fills the ring and has to
    // come from the writer thread.
    ring.push(item(1));
    std::atomic<int> pushed{1};
    std::thread writer([&] {
        for (int64_t ts = 2; ts <= 200; ++ts) {
            ring.push(item(ts));
            ++pushed;
        }
    });
    std::vector<int64_t> popped;
    // The loop ends only after 200 items have come out. The comparison with k + 1 below then shows
    // that none was lost, repeated or reordered.
    while (popped.size() < 200) {
        if (auto i = ring.pop())
            popped.push_back(i->timestamp());
        else
            std::this_thread::yield();
    }
    writer.join();
    for (size_t k = 0; k < popped.size(); ++k)
        ASSERT_EQ(popped[k], static_cast<int64_t>(k + 1));
}

TEST(RingBuffer, WaitingReaderGetsAPushedItem) {
    Ring ring(4, false, false);
    std::shared_ptr<Item> got;
    std::thread reader([&] { got = ring.pop(true); });
    ASSERT_TRUE(eventually([&] { return ring.waitingReaders() == 1; }));
    ring.push(item(7));
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->timestamp(), 7);
}

TEST(RingBuffer, FlushReleasesAWaitingReaderEmptyHanded) {
    Ring ring(4, false, false);
    std::atomic<bool> done{false};
    // Starts out non-null, so the final nullptr can only have come from pop.
    std::shared_ptr<Item> got = item(0);
    std::thread reader([&] {
        got = ring.pop(true);
        done = true;
    });
    // A flush before the reader waits would leave it waiting for a push.
    ASSERT_TRUE(eventually([&] { return ring.waitingReaders() == 1; }));
    ring.flush();
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    reader.join();
    EXPECT_EQ(got, nullptr);
}

// A wake is remembered until a reader comes: nothing is ever pushed here, so pop(true) can return
// only because of the earlier wakeReaders call.
TEST(RingBuffer, WakeSentBeforeTheReaderWaitsIsNotLost) {
    Ring ring(4, false, false);
    ring.wakeReaders();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        ring.pop(true);
        done = true;
    });
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    reader.join();
}

TEST(RingBuffer, RejectingPredicateLeavesTheHead) {
    Ring ring(4, false, false);
    ring.push(item(1));
    ring.push(item(2));
    int64_t seenCount = -1;
    // The predicate sees the head item and the number of items stored, the head included, so 2
    // here. Refusing the head leaves it in place; the items behind it are not tried.
    auto got = ring.pop(false, [&](const Item& i, int64_t count) {
        seenCount = count;
        return i.timestamp() > 5;
    });
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(seenCount, 2);
    EXPECT_EQ(ring.count(), 2);
    EXPECT_EQ(ring.pop()->timestamp(), 1);
}

// A search consumes everything up to the match: 1 and 2 are dropped and 3 is returned, so the read
// index stands at 3 and the next pop gives 4.
TEST(RingBuffer, SearchTakesMatchesAndSkipsThoseBefore) {
    Ring ring(8, false, false);
    for (int64_t ts = 1; ts <= 5; ++ts)
        ring.push(item(ts));
    auto found = ring.search([](const Item& i) { return i.timestamp() == 3; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->timestamp(), 3);
    EXPECT_EQ(ring.withSlots([](auto& s) { return s.read(); }), 3u);
    EXPECT_EQ(ring.pop()->timestamp(), 4);
}

TEST(RingBuffer, ShutdownDropsEverythingAndIgnoresPushes) {
    Ring ring(4, false, false);
    ring.push(item(1));
    ring.shutdown();
    ring.push(item(2));
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.pop(), nullptr);
    // A waiting pop must also return at once after shutdown; otherwise this line would hang, as
    // later pushes are ignored.
    EXPECT_EQ(ring.pop(true), nullptr);
}

TEST(RingBuffer, ShutdownReleasesABlockedWriter) {
    // With a single slot the very first push fills the ring and blocks.
    Ring ring(1, false, false);
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        ring.push(item(1));
        returned = true;
    });
    ASSERT_TRUE(eventually([&] { return ring.waitingWriters() == 1; }));
    ring.shutdown();
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    writer.join();
}

TEST(RingBuffer, FlushCountTellsStaleItemsFromNewOnes) {
    Ring ring(4, false, false);
    ring.push(item(1));
    uint64_t before = 0;
    // The third argument receives the flush count that goes with the pop, letting a consumer
    // compare it with a later flushCount to see whether a flush came between.
    ring.pop(false, {}, &before);
    ring.flush();
    ring.push(item(2));
    uint64_t after = 0;
    ring.pop(false, {}, &after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(ring.flushCount(), after);
}
