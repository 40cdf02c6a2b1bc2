// URL changes and play lists, stop and reuse, and the notifications the layer answers, over the
// recording engine. Notifications are posted on the default centre as the platform posts them.

#include "KZPlayerCore/Player/Layer/tests/LayerTestSupport.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIViewController.h"

#include <thread>

using S = KZPlayerState;
using PS = MediaPlaybackState;
using LS = MediaLoadState;

namespace {
// Posts with no sending object. Several tests check the layer straight after this call, without
// settle(), so they rely on the handlers having run before it returns.
void post(const char* name, std::map<std::string, std::any> userInfo = {}) {
    NotificationCenter::defaultCenter()->post(name, nullptr, std::move(userInfo));
}
} // namespace

// Pausing first makes the two outcomes differ: the same URL must give a bare "play" and no
// replace, while another URL must replace the engine's media.
TEST_F(LayerTest, NewURLReopensAndSameURLOnlyPlays) {
    make();
    openAndPlay();
    layer->pause();
    settle();
    // Cleared only after settle(), so that nothing the pause left queued is counted with the calls
    // below.
    engine->calls.clear();
    delegate->states.clear();

    layer->set(mediaURL("a.mp4"), options);
    settle();
    EXPECT_EQ(engine->calls, std::vector<std::string>{"play"});
    EXPECT_TRUE(engine->replacedWith.empty());

    // Only the engine's calls are cleared here. The delegate's states keep running across both
    // halves for the last check.
    engine->calls.clear();
    layer->set(mediaURL("b.mp4"), options);
    EXPECT_EQ(layer->url(), mediaURL("b.mp4"));
    settle();
    ASSERT_EQ(engine->replacedWith.size(), 1u);
    EXPECT_EQ(engine->replacedWith[0], mediaURL("b.mp4"));
    EXPECT_EQ(layer->subManager()->url(), mediaURL("b.mp4"));
    // One sequence over both calls: bufferingCompleted comes from resuming a.mp4, then inited and
    // preparing from the change to b.mp4.
    EXPECT_EQ(delegate->states, (std::vector<S>{S::bufferingCompleted, S::inited, S::preparing}));
}

// With auto play off, the change ends in the engine's shutdown and inited, where the test above
// reaches preparing. The exact call list also shows that nothing was prepared or played.
TEST_F(LayerTest, URLChangeWithoutAutoPlayOnlyResets) {
    make(false);
    auto other = std::make_shared<RecordingOptions>();
    other->isAutoPlay = false;
    layer->set(mediaURL("b.mp4"), other);
    settle();
    EXPECT_EQ(layer->options(), other);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"replace https://media.invalid/b.mp4", "shutdown"}));
    EXPECT_EQ(layer->state().get(), S::inited);
}

// From another thread the options are stored at once and the URL change happens on the main
// thread.
TEST_F(LayerTest, SetFromAnotherThreadChangesTheURLOnTheMainThread) {
    make();
    auto other = std::make_shared<RecordingOptions>();
    // The join means set() has returned before the checks. The URL is still a.mp4 then, because
    // the change waits for the main loop, which runs in settle().
    std::thread([&] { layer->set(mediaURL("c.mp4"), other); }).join();
    EXPECT_EQ(layer->options(), other);
    EXPECT_EQ(layer->url(), mediaURL("a.mp4"));
    settle();
    EXPECT_EQ(layer->url(), mediaURL("c.mp4"));
    EXPECT_EQ(engine->replacedWith, std::vector<URL>{mediaURL("c.mp4")});
}

