// Audio and video of a real file through the pipeline's decode tracks onto one clock.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Output/tests/PipelinePlayback.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Records, for every frame shown, its time and the clock's time at that moment.
class ClockSink : public VideoDisplaySink {
public:
    explicit ClockSink(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer)
        : synchronizer_(std::move(synchronizer)) {}
    void display(const DisplayedFrame& frame) override {
        double clock = synchronizer_->currentTime().seconds();
        std::lock_guard lock(mutex_);
        shown_.push_back({frame.presentationTime.seconds(), clock, frame.hostTime});
    }
    struct Shown {
        double pts, clock, host;
    };
    std::vector<Shown> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return shown_.size();
    }
    void setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> s) {
        std::lock_guard lock(mutex_);
        synchronizer_ = std::move(s);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer_;
    std::vector<Shown> shown_;
};

struct Player {
    std::shared_ptr<PipelinePlayback> item;
    std::shared_ptr<AudioRenderer> audio;
    std::shared_ptr<VideoRenderView> video;
    std::shared_ptr<ClockSink> sink;
    float rate = 1;

    explicit Player(const std::string& path) : item(PipelinePlayback::open(path)) {
        auto synchronizer = AVSampleBufferRenderSynchronizer::make();
        audio = AudioRenderer::make(synchronizer);
        video = *VideoRenderView::make(std::make_shared<KZOptions>(), audio->synchronizer());
        audio->setRenderSource(item);
        video->setRenderSource(item);
        sink = std::make_shared<ClockSink>(synchronizer);
        video->displayLayer()->setSink(sink);
    }
    ~Player() {
        audio->pause();
        video->pause();
        item->shutdown();
        video->invalidate();
        video->serializationQueue()->sync([] {});
    }
    void play() {
        audio->play();
        video->play();
    }
    void pause() {
        audio->pause();
        video->pause();
    }
    // What the engine does after a completed seek.
    void seek(double seconds) {
        item->seek(seconds);
        audio->flush();
        video->flush();
        audio->synchronizer()->setRate(audio->synchronizer()->rate(),
                                       CMTime::make(llround(seconds * 1e6), 1000000));
    }
    double now() { return audio->synchronizer()->currentTime().seconds(); }
};

std::string clip() {
    return MediaFixtures::fromArguments(flashAndBeepArguments(8), "mkv", "flash-beep-8s");
}

} // namespace

TEST(PlaybackTests, FramesAreShownWhenTheAudioClockReachesThem) {
    Player p(clip());
    p.play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 1.5; }, 30));
    // The clock stops; the video output goes on. Every picture due by then is shown (the one
    // due last stays on show) and none after it: the pictures follow the clock, whatever the
    // machine's speed.
    p.audio->pause();
    double stoppedAt = p.now();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto shown = p.video->displayLayer()->displayedFrame();
            return shown && shown->presentationTime.seconds() > stoppedAt - 0.04 - 0.005;
        },
        30))
        << "the picture due when the clock stopped";
    auto shown = p.sink->shown();
    ASSERT_GT(shown.size(), 10u);
    for (const auto& s : shown)
        EXPECT_GE(s.clock, s.pts - 0.005) << "frame " << s.pts << " shown early";
    EXPECT_LE(shown.back().pts, stoppedAt + 0.005);
    EXPECT_NEAR(p.item->lastAudioTime().seconds(), stoppedAt, 1.2) << "audio is fed about a second ahead at most";
    EXPECT_GE(p.item->lastAudioTime().seconds(), stoppedAt - 0.1);
}

TEST(PlaybackTests, PauseFreezesTheClockAndThePicture) {
    Player p(clip());
    p.play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 0.6; }, 30));
    p.pause();
    double pausedAt = p.now();
    // The video output no longer takes frames: what it enqueued is all the layer will show,
    // and a picture that fell due just before the pause may still be on its way to the sink.
    p.video->serializationQueue()->sync([] {});
    double lastEnqueued = p.item->lastVideoTime().seconds();
    double due = std::min(lastEnqueued, pausedAt - 0.04 - 0.005);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto shown = p.video->displayLayer()->displayedFrame();
            return shown && shown->presentationTime.seconds() >= due;
        },
        30));
    size_t count = p.sink->count();
    // Long enough that a running clock would have moved far and shown several pictures.
    MainLoop::runFor(1.0);
    EXPECT_NEAR(p.now(), pausedAt, 1e-6);
    // A picture that fell due before the pause may still reach the sink during this second (the
    // layer hands it on after it took it from its queue); none due after the pause may.
    auto shown = p.sink->shown();
    for (size_t i = count; i < shown.size(); ++i)
        EXPECT_LE(shown[i].pts, pausedAt + 0.001) << "a picture due after the pause was shown";
    auto last = p.video->displayLayer()->displayedFrame();
    ASSERT_TRUE(last);
    EXPECT_LE(last->presentationTime.seconds(), pausedAt + 0.001);
    EXPECT_GE(last->presentationTime.seconds(), due);
    count = shown.size();

    p.play();
    // A clock that ran on while paused would stand a second or more ahead.
    EXPECT_NEAR(p.now(), pausedAt, 0.5) << "play after pause does not jump";
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.sink->count() > count + 3; }, 30));
}

