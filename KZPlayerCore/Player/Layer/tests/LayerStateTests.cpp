// The layer's state machine, progress tick, seeks and URL changes over the recording engine.

#include "KZPlayerCore/Player/Layer/tests/LayerTestSupport.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "Platform/CoreMedia/MediaEnd.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIViewController.h"

#include <cmath>
#include <limits>

using S = KZPlayerState;
using PS = MediaPlaybackState;
using LS = MediaLoadState;

// prepareToPlay also tells the engine to play, so the first load report moves preparing to
// buffering before the media is open; then ready, buffering again through play(), and complete.
TEST_F(LayerTest, NormalStartReportsTheStatesInOrder) {
    make();
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"prepareToPlay", "play"}));
    engine->load = LS::loading;
    layer->changedLoadState(engine);
    openAndPlay();
    EXPECT_EQ(delegate->states, (std::vector<S>{S::preparing, S::buffering, S::readyToPlay, S::buffering,
                                                S::bufferingCompleted}));
    EXPECT_EQ(layer->state().get(), S::bufferingCompleted);
    // The first measured buffering is the start-up: count 0, from prepare until playable.
    ASSERT_EQ(delegate->buffered.size(), 1u);
    EXPECT_EQ(delegate->buffered[0].first, 0);
    EXPECT_EQ(layer->bufferedCount(), 1);
}

TEST_F(LayerTest, StartupMeasurementCoversTheTimeFromPrepareToPlayable) {
    make();
    clock.advance(2.5);
    openAndPlay();
    ASSERT_EQ(delegate->buffered.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->buffered[0].second, 2.5);
    // A rebuffering that leaves bufferingCompleted is measured and counted from 1.
    engine->load = LS::loading;
    layer->changedLoadState(engine);
    clock.advance(0.75);
    engine->load = LS::playable;
    layer->changedLoadState(engine);
    ASSERT_EQ(delegate->buffered.size(), 2u);
    EXPECT_EQ(delegate->buffered[1].first, 1);
    EXPECT_DOUBLE_EQ(delegate->buffered[1].second, 0.75);
}

TEST_F(LayerTest, LoadReportsFollowTheEngine) {
    struct Case {
        const char* name;
        PS playback;
        LS load;
        S before;
        S after;
    };
    const Case cases[] = {
        {"paused", PS::paused, LS::playable, S::bufferingCompleted, S::paused},
        {"playing and playable", PS::playing, LS::playable, S::buffering, S::bufferingCompleted},
        {"playing, not playable", PS::playing, LS::loading, S::bufferingCompleted, S::buffering},
        {"seeking changes nothing", PS::seeking, LS::loading, S::bufferingCompleted, S::bufferingCompleted},
        {"finished keeps the state", PS::finished, LS::playable, S::readyToPlay, S::readyToPlay},
        {"stopped keeps the state", PS::stopped, LS::idle, S::paused, S::paused},
    };
    make(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->ready = true;
        engine->playback = PS::playing;
        engine->load = c.before == S::bufferingCompleted ? LS::playable : LS::loading;
        if (c.before == S::paused)
            layer->pause();
        else if (c.before == S::readyToPlay)
            layer->readyToPlay(engine);
        else
            layer->changedLoadState(engine);
        ASSERT_EQ(layer->state().get(), c.before);
        engine->playback = c.playback;
        engine->load = c.load;
        layer->changedLoadState(engine);
        EXPECT_EQ(layer->state().get(), c.after);
    }
}

// An equal assignment runs no side effect and sends no report, but the stream publishes it.
TEST_F(LayerTest, EqualStateIsPublishedButNotReported) {
    make(false);
    std::vector<S> published;
    auto subscription = layer->state().sinkChanges([&](const S& s) { published.push_back(s); });
    layer->pause();
    layer->pause();
    settle();
    EXPECT_EQ(published, (std::vector<S>{S::paused, S::paused}));
    EXPECT_EQ(delegate->states, std::vector<S>{S::paused});
}

// Subscribers hear a change before the property reads the new value.
TEST_F(LayerTest, SubscribersHearTheValueBeforeItIsStored) {
    make(false);
    std::vector<std::pair<S, S>> seen;
    auto subscription =
        layer->state().sinkChanges([&](const S& s) { seen.emplace_back(s, layer->state().get()); });
    layer->pause();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, S::paused);
    EXPECT_EQ(seen[0].second, S::inited);
}