// Walks a list of three in both directions. The layer starts on a.mp4, so even the first entry
// counts as a new URL and is replaced.
TEST_F(LayerTest, PlayListStepsAndStopsAtItsEnds) {
    make();
    auto list = std::vector<URL>{mediaURL("1.mp4"), mediaURL("2.mp4"), mediaURL("3.mp4")};
    layer->set(list, options);
    settle();
    EXPECT_EQ(layer->url(), list[0]);
    layer->playPreviousURL(); // already first
    settle();
    EXPECT_EQ(layer->url(), list[0]);

    // The end of each media moves to the next entry; the last one ends there.
    for (size_t i = 1; i < list.size(); ++i) {
        // Each step has to open the new media again before it can end. With i = 1 the end of 1.mp4
        // leads to 2.mp4, with i = 2 the end of 2.mp4 leads to 3.mp4.
        openAndPlay();
        finishAtEnd();
        settle();
        EXPECT_EQ(layer->url(), list[i]);
    }
    openAndPlay();
    finishAtEnd();
    settle();
    EXPECT_EQ(layer->url(), list[2]);
    // Exactly three replacements: neither stepping back from the first entry nor the end of the
    // last one reopened anything.
    EXPECT_EQ(engine->replacedWith, (std::vector<URL>{list[0], list[1], list[2]}));

    // Going back to the middle entry also prepares the failure check below: a next entry exists
    // there, so a wrong advance would show.
    layer->playPreviousURL();
    settle();
    EXPECT_EQ(layer->url(), list[1]);
    // Auto play has to be on after a step, since a URL change without it only resets the layer.
    EXPECT_TRUE(options->isAutoPlay.get());

    // A failed media does not advance.
    layer->finish(engine, NSError("KZErrorDomain", 1));
    // Lets a queued advance run before the check, which could otherwise pass too early.
    settle();
    EXPECT_EQ(layer->url(), list[1]);
}

TEST_F(LayerTest, EmptyPlayListReplacesOptionsAndKeepsTheURL) {
    make();
    layer->set(std::vector<URL>{mediaURL("1.mp4"), mediaURL("2.mp4")}, options);
    settle();
    auto other = std::make_shared<RecordingOptions>();
    layer->set(std::vector<URL>{}, other);
    settle();
    EXPECT_EQ(layer->options(), other);
    EXPECT_TRUE(layer->urls().empty());
    EXPECT_EQ(layer->url(), mediaURL("1.mp4"));
    // 2.mp4 followed in the replaced list, so a leftover of that list would show here as a URL
    // change.
    layer->playNextURL();
    settle();
    EXPECT_EQ(layer->url(), mediaURL("1.mp4"));
}

TEST_F(LayerTest, StopReleasesTheMediaAndReportsWhereItStopped) {
    make();
    openAndPlay();
    // A playhead and a rate that stand out, so that the reported position and the rate's return to
    // 1 can be told from untouched values.
    engine->playhead = 33;
    engine->rate = 2;
    // Something must be set beforehand, or the check that stop() removes it would prove nothing.
    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(MPNowPlayingInfo{});
    layer->stop();
    settle();
    EXPECT_EQ(layer->state().get(), S::inited);
    EXPECT_EQ(delegate->states.back(), S::inited);
    EXPECT_EQ(engine->count("shutdown"), 1);
    EXPECT_EQ(engine->rate, 1);
    EXPECT_EQ(options->finishedAt, std::vector<double>{33});
    EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
    EXPECT_EQ(layer->subtitleViewController()->view()->superview(), nullptr);
}

// After stop() the layer hears nothing; used again, it hears its notifications and commands
// again (registered symmetrically with the prepare).
TEST_F(LayerTest, StoppedLayerIsDeafUntilReused) {
    make();
    openAndPlay();
    auto& center = MPRemoteCommandCenter::shared();
    // The command centre is shared, so the test compares with this count instead of assuming a
    // fixed number of handlers.
    auto handlers = center.playCommand->targetCount();
    layer->stop();
    EXPECT_EQ(center.playCommand->targetCount(), handlers - 1);

    engine->calls.clear();
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 1ul}});
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_EQ(layer->state().get(), S::inited);

    // The handlers are registered by play() itself: the count is checked before the media has
    // opened.
    layer->play(); // prepares afresh
    EXPECT_EQ(center.playCommand->targetCount(), handlers);
    openAndPlay();
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 1ul}});
    EXPECT_EQ(layer->state().get(), S::paused);
    EXPECT_EQ(center.playCommand->send(), MPRemoteCommandHandlerStatus::success);
    EXPECT_TRUE(isPlaying(layer->state().get()));
}

