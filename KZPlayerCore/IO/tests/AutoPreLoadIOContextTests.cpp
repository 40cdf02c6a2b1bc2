/*
 * Drives AutoPreLoadIOContext against served files and compares what it returns with the bytes on
 * disk. custom_read answers from the cache file when the position lies in an indexed range, and
 * otherwise from the network, indexing what it fetched while the cap allows; loadMore fetches
 * ahead of the reader into the same cache. Seeks are refused until the end is known, from a size
 * query or from having read up to it, so a test does one of these before it seeks. Hit and miss
 * counters, the tree's size and the server's request count show which source answered.
 */
#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"
#include "KZPlayerCore/IO/tests/PreloadTestSupport.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace preloadtest;

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * 1024;

// The URL text must parse, since the result is dereferenced unchecked. The cap is in bytes, and
// the options are moved into the context, so each call needs its own dictionary.
std::shared_ptr<AutoPreLoadIOContext> makeContext(const std::string& url, Deadline& deadline,
                                                  int64_t cap = AutoPreLoadIOContext::defaultCacheFileLimit,
                                                  OwnedAVDictionary options = testOptions()) {
    return std::make_shared<AutoPreLoadIOContext>(*URL::string(url), std::move(options), deadline.callback(), cap);
}

// Copies the index in tree order, which is by position in the media, so a test can compare it with
// a plain list. Later reads do not change the copy.
std::vector<AutoPreLoadIOContext::CacheEntry> entries(const AutoPreLoadIOContext& io) {
    std::vector<AutoPreLoadIOContext::CacheEntry> out;
    AutoPreLoadIOContext::CacheTree::doInOrder(io.cacheTree().root,
                                               [&](const auto& node) { out.push_back(**node->payload); });
    return out;
}

