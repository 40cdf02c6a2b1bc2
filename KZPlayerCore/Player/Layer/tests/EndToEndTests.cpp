// The layer over the real engine: generated local fixtures and nginx on loopback (a file and an
// HLS playlist). Real FFmpeg decoding, SDL's dummy audio device, the system clock; every wait is
// on a condition with a generous timeout.

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/Layer/tests/LayerTestSupport.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

using S = KZPlayerState;

namespace {

constexpr double kTimeout = 60;

std::string clip(double seconds, const std::string& name) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = seconds;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

URL fileURL(const std::string& path) {
    return URL::fileURLWithPath(path);
}

bool waitFor(const std::function<bool()>& condition) {
    return MainLoop::runUntil(condition, kTimeout);
}

class Playback {
public:
    std::shared_ptr<RecordingLayerDelegate> delegate = std::make_shared<RecordingLayerDelegate>();
    std::shared_ptr<RecordingOptions> options = std::make_shared<RecordingOptions>();
    std::shared_ptr<KZPlayerLayer> layer;

    explicit Playback(bool autoPlay = true) { options->isAutoPlay = autoPlay; }
    ~Playback() {
        if (!layer) return;
        layer->stop();
        layer.reset();
        MainLoop::runFor(0.05);
    }
    void start(const URL& url) { layer = KZPlayerLayer::make(url, options, delegate); }
    std::shared_ptr<KZPlayer> engine() const { return std::dynamic_pointer_cast<KZPlayer>(layer->player()); }
    bool waitState(S state) {
        bool ok = waitFor([&] { return layer->state().get() == state; });
        if (!ok) {
            std::string text;
            for (auto s : delegate->states)
                text += description(s) + ", ";
            ADD_FAILURE() << "states: " << text << " engine " << int(engine()->playbackState()) << "/"
                          << int(engine()->loadState()) << " ticks " << delegate->progress.size() << " last "
                          << (delegate->progress.empty() ? -1 : delegate->progress.back().current);
        }
        return ok;
    }
    bool waitFinishes(size_t count) {
        bool ok = waitFor([&] { return delegate->finishes.size() >= count; });
        if (!ok) {
            std::string text;
            for (auto s : delegate->states)
                text += description(s) + ", ";
            ADD_FAILURE() << "states: " << text << " engine " << int(engine()->playbackState()) << "/"
                          << int(engine()->loadState()) << " ready " << engine()->isReadyToPlay() << " ticks "
                          << delegate->progress.size() << " last "
                          << (delegate->progress.empty() ? -1 : delegate->progress.back().current);
        }
        return ok;
    }
    bool waitPlayhead(double atLeast) {
        return waitFor(
            [&] { return !delegate->progress.empty() && delegate->progress.back().current >= atLeast; });
    }
    // Index of the first report of `state` at or after `from`; -1 when there is none.
    int indexOf(S state, size_t from = 0) const {
        for (size_t i = from; i < delegate->states.size(); ++i)
            if (delegate->states[i] == state) return int(i);
        return -1;
    }
};

void playsToTheEndThroughTheStates(const URL& url, double duration) {
    Playback run;
    run.start(url);
    ASSERT_TRUE(run.waitState(S::bufferingCompleted));
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    ASSERT_TRUE(run.waitFinishes(1));
    MainLoop::runFor(0.05);

    auto& states = run.delegate->states;
    std::string reported;
    for (auto state : states)
        reported += description(state) + ", ";
    // A normal start over the real engine, whichever of its reports the main loop runs first.
    ASSERT_GE(states.size(), 5u) << reported;
    EXPECT_EQ(std::vector<S>(states.begin(), states.begin() + 3),
              (std::vector<S>{S::preparing, S::buffering, S::readyToPlay}))
        << reported;
    // Play starts buffering only when the media is not playable yet as it is ready (on a
    // loaded machine the engine can have buffered enough by then).
    std::vector<S> afterReady(states.begin() + 3, states.end() - 1);
    EXPECT_TRUE(afterReady == (std::vector<S>{S::buffering, S::bufferingCompleted}) ||
                afterReady == (std::vector<S>{S::bufferingCompleted}))
        << reported;
    EXPECT_EQ(states.back(), S::playFinished) << reported;
    EXPECT_EQ(run.indexOf(S::error), -1);
    ASSERT_EQ(run.delegate->finishes.size(), 1u);
    EXPECT_FALSE(run.delegate->finishes[0]);

    // Progress: ticks while playing, moving forward, and a last report at the duration.
    auto& progress = run.delegate->progress;
    ASSERT_GE(progress.size(), 10u);
    for (size_t i = 1; i + 1 < progress.size(); ++i)
        EXPECT_GE(progress[i].current, progress[i - 1].current - 0.05);
    EXPECT_NEAR(progress[progress.size() - 2].total, duration, 0.2);
    // The end is reported where playback stopped: once the last picture and sample came out,
    // at the end of the media. (The total is the engine's duration when the finish arrives;
    // see FinalReportCarriesTheDuration.)
    EXPECT_NEAR(progress.back().current, progress.back().total, 0.1);
    // The start-up buffering was measured first, with count 0.
    ASSERT_FALSE(run.delegate->buffered.empty());
    EXPECT_EQ(run.delegate->buffered[0].first, 0);
    EXPECT_GT(run.delegate->buffered[0].second, 0);
    // Now-playing information of the opened media.
    auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_NEAR(std::any_cast<double>(info->at(MPMediaItemPropertyPlaybackDuration)), duration, 0.2);
}

} // namespace

