// Transport on a real engine: pause and resume with their reports, absolute and relative seeks,
// speed, the three item lists, source switches, and the two timers on the manual clock.

#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <cmath>

namespace {

// Eight seconds, one keyframe every two: an inexact seek lands on a keyframe, an exact one
// where it was asked.
std::string sparseKeyframes() {
    FixtureSpec fixture;
    fixture.name = "classic-sparse-keyframes";
    fixture.duration = 8;
    fixture.keyframeInterval = 50;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

PlayableMediaItem serverItem(const std::string& path, const std::string& id) {
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
    item.isFromMediaServer = true;
    item.mediaServerItemId = id;
    item.mediaServerMediaSourceId = "src";
    item.mediaServerPlaySessionId = "sess";
    return item;
}

struct ClockedDate {
    double now = 1'000'000;
    ClockedDate() {
        Date::setNowProvider([this] { return now; });
    }
    ~ClockedDate() { Date::setNowProvider({}); }
};

bool near(double a, double b, double within = 0.1) {
    return std::fabs(a - b) < within;
}

TEST(PlayerTransport, CommandNumbersAlwaysCarryAFraction) {
    struct Case {
        double value;
        std::string text;
    } cases[] = {{10, "10.0"}, {-5, "-5.0"}, {1.5, "1.5"}, {0.1, "0.1"}, {0, "0.0"}, {1e21, "1e+21"}};
    for (const auto& c : cases)
        EXPECT_EQ(MPVPlayerManager::commandNumber(c.value), c.text);
}

TEST(PlayerTransport, RelativeSeeksCloseTogetherSkipExactDecoding) {
    ClockedDate date;
    Player player;
    player.manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(sparseKeyframes())));
    ASSERT_TRUE(player.waitPlaying());
    player.mpv().setFlag("pause", true);
    player.manager->seekTo(0, false);
    ASSERT_TRUE(Player::waitFor([&] { return near(player.mpv().getDouble("time-pos"), 0); }));

    // Long after construction: exact, lands where asked.
    date.now += 10;
    player.manager->seekBy(0.6);
    ASSERT_TRUE(Player::waitFor([&] { return near(player.mpv().getDouble("time-pos"), 0.6); }));
    EXPECT_EQ(player.manager->lastSeekTime, date.now);

    // 0.1 s later: not exact, lands on a keyframe (0 or 2), not at 1.2.
    date.now += 0.1;
    player.manager->seekBy(0.6);
    ASSERT_TRUE(Player::waitFor([&] {
        double p = player.mpv().getDouble("time-pos");
        return !player.mpv().getFlag("seeking") && (near(p, 0, 0.05) || near(p, 2, 0.05));
    }));

    // Before the start: an absolute seek to 0, and the seek time stays.
    const double before = player.manager->lastSeekTime;
    date.now += 1;
    player.manager->seekBy(-100);
    ASSERT_TRUE(Player::waitFor([&] { return near(player.mpv().getDouble("time-pos"), 0); }));
    EXPECT_EQ(player.manager->lastSeekTime, before);
}

TEST(PlayerTransport, PauseResumeAndSeeksReportToTheMediaServer) {
    Player player;
    auto server = std::make_shared<RecordingMediaServer>();
    player.manager->mediaServerFileProvider = server;
    player.manager->load(serverItem(sparseKeyframes(), "7"));
    // The file-loaded sequence has run and sent its start report.
    ASSERT_TRUE(
        Player::waitFor([&] { return player.manager->isVideoLoaded && server->calls().size() == 1; }));
    server->clearCalls();
    player.manager->currentDuration = player.mpv().getDouble("duration");
    player.manager->isPlayingBeforeActive = true;

    player.manager->pause(false);
    EXPECT_TRUE(player.mpv().getFlag("pause"));
    EXPECT_TRUE(player.manager->isPlayingBeforeActive);
    player.manager->pause(true);
    EXPECT_FALSE(player.manager->isPlayingBeforeActive);
    player.manager->seekTo(3, true);
    player.manager->resume(true);
    EXPECT_FALSE(player.mpv().getFlag("pause"));
    player.manager->resume(false);
    ASSERT_TRUE(Player::waitFor([&] { return server->calls().size() == 4; }));
    // Each report is sent from the global queue, so they may arrive in any order.
    auto calls = server->calls();
    auto count = [&](const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("progress 7 src sess paused=1 pos="), 2);
    EXPECT_EQ(count("progress 7 src sess paused=0 pos="), 2);
    EXPECT_GE(count("progress 7 src sess paused=0 pos=3 "), 1) << "the resume reports the seek's target";
    player.manager->stop(false);
}

