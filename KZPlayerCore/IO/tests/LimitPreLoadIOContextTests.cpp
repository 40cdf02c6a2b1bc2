#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "KZPlayerCore/IO/tests/PreloadTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace preloadtest;

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * 1024;

URL urlOf(const std::string& text) { return *URL::string(text); }

struct Config {
    const char* name;
    int64_t maxSize;
    int64_t cacheSizeMB;
    int64_t clusterSizeKB;
    bool disk;
};

std::shared_ptr<LimitPreLoadIOContext> makeContext(const std::string& url, const Config& c, Deadline& deadline,
                                                   OwnedAVDictionary options = testOptions()) {
    return std::make_shared<LimitPreLoadIOContext>(urlOf(url), std::move(options), c.maxSize, c.cacheSizeMB,
                                                   c.clusterSizeKB, c.disk, deadline.callback());
}

// ---- byte-exact reads from nginx

class LimitPreLoadFromNginx : public ::testing::TestWithParam<Config> {};

TEST_P(LimitPreLoadFromNginx, SequentialAndRandomReadsMatchTheFile) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(20 * MiB + 12345), 7);
    std::string expected = fileBytes(path);
    std::string url = Peers::publish(path, "limit-bytes.bin");
    Deadline deadline;
    auto io = makeContext(url, GetParam(), deadline);
    ASSERT_TRUE(io->hasNetworkSource()) << errorText(io->openError());
    EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));

    int error = 0;
    std::string all = readAll(*io, 32768, error);
    EXPECT_EQ(error, 0) << errorText(error);
    EXPECT_TRUE(all == expected) << "read " << all.size() << " of " << expected.size() << " bytes";

    std::mt19937_64 rng(3);
    for (int i = 0; i < 40; ++i) {
        int64_t at = static_cast<int64_t>(rng() % expected.size());
        int32_t size = static_cast<int32_t>(1 + rng() % 100000);
        ASSERT_EQ(io->custom_seek(at, SEEK_SET), at);
        int result = 0;
        std::string got = readExactly(*io, size, result);
        size_t want = std::min<size_t>(static_cast<size_t>(size), expected.size() - static_cast<size_t>(at));
        ASSERT_TRUE(got == expected.substr(static_cast<size_t>(at), want)) << "at " << at << " size " << size;
        if (got.size() < static_cast<size_t>(size)) {
            EXPECT_EQ(result, AVERROR_EOF);
        }
    }
    EXPECT_FALSE(deadline.fired);
}

// Reads of a cluster and more: without a memory tier they take their cluster in their own
// buffer. The bytes match across cluster edges, at the short last cluster, and after seeks to
// a cluster's start and into one.
TEST_P(LimitPreLoadFromNginx, LargeReadsMatchTheFileAcrossClusterEdgesAndAfterSeeks) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(20 * MiB + 12345), 8);
    std::string expected = fileBytes(path);
    std::string url = Peers::publish(path, "limit-large-reads.bin");
    Deadline deadline;
    auto io = makeContext(url, GetParam(), deadline);
    ASSERT_TRUE(io->hasNetworkSource()) << errorText(io->openError());
    const int32_t large = static_cast<int32_t>(GetParam().clusterSizeKB * KiB + 3);
    int error = 0;
    std::string all = readAll(*io, large, error);
    EXPECT_EQ(error, 0) << errorText(error);
    EXPECT_TRUE(all == expected) << "read " << all.size() << " of " << expected.size() << " bytes";

    const int64_t cluster = GetParam().clusterSizeKB * KiB;
    const int64_t size = static_cast<int64_t>(expected.size());
    for (int64_t at : {cluster, 2 * cluster + 777, size / cluster * cluster, int64_t(0), size - 5}) {
        ASSERT_EQ(io->custom_seek(at, SEEK_SET), at);
        int result = 0;
        std::string got = readExactly(*io, 2 * large, result);
        size_t want =
            std::min<size_t>(static_cast<size_t>(2 * large), expected.size() - static_cast<size_t>(at));
        EXPECT_TRUE(got == expected.substr(static_cast<size_t>(at), want)) << "at " << at;
        if (got.size() < static_cast<size_t>(2 * large)) {
            EXPECT_EQ(result, AVERROR_EOF) << "at " << at;
        }
    }
    EXPECT_FALSE(deadline.fired);
}