TEST(PlaybackTests, DoubleRateRunsTheClockAndThePicturesTwiceAsFast) {
    Player p(clip());
    p.audio->setPlaybackRate(2);
    p.play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 0.2; }, 30));
    // Measured against the audio device's clock, which the timeline follows.
    auto device = p.audio->renderer()->deviceClock();
    double media0 = p.now(), device0 = device->seconds();
    MainLoop::runFor(1.0);
    double rate = (p.now() - media0) / (device->seconds() - device0);
    EXPECT_NEAR(rate, 2.0, 0.05);
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer decoding runs below twice real time: the pictures cannot keep pace";
#endif
    // Pictures follow the doubled clock: one from past 1.5 s of media comes out. On a busy
    // machine decoding may fall behind for a while and late pictures are skipped, so this waits
    // for it rather than reading the sink after a fixed second.
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            auto shown = p.sink->shown();
            return !shown.empty() && shown.back().pts > 1.5;
        },
        30))
        << "the pictures keep pace with the doubled clock";
}

TEST(PlaybackTests, SeekFlushesAndRefillsFromTheTarget) {
    Player p(clip());
    p.play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 0.5; }, 30));
    p.seek(5.0);
    size_t before = p.sink->count();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 5.4 && p.sink->count() > before + 5; }, 30));
    auto shown = p.sink->shown();
    // A picture already on its way to the screen when the queues were flushed may still come
    // (under a sanitizer on a busy machine, one did); none may come once the target's have begun.
    size_t first = before;
    while (first < shown.size() && shown[first].pts < 4.9)
        ++first;
    EXPECT_LE(first - before, 2u) << "pictures from before the seek kept coming after the flush";
    for (size_t i = first; i < shown.size(); ++i)
        EXPECT_GE(shown[i].pts, 4.9) << "a picture from before the seek among the target's";
    EXPECT_GE(p.item->lastAudioTime().seconds(), 5.0);
}

TEST(PlaybackTests, ReplacingTheItemMovesBothOutputsToTheNewClock) {
    Player p(clip());
    p.play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.now() > 0.5; }, 30));

    // The engine's replacement (outputs paused): flush, a new item with a new synchronizer and
    // audio output, the layer onto the new clock, both sources to the new item.
    p.pause();
    p.video->serializationQueue()->sync([] {});
    p.audio->flush();
    p.video->flush();
    auto item = PipelinePlayback::open(clip());
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    auto audio = AudioRenderer::make(synchronizer);
    audio->resetSynchronizer(nullptr);
    EXPECT_EQ(synchronizer->rate(), 0) << "no source yet: nothing changes";
    p.video->displayLayer()->setControlTimebase(synchronizer->timebase());
    audio->setRenderSource(item);
    p.video->setRenderSource(item);
    p.sink->setSynchronizer(synchronizer);
    size_t before = p.sink->count();
    audio->play();
    p.video->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return synchronizer->currentTime().seconds() > 0.6; }, 30));
    // The new clock stops; the picture due then comes out, none after it.
    audio->pause();
    double stoppedAt = synchronizer->currentTime().seconds();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto shown = p.video->displayLayer()->displayedFrame();
            return shown && shown->presentationTime.seconds() > stoppedAt - 0.04 - 0.005;
        },
        30));
    p.video->pause();
    auto shown = p.sink->shown();
    ASSERT_GT(shown.size(), before + 5);
    // On the old clock the new item's frames would all come out at once, long before their time.
    for (size_t i = before + 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].clock, shown[i].pts - 0.005) << "the layer follows the new clock";
        EXPECT_LE(shown[i].pts, stoppedAt + 0.005);
    }
    item->shutdown();
}