TEST(PlayerTransport, ResumeAfterTheEndStartsAgainAndStopGatesLoads) {
    Player player;
    player.mpv().setString("keep-open", "yes");
    player.manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::h264AacMkv())));
    ASSERT_TRUE(Player::waitFor([&] { return player.mpv().getFlag("eof-reached"); }));
    player.manager->resume(true);
    ASSERT_TRUE(Player::waitFor(
        [&] { return player.mpv().getDouble("time-pos") < 1.0 && !player.mpv().getFlag("eof-reached"); }));

    // The file-loaded sequence stored the speed it started with.
    UserDefaults::standard()->removeObject("playbackSpeed");
    player.manager->setPlaybackSpeed(1.5, false);
    EXPECT_EQ(player.mpv().getDouble("speed"), 1.5);
    EXPECT_FALSE(UserDefaults::standard()->object("playbackSpeed"));
    player.manager->setPlaybackSpeed(2, true);
    EXPECT_EQ(UserDefaults::standard()->doubleForKey("playbackSpeed"), 2);
    UserDefaults::standard()->removeObject("playbackSpeed");

    player.manager->isLoadingNextMediaItem = true;
    player.manager->stop(false);
    EXPECT_TRUE(player.manager->isVideoStopped);
    EXPECT_FALSE(player.manager->isLoadingNextMediaItem);
    ASSERT_TRUE(Player::waitFor([&] { return player.playlistCount() == 0; }));
}

TEST(PlayerTransport, TimersTickOnTheManualClock) {
    ScopedManualClock clock(100);
    Player player;
    auto server = std::make_shared<RecordingMediaServer>();
    player.manager->mediaServerFileProvider = server;
    player.manager->load(serverItem(sparseKeyframes(), "9"));
    // The file-loaded sequence starts the timers itself, on a later main-queue turn.
    ASSERT_TRUE(Player::waitFor([&] {
        auto& timer = player.manager->syncMediaServerPlayTimeTimer;
        return timer && timer->isValid() && player.mpv().getDouble("time-pos") > 0;
    }));
    player.mpv().setFlag("pause", true);
    player.manager->seekTo(2, false);
    ASSERT_TRUE(Player::waitFor([&] { return near(player.mpv().getDouble("time-pos"), 2); }));
    // A seek while paused shows its place once it is done, without a tick.
    ASSERT_TRUE(Player::waitFor([&] {
        auto calls = player.screen->calls();
        return std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("time 00:02", 0) == 0; });
    }));
    player.manager->currentDuration = 8;
    // The file-loaded sequence's start report.
    ASSERT_TRUE(Player::waitFor([&] { return server->calls().size() == 1; }));
    server->clearCalls();
    player.manager->startProgressTimers();
    player.screen->clear();

    clock.advance(0.5);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("time 00:02 / 00:08") == 1; }));
    EXPECT_NEAR(player.screen->lastProgress, 0.25f, 0.02f);
    EXPECT_TRUE(server->calls().empty());

    UserDefaults::standard()->set(int64_t{1}, "progressBarTimeType");
    clock.advance(0.5);
    const std::string remaining = MediaTime(player.mpv().getDouble("time-remaining")).stringRepresentation(0);
    ASSERT_NE(remaining, "00:08");
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("time 00:02 / " + remaining) == 1; }));
    EXPECT_NEAR(player.screen->lastProgress, 0.25f, 0.02f) << "the fraction still uses the total length";
    UserDefaults::standard()->removeObject("progressBarTimeType");

    clock.advance(9);
    ASSERT_TRUE(Player::waitFor([&] { return server->calls().size() == 1; }));
    EXPECT_EQ(server->calls()[0].rfind("progress 9 src sess paused=0 pos=2", 0), 0u);

    // Paused: no more ticks.
    player.manager->pause(true);
    ASSERT_TRUE(Player::waitFor([&] { return server->calls().size() == 2; }));
    player.screen->clear();
    clock.advance(20);
    MainLoop::runFor(0.2);
    auto calls = player.screen->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("time ", 0) == 0; }),
              0);
    EXPECT_EQ(server->calls().size(), 2u);
}