INSTANTIATE_TEST_SUITE_P(Configs, LimitPreLoadFromNginx,
                         ::testing::Values(Config{"defaults", 2048, 192, 8192, false},
                                           Config{"smallClusters", 2048, 1, 64, false},
                                           Config{"diskTier", 16, 2, 1024, true},
                                           Config{"noMemoryTier", 2048, 0, 256, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- FFmpeg demuxing through the context

struct Demuxed {
    int error = 0;
    std::vector<std::pair<int64_t, int>> packets;
};

Demuxed demux(const std::string& path, AVIOContext* pb, double seekTo) {
    Demuxed out;
    AVFormatContext* format = avformat_alloc_context();
    if (pb) {
        format->pb = pb;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    out.error = avformat_open_input(&format, pb ? nullptr : path.c_str(), nullptr, nullptr);
    if (out.error < 0) return out;
    out.error = avformat_find_stream_info(format, nullptr);
    if (out.error >= 0 && seekTo > 0) {
        out.error = av_seek_frame(format, -1, static_cast<int64_t>(seekTo * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    }
    AVPacket* packet = av_packet_alloc();
    int r = 0;
    while (out.error >= 0 && (r = av_read_frame(format, packet)) >= 0) {
        out.packets.emplace_back(packet->pts, packet->size);
        av_packet_unref(packet);
    }
    if (out.error >= 0 && r != AVERROR_EOF) out.error = r;
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

TEST(LimitPreLoadIOContext, FFmpegDemuxesRemoteMediaLikeTheFile) {
    for (const std::string& path : {MediaFixtures::h264AacMkv(), MediaFixtures::h264AacMp4()}) {
        std::string url = Peers::publish(path);
        for (double seekTo : {0.0, 1.0}) {
            Deadline deadline;
            auto io = makeContext(url, Config{"defaults", 2048, 192, 8192, false}, deadline);
            AVIOContextPtr pb = io->getPacketBuffer();
            ASSERT_TRUE(pb);
            Demuxed direct = demux(path, nullptr, seekTo);
            Demuxed custom = demux(path, pb.get(), seekTo);
            ASSERT_GE(direct.error, 0);
            EXPECT_GE(custom.error, 0) << path << ": " << errorText(custom.error);
            EXPECT_FALSE(custom.packets.empty());
            EXPECT_EQ(custom.packets, direct.packets) << path << " seek " << seekTo;
            pb.reset();
            io->close();
        }
    }
}

// ---- request counts, clusters and eviction (loopback fake)

TEST(LimitPreLoadIOContext, CacheHitsCostNoRequestAndThe25thClusterEvictsTheLeastRecentlyUsed) {
    constexpr int64_t cluster = 128 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(26 * cluster), 11);
    std::string expected = fileBytes(path);
    HttpFake fake;
    fake.route("/media.bin", HttpFake::Response::file(path));
    Deadline deadline;
    // 3 MiB of 128 KiB clusters: 24 clusters, like 192 MiB of 8 MiB ones.
    auto io = makeContext(fake.url("/media.bin"), Config{"lru", 2048, 3, 128, false}, deadline);
    ASSERT_EQ(io->memoryCacheStatistics().maxClusters, 24);
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));

    auto readCluster = [&](int64_t index, int32_t size) {
        EXPECT_EQ(io->custom_seek(index * cluster, SEEK_SET), index * cluster);
        int result = 0;
        std::string got = readExactly(*io, size, result);
        EXPECT_TRUE(got == expected.substr(static_cast<size_t>(index * cluster), static_cast<size_t>(size)))
            << "cluster " << index;
    };
    for (int64_t i = 0; i < 24; ++i) readCluster(i, static_cast<int32_t>(cluster));
    EXPECT_EQ(fake.requestCount("/media.bin"), 1u);  // one connection read them in order
    EXPECT_EQ(io->memoryCacheStatistics().clusters, 24);

    readCluster(0, 1000);  // a hit: cluster 0 is now the most recent
    EXPECT_EQ(fake.requestCount("/media.bin"), 1u);
    readCluster(24, 1000);  // the 25th cluster, continuing the same connection
    EXPECT_EQ(fake.requestCount("/media.bin"), 1u);
    EXPECT_EQ(io->memoryCacheStatistics().clusters, 24);

    readCluster(0, 1000);
    readCluster(2, 1000);
    readCluster(24, 1000);
    EXPECT_EQ(fake.requestCount("/media.bin"), 1u) << "clusters 0, 2 and 24 must still be held";
    readCluster(1, 1000);  // evicted: fetched again with a range request from its start
    EXPECT_EQ(fake.requestCount("/media.bin"), 2u);
    EXPECT_EQ(fake.requests("/media.bin").back().range, "bytes=131072-");
}

TEST(LimitPreLoadIOContext, AReadFetchesItsWholeClusterOnce) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(20 * MiB), 5);
    std::string expected = fileBytes(path);
    HttpFake fake;
    fake.route("/big.bin", HttpFake::Response::file(path));
    Deadline deadline;
    auto io = makeContext(fake.url("/big.bin"), Config{"defaults", 2048, 192, 8192, false}, deadline);
    auto stats = io->memoryCacheStatistics();
    EXPECT_EQ(stats.maxClusters, 24);
    EXPECT_EQ(stats.clusterSize, 8388608);

    ASSERT_EQ(io->custom_seek(10'000'000, SEEK_SET), 10'000'000);
    int result = 0;
    EXPECT_TRUE(readExactly(*io, 100, result) == expected.substr(10'000'000, 100));
    // From the read's position to the cluster's end, then the cluster's start.
    io->waitForFill();
    auto requests = fake.requests("/big.bin");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].range, "bytes=10000000-");
    EXPECT_EQ(requests.back().range, "bytes=8388608-");
    EXPECT_EQ(io->memoryCacheStatistics().cacheMisses, 1);

    ASSERT_EQ(io->custom_seek(8388608, SEEK_SET), 8388608);
    EXPECT_TRUE(readExactly(*io, 8388608, result) == expected.substr(8388608, 8388608));
    EXPECT_EQ(fake.requestCount("/big.bin"), requests.size());
    EXPECT_GE(io->memoryCacheStatistics().cacheHits, 1);
}

