/*
 * Checks PacketQueue, a linked first-in first-out queue of packets with running totals, and
 * KZPacket, which takes its times and size from an AVPacket. The queue tests append small numbered
 * packets and read them back, from one thread or several, watching order, totals, abort and flush.
 * Copies of a queue share one state, which is how the threaded tests hand it to their lambdas.
 */
#include "KZPlayerCore/Decode/KZPacket.h"
#include "KZPlayerCore/Decode/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The payload counts up from pts, modulo 256, so a reader can check that the data came along. The
// checks in here can't be fatal, because the function returns a value.
AVPacketPtr packetWith(int64_t pts, int size, int64_t duration) {
    AVPacketPtr p(av_packet_alloc());
    EXPECT_EQ(av_new_packet(p.get(), size), 0);
    for (int i = 0; i < size; ++i) p->data[i] = static_cast<uint8_t>(pts + i);
    // Set after av_new_packet, which puts the fields back to their defaults.
    p->pts = pts;
    p->duration = duration;
    return p;
}

TEST(PacketQueue, CountsAndOrder) {
    PacketQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.description(), "<empty>");
    queue.append(packetWith(1, 100, 3));
    queue.append(packetWith(2, 50, 4));
    EXPECT_EQ(queue.nb_packets(), 2);
    EXPECT_EQ(queue.size(), 150);
    // The totals cover all waiting packets: 100 + 50 bytes and 3 + 4 in duration. Each read takes
    // its packet's share off again.
    EXPECT_EQ(queue.duration(), 7);

    AVPacketPtr first = queue.read_packet_head(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pts, 1);
    ASSERT_EQ(first->size, 100);
    EXPECT_EQ(first->data[99], static_cast<uint8_t>(100)) << "the caller gets the data";
    EXPECT_EQ(queue.nb_packets(), 1);
    EXPECT_EQ(queue.size(), 50);
    EXPECT_EQ(queue.duration(), 4);
    EXPECT_EQ(queue.read_packet_head(false)->pts, 2);
    EXPECT_FALSE(queue.read_packet_head(false));
    EXPECT_TRUE(queue.isEmpty());
    // The tail has to go with the last node, not only the head.
    EXPECT_FALSE(queue.tail());
    EXPECT_EQ(queue.nb_packets(), 0);
}

TEST(PacketQueue, Descriptions) {
    PacketQueue queue;
    for (int64_t pts : {1, 2, 3}) queue.append(packetWith(pts, 1, 1));
    // The two blanks at the end belong to the text.
    EXPECT_EQ(queue.description(), "1 -> 2 -> 3  ");
    AVPacketNode lone(nullptr);
    EXPECT_EQ(lone.description(), "WTF");
}

TEST(PacketQueue, NodeAtIndex) {
    PacketQueue queue;
    EXPECT_FALSE(queue.node(0));
    queue.append(packetWith(10, 1, 1));
    queue.append(packetWith(20, 1, 1));
    struct Case {
        int64_t index;
        int64_t pts;  // -1: no node
    };
    // A negative index gives the head, and one past the end gives no node.
    for (Case c : {Case{0, 10}, Case{-5, 10}, Case{1, 20}, Case{2, -1}, Case{99, -1}}) {
        auto node = queue.node(c.index);
        EXPECT_EQ(node ? node->packet->pts : -1, c.pts) << c.index;
    }
}

TEST(PacketQueue, AbortAndFlush) {
    PacketQueue queue;
    queue.append(packetWith(1, 10, 1));
    queue.append_null_packet(3);
    queue.setAbort_request(true);
    // An abort wins over waiting packets: reads return null but leave both packets queued, the
    // null packet included in the count.
    EXPECT_FALSE(queue.read_packet_head(false));
    EXPECT_FALSE(queue.read_packet_head(true)) << "an aborted queue answers at once";
    EXPECT_EQ(queue.nb_packets(), 2);
    queue.flush();
    // Flushing drops the packets but not the abort, which has to be lifted separately before reads
    // work again.
    EXPECT_TRUE(queue.abort_request());
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.nb_packets(), 0);
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.duration(), 0);
    queue.setAbort_request(false);
    queue.append_null_packet(3);
    // A null packet arrives as a real one with a stream index and no data, unlike the null pointer
    // from an empty queue.
    AVPacketPtr end = queue.read_packet_head(false);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->stream_index, 3);
    EXPECT_EQ(end->size, 0);
}