// The tick runs 24 times a second while playing, on the manual clock, and stops when paused.
TEST_F(LayerTest, ProgressTicksWhilePlayingOnly) {
    make();
    openAndPlay(60);
    engine->playhead = 12;
    engine->playable = 20;
    delegate->progress.clear();
    for (int i = 0; i < 24; ++i) {
        clock.advance(1.0 / 24 + 1e-6);
        settle();
    }
    EXPECT_EQ(delegate->progress.size(), 24u);
    ASSERT_FALSE(delegate->progress.empty());
    EXPECT_EQ(delegate->progress.back().current, 12);
    EXPECT_EQ(delegate->progress.back().playable, 20);
    EXPECT_EQ(delegate->progress.back().total, 60);

    layer->pause();
    settle();
    size_t before = delegate->progress.size();
    clock.advance(5);
    settle();
    EXPECT_EQ(delegate->progress.size(), before);
}

// The position reached is reported every 5 s of play, at a pause and where a seek landed, so
// that the app can keep it through a crash; nothing once the play has failed.
TEST_F(LayerTest, ThePositionReachedIsReportedEveryFewSecondsAtAPauseAndWhereASeekLands) {
    make();
    openAndPlay(60);
    options->reachedAt.clear();
    for (int tick = 1; tick <= 12 * 24; ++tick) {
        engine->playhead = tick / 24.0;
        clock.advance(1.0 / 24 + 1e-6);
        settle();
    }
    EXPECT_EQ(options->reachedAt, (std::vector<double>{5, 10}));
    engine->playhead = 12.5;
    layer->pause();
    settle();
    ASSERT_EQ(options->reachedAt.size(), 3u) << "the pause was not reported";
    EXPECT_EQ(options->reachedAt.back(), 12.5);
    layer->seek(30.0);
    ASSERT_FALSE(engine->seeks.empty());
    engine->playhead = 30;
    engine->answerSeek(true);
    settle();
    ASSERT_EQ(options->reachedAt.size(), 4u) << "the seek's landing was not reported";
    EXPECT_EQ(options->reachedAt.back(), 30);

    layer->finish(engine, NSError("KZErrorDomain", 5));
    settle();
    layer->pause();
    for (int tick = 0; tick < 24 * 6; ++tick) {
        engine->playhead += 1.0 / 24;
        clock.advance(1.0 / 24 + 1e-6);
        settle();
    }
    EXPECT_EQ(options->reachedAt.size(), 4u) << "reported after the failure";
}

TEST_F(LayerTest, TickWhileNotReadyDoesNothing) {
    make();
    engine->load = LS::loading;
    layer->changedLoadState(engine); // buffering: the timer runs
    settle();
    clock.advance(1);
    settle();
    EXPECT_TRUE(delegate->progress.empty());
}

// A tick stores the display size (the video view's while the subtitle view has none) and
// turns buffering into bufferingCompleted once the engine plays from a playable buffer.
TEST_F(LayerTest, TickUpdatesSubtitlesAndCompletesBuffering) {
    make();
    engine->ready = true;
    engine->playback = PS::playing;
    engine->load = LS::loading;
    layer->changedLoadState(engine);
    ASSERT_EQ(layer->state().get(), S::buffering);
    layer->subtitleViewController()->view()->setFrame({0, 0, 0, 0});
    engine->load = LS::playable;
    layer->play(3.0);
    EXPECT_EQ(layer->subManager()->displaySize, (CGSize{640, 360}));
    EXPECT_EQ(layer->state().get(), S::bufferingCompleted);

    // While the engine seeks the subtitles are left alone, but the delegate still hears the time.
    layer->subtitleViewController()->view()->setFrame({0, 0, 320, 200});
    engine->playback = PS::seeking;
    size_t before = delegate->progress.size();
    layer->play(4.0);
    EXPECT_EQ(layer->subManager()->displaySize, (CGSize{640, 360}));
    EXPECT_EQ(delegate->progress.size(), before + 1);
}

