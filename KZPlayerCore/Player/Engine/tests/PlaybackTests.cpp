// The engine end to end over real media: local files, nginx on loopback (a file and an HLS
// playlist) and a 404 from the loopback fake. Play, pause, seek, loop, replace and shut down.

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/CGImage.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/Dispatch/Clock.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::string clip(double seconds, const std::string& name) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = seconds;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Plays `url` from prepareToPlay to the finish report and checks the reports on the way.
void playsToTheEnd(const URL& url, double expectedDuration) {
    EngineRun run(url);
    run.player->prepareToPlay();
    run.player->play();
    // Reports are queued for the main loop, never made inside the command.
    EXPECT_TRUE(run.delegate->events().empty());
    ASSERT_TRUE(run.delegate->waitFor("readyToPlay"));
    EXPECT_TRUE(run.player->isReadyToPlay());
    EXPECT_NEAR(run.player->duration(), expectedDuration, 0.15);
    ASSERT_TRUE(run.delegate->waitFor("finish", 60));
    MainLoop::runFor(0.1);

    auto& d = *run.delegate;
    auto events = d.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "changeBuffering(0)");
    int playing = d.indexOf("changePlaybackState(playing)");
    int ready = d.indexOf("readyToPlay");
    // The first load-state change after ready is the turn to playable (outputs started), and
    // the full buffer report follows it. Progress may reach 100 a tick before the frames make
    // the media playable, so an earlier 100 is no sign of it.
    int playable = d.indexOf("changedLoadState", ready);
    int full = playable + 1;
    int finished = d.indexOf("changePlaybackState(finished)");
    ASSERT_GE(playing, 0);
    ASSERT_GT(ready, playing);
    ASSERT_GT(playable, ready) << ::testing::PrintToString(events);
    ASSERT_LT(full, static_cast<int>(events.size()));
    EXPECT_EQ(events[full], "changeBuffering(100)") << ::testing::PrintToString(events);
    ASSERT_GT(finished, full);
    ASSERT_EQ(static_cast<int>(events.size()), finished + 3);
    EXPECT_EQ(events[finished + 1], "changedLoadState");
    EXPECT_EQ(events[finished + 2], "finish");
    for (auto& e : events)
        if (e.rfind("changeBuffering(", 0) == 0) {
            int p = std::stoi(e.substr(16));
            EXPECT_TRUE(p >= 0 && p <= 100) << e;
        }
    EXPECT_EQ(d.count("finish"), 1u);
    EXPECT_EQ(d.count("readyToPlay"), 1u);
    EXPECT_TRUE(d.errors().empty());
    EXPECT_EQ(d.offMainThreadCalls(), 0);
    EXPECT_EQ(d.wrongPlayerCalls(), 0);
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::finished);
    EXPECT_EQ(run.player->bufferingProgress(), 100);
    EXPECT_GT(run.player->playableTime(), expectedDuration - 0.5);
    // The video view showed the media's pictures.
    ASSERT_TRUE(run.player->videoView()->videoFrame());
    std::shared_ptr<CGImage> image;
    bool called = false;
    run.player->thumbnailImageAtCurrentTime([&](std::shared_ptr<CGImage> i) {
        image = std::move(i);
        called = true;
    });
    EXPECT_FALSE(called);  // completes on the main queue
    ASSERT_TRUE(MainLoop::runUntil([&] { return called; }, 10));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 320);
    EXPECT_EQ(image->height(), 240);
}

}  // namespace

TEST(EnginePlayback, LocalFilePlaysToTheEndWithItsReportsInOrder) {
    playsToTheEnd(fileURL(MediaFixtures::h264AacMp4()), 2.0);
}

TEST(EnginePlayback, FileFromNginxPlaysToTheEnd) {
    Peers::requireNginx();
    auto url = URL::string(Peers::publish(MediaFixtures::h264AacMkv(), "engine-remote.mkv"));
    ASSERT_TRUE(url);
    playsToTheEnd(*url, 2.0);
}

TEST(EnginePlayback, HlsPlaylistFromNginxPlaysToTheEnd) {
    Peers::requireNginx();
    auto url = URL::string(Peers::publishHlsPlaylist("engine-hls", 3, 1));
    ASSERT_TRUE(url);
    playsToTheEnd(*url, 3.0);
}

// A live playlist (no end tag) has no duration and cannot seek.
TEST(EnginePlayback, LivePlaylistIsNotSeekableAndHasNoDuration) {
    Peers::requireNginx();
    namespace fs = std::filesystem;
    auto folder = fs::path(Peers::publishDirectory()) / "engine-live";
    fs::create_directories(folder);
    auto result = Subprocess::run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", "testsrc2=size=320x240:rate=25", "-t", "3", "-c:v", "libx264", "-g", "25",
                                   "-pix_fmt", "yuv420p", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                   (folder / "source.m3u8").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The same playlist without its end tag: a live stream whose next segment has not come yet.
    {
        std::ifstream in(folder / "source.m3u8");
        std::ofstream out(folder / "live.m3u8");
        std::string line;
        while (std::getline(in, line))
            if (line != "#EXT-X-ENDLIST") out << line << "\n";
    }
    for (auto& entry : fs::directory_iterator(folder))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    EngineRun run(*URL::string(Peers::publishDirectoryURL() + "/engine-live/live.m3u8"));
    ASSERT_TRUE(run.prepare());
    EXPECT_EQ(run.player->duration(), 0.0);
    EXPECT_FALSE(run.player->seekable());
}

TEST(EnginePlayback, NotFoundFinishesWithTheItemsError) {
    HttpFake fake;
    fake.route("/missing.mkv", HttpFake::Response::withStatus(404));
    EngineRun run(*URL::string(fake.url("/missing.mkv")));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish(error)"));
    MainLoop::runFor(0.1);
    auto errors = run.delegate->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, static_cast<long>(KZErrorCode::formatCreationFailed));
    EXPECT_EQ(run.delegate->count("readyToPlay"), 0u);
    EXPECT_EQ(run.delegate->count("finish"), 0u);
    // The failure changes no state of the engine: the layer decides.
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::idle);
    EXPECT_FALSE(run.player->isReadyToPlay());
}