TEST(LimitPreLoadIOContext, AReadReturnsWithItsOwnBytesWhileItsClusterStillArrives) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(20 * MiB), 12);
    std::string expected = fileBytes(path);
    constexpr int64_t at = 10'000'000;
    constexpr int64_t clusterStart = 8388608;
    HttpFake fake;
    auto response = HttpFake::Response::file(path);
    // The body stops a little after the read's bytes: their cluster cannot be whole for a minute.
    response.stall = std::chrono::seconds(60);
    response.stallAt = static_cast<size_t>(at + 256 * KiB);
    fake.route("/slow.bin", response);
    // A read or close held by the stalled request would run into this deadline.
    Deadline deadline;
    deadline.at = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto io = makeContext(fake.url("/slow.bin"), Config{"defaults", 2048, 192, 8192, false}, deadline);
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));

    struct Read {
        const char* what;
        int64_t position;
        int32_t size;
    };
    for (Read r : {Read{"the read's own bytes", at, static_cast<int32_t>(64 * KiB)},
                   Read{"the same cluster's start, before the stalled part", clusterStart + 100, 100000},
                   Read{"another cluster", 1000, 5000}}) {
        ASSERT_EQ(io->custom_seek(r.position, SEEK_SET), r.position);
        int result = 0;
        std::string got = readExactly(*io, r.size, result);
        EXPECT_EQ(result, 0) << r.what << ": " << errorText(result);
        EXPECT_TRUE(got == expected.substr(static_cast<size_t>(r.position), static_cast<size_t>(r.size))) << r.what;
        EXPECT_FALSE(deadline.fired) << r.what;
    }
    // What arrived around the stalled cluster's last read stayed cached: read again, no request.
    size_t requests = fake.requestCount("/slow.bin");
    ASSERT_EQ(io->custom_seek(clusterStart + 5000, SEEK_SET), clusterStart + 5000);
    int result = 0;
    EXPECT_TRUE(readExactly(*io, 50000, result) == expected.substr(clusterStart + 5000, 50000));
    EXPECT_EQ(fake.requestCount("/slow.bin"), requests);
    io->close();
    EXPECT_FALSE(deadline.fired) << "close waited for the stalled request";
}

// FFmpeg's open reads a little, asks for the size, and reads on. Over a link slower than a
// cluster in a moment, every read after the size query returns with its own bytes, long before
// the server has sent the whole first cluster, and the fetch goes on on the same request.
TEST(LimitPreLoadIOContext, TheSizeQueryDuringTheFirstFetchLeavesItRunning) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(10 * MiB), 33);
    std::string expected = fileBytes(path);
    HttpFake fake;
    auto response = HttpFake::Response::file(path);
    response.bytesPerSecond = 1'250'000;  // 10 Mbit/s
    fake.route("/slow.bin", response);
    Deadline deadline;
    auto io = makeContext(fake.url("/slow.bin"), Config{"defaults", 2048, 192, 8192, false}, deadline);
    int result = 0;
    ASSERT_TRUE(readExactly(*io, 32768, result) == expected.substr(0, 32768));
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(io->isTrueEOF());
    for (int64_t at = 32768; at < 1 * MiB; at += 32768) {
        std::string got = readExactly(*io, 32768, result);
        const size_t sent = fake.bytesSent("/slow.bin");
        ASSERT_TRUE(got == expected.substr(static_cast<size_t>(at), 32768)) << "at " << at << ": " << errorText(result);
        ASSERT_LT(sent, static_cast<size_t>(8 * MiB)) << "the read at " << at << " waited for the whole cluster";
    }
    EXPECT_EQ(fake.requestCount("/slow.bin"), 1u);
    EXPECT_FALSE(deadline.fired);
}

// ---- the cluster fetched ahead of a sequential reader

// The link is slow enough that the reader catches up with the fetch: each next cluster is on
// its way when the reader enters the one before, on the same request. Small reads and reads
// of more than a cluster both see the file across every edge, past the tier's bound.
TEST(LimitPreLoadIOContext, ASequentialReaderFindsTheNextClusterFetchedAheadOnTheSameRequest) {
    constexpr int64_t cluster = 256 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(6 * cluster + 1000), 31);
    std::string expected = fileBytes(path);
    auto response = HttpFake::Response::file(path);
    response.bytesPerSecond = 2'000'000;
    Deadline deadline;
    for (int32_t readSize : {32768, static_cast<int32_t>(cluster + 3)}) {
        SCOPED_TRACE(readSize);
        HttpFake fake;
        fake.route("/ahead.bin", response);
        // 1 MiB of memory: four clusters.
        auto io = makeContext(fake.url("/ahead.bin"), Config{"ahead", 2048, 1, 256, false}, deadline);
        ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));
        int error = 0;
        std::string all = readAll(*io, readSize, error);
        EXPECT_EQ(error, 0) << errorText(error);
        EXPECT_TRUE(all == expected) << "read " << all.size() << " of " << expected.size() << " bytes";
        EXPECT_EQ(fake.requestCount("/ahead.bin"), 1u);
        auto stats = io->memoryCacheStatistics();
        EXPECT_GE(stats.fetchedAhead, 1);
        EXPECT_EQ(stats.clusters, stats.maxClusters);

        // The last clusters stayed; the first ones gave their memory to those after them.
        ASSERT_EQ(io->custom_seek(3 * cluster + 17, SEEK_SET), 3 * cluster + 17);
        int result = 0;
        EXPECT_TRUE(readExactly(*io, 50000, result) == expected.substr(3 * cluster + 17, 50000));
        EXPECT_EQ(fake.requestCount("/ahead.bin"), 1u);
        ASSERT_EQ(io->custom_seek(100, SEEK_SET), 100);
        EXPECT_TRUE(readExactly(*io, 50000, result) == expected.substr(100, 50000));
        EXPECT_EQ(fake.requestCount("/ahead.bin"), 2u);
    }
    EXPECT_FALSE(deadline.fired);
}