TEST(PlayerTransport, TheTimeDisplayClampsAndDividesSafely) {
    Player player;
    player.manager->currentDuration = 0;
    player.manager->updatePlayTime(-3);
    ASSERT_EQ(player.screen->count("time 00:00 / 00:00"), 1u);
    EXPECT_EQ(player.screen->lastProgress, 0.0f);

    // A Plex item, or an empty source id, is never reported here.
    auto plexOnly = std::make_shared<RecordingPlexServer>();
    player.manager->plexServerFileProvider = plexOnly->client;
    player.manager->currentPlayableMediaItem = serverItem("/x.mkv", "1");
    player.manager->reportMediaServerProgress(5, false);
    auto server = std::make_shared<RecordingMediaServer>();
    player.manager->mediaServerFileProvider = server;
    player.manager->currentPlayableMediaItem->mediaServerMediaSourceId = "";
    player.manager->reportMediaServerProgress(5, false);
    player.manager->currentPlayableMediaItem->mediaServerMediaSourceId = "src";
    player.manager->reportMediaServerProgress(5, true);
    ASSERT_TRUE(Player::waitFor([&] { return server->calls().size() == 1; }));
    EXPECT_EQ(server->calls()[0], "progress 1 src sess paused=1 pos=5 duration=0");
    EXPECT_TRUE(plexOnly->calls().empty());
}

TEST(PlayerLists, NeighboursComeFromTheRightListAndReachTheScreen) {
    Player player;
    auto& m = *player.manager;
    auto file = [](const std::string& name) {
        return std::make_shared<FileObject>(std::nullopt, name, "/folder/" + name);
    };
    m.playableFileObjectList = {file("a.mkv"), file("b.mkv"), file("c.mkv")};
    PlaylistPlayableMediaItem single;
    single.mediaItemId = UUID();
    m.playableMediaItemList = {single};
    auto current = PlayableMediaItem::fromURL(URL::fileURLWithPath("/folder/b.mkv"));
    current.fileName = "b.mkv";
    current.path = "/folder/b.mkv";
    m.currentPlayableMediaItem = current;

    // A library list of one: the folder list answers.
    EXPECT_TRUE(m.hasAdjacentItem(true));
    EXPECT_TRUE(m.hasAdjacentItem(false));
    m.playNextItem();
    EXPECT_TRUE(m.isLoadingNextMediaItem);
    EXPECT_EQ(player.screen->calls().back(), "playFileObject /folder/c.mkv list 3");

    // Last entry, matched by path when the name differs.
    m.currentPlayableMediaItem->fileName = "renamed.mkv";
    m.currentPlayableMediaItem->path = "/folder/c.mkv";
    EXPECT_FALSE(m.hasAdjacentItem(true));
    EXPECT_TRUE(m.hasAdjacentItem(false));
    m.playNextItem();
    EXPECT_FALSE(m.isLoadingNextMediaItem);

    // Media-server list: the next entry, with both clients and the list.
    m.playableFileObjectList.clear();
    MediaServerItem first, second;
    first.id = "s1";
    second.id = "s2";
    m.mediaServerItemList = {first, second};
    m.currentPlayableMediaItem->mediaServerItemId = "s1";
    EXPECT_TRUE(m.hasAdjacentItem(true));
    EXPECT_FALSE(m.hasAdjacentItem(false));
    m.playNextItem();
    EXPECT_EQ(player.screen->calls().back(), "playMediaServerItem s2 list 2");

    // No current item: nothing.
    m.currentPlayableMediaItem.reset();
    EXPECT_FALSE(m.hasAdjacentItem(true));
}