TEST(EnginePlayback, PauseHoldsTheClockAndPlayResumesIt) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 0.3; }, 30));
    EXPECT_EQ(run.rate(), 1.0);
    run.player->pause();
    // The outputs stop at once, the report follows on the main queue.
    EXPECT_EQ(run.rate(), 0.0);
    double held = run.player->playheadTime();
    ASSERT_TRUE(run.delegate->waitFor("changePlaybackState(paused)"));
    MainLoop::runFor(0.3);
    EXPECT_EQ(run.player->playheadTime(), held);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
    run.player->play();
    EXPECT_EQ(run.rate(), 1.0);
    ASSERT_TRUE(run.delegate->waitFor("finish"));
    EXPECT_GT(run.delegate->indexOf("changePlaybackState(playing)", run.delegate->indexOf("changePlaybackState(paused)")),
              0);
}

// Seeks of an opened media: the target is clamped to the media and the clock restarts there.
struct SeekCase {
    double requested;
    double expected;  // negative: the duration
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << "seek(" << c.requested << ")"; }

class EngineSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(EngineSeek, MovesTheClockToTheClampedTarget) {
    EngineRun run(fileURL(clip(4, "engine-seek")));
    run.player->prepareToPlay();
    run.player->play();
    // The last report of the start: the buffer became playable while playing.
    ASSERT_TRUE(run.delegate->waitFor("changeBuffering(100)"));
    double duration = run.player->duration();
    double expected = GetParam().expected < 0 ? duration : GetParam().expected;
    run.delegate->clear();

    SeekCalls seek;
    run.player->seek(GetParam().requested, seek.handler());
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::seeking);
    EXPECT_EQ(run.rate(), 0.0);
    ASSERT_TRUE(seek.waitCalled());
    EXPECT_EQ(*seek.calls, std::vector<bool>{true});
    EXPECT_NEAR(run.player->playheadTime(), expected, 1e-3);
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::seeking);
    EXPECT_EQ(run.player->bufferingProgress(), 0);
    MainLoop::runFor(0.05);
    auto events = run.delegate->events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "changePlaybackState(seeking)");
    EXPECT_EQ(events[1], "changedLoadState");
    EXPECT_EQ(events[2], "changeBuffering(0)");
}

INSTANTIATE_TEST_SUITE_P(Targets, EngineSeek,
                         ::testing::Values(SeekCase{-5, 0}, SeekCase{1.5, 1.5}, SeekCase{100, -1},
                                           SeekCase{std::numeric_limits<double>::quiet_NaN(), 0}));

// Before the media opened its duration is unknown (0): the seek is carried out at its target
// once the media is read, not clamped to 0.
TEST(EnginePlayback, SeekBeforeReadyKeepsItsTargetWhileTheDurationIsUnknown) {
    EngineRun run(fileURL(clip(4, "engine-seek")));
    run.player->prepareToPlay();
    EXPECT_EQ(run.player->duration(), 0.0);
    SeekCalls seek;
    run.player->seek(2.5, seek.handler());
    ASSERT_TRUE(seek.waitCalled());
    EXPECT_EQ(*seek.calls, std::vector<bool>{true});
    EXPECT_NEAR(run.player->playheadTime(), 2.5, 1e-3);
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish"));
}

// After the end the item is closed: a seek then completes with false (never left hanging), and
// opening again replays from the seek target.
TEST(EnginePlayback, SeekAfterTheEndFailsAndAReopenReplays) {
    EngineRun run(fileURL(clip(1, "engine-short")));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish"));
    SeekCalls late;
    run.player->seek(0.5, late.handler());
    ASSERT_TRUE(late.waitCalled());
    EXPECT_EQ(*late.calls, std::vector<bool>{false});
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::finished);
    EXPECT_EQ(run.delegate->count("finish"), 1u);

    run.player->item()->waitUntilIdle();
    run.player->prepareToPlay();
    SeekCalls replay;
    run.player->seek(0.5, replay.handler());
    ASSERT_TRUE(replay.waitCalled());
    EXPECT_EQ(*replay.calls, std::vector<bool>{true});
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish", 30, 2));
    EXPECT_EQ(run.delegate->count("readyToPlay"), 2u);
}

// A seek made while the play ends, at each step of the ending, completes exactly once; after
// it the engine either plays on from the target or comes to its finish, and a play after the
// finish starts the media again from the start: the clock never runs on past the end.
enum class Ending { readingDone, itemClosed, finished };

void PrintTo(Ending e, std::ostream* os) {
    *os << (e == Ending::readingDone ? "reading done" : e == Ending::itemClosed ? "item closed" : "finished");
}

class SeekWhileEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(SeekWhileEnding, CompletesOnceAndAPlayAfterTheEndStartsOver) {
    EngineRun run(fileURL(clip(3, "engine-ending")));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("readyToPlay"));
    const double duration = run.player->duration();
    auto item = run.player->item();
    auto reached = [&] {
        switch (GetParam()) {
        case Ending::readingDone: return item->state() == KZPlayerItemState::finished;
        case Ending::itemClosed:
            return item->state() == KZPlayerItemState::closed &&
                   run.player->playbackState() == MediaPlaybackState::playing;
        case Ending::finished: return run.player->playbackState() == MediaPlaybackState::finished;
        }
        return false;
    };
    ASSERT_TRUE(MainLoop::runUntil(reached, 60));

    SeekCalls seek;
    run.player->seek(0.5, seek.handler());
    ASSERT_TRUE(seek.waitCalled());
    // Until the finish the seek lands (a closed item is opened again); after it the play has
    // ended. Either way it finishes once more.
    EXPECT_EQ(seek.calls->front(), GetParam() != Ending::finished);
    if (seek.calls->front()) run.player->play();
    double latest = 0;
    auto watch = [&] {
        latest = std::max(latest, run.player->playheadTime());
        return run.player->playbackState() == MediaPlaybackState::finished;
    };
    ASSERT_TRUE(MainLoop::runUntil(watch, 60)) << stateName(run.player->playbackState());
    EXPECT_EQ(seek.calls->size(), 1u);
    EXPECT_LE(latest, duration + 0.05);
    MainLoop::runFor(0.1);
    EXPECT_EQ(run.delegate->count("finish"), 1u);

    // A play after the finish plays the media again from the start, to its end.
    latest = 0;
    double lowest = duration;
    run.delegate->clear();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            lowest = std::min(lowest, run.player->playheadTime());
            return watch() && run.delegate->count("finish") > 0;
        },
        60))
        << stateName(run.player->playbackState()) << " at " << run.player->playheadTime();
    EXPECT_LT(lowest, 1.0) << "the replay did not start at the start";
    EXPECT_LE(latest, duration + 0.05);
    EXPECT_EQ(seek.calls->size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Moments, SeekWhileEnding,
                         ::testing::Values(Ending::readingDone, Ending::itemClosed, Ending::finished));

