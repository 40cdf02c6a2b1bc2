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
// The item fails with demuxingFailed, carrying FFmpeg's error, and never reports an end.
TEST_P(PlayerItemStalledServer, FailsWithDemuxingFailedAndNeverHangs) {
    std::string clip = tenSeconds();
    HttpFake fake;
    auto stalling = HttpFake::Response::file(clip);
    stalling.stallAt = fileSize(clip) / 2;
    stalling.stall = std::chrono::minutes(10);
    fake.route("/stall.mkv", stalling);

    OpenedItem opened(*URL::string(fake.url("/stall.mkv")), options(3));
    if (!opened.waitOpenedOrFailed()) {
        // The read-ahead may meet the stall while a slow machine still analyses the streams:
        // the first stall then ends the open, with the stall's error.
        ASSERT_EQ(opened.delegate->failureCount(), 1u);
        ASSERT_TRUE(opened.delegate->failures[0].underlyingError);
        EXPECT_EQ(opened.delegate->failures[0].underlyingError->code, AVERROR(ETIMEDOUT));
        return;
    }
    FramePuller puller(opened.item);
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->failureCount() > 0; }, 120));
    puller.stop();
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    const NSError& error = opened.delegate->failures[0];
    EXPECT_EQ(error.code, static_cast<long>(KZErrorCode::demuxingFailed));
    ASSERT_TRUE(error.underlyingError);
    long ffmpegCode = error.underlyingError->code;
    EXPECT_TRUE(ffmpegCode == AVERROR(ETIMEDOUT) || ffmpegCode == AVERROR(EIO)) << ffmpegCode;
    EXPECT_EQ(opened.item->state(), KZPlayerItemState::failed);
    EXPECT_EQ(opened.delegate->ended, 0);
    // Not every frame came out. Through FFmpeg's own reads, those from before the stall did;
    // through the read-ahead, a reader waiting on the stalled server can give up before a slow
    // machine decoded what it held.
    if (!GetParam().readAhead) EXPECT_GT(puller.videoFrames, 0);
    EXPECT_LT(puller.videoFrames, 250);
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

// A server that sends 6 MB and then nothing, with the default stall limit (30 s): the first
// time the input gives up ends the playback with its error. FFmpeg's HTTP reconnects would
// each wait out another limit (60 s to 120 s in all).
TEST_P(PlayerItemStalledServer, StallEndsThePlaybackAtTheFirstStallLimit) {
    FixtureSpec fixture;
    fixture.name = "item-stall-6mb";
    fixture.container = "mp4";
    fixture.duration = 40;
    fixture.videoBitrate = "2M";
    fixture.audio = {AudioTrackSpec()};
    // Noise keeps the encoder at the bit rate. The index goes first, and the open's stream
    // analysis reads well under 6 MB: the stall comes while playing.
    fixture.extraOutputArgs = {"-vf", "noise=alls=80:allf=t+u", "-movflags", "+faststart"};
    std::string clip = MediaFixtures::path(fixture);
    constexpr size_t kStallAt = 6'000'000;
    ASSERT_GT(fileSize(clip), kStallAt + 2'000'000);
    HttpFake fake;
    auto stalling = HttpFake::Response::file(clip, "video/mp4");
    stalling.stallAt = kStallAt;
    stalling.stall = std::chrono::minutes(10);
    fake.route("/stall.mp4", stalling);

    auto defaults = std::make_shared<KZOptions>();
    ASSERT_EQ(defaults->stallTimeLimit.get(), 30.0);
    defaults->enableDiskCache.set(GetParam().readAhead);
    OpenedItem opened(*URL::string(fake.url("/stall.mp4")), defaults);
    if (!opened.waitOpenedOrFailed(35)) {
        // The read-ahead can reach the stall while the open still reads its streams: the first
        // stall then ends the open, within the same limit.
        ASSERT_EQ(opened.delegate->failureCount(), 1u) << opened.describe();
        ASSERT_TRUE(opened.delegate->failures[0].underlyingError);
        EXPECT_EQ(opened.delegate->failures[0].underlyingError->code, AVERROR(ETIMEDOUT));
        return;
    }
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
    // Pictures from before the stall came out.
    EXPECT_GT(puller.videoFrames, 0);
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

}  // namespace
