// Reading remote media: a server that stops sending mid-body, and an HLS playlist from nginx.

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Player/Item/tests/ItemHarness.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

extern "C" {
#include <libavutil/error.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

std::string tenSeconds() {
    FixtureSpec fixture;
    fixture.name = "item-long";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

size_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Video packets of `path` that lie wholly within its first `bytes` bytes: the pictures a
// reader of those bytes can decode (a packet's references come before it in the file).
int picturesWithin(const std::string& path, size_t bytes) {
    auto probe = Subprocess::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "packet=pos,size", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    int pictures = 0;
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        size_t pos = std::stoull(line.substr(0, comma));
        size_t size = std::stoull(line.substr(comma + 1));
        if (pos + size <= bytes) ++pictures;
    }
    return pictures;
}

// 40 s at 2 Mbit/s, about 10 MB. Noise keeps the encoder at the bit rate. The index goes
// first, and the open's stream analysis reads well under 6 MB: a stall there comes while playing.
std::string sixMegabytesThenStall() {
    FixtureSpec fixture;
    fixture.name = "item-stall-6mb";
    fixture.container = "mp4";
    fixture.duration = 40;
    fixture.videoBitrate = "2M";
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-vf", "noise=alls=80:allf=t+u", "-movflags", "+faststart"};
    return MediaFixtures::path(fixture);
}

struct StallCase {
    const char* name;
    bool readAhead;  // through the item's read-ahead IO object, or FFmpeg's own HTTP
};

class PlayerItemStalledServer : public ::testing::TestWithParam<StallCase> {
protected:
    // FFmpeg's default reconnect and timeout options, whose back-off alone would keep
    // reconnecting for many minutes; a short stall limit keeps the tests short.
    std::shared_ptr<KZOptions> options(double stallLimit) const {
        auto options = std::make_shared<KZOptions>();
        options->enableDiskCache.set(GetParam().readAhead);
        options->stallTimeLimit.set(stallLimit);
        return options;
    }
};

// The server sends half the body, then nothing (also to a reconnect that asks for the rest).
// Every picture before the stall comes out, then the item fails with demuxingFailed carrying
// the stall's error, and never reports an end. The open has what its analysis needs in that
// half, whatever the read-ahead meets meanwhile.
TEST_P(PlayerItemStalledServer, FailsWithDemuxingFailedAndNeverHangs) {
    std::string clip = tenSeconds();
    const size_t stallAt = fileSize(clip) / 2;
    HttpFake fake;
    auto stalling = HttpFake::Response::file(clip);
    stalling.stallAt = stallAt;
    stalling.stall = std::chrono::minutes(10);
    fake.route("/stall.mkv", stalling);

    OpenedItem opened(*URL::string(fake.url("/stall.mkv")), options(3));
    ASSERT_TRUE(opened.waitOpenedOrFailed()) << opened.describe();
    FramePuller puller(opened.item);
    // Generous: under ThreadSanitizer on a loaded machine the pictures come out far slower than
    // they play.
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->failureCount() > 0; }, 300));
    puller.stop();
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    const NSError& error = opened.delegate->failures[0];
    EXPECT_EQ(error.code, static_cast<long>(KZErrorCode::demuxingFailed));
    ASSERT_TRUE(error.underlyingError);
    EXPECT_EQ(error.underlyingError->code, AVERROR(ETIMEDOUT));
    EXPECT_EQ(opened.item->state(), KZPlayerItemState::failed);
    EXPECT_EQ(opened.delegate->ended, 0);
    // The failure comes after every picture from before the stall, and none from after it.
    const int before = picturesWithin(clip, stallAt);
    ASSERT_GT(before, 50);
    EXPECT_GE(puller.videoFrames, before);
    EXPECT_LE(puller.videoFrames, picturesWithin(clip, stallAt + 64 * 1024));
}

// A server that stalls right after its headers: the open gives up within the stall limit.
TEST_P(PlayerItemStalledServer, StallDuringTheOpenFailsTheOpen) {
    HttpFake fake;
    auto stalling = HttpFake::Response::file(tenSeconds());
    stalling.stall = std::chrono::minutes(10);
    fake.route("/stall.mkv", stalling);
    OpenedItem opened(*URL::string(fake.url("/stall.mkv")), options(2));
    ASSERT_FALSE(opened.waitOpenedOrFailed(120));
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    const NSError& error = opened.delegate->failures[0];
    ASSERT_TRUE(error.underlyingError);
    EXPECT_EQ(error.underlyingError->code, AVERROR(ETIMEDOUT));
}