// A seek back asked while the last pictures of a 10 s clip play (the item has read to its end
// and closed) lands at its target like any other, and the play() the time bar's release sends
// after it plays on from there, to the end once.
class SeekNearTheEnd : public ::testing::TestWithParam<double> {};

TEST_P(SeekNearTheEnd, LandsAtItsTargetAndPlaysOn) {
    const double askedAt = GetParam();
    const std::string path = clip(10, "engine-near-end");
    bool asked = false;
    // The main loop of a loaded machine may come to the moment only after the finish: that
    // run tells nothing and is made again.
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        EngineRun run(fileURL(path));
        auto sink = std::make_shared<RecordingSink>();
        run.player->videoView()->displayLayer()->setSink(sink);
        run.player->prepareToPlay();
        run.player->play();
        ASSERT_TRUE(run.delegate->waitFor("readyToPlay"));
        auto finished = [&] { return run.player->playbackState() == MediaPlaybackState::finished; };
        ASSERT_TRUE(
            MainLoop::runUntil([&] { return run.player->playheadTime() >= askedAt || finished(); }, 60));
        if (finished()) continue;
        asked = true;
        const bool itemClosed = run.player->item()->state() == KZPlayerItemState::closed;
        SeekCalls seek;
        run.player->seek(2.0, seek.handler());
        ASSERT_TRUE(seek.waitCalled());
        EXPECT_EQ(*seek.calls, std::vector<bool>{true}) << "item closed when asked: " << itemClosed;
        EXPECT_NEAR(run.player->playheadTime(), 2.0, 1e-3);
        run.player->play();
        const size_t shown = sink->count();
        double lowest = 10;
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                lowest = std::min(lowest, run.player->playheadTime());
                return run.player->playheadTime() > 3.0 || finished();
            },
            60));
        EXPECT_FALSE(finished()) << "the end played out instead of the target";
        // The clock starts with the audio frame that holds the target.
        EXPECT_GE(lowest, 2.0 - 0.05);
        EXPECT_TRUE(sink->shownSince(shown, 2.0, 3.0))
            << "no picture from the target on: " << ::testing::PrintToString(sink->passes());
        ASSERT_TRUE(run.delegate->waitFor("finish", 60));
        MainLoop::runFor(0.1);
        EXPECT_EQ(run.delegate->count("finish"), 1u);
        EXPECT_EQ(run.delegate->count("readyToPlay"), 1u);
        EXPECT_TRUE(run.delegate->errors().empty());
    }
    EXPECT_TRUE(asked) << "the play finished before " << askedAt << " s in every run";
}

INSTANTIATE_TEST_SUITE_P(LastPictures, SeekNearTheEnd, ::testing::Values(9.70, 9.91, 9.97),
                         [](const auto& info) {
                             return "At" + std::to_string(std::lround(info.param * 100));
                         });

// An engine released while its seek waits (here for a server that never answers) still
// completes it, with false.
TEST(EnginePlayback, SeekOfAReleasedEngineCompletesWithFalse) {
    HttpFake fake;
    auto stalled = HttpFake::Response::file(MediaFixtures::h264AacMkv());
    stalled.stall = std::chrono::milliseconds(60000);
    fake.route("/stalled.mkv", stalled);
    auto player = KZPlayer::make(*URL::string(fake.url("/stalled.mkv")), std::make_shared<KZOptions>());
    player->prepareToPlay();
    SeekCalls seek;
    player->seek(1.0, seek.handler());
    // Its own reports have run: nothing holds the engine any more.
    MainLoop::drain();
    std::weak_ptr<KZPlayer> weak = player;
    release(player);
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(seek.waitCalled());
    MainLoop::runFor(0.05);
    EXPECT_EQ(*seek.calls, std::vector<bool>{false});
}

TEST(EnginePlayback, LoopingCountsPassesAndNeverFinishes) {
    auto options = std::make_shared<KZOptions>();
    options->isLoopPlay.set(true);
    EngineRun run(fileURL(clip(1, "engine-short")), options);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("playBack(2)", 60)) << ::testing::PrintToString(run.delegate->events());
    // Every pass counted so far has been reported, in order (more may have ended meanwhile).
    MainLoop::drain();
    int passes = run.player->loopCount();
    ASSERT_GE(passes, 2);
    for (int n = 1; n <= passes; ++n) {
        std::string report = "playBack(" + std::to_string(n) + ")";
        EXPECT_EQ(run.delegate->count(report), 1u) << report;
        if (n > 1) {
            EXPECT_LT(run.delegate->indexOf("playBack(" + std::to_string(n - 1) + ")"),
                      run.delegate->indexOf(report));
        }
    }
    EXPECT_EQ(run.delegate->count("finish"), 0u);
    EXPECT_EQ(run.delegate->count("changePlaybackState(finished)"), 0u);
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
    run.player->shutdown();
    EXPECT_EQ(run.player->loopCount(), 0);
}

namespace {

// Records the presentation time of every picture the display layer shows.

}  // namespace