TEST_F(LayerTest, PlayFromInitedPreparesAndPlaysOnceReady) {
    make(false);
    EXPECT_TRUE(engine->calls.empty());
    layer->play();
    settle();
    EXPECT_EQ(delegate->states, (std::vector<S>{S::preparing, S::buffering}));
    EXPECT_TRUE(options->isAutoPlay.get());
    // readyToPlay now plays by itself, since play() turned autoplay on.
    engine->calls.clear();
    engine->ready = true;
    layer->readyToPlay(engine);
    settle();
    EXPECT_EQ(engine->count("play"), 1);
    EXPECT_EQ(layer->state().get(), S::buffering);
}

TEST_F(LayerTest, IdleTimerIsOffOnlyWhilePlaying) {
    make();
    openAndPlay();
    auto& app = UIApplication::shared();
    layer->play();
    EXPECT_TRUE(app.isIdleTimerDisabled());
    layer->pause();
    EXPECT_FALSE(app.isIdleTimerDisabled());
    layer->play();
    layer->stop();
    EXPECT_FALSE(app.isIdleTimerDisabled());
}

TEST_F(LayerTest, SeekRules) {
    struct Case {
        const char* name;
        double time;
        bool autoPlay;
        bool ready;
        std::optional<double> engineSeek; // the engine's seek, when one is made
        std::optional<bool> immediate;    // the completion's value when it comes at once
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"not finite", nan, true, true, std::nullopt, false},
        {"infinite", std::numeric_limits<double>::infinity(), true, true, std::nullopt, false},
        {"within a second of the playhead", 10.5, true, true, std::nullopt, true},
        {"far away", 30, false, true, 30.0, std::nullopt},
        {"negative passes unchanged", -5, true, true, -5.0, std::nullopt},
        {"before the media is open", 30, true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<RecordingEngine>();
        make(false);
        engine->ready = c.ready;
        engine->playhead = 10;
        std::vector<bool> results;
        layer->seek(c.time, c.autoPlay, [&](bool ok) { results.push_back(ok); });
        if (c.engineSeek) {
            ASSERT_EQ(engine->seeks.size(), 1u);
            EXPECT_EQ(engine->seeks[0].time, *c.engineSeek);
            EXPECT_TRUE(results.empty());
            engine->answerSeek(true);
        } else {
            EXPECT_TRUE(engine->seeks.empty());
        }
        ASSERT_EQ(results.size(), 1u);
        if (c.immediate)
            EXPECT_EQ(results[0], *c.immediate);
        else
            EXPECT_TRUE(results[0]);
    }
}

// Within a second no seek is made, but autoPlay still resumes playback.
TEST_F(LayerTest, NearbySeekStillResumes) {
    make();
    openAndPlay();
    layer->pause();
    engine->playhead = 10;
    engine->calls.clear();
    layer->seek(10.5);
    EXPECT_EQ(engine->calls, std::vector<std::string>{"play"});
    EXPECT_TRUE(isPlaying(layer->state().get()));
}

// A seek answered true with autoPlay plays; one answered false does not.
TEST_F(LayerTest, SeekCompletionPlaysOnlyOnSuccess) {
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished);
        engine = std::make_shared<RecordingEngine>();
        make();
        openAndPlay();
        layer->pause();
        layer->seek(30);
        engine->calls.clear();
        engine->answerSeek(finished);
        EXPECT_EQ(engine->count("play"), finished ? 1 : 0);
        EXPECT_EQ(layer->state().get(), finished ? S::bufferingCompleted : S::paused);
    }
}

// A seek made before the media is open lands after readyToPlay; the remembered position is
// cleared once that seek completes, whatever its result.
TEST_F(LayerTest, EarlySeekLandsAfterReady) {
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished);
        engine = std::make_shared<RecordingEngine>();
        make();
        layer->seek(42);
        EXPECT_EQ(layer->shouldSeekTo(), 42);
        engine->ready = true;
        engine->durationValue = 60;
        layer->readyToPlay(engine);
        ASSERT_EQ(engine->seeks.size(), 1u);
        EXPECT_EQ(engine->seeks[0].time, 42);
        EXPECT_EQ(layer->shouldSeekTo(), 42);
        engine->answerSeek(finished);
        EXPECT_EQ(layer->shouldSeekTo(), 0);
    }
}