// After stop() the same URL opens again.
TEST_F(LayerTest, SameURLAfterStopReopens) {
    // The counterpart of the same-URL case above: after stop() an equal URL must not be taken for
    // media that is still open, so it is replaced and prepared.
    make();
    openAndPlay();
    layer->stop();
    layer->set(mediaURL("a.mp4"), options);
    settle();
    EXPECT_EQ(engine->replacedWith, std::vector<URL>{mediaURL("a.mp4")});
    EXPECT_EQ(layer->state().get(), S::preparing);
}

TEST_F(LayerTest, BackgroundPausesUnlessBackgroundPlayIsAllowed) {
    struct Case {
        const char* name;
        bool playing;
        bool canPlayInBackground;
        S after;
        int engineBackgroundCalls;
    };
    const Case cases[] = {
        {"playing", true, false, S::paused, 0},
        {"playing, background allowed", true, true, S::bufferingCompleted, 1},
        {"paused", false, false, S::paused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each row, so that calls from an earlier row cannot enter its counts.
        engine = std::make_shared<RecordingEngine>();
        options->canPlayInBackground = c.canPlayInBackground;
        make();
        openAndPlay();
        // Paused before the calls are cleared, so this pause is not counted as one caused by the
        // notification.
        if (!c.playing) layer->pause();
        engine->calls.clear();
        post(UIApplicationDidEnterBackgroundNotification);
        EXPECT_EQ(layer->state().get(), c.after);
        EXPECT_EQ(engine->count("entersBackground"), c.engineBackgroundCalls);
        // Only the first row expects a pause: the second may go on in the background, and the
        // third is paused already.
        EXPECT_EQ(engine->count("pause"), c.playing && !c.canPlayInBackground ? 1 : 0);
        // The old layer has to go before the next row posts, or it could answer that notification
        // too.
        layer.reset();
        settle();
    }
}

TEST_F(LayerTest, ForegroundIsPassedToTheEngine) {
    make();
    openAndPlay();
    post(UIApplicationWillEnterForegroundNotification);
    post(UIApplicationDidBecomeActiveNotification); // no picture in picture to end
    // Two notifications but one call: becoming active does not tell the engine a second time.
    EXPECT_EQ(engine->count("entersForeground"), 1);
    EXPECT_TRUE(isPlaying(layer->state().get()));
    // The engine's re-seek on return ends paused; its report moves the layer there.
    engine->playback = PS::paused;
    // The layer reads the engine's playback state when a load report arrives, so the paused value
    // set above takes effect here.
    layer->changedLoadState(engine);
    EXPECT_EQ(layer->state().get(), S::paused);
}

TEST_F(LayerTest, AudioInterruptions) {
    struct Case {
        const char* name;
        std::map<std::string, std::any> info;
        S after; // from bufferingCompleted, or from paused for the "ended" rows
        bool fromPaused;
    };
    // The 1u row matters because std::any_cast needs the exact type: a cast to unsigned long alone
    // would miss an unsigned int. Missing, non-integer and unknown types must leave playback as it
    // is.
    const Case cases[] = {
        {"began", {{AVAudioSessionInterruptionTypeKey, 1ul}}, S::paused, false},
        {"began as another integer type", {{AVAudioSessionInterruptionTypeKey, 1u}}, S::paused, false},
        {"no user info", {}, S::bufferingCompleted, false},
        {"not an integer",
         {{AVAudioSessionInterruptionTypeKey, std::string("1")}},
         S::bufferingCompleted,
         false},
        {"unknown type", {{AVAudioSessionInterruptionTypeKey, 7ul}}, S::bufferingCompleted, false},
        {"ended, should resume",
         {{AVAudioSessionInterruptionTypeKey, 0ul}, {AVAudioSessionInterruptionOptionKey, 1ul}},
         S::bufferingCompleted,
         true},
        {"ended without resuming",
         {{AVAudioSessionInterruptionTypeKey, 0ul}, {AVAudioSessionInterruptionOptionKey, 0ul}},
         S::paused,
         true},
        {"ended without options", {{AVAudioSessionInterruptionTypeKey, 0ul}}, S::paused, true},
    };
    make();
    openAndPlay();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one layer, so each first brings it to its own starting state and does not
        // depend on how the row before ended.
        if (c.fromPaused)
            layer->pause();
        else
            layer->play();
        post(AVAudioSessionInterruptionNotification, c.info);
        EXPECT_EQ(layer->state().get(), c.after);
    }
}