TEST(AutoPreLoadIOContext, ReadsFromNginxMatchTheFileAndPreloadedBytesComeFromTheCache) {
    // Larger than one 32 MiB step: after the first 100000 bytes, 41843373 remain, which is one
    // full step and 8288941 bytes more. Hence at least two steps below.
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(40 * MiB + 333), 21);
    std::string expected = fileBytes(path);
    std::string url = Peers::publish(path, "auto-bytes.bin");
    Deadline deadline;
    auto io = makeContext(url, deadline);
    ASSERT_TRUE(io->hasNetworkSource()) << errorText(io->openError());
    ASSERT_TRUE(io->hasCacheFile());
    EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(expected.size()));

    // Read a little, then let read-ahead fetch the rest in 32 MiB steps.
    int result = 0;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
    EXPECT_TRUE(readExactly(*io, 100000, result) == expected.substr(0, 100000));
    int32_t n = 0;
    int steps = 0;
    while ((n = io->loadMore()) > 0) ++steps;
    // Zero says the loop stopped because nothing was left; a failed fetch would have ended it with
    // a negative value.
    EXPECT_EQ(n, 0);
    EXPECT_GE(steps, 2);
    EXPECT_EQ(io->urlPos(), static_cast<int64_t>(expected.size()));
    // loadedSize counts from the reader's position, so the 100000 bytes already read are left out,
    // while cachedBytes includes them.
    EXPECT_EQ(io->loadedSize(), static_cast<int64_t>(expected.size()) - 100000);
    EXPECT_EQ(io->cachedBytes(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(entries(*io).size(), 1u) << "contiguous fetches merge into one range";

    // Taken after the read-ahead has finished: from here on, one read that goes to the network
    // would raise the count.
    int64_t misses = io->cacheMiss();
    int error = 0;
    std::string rest = readAll(*io, 32768, error);
    EXPECT_EQ(error, 0) << errorText(error);
    EXPECT_TRUE(rest == expected.substr(100000));
    std::mt19937_64 rng(5);
    for (int i = 0; i < 40; ++i) {
        int64_t at = static_cast<int64_t>(rng() % expected.size());
        ASSERT_EQ(io->custom_seek(at, SEEK_SET), at);
        std::string got = readExactly(*io, 50000, result);
        // Near the end both sides shorten alike: readExactly stops at the end of the media and
        // substr clips to it.
        ASSERT_TRUE(got == expected.substr(static_cast<size_t>(at), 50000)) << at;
    }
    EXPECT_EQ(io->cacheMiss(), misses) << "everything was cached";
}

Deadline sharedDeadline;

// Appends the packets from the one-second mark on and returns a negative error or a value of zero
// or more, so callers test with GE rather than for 0.
int demuxPackets(const std::string& path, AVIOContext* pb, std::vector<std::pair<int64_t, int>>& packets) {
    AVFormatContext* format = avformat_alloc_context();
    if (pb) {
        format->pb = pb;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    int error = avformat_open_input(&format, pb ? nullptr : path.c_str(), nullptr, nullptr);
    if (error < 0) return error;
    error = avformat_find_stream_info(format, nullptr);
    // Stream -1 means the time is in AV_TIME_BASE units, so this is one second. The backward flag
    // lands on a seek point at or before it, which makes the remote source jump instead of just
    // reading on.
    if (error >= 0) error = av_seek_frame(format, -1, AV_TIME_BASE, AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av_packet_alloc();
    int r = 0;
    while (error >= 0 && (r = av_read_frame(format, packet)) >= 0) {
        packets.emplace_back(packet->pts, packet->size);
        av_packet_unref(packet);
    }
    // The end of the media is the normal way out of the loop; another failure must not pass for a
    // shorter file.
    if (error >= 0 && r != AVERROR_EOF) error = r;
    av_packet_free(&packet);
    avformat_close_input(&format);
    return error;
}

TEST(AutoPreLoadIOContext, FFmpegDemuxesAndSeeksRemoteMediaLikeTheFile) {
    for (const std::string& path : {MediaFixtures::h264AacMkv(), MediaFixtures::h264AacMp4()}) {
        auto io = makeContext(Peers::publish(path), sharedDeadline);
        // Declared after io, so it is destroyed first, while the object its callbacks forward to
        // still exists.
        AVIOContextPtr pb = io->getPacketBuffer();
        std::vector<std::pair<int64_t, int>> direct, custom;
        ASSERT_GE(demuxPackets(path, nullptr, direct), 0);
        int error = demuxPackets(path, pb.get(), custom);
        EXPECT_GE(error, 0) << path << ": " << errorText(error);
        EXPECT_FALSE(custom.empty());
        EXPECT_EQ(custom, direct) << path;
    }
}

TEST(AutoPreLoadIOContext, IndexMergesFollowingReadsAndServesCachedRanges) {
    std::string path = MediaFixtures::bytesFile(1000, 22);
    std::string expected = fileBytes(path);
    HttpFake fake;
    fake.route("/i.bin", HttpFake::Response::file(path));
    Deadline deadline;
    auto io = makeContext(fake.url("/i.bin"), deadline);
    EXPECT_EQ(fake.requests("/i.bin").at(0).path, "/i.bin") << "the media URL itself is opened";

    int result = 0;
    EXPECT_TRUE(readExactly(*io, 100, result) == expected.substr(0, 100));
    EXPECT_TRUE(readExactly(*io, 50, result) == expected.substr(100, 50));
    // An entry holds the position in the media, the position in the cache file and the length. The
    // second read starts at 100, where the first ended, so it extends the entry to 150 instead of
    // adding one.
    EXPECT_EQ(entries(*io), (std::vector<AutoPreLoadIOContext::CacheEntry>{{0, 0, 150}}));

    EXPECT_EQ(io->custom_seek(40, SEEK_SET), -1) << "no seek before the size is known";
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), 1000);
    ASSERT_EQ(io->custom_seek(40, SEEK_SET), 40);
    int64_t hits = io->cacheHit();
    uint8_t buffer[100];
    ASSERT_EQ(io->custom_read(buffer, 30), 30);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 30), expected.substr(40, 30));
    EXPECT_EQ(io->cacheHit(), hits + 1);

    ASSERT_EQ(io->custom_seek(120, SEEK_SET), 120);
    // The range covers 0 to 150, so from 120 only 30 of the 100 bytes asked for are there. Callers
    // must take a short count as progress, not as the end.
    EXPECT_EQ(io->custom_read(buffer, 100), 30) << "a cached read stops at the end of its range";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 30), expected.substr(120, 30));

    ASSERT_EQ(io->custom_seek(500, SEEK_SET), 500);
    ASSERT_EQ(io->custom_read(buffer, 10), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), expected.substr(500, 10));
    // Position 500 does not touch the first range, so it gets its own entry. Its bytes follow the
    // earlier ones in the cache file, at 150, since the file is filled in order of arrival and not
    // by media position.
    EXPECT_EQ(entries(*io), (std::vector<AutoPreLoadIOContext::CacheEntry>{{0, 0, 150}, {500, 150, 10}}));
    EXPECT_EQ(io->cacheTree().size, 2);

    size_t requests = fake.requestCount("/i.bin");
    ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
    EXPECT_TRUE(readExactly(*io, 150, result) == expected.substr(0, 150));
    EXPECT_EQ(fake.requestCount("/i.bin"), requests) << "cached bytes cost no request";
}