// With autoPlay false before the media is open, the next readyToPlay neither seeks nor plays.
TEST_F(LayerTest, EarlySeekWithoutAutoPlayWaitsForTheApp) {
    make();
    layer->seek(42, false, {});
    EXPECT_FALSE(options->isAutoPlay.get());
    engine->calls.clear();
    engine->ready = true;
    layer->readyToPlay(engine);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_EQ(layer->state().get(), S::readyToPlay);
}

// The awaitable seek resumes exactly once, also when the engine drops its completion.
TEST_F(LayerTest, AwaitableSeekResumesOnceEvenWhenDropped) {
    make();
    openAndPlay();
    int resumed = 0;
    std::optional<bool> value;
    layer->seekAsync(30, true, [&](bool ok) {
        ++resumed;
        value = ok;
    });
    settle();
    ASSERT_EQ(engine->seeks.size(), 1u);
    engine->seeks.clear(); // the engine went away without answering
    settle();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(value, false);

    layer->seekAsync(45, [&] { ++resumed; });
    settle();
    engine->answerSeek(true);
    settle();
    EXPECT_EQ(resumed, 2);
}

TEST_F(LayerTest, FinishWithoutErrorReportsTheEnd) {
    make();
    openAndPlay(60);
    engine->playable = 60;
    engine->playhead = 59.98;
    delegate->progress.clear();
    layer->finish(engine, std::nullopt);
    settle();
    ASSERT_EQ(delegate->progress.size(), 1u);
    // Where playback stopped, not the total.
    EXPECT_EQ(delegate->progress[0].current, 59.98);
    EXPECT_EQ(delegate->progress[0].total, 60);
    EXPECT_EQ(layer->state().get(), S::playFinished);
    ASSERT_EQ(delegate->finishes.size(), 1u);
    EXPECT_FALSE(delegate->finishes[0]);
    EXPECT_EQ(layer->bufferedCount(), 1);
}

TEST_F(LayerTest, FinishWithErrorReportsTheErrorAndPlayAgainPrepares) {
    make();
    engine->load = LS::loading;
    layer->changedLoadState(engine);
    delegate->progress.clear();
    layer->finish(engine, NSError("KZErrorDomain", 1));
    settle();
    EXPECT_TRUE(delegate->progress.empty());
    EXPECT_EQ(layer->state().get(), S::error);
    ASSERT_EQ(delegate->finishes.size(), 1u);
    ASSERT_TRUE(delegate->finishes[0]);
    EXPECT_EQ(delegate->finishes[0]->code, 1);
    engine->calls.clear();
    layer->play();
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"prepareToPlay", "play"}));
}

// The engine's end well before the media's length (a stream that ran out early): a failure
// that says where the media ended, no next entry; an end within the bounds is the end, and the
// stop after it records the whole length.
TEST_F(LayerTest, AnEndWellBeforeTheLengthFailsAndAnEndAtItRecordsTheWhole) {
    struct Case {
        double playhead, duration;
        bool early;
    };
    const Case cases[] = {{10, 30, true}, {0.66, 30, true}, {26, 30, false}, {30, 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.playhead) + " of " + std::to_string(c.duration));
        auto recording = std::make_shared<RecordingOptions>();
        options = recording;
        make();
        // An early end must not move on; a list holds what it would move to.
        if (c.early) layer->set(std::vector<URL>{mediaURL("1.mkv"), mediaURL("2.mkv")}, options);
        settle();
        openAndPlay(c.duration);
        engine->playhead = c.playhead;
        delegate->finishes.clear();
        layer->finish(engine, std::nullopt);
        settle();
        ASSERT_EQ(delegate->finishes.size(), 1u);
        if (c.early) {
            ASSERT_TRUE(delegate->finishes[0]);
            EXPECT_EQ(layer->state().get(), S::error);
            EXPECT_EQ(delegate->finishes[0]->localizedDescription(),
                      "The file ends at " + playTimeText(c.playhead) + " of 0:30.");
            EXPECT_EQ(std::stod(delegate->finishes[0]->userInfo.at(KZEarlyEndReachedKey)), c.playhead);
            EXPECT_EQ(std::stod(delegate->finishes[0]->userInfo.at(KZEarlyEndLengthKey)), c.duration);
            EXPECT_EQ(layer->url(), mediaURL("1.mkv")) << "the next entry started";
        } else {
            EXPECT_FALSE(delegate->finishes[0]);
            EXPECT_EQ(layer->state().get(), S::playFinished);
            layer->stop();
            ASSERT_FALSE(recording->finishedAt.empty());
            EXPECT_EQ(recording->finishedAt.back(), c.duration) << "played to its end, not recorded whole";
        }
        layer.reset();
        settle();
    }
}