// At the loop the previous pass's audio is still queued; the clock must still be moved back to
// the new pass, or its pictures are all late and skipped and the pass flies by. Without audio
// the video output moves the clock itself.
TEST(EnginePlayback, LoopingShowsEveryPassInFull) {
    for (bool withAudio : {true, false}) {
        SCOPED_TRACE(withAudio ? "with audio" : "video only");
        FixtureSpec fixture;
        fixture.name = withAudio ? "engine-loop-frames" : "engine-loop-frames-silent";
        fixture.duration = 1;
        fixture.fps = 25;
        if (withAudio) fixture.audio = {AudioTrackSpec()};
        auto options = std::make_shared<KZOptions>();
        options->isLoopPlay.set(true);
        EngineRun run(fileURL(MediaFixtures::path(fixture)), options);
        auto sink = std::make_shared<RecordingSink>();
        run.player->videoView()->displayLayer()->setSink(sink);
        run.player->prepareToPlay();
        run.player->play();
        // Three whole passes have been shown once the fourth has begun.
        ASSERT_TRUE(MainLoop::runUntil([&] { return sink->passes().size() >= 4; }, 90))
            << "passes shown: " << sink->passes().size();
        auto passes = sink->passes();
        double latestEnd = 0;
        for (size_t n = 0; n < 3; ++n) {
            const auto& pass = passes[n];
            // 25 pictures a pass. A pass whose clock was not moved back shows a handful; late
            // pictures are skipped to keep up, which under a sanitizer on a loaded machine can be
            // several, so more than half is what tells the two apart.
            EXPECT_GT(pass.size(), 13u) << "pass " << n + 1;
            EXPECT_LT(pass.front(), 0.15) << "pass " << n + 1;
            EXPECT_GT(pass.back(), 0.6) << "pass " << n + 1;
            latestEnd = std::max(latestEnd, pass.back());
        }
        // A busy machine can cost one pass its last late pictures; a loop that cut every pass
        // short of its end never shows the final ones at all.
        EXPECT_GT(latestEnd, 0.85);
        EXPECT_GE(run.player->loopCount(), 3);
        EXPECT_EQ(run.delegate->count("finish"), 0u);
    }
}

// The end is reported once the last picture has been shown and the last sample heard: the
// outputs hold several frames when the item's tracks run dry, and finishing then stops them.
TEST(EnginePlayback, EveryPictureAndSampleComesOutBeforeTheEnd) {
    for (bool withAudio : {true, false}) {
        SCOPED_TRACE(withAudio ? "with audio" : "video only");
        if (withAudio) ASSERT_TRUE(waitForAudioDevice()) << "needs an audio device (SDL's dummy driver will do)";
        FixtureSpec fixture;
        fixture.name = withAudio ? "engine-end-frames" : "engine-end-frames-silent";
        fixture.duration = 4;
        fixture.fps = 25;
        if (withAudio) fixture.audio = {AudioTrackSpec()};
        EngineRun run(fileURL(MediaFixtures::path(fixture)));
        auto sink = std::make_shared<RecordingSink>();
        run.player->videoView()->displayLayer()->setSink(sink);
        // The media time up to which samples other than silence were heard.
        auto heardUpTo = std::make_shared<std::atomic<double>>(0);
        auto audio = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
        ASSERT_TRUE(audio);
        audio->renderer()->setPlaybackObserver([heardUpTo](const PlayedAudio& played) {
            if (played.mediaTime <= 0 || played.sampleRate <= 0) return;
            for (int i = played.frames - 1; i >= 0; --i)
                for (int c = 0; c < played.channels; ++c)
                    if (std::fabs(played.samples[i * played.channels + c]) > 1e-4) {
                        double end = played.mediaTime + double(i + 1) / played.sampleRate;
                        if (end > heardUpTo->load()) heardUpTo->store(end);
                        return;
                    }
        });
        run.player->prepareToPlay();
        run.player->play();
        ASSERT_TRUE(run.delegate->waitFor("finish", 60));
        audio->renderer()->setPlaybackObserver(nullptr);
        auto passes = sink->passes();
        ASSERT_EQ(passes.size(), 1u);
        // The last picture the video output took (about 3.96 s in) was shown; a loaded machine
        // may skip a late one on the way.
        double start = run.player->item()->startTime().seconds();
        double lastTaken = run.player->item()->videoClock().time().seconds();
        EXPECT_GT(lastTaken - start, 3.9);
        EXPECT_EQ(passes[0].back(), lastTaken);
        if (withAudio) EXPECT_GT(heardUpTo->load() - start, 3.97) << "the tone was heard to its end";
        // The playhead stands where playback stopped: at the end.
        EXPECT_GT(run.player->playheadTime(), 3.95);
    }
}

// An audio stream no decoder opens (a reserved AAC sampling rate) is dropped: the pictures
// play on the video's own clock, as in a file without audio, to the finish.
TEST(EnginePlayback, UndecodableAudioPlaysThePicturesToTheFinish) {
    EngineRun run(fileURL(DamagedMedia::undecodableAudioMp4(10)));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish", 60)) << ::testing::PrintToString(run.delegate->events());
    EXPECT_TRUE(run.delegate->errors().empty());
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::finished);
    auto passes = sink->passes();
    ASSERT_EQ(passes.size(), 1u);
    // 250 pictures in 10 s; a loaded machine may skip a late one here and there.
    EXPECT_GT(passes[0].size(), 200u);
    double start = run.player->item()->startTime().seconds();
    EXPECT_GT(passes[0].back() - start, 9.9);
    EXPECT_GT(run.player->playheadTime(), 9.9);
    EXPECT_FALSE(run.player->item()->audioTrack());
}

namespace {

// Each picture the display layer shows, with the clock's time at that moment.
class ClockedSink : public VideoDisplaySink {
public:
    explicit ClockedSink(std::shared_ptr<AVSampleBufferRenderSynchronizer> clock) : clock_(std::move(clock)) {}
    void display(const DisplayedFrame& frame) override {
        double now = clock_->currentTime().seconds();
        std::lock_guard lock(mutex_);
        shown_.emplace_back(frame.presentationTime.seconds(), now);
    }
    std::vector<std::pair<double, double>> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::shared_ptr<AVSampleBufferRenderSynchronizer> clock_;
    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> shown_;  // presentation time, clock
};

}  // namespace