class LayerPlayback : public ::testing::Test {
protected:
    void TearDown() override {
        MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        UIApplication::shared().setIdleTimerDisabled(false);
    }
};

TEST_F(LayerPlayback, LocalFilePlaysToTheEnd) {
    playsToTheEndThroughTheStates(fileURL(MediaFixtures::h264AacMp4()), 2.0);
}

TEST_F(LayerPlayback, FileFromNginxPlaysToTheEnd) {
    Peers::requireNginx();
    auto url = URL::string(Peers::publish(MediaFixtures::h264AacMkv(), "layer-remote.mkv"));
    ASSERT_TRUE(url);
    playsToTheEndThroughTheStates(*url, 2.0);
}

TEST_F(LayerPlayback, HlsPlaylistFromNginxPlaysToTheEnd) {
    Peers::requireNginx();
    auto url = URL::string(Peers::publishHlsPlaylist("layer-hls", 3, 1));
    ASSERT_TRUE(url);
    playsToTheEndThroughTheStates(*url, 3.0);
}

TEST_F(LayerPlayback, SubtitleOnlyMediaFailsWithNoStream) {
    FixtureSpec fixture;
    fixture.name = "layer-subtitles-only";
    fixture.videoCodec = "none";
    fixture.subtitles = {SubtitleTrackSpec("srt", "eng")};
    Playback run;
    run.start(fileURL(MediaFixtures::path(fixture)));
    ASSERT_TRUE(run.waitFinishes(1));
    ASSERT_TRUE(run.delegate->finishes[0]);
    EXPECT_EQ(run.delegate->finishes[0]->code, static_cast<long>(KZErrorCode::noStream));
    EXPECT_EQ(run.layer->state().get(), S::error);
    EXPECT_EQ(run.indexOf(S::readyToPlay), -1);
}

// The item closes at the end of the media and forgets its duration; the finish report still
// carries it, not a total of 0.
TEST_F(LayerPlayback, FinalReportCarriesTheDuration) {
    for (int i = 0; i < 5; ++i) {
        Playback run;
        run.start(fileURL(MediaFixtures::h264AacMp4()));
        ASSERT_TRUE(run.waitFinishes(1));
        ASSERT_FALSE(run.delegate->progress.empty());
        std::string reports;
        for (auto& p : run.delegate->progress)
            reports += std::to_string(p.current) + "/" + std::to_string(p.total) + " ";
        EXPECT_NEAR(run.delegate->progress.back().total, 2.0, 0.2) << reports;
    }
}