// The media closes at its end: play() tries to seek to 0 and, when the closed media refuses,
// opens the same URL again and plays from the start.
TEST_F(LayerTest, ReplayAfterTheEndReopensWhenTheSeekIsRefused) {
    make();
    openAndPlay(60);
    engine->rate = 1.5f;
    finishAtEnd();
    engine->calls.clear();
    layer->play();
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_EQ(engine->seeks[0].time, 0);
    engine->answerSeek(false);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"seek 0", "replace https://media.invalid/a.mp4",
                                                       "shutdown", "prepareToPlay", "play"}));
    EXPECT_EQ(engine->rate, 1.5f);
    EXPECT_EQ(layer->state().get(), S::preparing);
    EXPECT_EQ(layer->shouldSeekTo(), 0);
    engine->ready = true;
    layer->readyToPlay(engine);
    EXPECT_TRUE(engine->seeks.empty());
    EXPECT_EQ(engine->count("play"), 2);
}

TEST_F(LayerTest, ReplayAfterTheEndSeeksWhenTheMediaStillTakesSeeks) {
    make();
    openAndPlay(60);
    finishAtEnd();
    engine->calls.clear();
    layer->play();
    engine->answerSeek(true);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"seek 0", "play"}));
}

// A seek after the end that the closed media refuses reopens it and lands once it is ready.
TEST_F(LayerTest, SeekAfterTheEndReopensAndLands) {
    make();
    openAndPlay(60);
    finishAtEnd();
    std::vector<bool> results;
    layer->seek(20, true, [&](bool ok) { results.push_back(ok); });
    engine->answerSeek(false);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(engine->count("replace https://media.invalid/a.mp4"), 1);
    EXPECT_EQ(layer->shouldSeekTo(), 20);
    engine->ready = true;
    layer->readyToPlay(engine);
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_EQ(engine->seeks[0].time, 20);
}

TEST_F(LayerTest, LoopCountAndBufferingFollowTheEngine) {
    make();
    std::vector<int> loops;
    auto subscription = layer->loopCount().sinkChanges([&](const int& n) { loops.push_back(n); });
    layer->playBack(engine, 1);
    layer->playBack(engine, 2);
    layer->changeBuffering(engine, 57);
    EXPECT_EQ(loops, (std::vector<int>{1, 2}));
    EXPECT_EQ(layer->bufferingProgress().get(), 57);
    engine->playback = PS::seeking;
    layer->changePlaybackState(engine);
    EXPECT_EQ(delegate->playbackStates, std::vector<PS>{PS::seeking});
}

// The playhead of ended or freshly (re)opened media is where an old clock stopped: a target near
// it is still sought, not taken as reached.
TEST_F(LayerTest, SeeksNearAStalePlayheadAreMade) {
    make();
    openAndPlay(3);
    engine->playhead = 1.2;
    layer->finish(engine, std::nullopt);
    layer->seek(1.0);
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_EQ(engine->seeks[0].time, 1.0);
    engine->answerSeek(false); // closed media: reopened, the seek waits for it

    engine->ready = true;
    layer->readyToPlay(engine);
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_EQ(engine->seeks[0].time, 1.0);
}

// A seek after the end that the media still takes positions it: the play that follows goes on
// from there instead of replaying from the start.
TEST_F(LayerTest, SeekAfterTheEndThatSucceedsPlaysFromThere) {
    make();
    openAndPlay(60);
    finishAtEnd();
    engine->calls.clear();
    layer->seek(20);
    engine->answerSeek(true);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"seek 20", "play"}));
    EXPECT_TRUE(isPlaying(layer->state().get()));
}