// Connections that drop every third of the file: each drop reconnects where it stopped and
// the media plays to its end (dropping is not stalling).
TEST_P(PlayerItemStalledServer, DroppedConnectionsReconnectAndPlayOn) {
    std::string clip = tenSeconds();
    HttpFake fake;
    auto dropping = HttpFake::Response::file(clip);
    dropping.dropAfter = fileSize(clip) / 3;
    fake.route("/drop.mkv", dropping);
    OpenedItem opened(*URL::string(fake.url("/drop.mkv")), options(2));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    FramePuller puller(opened.item);
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->ended > 0 || opened.delegate->failureCount() > 0; },
                                   120));
    puller.stop();
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
    EXPECT_EQ(opened.delegate->ended, 1);
    EXPECT_EQ(puller.videoFrames, 250);
    EXPECT_GE(fake.requestCount("/drop.mkv"), 3u);
}

// The same 6 MB over a link of 8 Mbit/s, and a stall limit far longer than the test waits:
// what arrived before the stall plays while the limit runs, not once it ran out. (The open asks
// for the size while the first cluster still arrives; that must not hold the bytes back.)
TEST_P(PlayerItemStalledServer, WhatArrivedBeforeAStallPlaysWhileTheStallLimitRuns) {
    std::string clip = sixMegabytesThenStall();
    constexpr size_t kStallAt = 6'000'000;
    HttpFake fake;
    auto stalling = HttpFake::Response::file(clip, "video/mp4");
    stalling.stallAt = kStallAt;
    stalling.stall = std::chrono::minutes(10);
    stalling.bytesPerSecond = 1'000'000;
    fake.route("/stall.mp4", stalling);
    OpenedItem opened(*URL::string(fake.url("/stall.mp4")), options(600));
    ASSERT_TRUE(opened.waitOpenedOrFailed(120)) << opened.describe();
    FramePuller puller(opened.item);
    // The pictures of all but the last megabyte before the stall (the read-ahead's buffers).
    const int before = picturesWithin(clip, kStallAt - 1'000'000);
    ASSERT_GT(before, 100);
    EXPECT_TRUE(MainLoop::runUntil([&] { return puller.videoFrames >= before; }, 300))
        << puller.videoFrames << " of " << before << " pictures; " << opened.describe();
    EXPECT_EQ(opened.delegate->failureCount(), 0u) << "the pictures waited for the stall limit";
    puller.stop();
}

// A server that sends 6 MB and then nothing, with the default stall limit (30 s): the first
// time the input gives up ends the playback with its error. FFmpeg's HTTP reconnects would
// each wait out another limit (60 s to 120 s in all).
TEST_P(PlayerItemStalledServer, StallEndsThePlaybackAtTheFirstStallLimit) {
    std::string clip = sixMegabytesThenStall();
    constexpr size_t kStallAt = 6'000'000;
    ASSERT_GT(fileSize(clip), kStallAt + 2'000'000);
    // Nothing after the stall point, or a byte every 5 s: each read then lives, but reading
    // gets nowhere, which is a stall too.
    for (bool trickles : {false, true}) {
        SCOPED_TRACE(trickles ? "trickles" : "stalls");
        HttpFake fake;
        auto stalling = HttpFake::Response::file(clip, "video/mp4");
        stalling.stopAt(kStallAt, trickles ? std::optional(std::chrono::milliseconds(5000)) : std::nullopt);
        fake.route("/stall.mp4", stalling);

        auto defaults = std::make_shared<KZOptions>();
        ASSERT_EQ(defaults->stallTimeLimit.get(), 30.0);
        defaults->enableDiskCache.set(GetParam().readAhead);
        OpenedItem opened(*URL::string(fake.url("/stall.mp4")), defaults);
        // The open reads well under the stall point, whatever the read-ahead meets meanwhile.
        ASSERT_TRUE(opened.waitOpenedOrFailed(60)) << opened.describe();
        FramePuller puller(opened.item);
        ASSERT_TRUE(MainLoop::runUntil([&] { return fake.bytesSent("/stall.mp4") >= kStallAt; }, 60));
        // The stall limit, and the media still in hand when the server stopped (read ahead, then
        // decoded at full speed).
        EXPECT_TRUE(MainLoop::runUntil([&] { return opened.delegate->failureCount() > 0; }, 35))
            << opened.describe() << "; requests: " << fake.requestCount("/stall.mp4");
        puller.stop();
        ASSERT_EQ(opened.delegate->failureCount(), 1u);
        const NSError& error = opened.delegate->failures[0];
        EXPECT_EQ(error.code, static_cast<long>(KZErrorCode::demuxingFailed));
        ASSERT_TRUE(error.underlyingError);
        EXPECT_EQ(error.underlyingError->code, AVERROR(ETIMEDOUT));
        EXPECT_EQ(opened.delegate->ended, 0);
        // Every picture from before the stall came out first.
        EXPECT_GE(puller.videoFrames, picturesWithin(clip, kStallAt));
    }
}