// The server stalls in the cluster after the reader's: what is cached is read at once, and a
// close breaks the fetch ahead off instead of waiting on the server.
TEST(LimitPreLoadIOContext, AStalledFetchAheadHoldsUpNeitherCachedReadsNorTheClose) {
    constexpr int64_t cluster = 256 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(4 * cluster), 32);
    std::string expected = fileBytes(path);
    HttpFake fake;
    auto response = HttpFake::Response::file(path);
    response.bytesPerSecond = 2'000'000;
    response.stallAt = static_cast<size_t>(2 * cluster + 10 * KiB);
    response.stall = std::chrono::minutes(10);
    fake.route("/stall-ahead.bin", response);
    Deadline deadline;
    auto io = makeContext(fake.url("/stall-ahead.bin"), Config{"ahead", 2048, 1, 256, false}, deadline);
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));
    int result = 0;
    EXPECT_TRUE(readExactly(*io, static_cast<int32_t>(2 * cluster), result) == expected.substr(0, 2 * cluster));
    EXPECT_GE(io->memoryCacheStatistics().fetchedAhead, 1);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return fake.bytesSent("/stall-ahead.bin") >= static_cast<size_t>(2 * cluster + 10 * KiB); }, 60));

    ASSERT_EQ(io->custom_seek(1000, SEEK_SET), 1000);
    EXPECT_TRUE(readExactly(*io, static_cast<int32_t>(cluster), result) == expected.substr(1000, cluster));
    EXPECT_EQ(fake.requestCount("/stall-ahead.bin"), 1u);

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        io->close();
        closed = true;
    });
    EXPECT_TRUE(MainLoop::runUntil([&] { return closed.load(); }, 60)) << "close waited for the stalled server";
    closer.join();
    EXPECT_FALSE(deadline.fired);
}

// ---- seeks and the size query

TEST(LimitPreLoadIOContext, SeekRequests) {
    std::string path = MediaFixtures::bytesFile(1000, 2);
    HttpFake fake;
    fake.route("/s.bin", HttpFake::Response::file(path));
    Deadline deadline;
    auto io = makeContext(fake.url("/s.bin"), Config{"small", 64, 1, 64, false}, deadline);

    struct Case {
        int64_t offset;
        int32_t whence;
        int64_t expected;
    };
    // Before the size is known: no seek from the end.
    for (Case c : {Case{-1, SEEK_SET, -1}, Case{10, SEEK_END, -1}, Case{5, 7, -1}, Case{100, SEEK_SET, 100},
                   Case{20, SEEK_CUR, 120}, Case{-121, SEEK_CUR, -1}, Case{5000, SEEK_SET, 5000}}) {
        EXPECT_EQ(io->custom_seek(c.offset, c.whence), c.expected) << c.offset << "/" << c.whence;
    }
    EXPECT_FALSE(io->isTrueEOF());
    EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), 1000);
    EXPECT_TRUE(io->isTrueEOF());
    EXPECT_EQ(io->custom_seek(-10, SEEK_END), 990);
    EXPECT_EQ(io->urlPos(), 990);

    // Past the known end there is nothing to fetch.
    size_t requests = fake.requestCount("/s.bin");
    EXPECT_EQ(io->custom_seek(1000, SEEK_SET), 1000);
    uint8_t byte;
    EXPECT_EQ(io->custom_read(&byte, 1), AVERROR_EOF);
    EXPECT_EQ(fake.requestCount("/s.bin"), requests);
}

// ---- faults of the link: no length, drop, stall, 404

TEST(LimitPreLoadIOContext, WithoutContentLengthTheSizeQueryFailsAndReadsStillWork) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(300 * KiB + 7), 4);
    std::string expected = fileBytes(path);
    // Chunked: the body's end is marked without a length. (A body ended by a
    // bare close, without "Connection: close", FFmpeg itself reports as cut.)
    for (auto framing : {HttpFake::Framing::chunked}) {
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.ranges = false;
        response.framing = framing;
        fake.route("/nolength", response);
        Deadline deadline;
        auto io = makeContext(fake.url("/nolength"), Config{"small", 64, 1, 64, false}, deadline);
        EXPECT_LT(io->custom_seek(0, AVSEEK_SIZE), 0);
        EXPECT_FALSE(io->isTrueEOF()) << "a failed size query must not claim a known end";
        EXPECT_EQ(io->custom_seek(0, SEEK_END), -1);
        int error = 0;
        std::string all = readAll(*io, 32768, error);
        EXPECT_EQ(error, 0) << errorText(error);
        EXPECT_TRUE(all == expected) << all.size();
    }
}

// A server that answers every request with the whole body: a seek back to bytes the memory
// tier no longer holds reads the body again from its start where it has a length (Range ignored,
// said to be taken or not), and is refused without one (chunked); ahead, it reads on.
TEST(LimitPreLoadIOContext, ASeekBackOnAServerThatIgnoresRangeReadsTheBodyAgainWhenItHasALength) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(3 * MiB), 5);
    std::string expected = fileBytes(path);
    struct Shape {
        const char* name;
        HttpFake::Framing framing;
        bool claimsRanges;
        bool goesBack;
    } shapes[] = {{"length", HttpFake::Framing::contentLength, false, true},
                  {"length, ranges claimed", HttpFake::Framing::contentLength, true, true},
                  {"chunked", HttpFake::Framing::chunked, false, false}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.ranges = false;
        response.framing = shape.framing;
        if (shape.claimsRanges) response.headers = {{"Accept-Ranges", "bytes"}};
        fake.route("/whole", response);
        Deadline deadline;
        // A memory tier of 1 MiB: what was read 2 MiB ago is gone.
        auto io = makeContext(fake.url("/whole"), Config{"small", 64, 1, 64, false}, deadline);
        std::vector<uint8_t> buffer(64 * KiB);
        auto readAt = [&](int64_t at) -> std::string {
            if (io->custom_seek(at, SEEK_SET) != at) return "refused";
            int32_t n = io->custom_read(buffer.data(), static_cast<int32_t>(buffer.size()));
            if (n <= 0) return "error " + errorText(n);
            return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
        };
        for (int64_t at = 0; at < 2 * MiB; at += 64 * KiB)
            ASSERT_EQ(readAt(at), expected.substr(static_cast<size_t>(at), 64 * KiB)) << at;
        std::string back = readAt(100 * KiB);
        if (shape.goesBack) {
            EXPECT_TRUE(back == expected.substr(100 * KiB, back.size()) && !back.empty()) << back.substr(0, 40);
        } else {
            EXPECT_EQ(back, "refused");
        }
        // Ahead of the source, by reading on.
        std::string ahead = readAt(2 * MiB + 500 * KiB);
        EXPECT_TRUE(ahead == expected.substr(2 * MiB + 500 * KiB, ahead.size()) && !ahead.empty())
            << ahead.substr(0, 40);
        EXPECT_FALSE(deadline.fired);
    }
}