// Recordings cut from a stream often have their audio begin seconds after the video. The
// clock starts with the video: its first seconds play at their rate, each picture near its own
// time, while the audio is silent until its first sample, which is heard at its own time.
TEST(EnginePlayback, AudioThatBeginsAfterTheVideoLeavesTheFirstSecondsAtTheirRate) {
    ASSERT_TRUE(waitForAudioDevice()) << "needs an audio device (SDL's dummy driver will do)";
    for (const char* container : {"mp4", "mkv"}) {
        SCOPED_TRACE(container);
        const std::string path = MediaFixtures::fromArguments(
            {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-itsoffset", "5", "-f", "lavfi", "-i",
             "sine=duration=3", "-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
            container, "late-audio");
        EngineRun run(fileURL(path));
        auto sink = std::make_shared<ClockedSink>(run.player->item()->synchronizer());
        run.player->videoView()->displayLayer()->setSink(sink);
        auto firstSound = std::make_shared<std::atomic<double>>(-1);
        auto audio = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
        ASSERT_TRUE(audio);
        audio->renderer()->setPlaybackObserver([firstSound](const PlayedAudio& played) {
            if (firstSound->load() >= 0 || played.mediaTime <= 0 || played.sampleRate <= 0) return;
            for (int i = 0; i < played.frames; ++i)
                for (int c = 0; c < played.channels; ++c)
                    if (std::fabs(played.samples[i * played.channels + c]) > 1e-4) {
                        firstSound->store(played.mediaTime + double(i) / played.sampleRate);
                        return;
                    }
        });
        run.player->prepareToPlay();
        run.player->play();
        const double start = [&] {
            EXPECT_TRUE(run.delegate->waitFor("readyToPlay"));
            return run.player->item()->startTime().seconds();
        }();
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                auto shown = sink->shown();
                return !shown.empty() && shown.back().first - start > 6 && firstSound->load() >= 0;
            },
            60))
            << sink->shown().size() << " pictures shown, the last at "
            << (sink->shown().empty() ? -1.0 : sink->shown().back().first - start) << " s; first sound at "
            << firstSound->load();
        audio->renderer()->setPlaybackObserver(nullptr);
        run.player->pause();
        // Pictures of each of the first five media seconds shown within a frame or two of their
        // own time: 25 a second. With the clock started at the audio they all come at once, late.
        auto shown = sink->shown();
        for (int second = 0; second < 5; ++second) {
            int onTime = 0;
            for (auto [time, clock] : shown)
                if (time - start >= second && time - start < second + 1 && std::fabs(clock - time) < 0.1) ++onTime;
            EXPECT_NEAR(onTime, 25, 2) << "second " << second;
        }
        EXPECT_NEAR(firstSound->load() - start, 5.0, 0.04) << "the first sample is heard at its own time";
    }
}

namespace {

// A tenth of a second of tone at each whole second of the audio's own time, silence between.
const char* const kBeeps = "aevalsrc=exprs='if(lt(mod(t,1),0.1),sin(2*PI*1000*t),0)':s=48000:d=";

// The first picture shown and the first sound heard from a point on (in media seconds, of the
// synchronizer's timeline), from the engine's own outputs.
class FirstOutputs {
public:
    explicit FirstOutputs(EngineRun& run)
        : sink_(std::make_shared<ClockedSink>(run.player->item()->synchronizer())),
          audio_(std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput())) {
        run.player->videoView()->displayLayer()->setSink(sink_);
        auto sound = sound_;
        auto from = from_;
        audio_->renderer()->setPlaybackObserver([sound, from](const PlayedAudio& played) {
            if (sound->load() >= 0 || played.mediaTime <= 0 || played.sampleRate <= 0) return;
            for (int i = 0; i < played.frames; ++i) {
                double at = played.mediaTime + double(i) / played.sampleRate;
                if (at < from->load()) continue;
                for (int c = 0; c < played.channels; ++c)
                    if (std::fabs(played.samples[i * played.channels + c]) > 0.05) {
                        sound->store(at);
                        return;
                    }
            }
        });
    }
    ~FirstOutputs() { audio_->renderer()->setPlaybackObserver(nullptr); }
    const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer() const { return audio_->renderer(); }
    // Counts from now, and only what lies at or after `mediaTime` (samples of the old place
    // may still be played).
    void from(double mediaTime) {
        from_->store(mediaTime);
        shownBefore_ = sink_->shown().size();
        sound_->store(-1);
    }
    // Until both came, or the play ended without one of them.
    bool wait(const EngineRun& run, double seconds = 60) {
        MainLoop::runUntil(
            [&] { return (picture() && sound()) || run.player->playbackState() == MediaPlaybackState::finished; },
            seconds);
        return picture() && sound();
    }
    std::optional<double> picture() const {
        auto shown = sink_->shown();
        for (size_t i = shownBefore_; i < shown.size(); ++i)
            if (shown[i].first >= from_->load()) return shown[i].first;
        return std::nullopt;
    }
    std::optional<double> sound() const {
        double at = sound_->load();
        return at >= 0 ? std::optional<double>(at) : std::nullopt;
    }

private:
    std::shared_ptr<ClockedSink> sink_;
    std::shared_ptr<AudioRenderer> audio_;
    std::shared_ptr<std::atomic<double>> sound_ = std::make_shared<std::atomic<double>>(-1);
    std::shared_ptr<std::atomic<double>> from_ = std::make_shared<std::atomic<double>>(0);
    size_t shownBefore_ = 0;
};

struct ApartCase {
    const char* name;
    std::vector<std::string> arguments;
    double target;
};

void PrintTo(const ApartCase& c, std::ostream* os) { *os << c.name; }

class StreamsStartingApart : public ::testing::TestWithParam<ApartCase> {};

}  // namespace