TEST(PlayerLists, ASourceSwitchHandsOverTheReachedFraction) {
    Player player;
    auto& m = *player.manager;
    m.load(serverItem(sparseKeyframes(), "s1"));
    ASSERT_TRUE(player.waitPlaying());
    player.mpv().setFlag("pause", true);
    m.seekTo(2, false);
    ASSERT_TRUE(Player::waitFor([&] { return near(player.mpv().getDouble("time-pos"), 2); }));
    m.currentDuration = 8;
    MediaServerItem entry;
    entry.id = "s1";
    m.mediaServerItemList = {entry};
    MediaServerMediaSource other;
    other.id = "1080p";
    m.switchMediaServerMediaSource(other);
    EXPECT_EQ(player.screen->calls().back(), "playMediaServerItem s1 source 1080p list 1");
    ASSERT_TRUE(m.mediaServerItemList[0].progress);
    EXPECT_NEAR(*m.mediaServerItemList[0].progress, 0.25, 0.02);
    EXPECT_TRUE(m.isLoadingNextMediaItem);

    // Unknown in the list: nothing happens.
    player.screen->clear();
    m.currentPlayableMediaItem->mediaServerItemId = "gone";
    m.switchMediaServerMediaSource(other);
    EXPECT_TRUE(player.screen->calls().empty());
}

} // namespace

namespace {

// 30 s of 320x240 at 4 Mbit/s with its index first, about 15 MB.
std::string fifteenMegabyteMp4() {
    FixtureSpec fixture;
    fixture.name = "stall-15mb";
    fixture.container = "mp4";
    fixture.duration = 30;
    fixture.videoBitrate = "4M";
    fixture.extraOutputArgs = {"-preset", "ultrafast", "-movflags", "+faststart"};
    return MediaFixtures::path(fixture);
}

// A server that answers in chunks, without a length or ranges, slower than the seek: the seek
// ahead past the cache lands by reading on; a seek back before what is still held is refused
// and the screen told, and the play goes on where it was.
TEST(PlayerTransport, AStreamWithoutRangesSeeksAheadByReadingOnAndRefusesTheWayBack) {
    HttpFake fake;
    auto response = HttpFake::Response::file(fifteenMegabyteMp4(), "video/mp4");
    response.ranges = false;
    response.framing = HttpFake::Framing::chunked;
    response.bytesPerSecond = 1'500'000;
    fake.route("/chunked.mp4", response);

    Player player;
    // Keeps little behind the play, so that its start is soon gone.
    player.mpv().setString("demuxer-max-back-bytes", "512KiB");
    auto item = PlayableMediaItem::fromURL(*URL::string(fake.url("/chunked.mp4")));
    player.manager->load(item);
    ASSERT_TRUE(player.waitPlaying());
    ASSERT_LT(player.mpv().getDouble("demuxer-cache-time"), 15.0) << "the cache already holds the target";
    // Paused, only the seek moves the position (the cache still fills).
    player.mpv().setFlag("pause", true);
    player.manager->seekTo(15, false);
    ASSERT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") >= 14.9; }, 120))
        << "the seek ahead was dropped; at " << player.mpv().getDouble("time-pos");
    EXPECT_EQ(fake.requestCount("/chunked.mp4"), 1u) << "read on, not asked again";

    player.manager->seekTo(1, false);
    EXPECT_EQ(player.screen->count("seekWasRefused"), 1u);
    player.manager->seekBy(-14);
    EXPECT_EQ(player.screen->count("seekWasRefused"), 2u);
    EXPECT_GE(player.mpv().getDouble("time-pos"), 14.9) << "a refused seek moved the play";
    player.mpv().setFlag("pause", false);
    EXPECT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") >= 16; }))
        << "the play did not go on";
}

} // namespace