// A server that answers 404, and one that stalls half-way through the body: the layer ends in
// error with the engine's error, and the play list does not move on.
TEST_F(LayerPlayback, FailingServersEndInError) {
    struct Case {
        const char* name;
        std::function<HttpFake::Response()> response;
        KZErrorCode code;
        bool opens;
    };
    std::string clip10 = clip(10, "layer-stall");
    const Case cases[] = {
        {"not found", [] { return HttpFake::Response::withStatus(404); }, KZErrorCode::formatCreationFailed,
         false},
        {"stalled",
         [&] {
             auto stalling = HttpFake::Response::file(clip10);
             stalling.stallAt = std::filesystem::file_size(clip10) / 2;
             stalling.stall = std::chrono::minutes(10);
             return stalling;
         },
         KZErrorCode::demuxingFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFake fake;
        fake.route("/media.mkv", c.response());
        Playback run;
        // FFmpeg's default reconnects; a short stall limit keeps the test short.
        run.options->stallTimeLimit.set(3);
        auto failing = *URL::string(fake.url("/media.mkv"));
        run.start(failing);
        run.layer->set(std::vector<URL>{failing, fileURL(MediaFixtures::h264AacMp4())}, run.options);
        ASSERT_TRUE(run.waitFinishes(1));
        ASSERT_TRUE(run.delegate->finishes[0]);
        EXPECT_EQ(run.layer->state().get(), S::error);
        // The stalled server's first half holds what the open's analysis needs, whatever the
        // read-ahead meets meanwhile: it opens, plays, then ends in the stall's error.
        EXPECT_EQ(run.delegate->finishes[0]->code, static_cast<long>(c.code));
        EXPECT_EQ(run.indexOf(S::readyToPlay) >= 0, c.opens);
        MainLoop::runFor(0.2);
        EXPECT_EQ(run.layer->url(), failing);
        EXPECT_EQ(run.delegate->finishes.size(), 1u);
    }
}

// Paused, no tick reaches the delegate and the playhead holds; play resumes to the end.
TEST_F(LayerPlayback, PauseHoldsAndPlayResumes) {
    Playback run;
    run.start(fileURL(clip(3, "layer-pause")));
    ASSERT_TRUE(run.waitPlayhead(0.5));
    run.layer->pause();
    EXPECT_EQ(run.layer->state().get(), S::paused);
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    double held = run.layer->player()->playheadTime();
    size_t ticks = run.delegate->progress.size();
    MainLoop::runFor(0.3);
    EXPECT_EQ(run.delegate->progress.size(), ticks);
    EXPECT_NEAR(run.layer->player()->playheadTime(), held, 0.05);
    run.layer->play();
    ASSERT_TRUE(run.waitFinishes(1));
    EXPECT_FALSE(run.delegate->finishes[0]);
}

TEST_F(LayerPlayback, SeekWhilePlayingLandsAndPlaysOn) {
    Playback run;
    run.start(fileURL(clip(4, "layer-seek")));
    ASSERT_TRUE(run.waitPlayhead(0.2));
    std::vector<bool> results;
    run.layer->seek(2.5, true, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    ASSERT_TRUE(run.waitPlayhead(2.6));
    EXPECT_TRUE(isPlaying(run.layer->state().get()));
    ASSERT_TRUE(run.waitFinishes(1));
}

// A seek made before the media is open answers false at once and lands after readyToPlay.
TEST_F(LayerPlayback, SeekBeforeReadyLandsOnceOpen) {
    // The seek must come before the opening ends. The opening runs on its own threads, so on a
    // busy machine it can end before the test's next line; such a round says nothing and is
    // made again with a fresh layer.
    std::unique_ptr<Playback> early;
    for (int round = 0; round < 10 && !early; ++round) {
        auto attempt = std::make_unique<Playback>();
        attempt->start(fileURL(clip(4, "layer-early-seek")));
        // Its own record: a late answer of a dropped round lands there, not in the next one's.
        auto results = std::make_shared<std::vector<bool>>();
        attempt->layer->seek(2.0, true, [results](bool ok) { results->push_back(ok); });
        if (*results == std::vector<bool>{false}) early = std::move(attempt);
    }
    ASSERT_TRUE(early) << "the media was open before every early seek";
    Playback& run = *early;
    EXPECT_EQ(run.layer->shouldSeekTo(), 2.0);
    ASSERT_TRUE(run.waitState(S::readyToPlay));
    ASSERT_TRUE(waitFor([&] { return run.layer->shouldSeekTo() == 0; }));
    ASSERT_TRUE(run.waitFinishes(1));
    // Playback started at the target: no tick before it once playing.
    auto& progress = run.delegate->progress;
    ASSERT_FALSE(progress.empty());
    size_t playing = 0;
    while (playing < progress.size() && progress[playing].current < 1.5)
        ++playing;
    EXPECT_LT(playing, 3u) << "first report at " << progress.front().current;
}

// The media closes at its end: play() and a later seek open it again and play.
TEST_F(LayerPlayback, ReplayAndSeekAfterTheEnd) {
    Playback run;
    run.start(fileURL(clip(1.5, "layer-replay")));
    ASSERT_TRUE(run.waitFinishes(1));
    run.delegate->progress.clear();
    run.layer->play();
    ASSERT_TRUE(run.waitFinishes(2));
    EXPECT_FALSE(run.delegate->finishes[1]);
    // Played from the start again (a tick or two before the reopen may still show the old
    // position).
    EXPECT_TRUE(std::any_of(run.delegate->progress.begin(), run.delegate->progress.end(),
                            [](const RecordingLayerDelegate::Progress& p) { return p.current < 0.3; }));

    run.delegate->progress.clear();
    // The clock stopped near 1.2 s: a target within a second of it is still sought.
    run.layer->seek(1.0);
    ASSERT_TRUE(run.waitFinishes(3));
    EXPECT_FALSE(run.delegate->finishes[2]);
    // Played from the target on: no tick from the part before it.
    ASSERT_FALSE(run.delegate->progress.empty());
    EXPECT_GE(run.delegate->progress[run.delegate->progress.size() - 2].current, 1.1);
    for (auto& p : run.delegate->progress)
        EXPECT_FALSE(p.current > 0.1 && p.current < 0.9) << p.current;
    EXPECT_EQ(run.layer->state().get(), S::playFinished);
}

TEST_F(LayerPlayback, LoopingCountsPassesWithoutFinishing) {
    Playback run;
    run.options->isLoopPlay = true;
    std::vector<int> loops;
    run.start(fileURL(clip(1, "layer-loop")));
    auto subscription = run.layer->loopCount().sinkChanges([&](const int& n) { loops.push_back(n); });
    ASSERT_TRUE(waitFor([&] { return run.layer->loopCount().get() >= 2; }));
    EXPECT_EQ(loops[0], 1);
    EXPECT_EQ(loops[1], 2);
    EXPECT_TRUE(run.delegate->finishes.empty());
    EXPECT_TRUE(isPlaying(run.layer->state().get()));
}

TEST_F(LayerPlayback, PlayListPlaysEachEntryInTurn) {
    Playback run;
    auto first = fileURL(clip(1, "layer-list-1"));
    auto second = fileURL(clip(1.5, "layer-list-2"));
    run.start(first);
    run.layer->set(std::vector<URL>{first, second}, run.options);
    ASSERT_TRUE(run.waitFinishes(2));
    EXPECT_FALSE(run.delegate->finishes[0]);
    EXPECT_FALSE(run.delegate->finishes[1]);
    EXPECT_EQ(run.layer->url(), second);
    ASSERT_GE(run.delegate->progress.size(), 2u);
    EXPECT_NEAR(run.delegate->progress[run.delegate->progress.size() - 2].total, 1.5, 0.15);
    MainLoop::runFor(0.2);
    EXPECT_EQ(run.delegate->finishes.size(), 2u); // nothing after the last entry
}

// A layer stopped and released, or an engine shut down, at any moment of its opening: the
// open must not be taken for done after the shutdown, and no read may start on the closed
// input (under AddressSanitizer that read was a use after free, without it a crash).
TEST_F(LayerPlayback, StopOrShutdownDuringTheOpeningNeverCrashes) {
    URL url = fileURL(clip(2, "layer-stop-opening"));
    for (int cycle = 0; cycle < 200; ++cycle) {
        auto delay = std::chrono::microseconds((cycle * 379) % 3000);
        {
            auto options = std::make_shared<RecordingOptions>();
            auto layer = KZPlayerLayer::make(url, options, std::make_shared<RecordingLayerDelegate>());
            std::this_thread::sleep_for(delay);
            layer->stop();
        }
        {
            auto engine = KZPlayer::make(url, std::make_shared<KZOptions>());
            engine->prepareToPlay();
            // Half the cycles let the main loop run, so the open's reports come in between.
            if (cycle % 2) MainLoop::runFor(std::chrono::duration<double>(delay).count());
            else std::this_thread::sleep_for(delay);
            engine->shutdown();
        }
    }
    // The last media still plays through a layer made afterwards.
    Playback run;
    run.start(url);
    EXPECT_TRUE(run.waitFinishes(1));
}

// Stopped half-way, the layer reports inited and releases the media; play() starts afresh.
TEST_F(LayerPlayback, StopAndReuse) {
    Playback run;
    run.start(fileURL(clip(3, "layer-stop")));
    ASSERT_TRUE(run.waitPlayhead(0.3));
    run.layer->stop();
    EXPECT_EQ(run.layer->state().get(), S::inited);
    EXPECT_EQ(run.engine()->playbackState(), MediaPlaybackState::stopped);
    EXPECT_FALSE(run.engine()->isReadyToPlay());
    ASSERT_EQ(run.options->finishedAt.size(), 1u);
    EXPECT_GT(run.options->finishedAt[0], 0.2);

    run.delegate->progress.clear();
    run.layer->play();
    ASSERT_TRUE(run.waitFinishes(1));
    EXPECT_FALSE(run.delegate->finishes[0]);
    EXPECT_LT(run.delegate->progress.front().current, 0.5);
    // Its handlers are back: a remote pause reaches it.
    run.layer->play();
    EXPECT_EQ(MPRemoteCommandCenter::shared().pauseCommand->send(), MPRemoteCommandHandlerStatus::success);
    EXPECT_EQ(run.layer->state().get(), S::paused);
}

// The app going away pauses; an interruption that ends with "should resume" plays again; a
// route change (the engine flushes audio) leaves playback going.
TEST_F(LayerPlayback, NotificationsWhilePlaying) {
    Playback run;
    run.start(fileURL(clip(4, "layer-notifications")));
    ASSERT_TRUE(run.waitState(S::bufferingCompleted));
    auto center = NotificationCenter::defaultCenter();
    center->post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(run.layer->state().get(), S::paused);
    EXPECT_EQ(run.engine()->playbackState(), MediaPlaybackState::paused);
    // With hardware decoding the engine re-seeks to its playhead on return and ends paused;
    // playback does not resume by itself.
    center->post(UIApplicationWillEnterForegroundNotification);
    center->post(UIApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(waitFor([&] { return run.engine()->playbackState() == MediaPlaybackState::paused; }));
    MainLoop::runFor(0.05);
    EXPECT_EQ(run.layer->state().get(), S::paused);

    center->post(AVAudioSessionInterruptionNotification, nullptr,
                 {{AVAudioSessionInterruptionTypeKey, 0ul}, {AVAudioSessionInterruptionOptionKey, 1ul}});
    EXPECT_TRUE(isPlaying(run.layer->state().get()));
    double before = run.layer->player()->playheadTime();
    center->post(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                 {{AVAudioSessionRouteChangeReasonKey,
                   static_cast<unsigned long>(AVAudioSessionRouteChangeReason::oldDeviceUnavailable)}});
    ASSERT_TRUE(run.waitPlayhead(before + 0.3));
    EXPECT_TRUE(isPlaying(run.layer->state().get()));

    center->post(AVAudioSessionInterruptionNotification, nullptr, {{AVAudioSessionInterruptionTypeKey, 1ul}});
    EXPECT_EQ(run.layer->state().get(), S::paused);
}

// The presentation times of the pictures a view shows.
class ShownPictures : public VideoDisplaySink {
public:
    void display(const DisplayedFrame& frame) override {
        std::lock_guard lock(mutex_);
        times_.push_back(frame.presentationTime.seconds());
    }
    std::optional<double> last() const {
        std::lock_guard lock(mutex_);
        return times_.empty() ? std::nullopt : std::optional<double>(times_.back());
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> times_;
};

// A position set from the desktop's media controls while paused: the play stays paused, the
// picture of the new position shows, and no spinner stands (the engine left its seek).
TEST_F(LayerPlayback, RemotePositionWhilePausedShowsTheLandingAndStaysPaused) {
    Playback run;
    run.start(fileURL(clip(8, "layer-remote-paused")));
    ASSERT_TRUE(run.waitPlayhead(0.5));
    auto shown = std::make_shared<ShownPictures>();
    run.engine()->videoView()->displayLayer()->setSink(shown);
    run.layer->pause();
    ASSERT_TRUE(run.waitState(S::paused));
    const double start = run.engine()->item()->startTime().seconds();
    for (double target : {5.0, 2.0}) {
        SCOPED_TRACE("position " + std::to_string(target));
        MPChangePlaybackPositionCommandEvent position(target);
        EXPECT_EQ(MPRemoteCommandCenter::shared().changePlaybackPositionCommand->send(position),
                  MPRemoteCommandHandlerStatus::success);
        // The picture covering the target: at most a frame before it.
        ASSERT_TRUE(waitFor([&] {
            auto t = shown->last();
            return t && *t - start > target - 0.05 && *t - start <= target + 0.001;
        })) << "last picture shown at " << shown->last().value_or(-1) - start;
        ASSERT_TRUE(waitFor([&] { return run.engine()->playbackState() == MediaPlaybackState::paused; }))
            << "engine state " << int(run.engine()->playbackState());
        EXPECT_EQ(run.layer->state().get(), S::paused);
        EXPECT_FALSE(isInProgress(run.layer->state().get()));
        EXPECT_NEAR(run.engine()->playheadTime(), target, 0.05);
        // Still paused: the clock stands at the landing.
        MainLoop::runFor(0.3);
        EXPECT_NEAR(run.engine()->playheadTime(), target, 0.05);
        EXPECT_EQ(run.engine()->playbackState(), MediaPlaybackState::paused);
    }
}

// Commands sent through the shared centre drive the real playback.
TEST_F(LayerPlayback, RemoteCommandsDriveThePlayback) {
    Playback run;
    run.options->customSkipForwardInterval = 2;
    run.start(fileURL(clip(5, "layer-remote")));
    ASSERT_TRUE(run.waitPlayhead(0.3));
    auto& center = MPRemoteCommandCenter::shared();
    double before = run.layer->player()->playheadTime();
    MPSkipIntervalCommandEvent skip(2);
    EXPECT_EQ(center.skipForwardCommand->send(skip), MPRemoteCommandHandlerStatus::success);
    ASSERT_TRUE(run.waitPlayhead(before + 2));
    EXPECT_EQ(center.pauseCommand->send(), MPRemoteCommandHandlerStatus::success);
    EXPECT_EQ(run.layer->state().get(), S::paused);
    EXPECT_EQ(center.togglePlayPauseCommand->send(), MPRemoteCommandHandlerStatus::success);
    EXPECT_TRUE(isPlaying(run.layer->state().get()));
    ASSERT_TRUE(waitFor([&] {
        auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        return info && info->count(MPNowPlayingInfoPropertyElapsedPlaybackTime) &&
               std::any_cast<double>(info->at(MPNowPlayingInfoPropertyElapsedPlaybackTime)) > before + 2;
    }));
    EXPECT_EQ(center.stopCommand->send(), MPRemoteCommandHandlerStatus::success);
    EXPECT_EQ(run.layer->state().get(), S::inited);
    EXPECT_EQ(run.engine()->playbackState(), MediaPlaybackState::stopped);
    EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
}