TEST(PacketQueue, CopiesShareTheQueue) {
    PacketQueue queue;
    PacketQueue copy = queue;
    copy.append(packetWith(5, 1, 1));
    EXPECT_EQ(queue.nb_packets(), 1);
    EXPECT_EQ(queue.read_packet_head(false)->pts, 5);
    EXPECT_TRUE(copy.isEmpty());
}

TEST(PacketQueue, BlockingReadWakesForAPacketOrAnAbort) {
    PacketQueue queue;
    // The pause gives the reader time to block first. If it comes late, the read finds the packet
    // waiting and the test still holds.
    std::thread producer([queue]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        queue.append(packetWith(42, 1, 1));
    });
    AVPacketPtr got = queue.read_packet_head(true);
    // Joined before the fatal check: leaving the test with a joinable thread would end the
    // process.
    producer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pts, 42);

    std::thread aborter([queue]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        queue.setAbort_request(true);
    });
    EXPECT_FALSE(queue.read_packet_head(true));
    aborter.join();
}

TEST(PacketQueue, ConcurrentProducersAndAConsumerLoseNothing) {
    PacketQueue queue;
    constexpr int perProducer = 2000;
    std::vector<std::thread> producers;
    // Each producer has its own range of pts, so one number tells both source and position: 4001
    // is packet 1 of producer 2.
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([queue, t]() mutable {
            for (int i = 0; i < perProducer; ++i) queue.append(packetWith(t * perProducer + i, 1, 1));
        });
    }
    std::vector<int> lastSeen(4, -1);
    int received = 0;
    while (received < 4 * perProducer) {
        AVPacketPtr p = queue.read_packet_head(true);
        ASSERT_TRUE(p);
        int producer = static_cast<int>(p->pts / perProducer);
        // Strictly rising, so a duplicate fails too. With 8000 packets received, none can be
        // missing.
        EXPECT_GT(p->pts % perProducer, lastSeen[producer]) << "order within a producer";
        lastSeen[producer] = static_cast<int>(p->pts % perProducer);
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.size(), 0);
}

TEST(PacketQueue, DestroyingALongQueueDoesNotRecurse) {
    // Held by pointer so that the release happens at a chosen line.
    auto queue = std::make_unique<PacketQueue>();
    for (int i = 0; i < 100000; ++i) queue->append(AVPacketPtr(av_packet_alloc()));
    EXPECT_EQ(queue->nb_packets(), 100000);
    queue.reset();  // a recursive release would overflow the stack here
}

TEST(KZPacket, FillsFromTheCorePacketAndTakesTheStreamTimeBase) {
    KZPacket packet;
    ASSERT_TRUE(packet.corePacket());
    EXPECT_EQ(packet.timestamp(), 0);
    EXPECT_EQ(packet.size(), 0);
    AVPacket* core = packet.corePacket();
    ASSERT_EQ(av_new_packet(core, 77), 0);
    core->pts = AV_NOPTS_VALUE;
    core->dts = 900;
    core->duration = 30;
    core->pos = 4096;
    packet.loadFromCorePacket();
    EXPECT_EQ(packet.timestamp(), 900) << "dts stands in for a missing pts";
    EXPECT_EQ(packet.dts(), 900);
    EXPECT_EQ(packet.size(), 77);
    EXPECT_EQ(packet.duration(), 30);
    EXPECT_EQ(packet.position(), 4096);

    // The empty deleter keeps the shared pointer from freeing the local packet. The time base is
    // passed in explicitly.
    packet.setStream(std::shared_ptr<KZMediaStream>(reinterpret_cast<KZMediaStream*>(&packet), [](KZMediaStream*) {}),
                     AVRational{1, 90});
    EXPECT_EQ(packet.timebase().den, 90);
    // 900 ticks of 1/90 s.
    EXPECT_DOUBLE_EQ(packet.seconds(), 10.0);
}

TEST(KZPacketDeathTest, TimeBaseWithoutAStreamIsFatal) {
    // Runs the death test in a freshly started process instead of a bare fork, which suits a
    // binary whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZPacket packet;
    EXPECT_DEATH(packet.timebase(), "no stream");
}

}  // namespace