TEST(LimitPreLoadIOContext, ACutTransferIsAnErrorNotAShortRead) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(1 * MiB), 9);
    std::string expected = fileBytes(path);
    for (auto framing : {HttpFake::Framing::contentLength, HttpFake::Framing::chunked}) {
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.framing = framing;
        response.dropAfter = 200 * KiB;
        fake.route("/drop", response);
        Deadline deadline;
        auto io = makeContext(fake.url("/drop"), Config{"small", 64, 1, 64, false}, deadline);
        io->custom_seek(0, AVSEEK_SIZE);
        int error = 0;
        std::string got = readAll(*io, 32768, error);
        // A range request after the cut may fetch the rest; what must never
        // happen is fewer bytes reported as the end of the media.
        EXPECT_TRUE(got == expected.substr(0, got.size()));
        if (got.size() < expected.size()) {
            EXPECT_LT(error, 0) << "framing " << static_cast<int>(framing) << ": read " << got.size();
            EXPECT_NE(error, AVERROR_EOF);
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_GT(fake.requestCount("/drop"), 1u) << "the rest came from further range requests";
        }
        EXPECT_FALSE(deadline.fired);
    }
}

TEST(LimitPreLoadIOContext, AStallEndsWithAnErrorFromTheReadTimeoutOrTheInterrupt) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(256 * KiB), 8);
    struct Case {
        const char* name;
        const char* rwTimeout;  // microseconds, "0": none
        std::chrono::milliseconds deadline;
        bool interruptFires;
    };
    for (Case c : {Case{"readTimeout", "300000", std::chrono::seconds(30), false},
                   Case{"interrupt", "0", std::chrono::milliseconds(700), true}}) {
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.stall = std::chrono::seconds(60);
        fake.route("/stall", response);
        Deadline deadline;
        deadline.at = std::chrono::steady_clock::now() + c.deadline;
        auto io = makeContext(fake.url("/stall"), Config{"small", 64, 1, 64, false}, deadline,
                              options({{"reconnect", "0"}, {"rw_timeout", c.rwTimeout}}));
        uint8_t buffer[4096];
        int32_t n = io->custom_read(buffer, sizeof buffer);
        EXPECT_LT(n, 0) << c.name;
        EXPECT_NE(n, AVERROR_EOF) << c.name;
        EXPECT_EQ(deadline.fired.load(), c.interruptFires) << c.name << ": " << errorText(n);
        if (c.interruptFires) {
            EXPECT_EQ(n, AVERROR_EXIT) << errorText(n);
        }
    }
}

// The owner's interrupt of the next test: it counts the calls, and gives up once it has been
// asked for a stall limit after being armed (or for good after a minute, so nothing hangs).
struct StallWatch {
    std::chrono::steady_clock::time_point armedAt = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<bool> armed{false};
    std::atomic<int> asked{0};
    std::atomic<bool> fired{false};
    void arm() {
        armedAt = std::chrono::steady_clock::now();
        armed = true;
    }
    static int check(void* opaque) {
        auto* self = static_cast<StallWatch*>(opaque);
        ++self->asked;
        auto now = std::chrono::steady_clock::now();
        if (now > self->guard || (self->armed && now - self->armedAt > std::chrono::seconds(3))) self->fired = true;
        return self->fired ? 1 : 0;
    }
};