// In a file whose video and audio start seconds apart, a seek to T counts from the item's start
// for every stream: the picture of T shows, and the sound goes on from T, its first beep at the
// next whole second.
TEST_P(StreamsStartingApart, ASeekShowsAndSoundsFromItsTarget) {
    ASSERT_TRUE(waitForAudioDevice()) << "needs an audio device (SDL's dummy driver will do)";
    constexpr double frame = 1.0 / 25;
    const auto& c = GetParam();
    EngineRun run(fileURL(MediaFixtures::fromArguments(c.arguments, "mkv", c.name)));
    FirstOutputs first(run);
    ASSERT_NE(first.renderer()->status(), AVQueuedSampleBufferRenderingStatus::failed);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable, 60));
    const double start = run.player->item()->startTime().seconds();

    std::optional<bool> seeked;
    run.player->seek(c.target, [&](bool finished) {
        seeked = finished;
        run.player->play();
    });
    first.from(start + c.target - 0.5);
    ASSERT_TRUE(MainLoop::runUntil([&] { return seeked.has_value(); }, 60));
    EXPECT_TRUE(*seeked);
    ASSERT_TRUE(first.wait(run)) << "picture " << first.picture().value_or(-1) << ", sound "
                              << first.sound().value_or(-1);
    // The picture of T; on a loaded machine the first pictures may be decoded too late to be
    // shown, and a later one is the first on show (the fault was seconds late, or none at all).
    EXPECT_GE(*first.picture() - start, c.target - frame);
    EXPECT_LT(*first.picture() - start, c.target + 0.25);
    EXPECT_NEAR(*first.sound() - start, std::ceil(c.target), 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamsStartingApart,
    ::testing::Values(
        ApartCase{"video-after-audio",
                  {"-f", "lavfi", "-i", std::string(kBeeps) + "8", "-itsoffset", "3", "-f", "lavfi", "-i",
                   "testsrc2=size=320x240:rate=25:duration=5", "-map", "1", "-map", "0", "-c:v", "libx264",
                   "-preset", "ultrafast", "-c:a", "aac"},
                  5.3},
        ApartCase{"audio-after-video",
                  {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-itsoffset", "5", "-f", "lavfi",
                   "-i", std::string(kBeeps) + "3", "-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
                   "ultrafast", "-c:a", "aac"},
                  6.3}),
    [](const ::testing::TestParamInfo<ApartCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A resume from a stored position of a file with a single key frame: the first picture shown
// is the one at the position, and the first sound heard comes with it, not from the key frame.
TEST(EnginePlayback, AResumeStartsAtItsPositionNotAtTheKeyFrameBefore) {
    ASSERT_TRUE(waitForAudioDevice()) << "needs an audio device (SDL's dummy driver will do)";
    constexpr double frame = 1.0 / 25;
    constexpr double position = 5.5;
    for (const char* container : {"mp4", "mkv"}) {
        SCOPED_TRACE(container);
        FixtureSpec fixture;
        fixture.name = "one-key-frame";
        fixture.container = container;
        fixture.duration = 10;
        fixture.keyframeInterval = 250;
        fixture.audio = {AudioTrackSpec()};
        auto options = std::make_shared<KZOptions>();
        options->startAtTime = position;
        ASSERT_TRUE(waitForAudioDevice());
        EngineRun run(fileURL(MediaFixtures::path(fixture)), options);
        FirstOutputs first(run);
        ASSERT_NE(first.renderer()->status(), AVQueuedSampleBufferRenderingStatus::failed);
        run.player->prepareToPlay();
        run.player->play();
        ASSERT_TRUE(first.wait(run)) << "picture " << first.picture().value_or(-1) << ", sound "
                                     << first.sound().value_or(-1);
        const double start = run.player->item()->startTime().seconds();
        // As after a seek, a later picture or sound when a loaded machine is late with the
        // first; never what comes from the key frame, 5.5 s before.
        EXPECT_GE(*first.picture() - start, position - frame);
        EXPECT_LT(*first.picture() - start, position + 0.25);
        EXPECT_GE(*first.sound() - start, position - 0.03);
        EXPECT_LT(*first.sound() - start, position + 0.25);
    }
}

// An MPEG-TS whose pictures begin at 1.48 s (the muxer's delay and B-frames: its first key
// frame is decoded at 1.40 s), its audio at 1.457 s, a key frame every 2 s. From the middle, a
// seek to 0 shows the first picture, at once: not the next key frame's at 2 s.
TEST(EnginePlayback, ASeekToTheStartOfALateStartingMpegTsShowsTheFirstPicture) {
    ASSERT_TRUE(waitForAudioDevice()) << "needs an audio device (SDL's dummy driver will do)";
    constexpr double frame = 1.0 / 25;
    EngineRun run(fileURL(MediaFixtures::lateStartingMpegTs()));
    auto sink = std::make_shared<ClockedSink>(run.player->item()->synchronizer());
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("readyToPlay"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 4.5; }, 60));
    double videoStart = 0;
    for (auto& s : run.player->item()->streams())
        if (s->mediaType() == AVMEDIA_TYPE_VIDEO) videoStart = s->startTime().seconds();
    ASSERT_NEAR(videoStart, 1.48, 1e-3);

    SeekCalls seek;
    run.player->seek(0, seek.handler());
    ASSERT_TRUE(seek.waitCalled());
    EXPECT_EQ(*seek.calls, std::vector<bool>{true});
    // Counted once the seek is done: a picture of the old place may still come out while it runs.
    const size_t before = sink->shown().size();
    // Playback resumes, as the player screen asks for it once the seek is done.
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->shown().size() >= before + 10; }, 60))
        << "no pictures after the seek";
    run.player->pause();
    auto shown = sink->shown();
    auto [first, clock] = shown[before];
    // The first picture, or one just after it when a loaded machine is late with it: never the
    // next key frame's, 0.52 s on.
    EXPECT_GE(first, videoStart - frame / 2) << "the first picture shown after the seek";
    EXPECT_LT(first, videoStart + 0.25) << "the first picture shown after the seek";
    // Shown when the clock reached it (a little after on a loaded machine), not held back
    // until the key frame's time came.
    EXPECT_GT(clock, first - 2 * frame);
    EXPECT_LT(clock, first + 0.25);
    for (size_t i = before + 1; i < before + 10; ++i)
        EXPECT_NEAR(shown[i].first - shown[i - 1].first, frame, frame / 2) << "picture " << i - before;
}

TEST(EnginePlayback, ShutdownStopsAndReportsNothingMore) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    auto item = run.player->item();
    EXPECT_GT(run.options->timeMetrics.get().openningInputTime, 0);
    EXPECT_GT(run.options->timeMetrics.get().sourceReadyTime, 0);
    run.player->shutdown();
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::stopped);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::idle);
    EXPECT_FALSE(run.player->isReadyToPlay());
    EXPECT_EQ(run.rate(), 0.0);
    EXPECT_EQ(item->state(), KZPlayerItemState::closed);
    auto metrics = run.options->timeMetrics.get();
    EXPECT_GT(metrics.openningInputTime, 0);
    KZOptions::TimeMetrics expected;
    expected.openningInputTime = metrics.openningInputTime;
    // The tracks stop on their own queue: a packet already in a decoder when the reset came may
    // still record its first decode time.
    expected.firstDecodeAudioTime = metrics.firstDecodeAudioTime;
    expected.firstDecodeVideoTime = metrics.firstDecodeVideoTime;
    EXPECT_EQ(metrics, expected);
    ASSERT_TRUE(run.delegate->waitFor("changePlaybackState(stopped)"));
    size_t reports = run.delegate->events().size();
    MainLoop::runFor(2.5);  // longer than the media
    EXPECT_EQ(run.delegate->events().size(), reports);
    EXPECT_EQ(run.delegate->count("finish"), 0u);
}