// A connection that breaks mid-body and cannot be made again (no reconnect): the input fails,
// and the MP4 demuxer then reports the end of the file. The read's failure is what ends the
// item: what was read plays, and it fails with the read's error, never an end.
TEST_P(PlayerItemStalledServer, ABrokenReadIsAFailureNotTheEnd) {
    std::string clip = sixMegabytesThenStall();
    HttpFake fake;
    auto dropping = HttpFake::Response::file(clip, "video/mp4");
    dropping.dropAfter = fileSize(clip) / 2;
    fake.route("/broken.mp4", dropping);
    auto options = this->options(600);
    auto formats = options->avFmtCtxOptions.get();
    formats["reconnect"] = 0;
    options->avFmtCtxOptions.set(formats);
    OpenedItem opened(*URL::string(fake.url("/broken.mp4")), options);
    ASSERT_TRUE(opened.waitOpenedOrFailed(60)) << opened.describe();
    FramePuller puller(opened.item);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return opened.delegate->ended > 0 || opened.delegate->failureCount() > 0; }, 300))
        << opened.describe();
    puller.stop();
    EXPECT_EQ(opened.delegate->ended, 0) << "the broken read was reported as the end";
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    EXPECT_EQ(opened.delegate->failures[0].code, static_cast<long>(KZErrorCode::demuxingFailed));
    EXPECT_GT(puller.videoFrames, 0) << "what was read before plays";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerItemStalledServer,
                         ::testing::Values(StallCase{"ThroughTheReadAheadContext", true},
                                           StallCase{"ThroughFFmpegHTTP", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An HLS playlist of three segments, made by ffmpeg's hls muxer into nginx's root.
std::string publishedPlaylist() {
    static const std::string url = Peers::publishHlsPlaylist("item-hls", 6, 2);
    return url;
}

TEST(PlayerItemRemote, HlsPlaylistFromNginxPlaysToTheEnd) {
    Peers::requireNginx();
    std::string url = publishedPlaylist();
    // The playlist has several segments.
    {
        std::ifstream playlist(Peers::publishDirectory() + "/item-hls/index.m3u8");
        std::string line;
        int segments = 0;
        while (std::getline(playlist, line))
            if (line.ends_with(".ts")) ++segments;
        ASSERT_GE(segments, 3);
    }
    OpenedItem opened(*URL::string(url));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_NEAR(opened.item->duration(), 6.0, 0.1);
    ASSERT_TRUE(opened.item->videoTrack());
    ASSERT_TRUE(opened.item->audioTrack());
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    EXPECT_TRUE(opened.waitState(KZPlayerItemState::closed));
    puller.stop();
    EXPECT_EQ(opened.delegate->ended, 1);
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
    EXPECT_EQ(puller.videoFrames, 150);
    EXPECT_GT(puller.audioFrames, 0);
}

// An HLS demuxer refuses a time before its first segment's: from 2.3 s into a playlist that
// starts at 1.4 s, whole seconds would ask for 1 s. A seek to 0 asks for the start as it is
// and lands on the first picture.
TEST(PlayerItemRemote, HlsSeekToTheStartLandsOnTheFirstPicture) {
    Peers::requireNginx();
    OpenedItem opened(*URL::string(publishedPlaylist()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto completed = opened.seekWhileReading(2.3, 0);
    ASSERT_TRUE(completed);
    EXPECT_TRUE(*completed);
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    puller.stop();
    EXPECT_NEAR(puller.firstVideoTime - opened.videoStart(), 0, 1e-3);
    EXPECT_EQ(puller.videoFrames, 150);
}

}  // namespace