// A read-ahead step that meets a stalled server holds up nothing: while it waits, everything
// cached is read, and it stays under way. A read that reaches it takes the bytes it had, reads
// on to the stall point, and only then waits on the owner's interrupt, whose giving up ends it.
TEST(LimitPreLoadIOContext, AStalledReadAheadStepHoldsUpNothingBeforeTheStall) {
    const int64_t size = 3 * MiB;
    const int64_t stallAt = 2 * MiB + 100 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(size), 21);
    std::string expected = fileBytes(path);
    HttpFake fake;
    auto response = HttpFake::Response::file(path);
    response.stallAt = static_cast<size_t>(stallAt);
    response.stall = std::chrono::minutes(10);
    fake.route("/stall.bin", response);
    StallWatch watch;
    // The object's threads report to these until it is gone.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    auto onEnded = [&] {
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    };
    auto io = std::make_shared<LimitPreLoadIOContext>(urlOf(fake.url("/stall.bin")),
                                                      options({{"reconnect", "0"}, {"rw_timeout", "0"}}), 16, 1,
                                                      1024, true, AVIOInterruptCB{&StallWatch::check, &watch});
    ASSERT_TRUE(io->hasDiskCache());
    io->setMinReadFileSize(256 * KiB);
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), size);
    int result = 0;
    ASSERT_EQ(readExactly(*io, static_cast<int32_t>(64 * KiB), result), expected.substr(0, 64 * KiB));

    // Steps until the one that covers the stall point is under way; it never ends.
    while (true) {
        {
            std::lock_guard lock(mutex);
            ended = false;
        }
        int32_t answer = io->loadMoreInBackground(onEnded);
        if (answer > 0) continue;
        ASSERT_EQ(answer, PreLoadProtocol::kLoadMorePending);
        if (io->urlPos() + 256 * KiB > stallAt) break;
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
    }
    ASSERT_EQ(io->urlPos(), 2 * MiB);
    // Everything before the step comes from the cache while it waits on the server.
    ASSERT_EQ(io->custom_seek(64 * KiB, SEEK_SET), 64 * KiB);
    std::string cached = readExactly(*io, static_cast<int32_t>(2 * MiB - 64 * KiB), result);
    EXPECT_TRUE(cached == expected.substr(64 * KiB, cached.size()));
    EXPECT_EQ(cached.size(), static_cast<size_t>(2 * MiB - 64 * KiB));
    EXPECT_EQ(io->loadMoreInBackground(onEnded), PreLoadProtocol::kLoadMorePending) << "the step is still waiting";
    EXPECT_FALSE(watch.fired.load());

    // The server has sent all it will: every byte before the stall is read, then the owner's
    // giving up ends the wait.
    ASSERT_TRUE(MainLoop::runUntil([&] { return fake.bytesSent("/stall.bin") >= static_cast<size_t>(stallAt); }, 60));
    watch.arm();
    int asked = watch.asked.load();
    std::string rest = readExactly(*io, static_cast<int32_t>(size - 2 * MiB), result);
    EXPECT_TRUE(rest == expected.substr(2 * MiB, rest.size()));
    EXPECT_EQ(static_cast<int64_t>(rest.size()), stallAt - 2 * MiB);
    EXPECT_LT(result, 0);
    EXPECT_NE(result, AVERROR_EOF);
    EXPECT_TRUE(watch.fired.load());
    EXPECT_GT(watch.asked.load(), asked) << "the waiting read asks the owner";
}

// ---- the server's silence, for the owner's stall watch

// The owner's stall watch as the player keeps it: it gives up once the network a read waits on
// has been silent for `limit` seconds of the process clock. With `tick`, every question moves
// the test's manual clock on by that much (time passing while a read waits). A guard on the
// system clock gives up for good after a minute, so nothing hangs.
struct SilenceWatch {
    double limit = 30;
    double tick = 0;
    ManualClock* clock = nullptr;
    std::atomic<const AbstractAVIO*> io{nullptr};
    std::atomic<bool> fired{false};
    std::atomic<bool> guardFired{false};
    std::chrono::steady_clock::time_point guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::mutex mutex;
    std::vector<double> seen;  // the silences asked about, under mutex

    static int check(void* opaque) {
        auto* self = static_cast<SilenceWatch*>(opaque);
        if (std::chrono::steady_clock::now() > self->guard) self->guardFired = true;
        const AbstractAVIO* io = self->io.load();
        if (std::optional<double> silence = io ? io->networkSilence() : std::nullopt) {
            {
                std::lock_guard lock(self->mutex);
                self->seen.push_back(*silence);
            }
            if (*silence >= self->limit) self->fired = true;
            if (self->tick > 0) self->clock->advance(self->tick);
        }
        return self->fired || self->guardFired ? 1 : 0;
    }
    std::vector<double> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(seen, {});
    }
};

std::shared_ptr<LimitPreLoadIOContext> watchedContext(const std::string& url, SilenceWatch& watch) {
    auto io = std::make_shared<LimitPreLoadIOContext>(urlOf(url), options({{"reconnect", "0"}, {"rw_timeout", "0"}}),
                                                      16, 4, 1024, false, AVIOInterruptCB{&SilenceWatch::check, &watch});
    watch.io = io.get();
    return io;
}

// A server that stopped (or only trickles a byte now and then) has been silent since its last
// bytes: a read that waits on it only after what was held had been read (the clock moved past
// the limit meanwhile) meets the limit at once, not a whole limit later. Read in pieces, the
// bytes before the stop come out although the fetch's step that holds them never completes.
TEST(LimitPreLoadIOContext, AStoppedServerIsSilentFromItsLastBytesNotFromTheReadThatWaits) {
    // Not on an edge of the fetch's steps (32 KiB for the first read, then multiples of 128 KiB).
    const int64_t stopAt = 224 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(MiB), 41);
    std::string expected = fileBytes(path);
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> trickle;
        int64_t piece;
    };
    for (Case c : {Case{"stops", std::nullopt, stopAt}, Case{"trickles", std::chrono::milliseconds(20), stopAt},
                   Case{"stops amid a step", std::nullopt, 32 * KiB}}) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{1000};
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.stopAt(static_cast<size_t>(stopAt), c.trickle);
        fake.route("/stops.bin", response);
        SilenceWatch watch;
        auto io = watchedContext(fake.url("/stops.bin"), watch);
        // All the server sends: once the reads return, those bytes are in and counted.
        int result = 0;
        std::string sent;
        while (static_cast<int64_t>(sent.size()) < stopAt && result >= 0)
            sent += readExactly(*io, static_cast<int32_t>(c.piece), result);
        ASSERT_TRUE(sent == expected.substr(0, stopAt)) << sent.size() << " bytes; " << errorText(result);
        ASSERT_FALSE(watch.guardFired.load()) << "the bytes before the stop waited for the fetch to give up";
        watch.taken();

        clock.advance(watch.limit + 10);
        std::string rest = readExactly(*io, static_cast<int32_t>(32 * KiB), result);
        EXPECT_TRUE(rest == expected.substr(stopAt, rest.size()));
        EXPECT_LT(rest.size(), static_cast<size_t>(kLeastProgressBytes)) << "only the trickle's bytes";
        EXPECT_LT(result, 0);
        EXPECT_NE(result, AVERROR_EOF);
        EXPECT_TRUE(watch.fired.load());
        EXPECT_FALSE(watch.guardFired.load()) << "the silence counted from the waiting read";
        std::vector<double> seen = watch.taken();
        ASSERT_FALSE(seen.empty()) << "the waiting read asks the owner";
        EXPECT_GE(seen.front(), watch.limit + 10);
    }
}