// The media opened on its own thread, but its ready report was still queued for the main loop
// when the player shut down (a stop right after a start, before the loop ran): the owner must
// not hear readyToPlay for media that is gone, or it would start playing a stopped player.
TEST(EnginePlayback, AReadyReportQueuedBeforeAShutdownIsNotDelivered) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->prepareToPlay();
    run.player->play();
    // The main loop does not run here, so the report stays queued.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!run.player->isReadyToPlay() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(run.player->isReadyToPlay());
    run.player->shutdown();
    // Reports run in the order queued: the stop comes after the ready report would have.
    ASSERT_TRUE(run.delegate->waitFor("changePlaybackState(stopped)"));
    MainLoop::runFor(0.3);  // the open's thread may have queued its report just after the stop
    EXPECT_EQ(run.delegate->count("readyToPlay"), 0u) << ::testing::PrintToString(run.delegate->events());
}

// replace() keeps the engine and its view and builds a new item and audio output; the old
// item reports nothing more; the new audio output starts at rate 1 whatever the engine's rate.
TEST(EnginePlayback, ReplacePlaysTheNextMediaInTheSameView) {
    ASSERT_TRUE(waitForAudioDevice());
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    run.player->setPlaybackRate(1.5f);
    ASSERT_LT(run.player->playheadTime(), 0.8);
    auto oldItem = run.player->item();
    // Not held: the old output must give its audio device up.
    std::weak_ptr<AudioOutput> oldAudio = run.player->audioOutput();
    auto view = run.player->videoView();

    auto nextOptions = std::make_shared<KZOptions>();
    run.player->replace(fileURL(clip(1, "engine-short")), nextOptions);
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::stopped);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::idle);
    EXPECT_FALSE(run.player->isReadyToPlay());
    EXPECT_EQ(oldItem->state(), KZPlayerItemState::closed);
    EXPECT_NE(run.player->item(), oldItem);
    EXPECT_TRUE(oldAudio.expired());
    EXPECT_TRUE(run.player->audioOutput());
    EXPECT_EQ(run.player->videoView(), view);
    EXPECT_EQ(run.player->options(), nextOptions);
    EXPECT_EQ(run.player->playbackRate(), 1.5f);
    EXPECT_EQ(run.player->audioOutput()->playbackRate(), 1.0f);
    auto newSync = run.player->item()->synchronizer();
    EXPECT_EQ(view->displayLayer()->controlTimebase(), newSync->timebase());
    EXPECT_EQ(run.player->audioOutput()->synchronizer(), newSync);
    // The new output has the audio device: the old one gave it up first.
    auto newAudio = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
    ASSERT_TRUE(newAudio);
    EXPECT_FALSE(newAudio->renderer()->error()) << newAudio->renderer()->error()->localizedDescription();

    run.delegate->clear();
    ASSERT_TRUE(run.prepare());
    EXPECT_NEAR(run.player->duration(), 1.0, 0.1);
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("finish"));
    MainLoop::runFor(0.2);
    EXPECT_EQ(run.delegate->count("finish"), 1u);
    EXPECT_EQ(run.delegate->count("readyToPlay"), 1u);
    // The kept view showed the new media up to its end.
    auto frame = view->videoFrame();
    ASSERT_TRUE(frame);
    EXPECT_GT(static_cast<double>(frame->timestamp()) * av_q2d(frame->timebase()), 0.8);
    EXPECT_TRUE(run.delegate->errors().empty());
}

// High-resolution scaling adds one filter to the options per open; replacing the media with
// the same options leaves at most the new media's own.
TEST(EnginePlayback, ReplaceLeavesOnlyTheNewMediasScaleFilter) {
    FixtureSpec wide;
    wide.name = "wide";
    wide.width = 5120;
    wide.height = 2160;
    wide.duration = 1;
    wide.fps = 5;
    auto widePath = MediaFixtures::path(wide);
    auto options = std::make_shared<KZOptions>();
    options->scaleHighResVideo.set(true);
    options->videoFilters.set({"hflip"});
    const std::vector<std::string> scaled{"hflip", "scale=w=3840:h=1620"};
    const std::vector<std::string> plain{"hflip"};

    EngineRun run(fileURL(widePath), options);
    ASSERT_TRUE(run.prepare());
    EXPECT_EQ(options->videoFilters.get(), scaled);

    struct Step {
        std::string path;
        std::vector<std::string> filters;
    };
    for (const auto& step : {Step{widePath, scaled}, Step{MediaFixtures::h264AacMp4(), plain}, Step{widePath, scaled}}) {
        auto old = run.player->item();
        run.player->replace(fileURL(step.path), options);
        run.delegate->clear();
        ASSERT_TRUE(run.prepare());
        old->waitUntilIdle();
        EXPECT_EQ(options->videoFilters.get(), step.filters) << step.path;
    }
}


// Seeks while playing, forward to near the end (reading reaches the end of the input), then back:
// each one shows a picture at its target. The frames of the old position, the end of reading and
// the target of the seek before must not swallow those of the new one.
TEST(EnginePlayback, SeeksBackAfterReadingReachedTheEndShowTheTarget) {
    FixtureSpec fixture;
    fixture.name = "engine-seek-near-end";
    fixture.container = "mp4";
    fixture.duration = 30;
    fixture.keyframeInterval = 50;
    fixture.audio = {AudioTrackSpec()};
    // B-frames, as a download has them: the decoder holds frames back and hands them out late.
    fixture.extraOutputArgs = {"-preset", "veryfast", "-movflags", "+faststart"};
    EngineRun run(fileURL(MediaFixtures::path(fixture)));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.delegate->waitFor("readyToPlay"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->count() > 0; }, 30));
    double start = run.player->item()->startTime().seconds();

    auto seekShows = [&](double target, const std::string& what) {
        size_t from = sink->count();
        std::optional<bool> finished;
        run.player->seek(target, [&](bool result) {
            finished = result;
            if (result) run.player->play();
        });
        bool shown = MainLoop::runUntil(
            [&] { return finished && sink->shownSince(from, start + target - 0.06, start + target + 1.0); }, 20);
        auto item = run.player->item();
        auto video = item->videoTrack();
        EXPECT_TRUE(shown) << what << ": no picture at " << target << " s; completion "
                           << (finished ? (*finished ? "true" : "false") : "none") << ", shown since: "
                           << sink->count() - from << " pictures; item state " << static_cast<int>(item->state())
                           << ", video track state " << static_cast<int>(video->state()) << ", its target "
                           << video->seekTime() << ", frames " << video->frameCount() << ", packets "
                           << video->packetCount() << ", playback state "
                           << stateName(run.player->playbackState()) << ", load state "
                           << static_cast<int>(run.player->loadState());
        return shown;
    };

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        double middle = 8.13 + round * 0.71;
        double nearEnd = 26.83 + (round % 4) * 0.37;
        double back = 19.01 + round * 0.43;
        ASSERT_TRUE(seekShows(middle, "forward"));
        ASSERT_TRUE(seekShows(nearEnd, "near the end"));
        // The rest of the input is read before the seek back.
        ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->item()->state() == KZPlayerItemState::finished; },
                                       20))
            << "reading did not reach the end";
        ASSERT_TRUE(seekShows(back, "back"));
    }
}