TEST(AutoPreLoadIOContext, ARangeStartingWhereOneIsIndexedStaysReachable) {
    HttpFake fake;  // 404: no network, but a cache file
    Deadline deadline;
    auto io = makeContext(fake.url("/none"), deadline);
    ASSERT_TRUE(io->hasCacheFile());
    std::string shortRange(10, 'a'), longRange(50, 'b');
    ASSERT_TRUE(io->addEntry(reinterpret_cast<const uint8_t*>(shortRange.data()), 10, 1000));
    // Same start, longer range: the index keeps one entry per start, and it must be the longer.
    // Were the 10-byte one kept, position 1040 would be unreachable; with 1000 to 1050 indexed, 10
    // bytes remain there.
    ASSERT_TRUE(io->addEntry(reinterpret_cast<const uint8_t*>(longRange.data()), 50, 1000));
    EXPECT_EQ(io->cacheTree().size, 1);
    uint8_t buffer[64];
    EXPECT_EQ(io->cacheRead(buffer, 64, 1040), 10);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(io->cacheRead(buffer, 64, 1000), 50);
    // Outside the indexed range the read falls through to the network, whose failed open is
    // reported again.
    EXPECT_EQ(io->cacheRead(buffer, 64, 2000), AVERROR_HTTP_NOT_FOUND) << "uncached and no network";
}

TEST(AutoPreLoadIOContext, SeeksAndTheEnd) {
    std::string path = MediaFixtures::bytesFile(1000, 23);
    std::string expected = fileBytes(path);
    HttpFake fake;
    auto response = HttpFake::Response::file(path);
    response.framing = HttpFake::Framing::chunked;  // the end is learnt only by reading to it
    response.ranges = false;
    fake.route("/e.bin", response);
    Deadline deadline;
    auto io = makeContext(fake.url("/e.bin"), deadline);
    // With no length from the server the query fails, and seeks from the end have nothing to count
    // from.
    EXPECT_LT(io->custom_seek(0, AVSEEK_SIZE), 0);
    EXPECT_FALSE(io->isTrueEOF());
    EXPECT_EQ(io->custom_seek(-10, SEEK_END), -1);

    int error = 0;
    // Reading to the end is what makes it known: the 1000 bytes read become end(), and the seeks
    // below depend on that.
    EXPECT_TRUE(readAll(*io, 300, error) == expected);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(io->isTrueEOF());
    EXPECT_EQ(io->end(), 1000);

    struct Case {
        int64_t offset;
        int32_t whence;
        int64_t expected;
    };
    // The cases run in order, each from where the last accepted one left the reader: 999 - 500 =
    // 499. Accepted positions are 0 to 999, so 1000 is refused, and a refused seek leaves the
    // position as it was.
    for (Case c : {Case{-10, SEEK_END, 990}, Case{-1, SEEK_SET, -1}, Case{1000, SEEK_SET, -1}, Case{999, SEEK_SET, 999},
                   Case{-500, SEEK_CUR, 499}, Case{3, 42, -1}}) {
        EXPECT_EQ(io->custom_seek(c.offset, c.whence), c.expected) << c.offset << "/" << c.whence;
    }
    // The fetch position follows the seek, so nothing counts as loaded ahead although the bytes
    // are cached.
    EXPECT_EQ(io->urlPos(), 499);
    EXPECT_EQ(io->loadedSize(), 0);
    ASSERT_EQ(io->custom_seek(-1, SEEK_END), 999);
    uint8_t byte;
    EXPECT_EQ(io->custom_read(&byte, 1), 1);
    EXPECT_EQ(io->loadMore(), 0);
}

TEST(AutoPreLoadIOContext, TheCacheFileStopsGrowingAtItsCap) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(1 * MiB), 24);
    std::string expected = fileBytes(path);
    HttpFake fake;
    fake.route("/cap.bin", HttpFake::Response::file(path));
    Deadline deadline;
    auto io = makeContext(fake.url("/cap.bin"), deadline, 256 * KiB);
    // Sets the size of a read-ahead step. Four steps of 64 KiB reach the 256 KiB cap exactly, so
    // the fifth is refused whole.
    io->setMinReadFileSize(64 * KiB);
    ASSERT_EQ(io->custom_seek(0, AVSEEK_SIZE), 1 * MiB);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(io->loadMore(), 64 * KiB);
    EXPECT_EQ(io->loadMore(), 0) << "at the cap read-ahead has nothing to do";
    EXPECT_EQ(io->urlPos(), 256 * KiB);
    EXPECT_EQ(io->cacheMiss(), 4) << "no network read for the refused step";
    EXPECT_EQ(io->cachedBytes(), 256 * KiB);

    // Reads past the cap come from the network, uncached; cached ones still hit.
    int error = 0;
    // loadMore did not move the reader, so this starts at 0, with the first 256 KiB cached and the
    // rest fetched.
    EXPECT_TRUE(readAll(*io, 32768, error) == expected);
    EXPECT_EQ(io->cachedBytes(), 256 * KiB);
    size_t requests = fake.requestCount("/cap.bin");
    ASSERT_EQ(io->custom_seek(0, SEEK_SET), 0);
    int result = 0;
    EXPECT_TRUE(readExactly(*io, static_cast<int32_t>(256 * KiB), result) == expected.substr(0, 256 * KiB));
    EXPECT_EQ(fake.requestCount("/cap.bin"), requests);
    // Crosses the cap: these bytes were read before but not kept, so they must be fetched again
    // and still match.
    EXPECT_TRUE(readExactly(*io, 1000, result) == expected.substr(256 * KiB, 1000));
}