// One read that waits for half a megabyte from a slow server, with the clock moving on at every
// question of the watch: the read waits far longer than the limit, but a server that keeps
// sending is never silent for long. One that only trickles is, with the same watch.
TEST(LimitPreLoadIOContext, ASlowServerThatKeepsSendingIsNeverSilentForTheLimit) {
    const int64_t want = 512 * KiB;
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(MiB), 42);
    std::string expected = fileBytes(path);
    struct Case {
        const char* name;
        bool trickles;
    };
    for (Case c : {Case{"keeps sending", false}, Case{"trickles", true}}) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{1000};
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.bytesPerSecond = 256'000;
        if (c.trickles) response.stopAt(static_cast<size_t>(64 * KiB), std::chrono::milliseconds(20));
        fake.route("/slow.bin", response);
        SilenceWatch watch;
        watch.limit = 5;
        watch.tick = 0.1;
        watch.clock = &clock.clock();
        auto io = watchedContext(fake.url("/slow.bin"), watch);
        int result = 0;
        std::string got = readExactly(*io, static_cast<int32_t>(want), result);
        EXPECT_TRUE(got == expected.substr(0, got.size()));
        EXPECT_FALSE(watch.guardFired.load());
        std::vector<double> seen = watch.taken();
        double longest = seen.empty() ? 0 : *std::max_element(seen.begin(), seen.end());
        if (c.trickles) {
            EXPECT_TRUE(watch.fired.load());
            EXPECT_LT(result, 0);
            EXPECT_LT(got.size(), static_cast<size_t>(want));
        } else {
            EXPECT_EQ(got.size(), static_cast<size_t>(want)) << errorText(result);
            EXPECT_FALSE(watch.fired.load()) << "silent for " << longest << " s";
            EXPECT_GT(clock.now() - 1000, watch.limit) << "the read waited longer than the limit";
        }
    }
}

TEST(LimitPreLoadIOContext, NotFoundIsReportedByEveryRead) {
    HttpFake fake;
    Deadline deadline;
    auto io = makeContext(fake.url("/missing.mkv"), Config{"defaults", 2048, 192, 8192, false}, deadline);
    EXPECT_FALSE(io->hasNetworkSource());
    EXPECT_EQ(io->openError(), AVERROR_HTTP_NOT_FOUND);
    uint8_t buffer[100];
    EXPECT_EQ(io->custom_read(buffer, sizeof buffer), AVERROR_HTTP_NOT_FOUND);
    EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), AVERROR_HTTP_NOT_FOUND);
    EXPECT_FALSE(io->isTrueEOF());

    AVIOContextPtr pb = io->getPacketBuffer();
    AVFormatContext* format = avformat_alloc_context();
    format->pb = pb.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    EXPECT_EQ(avformat_open_input(&format, nullptr, nullptr, nullptr), AVERROR_HTTP_NOT_FOUND);
}

// ---- read-ahead into the disk tier

TEST(LimitPreLoadIOContext, ReadAheadClaimsOnlyWhatTheDiskHolds) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(6 * MiB), 12);
    std::string expected = fileBytes(path);
    HttpFake fake;
    fake.route("/ahead.bin", HttpFake::Response::file(path));
    Deadline deadline;
    // 1 MiB clusters, an 8 MiB disk tier, 256 KiB read-ahead steps.
    auto io = makeContext(fake.url("/ahead.bin"), Config{"disk", 8, 2, 1024, true}, deadline);
    ASSERT_TRUE(io->hasDiskCache());
    io->setMinReadFileSize(256 * KiB);

    EXPECT_EQ(io->loadMore(), 0) << "the end is unknown before the size query";
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), 6 * MiB);

    for (int step = 1; step <= 6; ++step) {
        ASSERT_EQ(io->loadMore(), 256 * KiB) << "step " << step;
        EXPECT_EQ(io->urlPos(), step * 256 * KiB);
        EXPECT_EQ(io->loadedSize(), step * 256 * KiB);
    }
    EXPECT_EQ(fake.requestCount("/ahead.bin"), 1u);

    // Everything read ahead comes from the disk, with no request.
    ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
    int result = 0;
    std::string got = readExactly(*io, static_cast<int32_t>(6 * 256 * KiB), result);
    EXPECT_TRUE(got == expected.substr(0, got.size()));
    EXPECT_EQ(got.size(), static_cast<size_t>(6 * 256 * KiB));
    EXPECT_EQ(fake.requestCount("/ahead.bin"), 1u);
    EXPECT_GT(io->diskCacheStatistics()->cacheHits, 0);

    // Half the disk tier ahead of the reader is enough.
    ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
    int32_t n = 0;
    while ((n = io->loadMore()) > 0) {
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(io->urlPos(), 4 * MiB);
    ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
    got = readExactly(*io, static_cast<int32_t>(6 * MiB), result);
    EXPECT_TRUE(got == expected);
}

TEST(LimitPreLoadIOContext, WithoutTheDiskTierReadAheadNeverTouchesTheNetwork) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(256 * KiB), 13);
    HttpFake fake;
    fake.route("/m.bin", HttpFake::Response::file(path));
    Deadline deadline;
    auto io = makeContext(fake.url("/m.bin"), Config{"mem", 64, 1, 64, false}, deadline);
    io->custom_seek(0, AVSEEK_SIZE);
    EXPECT_EQ(io->loadMore(), -1);
    EXPECT_EQ(io->loadMore(), -1);
    EXPECT_EQ(io->urlPos(), 0);
    EXPECT_EQ(io->loadedSize(), 0);
    EXPECT_EQ(fake.requestCount("/m.bin"), 1u);
}