// Over a link slower than the media, a seek made while the engine still buffers shows
// the picture at its target as soon as it is decoded; the outputs go on waiting for seconds of
// media (at this pace several seconds away), as the first picture of a start does.
TEST(EnginePlayback, ASeekWhileBufferingShowsItsTargetBeforeTheBufferRefills) {
    FixtureSpec fixture;
    fixture.name = "engine-seek-slow-link";
    fixture.container = "mp4";
    fixture.duration = 20;
    fixture.videoBitrate = "400k";
    fixture.audio = {AudioTrackSpec()};
    // Noise keeps the encoder at the bit rate.
    fixture.extraOutputArgs = {"-vf", "noise=alls=60:allf=t+u", "-movflags", "+faststart"};
    std::string path = MediaFixtures::path(fixture);
    HttpFake fake;
    auto slow = HttpFake::Response::file(path, "video/mp4");
    // A third of the media's own rate: the buffer then stays short of playable however long a
    // loaded machine (or ThreadSanitizer) takes to decode the first picture.
    slow.bytesPerSecond = std::filesystem::file_size(path) / 60;
    fake.route("/slow.mp4", slow);
    EngineRun run(*URL::string(fake.url("/slow.mp4")));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->count() > 0; }, 60));
    ASSERT_NE(run.player->loadState(), MediaLoadState::playable) << "the start buffers for seconds";

    const double target = 10.5;
    double start = run.player->item()->startTime().seconds();
    size_t from = sink->count();
    std::optional<bool> finished;
    run.player->seek(target, [&](bool result) {
        finished = result;
        if (result) run.player->play();
    });
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            return (finished && sink->shownSince(from, start + target - 0.06, start + target + 1.0)) ||
                   run.player->loadState() == MediaLoadState::playable;
        },
        60));
    EXPECT_TRUE(finished.value_or(false));
    EXPECT_TRUE(sink->shownSince(from, start + target - 0.06, start + target + 1.0));
    EXPECT_NE(run.player->loadState(), MediaLoadState::playable) << "the picture waited for the buffer";
}

namespace {

struct SlowStartCase {
    const char* name;
    const char* container;
    const char* soundCodec;  // empty: no sound
};

void PrintTo(const SlowStartCase& c, std::ostream* os) { *os << c.name; }

class FirstPictureWhileBuffering : public ::testing::TestWithParam<SlowStartCase> {};

}  // namespace

// A start whose buffer fills slowly shows its first picture once it is decoded, while the
// outputs stand waiting for the forward buffer. With the clock standing still the buffering
// check's timer never comes round again: only the decoded picture can bring the check that
// shows it (before, it waited for the timer's next tick, or for the buffer). The files' video
// starts with the media: a picture later than the clock (AAC's priming moves Matroska's video
// a frame on) is the display layer's to show when the clock reaches it.
TEST_P(FirstPictureWhileBuffering, ShowsOnceDecodedWithTheOutputsStanding) {
    const auto& c = GetParam();
    constexpr double frame = 1.0 / 25;
    ScopedManualClock clock{1000};
    FixtureSpec fixture;
    fixture.name = std::string("engine-first-picture-") + c.name;
    fixture.container = c.container;
    fixture.duration = 20;
    fixture.videoBitrate = "400k";
    if (*c.soundCodec) fixture.audio = {AudioTrackSpec(c.soundCodec)};
    // Noise keeps the encoder at the bit rate.
    fixture.extraOutputArgs = {"-vf", "noise=alls=60:allf=t+u"};
    if (std::string(c.container) == "mp4")
        fixture.extraOutputArgs.insert(fixture.extraOutputArgs.end(), {"-movflags", "+faststart"});
    const std::string path = MediaFixtures::path(fixture);
    HttpFake fake;
    auto paced = HttpFake::Response::file(path, "application/octet-stream");
    // At the media's own rate: the stream analysis reads some 5 s before the first packet, and
    // the 12 s the start then waits for stay seconds away however long a loaded machine (or
    // ThreadSanitizer) takes to decode the first picture.
    paced.bytesPerSecond = std::filesystem::file_size(path) / 20;
    const std::string route = std::string("/paced.") + c.container;
    fake.route(route, paced);
    auto options = std::make_shared<KZOptions>();
    options->preferredForwardBufferDuration.set(12.0);
    EngineRun run(*URL::string(fake.url(route)), options);
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->count() > 0; }, 60))
        << "no picture; " << run.player->item()->bufferingState().description();
    EXPECT_NE(run.player->loadState(), MediaLoadState::playable) << "the picture waited for the buffer";
    EXPECT_EQ(run.rate(), 0) << "the clock runs before the buffer is playable";
    // The media's first picture, not a later one.
    const double start = run.player->item()->startTime().seconds();
    EXPECT_GE(sink->times().front(), start - 0.001);
    EXPECT_LT(sink->times().front(), start + frame) << "the first picture shown";
    EXPECT_EQ(sink->count(), 1u) << "pictures went on while the outputs stood";
}

INSTANTIATE_TEST_SUITE_P(Files, FirstPictureWhileBuffering,
                         ::testing::Values(SlowStartCase{"mp4_aac", "mp4", "aac"}, SlowStartCase{"mp4_silent", "mp4", ""},
                                           SlowStartCase{"mkv_flac", "mkv", "flac"},
                                           SlowStartCase{"mkv_silent", "mkv", ""}),
                         [](const ::testing::TestParamInfo<SlowStartCase>& info) {
                             return std::string(info.param.name);
                         });