TEST(AutoPreLoadIOContext, DropStallAndNotFoundGiveErrors) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(1 * MiB), 25);
    std::string expected = fileBytes(path);
    {
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.dropAfter = 300 * KiB;
        fake.route("/drop", response);
        Deadline deadline;
        auto io = makeContext(fake.url("/drop"), deadline);
        io->custom_seek(0, AVSEEK_SIZE);
        int error = 0;
        std::string got = readAll(*io, 32768, error);
        EXPECT_LT(error, 0);
        // AVERROR_EOF would pass the cut body off as a complete file. What was read before the cut
        // must still be a true prefix.
        EXPECT_NE(error, AVERROR_EOF);
        EXPECT_TRUE(got == expected.substr(0, got.size()));
        EXPECT_LT(got.size(), expected.size());
        EXPECT_LT(io->loadMore(), 0);
    }
    {
        HttpFake fake;
        auto response = HttpFake::Response::file(path);
        response.stall = std::chrono::seconds(60);
        fake.route("/stall", response);
        Deadline deadline;
        auto io = makeContext(fake.url("/stall"), deadline, AutoPreLoadIOContext::defaultCacheFileLimit,
                              options({{"reconnect", "0"}, {"rw_timeout", "300000"}}));
        uint8_t buffer[1000];
        int32_t n = io->custom_read(buffer, sizeof buffer);
        EXPECT_LT(n, 0);
        EXPECT_NE(n, AVERROR_EOF);
        EXPECT_FALSE(deadline.fired) << "the read timeout ends the stall";
    }
    {
        HttpFake fake;
        Deadline deadline;
        auto io = makeContext(fake.url("/missing"), deadline);
        // The open's error is kept and given by reads, size queries and read-ahead alike, so a
        // caller learns the cause whichever it tries first.
        EXPECT_EQ(io->openError(), AVERROR_HTTP_NOT_FOUND);
        uint8_t buffer[10];
        EXPECT_EQ(io->custom_read(buffer, 10), AVERROR_HTTP_NOT_FOUND);
        EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), AVERROR_HTTP_NOT_FOUND);
        EXPECT_EQ(io->loadMore(), AVERROR_HTTP_NOT_FOUND);
    }
}

TEST(AutoPreLoadIOContext, CloseAndDestructionReleaseEverything) {
    std::string path = MediaFixtures::bytesFile(static_cast<size_t>(3 * MiB), 26);
    std::string url = Peers::publish(path, "auto-release.bin");
    for (bool explicitClose : {true, false}) {
        Deadline deadline;
        {
            auto warm = makeContext(url, deadline);
            uint8_t byte;
            warm->custom_read(&byte, 1);
        }
        size_t fds = openDescriptors();
        int64_t heap = heapInUse();
        auto io = makeContext(url, deadline);
        io->custom_seek(0, AVSEEK_SIZE);
        EXPECT_GT(io->loadMore(), 0);
        EXPECT_GE(openDescriptors(), fds + 2);
        // The buffer has the size of a full step even though the file is only 3 MiB.
        EXPECT_GE(heapInUse(), heap + 32 * MiB);  // the read-ahead buffer
        if (explicitClose) {
            io->close();
            EXPECT_EQ(openDescriptors(), fds);
            // The heap is compared with some slack, as small allocations may outlive the context;
            // descriptors must match exactly.
            EXPECT_LT(heapInUse(), heap + 256 * KiB);
            EXPECT_EQ(io->cacheTree().size, 0);
        }
        // In the first round this follows a close and must change nothing more; in the second,
        // destruction alone has to release everything.
        io.reset();
        EXPECT_EQ(openDescriptors(), fds);
        EXPECT_LT(heapInUse(), heap + 256 * KiB);
    }
}

}  // namespace