// ---- close releases everything

TEST(LimitPreLoadIOContext, CloseAndDestructionReleaseDescriptorsConnectionsAndMemory) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(12 * MiB), 14);
    std::string url = Peers::publish(path, "release.bin");
    for (bool explicitClose : {true, false}) {
        SCOPED_TRACE(explicitClose ? "close" : "destruction");
        Deadline deadline;
        {
            // Warm up FFmpeg's one-time allocations (network init, protocol tables).
            auto warm = makeContext(url, Config{"defaults", 2048, 4, 1024, false}, deadline);
            uint8_t byte;
            warm->custom_read(&byte, 1);
        }
        // What the contexts themselves hold is counted, not the process's resident size, which
        // other threads move by more than these checks allow on a busy machine.
        const size_t inUseBefore = LimitPreLoadIOContext::clusterBytesInUse();
        size_t fds = openDescriptors();
        int64_t heap = heapInUse();
        size_t keptBefore = LimitPreLoadIOContext::keptClusterBytes();
        auto io = makeContext(url, Config{"disk", 16, 8, 1024, true}, deadline);
        ASSERT_TRUE(io->hasDiskCache());
        int error = 0;
        ASSERT_EQ(readAll(*io, 65536, error).size(), static_cast<size_t>(12 * MiB));
        EXPECT_GE(openDescriptors(), fds + 2); // the cache file and the connection
        // The whole memory tier is in use, and no more than it and the cluster fetched ahead.
        const size_t held = io->memoryInUse();
        const size_t inUse = LimitPreLoadIOContext::clusterBytesInUse() - inUseBefore;
        EXPECT_GE(inUse, static_cast<size_t>(8 * MiB));
        EXPECT_LE(inUse, static_cast<size_t>(10 * MiB));
        EXPECT_GE(held, inUse);
        if (explicitClose) {
            io->close();
            EXPECT_EQ(openDescriptors(), fds);
            EXPECT_EQ(io->memoryInUse(), 0u);
            EXPECT_EQ(LimitPreLoadIOContext::clusterBytesInUse(), inUseBefore);
            EXPECT_LT(heapInUse(), heap + 512 * KiB);
            // The clusters are kept for the next context, no more than the context held.
            EXPECT_GE(LimitPreLoadIOContext::keptClusterBytes(), static_cast<size_t>(8 * MiB));
            EXPECT_LE(LimitPreLoadIOContext::keptClusterBytes(), keptBefore + held);
            EXPECT_EQ(io->loadMore(), -1);
        }
        io.reset();
        EXPECT_EQ(openDescriptors(), fds);
        EXPECT_EQ(LimitPreLoadIOContext::clusterBytesInUse(), inUseBefore);
        EXPECT_GE(LimitPreLoadIOContext::keptClusterBytes(), static_cast<size_t>(8 * MiB));
        EXPECT_LE(LimitPreLoadIOContext::keptClusterBytes(), keptBefore + held);
        EXPECT_LT(heapInUse(), heap + 256 * KiB);
    }
    // With no context left, the kept clusters go back to the system after a while.
    EXPECT_TRUE(MainLoop::runUntil([] { return LimitPreLoadIOContext::keptClusterBytes() == 0; }, 60));
}

// A context takes the clusters a closed one left, with the other file's bytes still in them:
// every read, up to the short last cluster's end and past it, sees only its own file.
TEST(LimitPreLoadIOContext, ClusterMemoryKeptFromAnotherFileServesNoneOfItsBytes) {
    std::string first = MediaFixtures::bytesFile(static_cast<size_t>(16 * MiB), 21);
    std::string second = MediaFixtures::bytesFile(static_cast<size_t>(8 * MiB + 100), 22);
    std::string expected = fileBytes(second);
    Deadline deadline;
    const Config config{"defaults", 2048, 192, 8192, false};
    {
        auto io = makeContext(Peers::publish(first, "kept-first.bin"), config, deadline);
        int error = 0;
        ASSERT_EQ(readAll(*io, 32768, error).size(), static_cast<size_t>(16 * MiB));
    }
    size_t kept = LimitPreLoadIOContext::keptClusterBytes();
    ASSERT_GE(kept, static_cast<size_t>(16 * MiB));

    for (bool sizeKnown : {true, false}) {
        SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
        auto io = makeContext(Peers::publish(second, "kept-second.bin"), config, deadline);
        if (sizeKnown) {
            ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));
        }
        // Near the end first: the short last cluster lands in a kept slot full of the first file.
        int64_t nearEnd = static_cast<int64_t>(expected.size()) - 50;
        ASSERT_EQ(io->custom_seek(nearEnd, SEEK_SET), nearEnd);
        int result = 0;
        std::string tail = readExactly(*io, 32768, result);
        EXPECT_TRUE(tail == expected.substr(static_cast<size_t>(nearEnd))) << tail.size() << " bytes";
        EXPECT_EQ(result, AVERROR_EOF);
        ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
        int error = 0;
        std::string all = readAll(*io, 1 << 20, error);
        EXPECT_EQ(error, 0) << errorText(error);
        EXPECT_TRUE(all == expected) << "read " << all.size() << " of " << expected.size() << " bytes";
        EXPECT_LT(LimitPreLoadIOContext::keptClusterBytes(), kept); // it took kept clusters
    }
    EXPECT_FALSE(deadline.fired);
}

}  // namespace
