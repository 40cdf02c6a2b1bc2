#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Output/tests/FakeRenderSource.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/AVFoundation/tests/RecordingSink.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// A 64×48 picture at `millis` ms, position `position`.
std::shared_ptr<VideoFrame> videoFrame(int64_t millis, int64_t position, bool withPicture = true) {
    auto frame = std::make_shared<VideoFrame>();
    frame->setTimebase({1, 1000});
    frame->setTimestamp(millis);
    frame->setDuration(40);
    frame->setPosition(position);
    if (withPicture)
        frame->corePixelBuffer =
            std::make_shared<CorePixelBuffer>(CVPixelBuffer::create(64, 48, AV_PIX_FMT_NV12, fourCC("420v")));
    return frame;
}

class WidescreenOptions : public KZOptions {
public:
    std::optional<CGSize> customizeDar(CGSize, CGSize) override { return CGSize{16, 9}; }
};

struct Output {
    ScopedManualClock clock{0};
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer = AVSampleBufferRenderSynchronizer::make();
    std::shared_ptr<FakeRenderSource> source = std::make_shared<FakeRenderSource>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<VideoRenderView> view;

    explicit Output(std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>()) {
        auto made = VideoRenderView::make(std::move(options), synchronizer);
        EXPECT_TRUE(made.ok());
        view = *made;
        view->setRenderSource(source);
        view->displayLayer()->setSink(sink);
    }
    ~Output() {
        view->pause();
        view->invalidate();
        // Wake a render step that waits for a frame, or that is about to.
        source->release();
        view->serializationQueue()->sync([] {});
    }
};

} // namespace

TEST(VideoRenderViewTests, TheLayerFollowsTheSynchronizer) {
    Output o;
    auto timebase = o.view->displayLayer()->controlTimebase();
    EXPECT_EQ(timebase->masterTimebase(), o.synchronizer->timebase());
    o.synchronizer->setRate(1, CMTime::make(5, 1));
    o.clock.advance(0.5);
    EXPECT_DOUBLE_EQ(timebase->seconds(), 5.5);
    o.synchronizer->setRate(0);
    o.clock.advance(1);
    EXPECT_DOUBLE_EQ(timebase->seconds(), 5.5) << "pausing the clock freezes the picture";
}

TEST(VideoRenderViewTests, WithoutASynchronizerCreationFails) {
    auto made = VideoRenderView::make(std::make_shared<KZOptions>(), nullptr);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().localizedDescription(), "Failed to get synchronizer timebase");
}

TEST(VideoRenderViewTests, FramesShowWhenTheClockReachesThemAndAreReported) {
    Output o;
    for (int i = 0; i < 5; ++i)
        o.source->pushVideo(videoFrame(i * 40, 1000 + i));
    o.view->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return o.source->videoLeft() == 0; }, 5));
    ASSERT_TRUE(o.sink->waitFor(1)) << "the frame at 0 is due at once";
    EXPECT_FALSE(o.sink->waitFor(2, 0.1)) << "the clock has not moved";

    o.synchronizer->setRate(1, CMTime::zero());
    o.clock.advance(0.085);
    ASSERT_TRUE(o.sink->waitFor(2));
    EXPECT_EQ(o.sink->frames().back().presentationTime.seconds(), 0.08);
    auto reports = o.source->videoReports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[2].time.seconds(), 0.08);
    EXPECT_EQ(reports[2].position, 1002);
}

TEST(VideoRenderViewTests, AnEmptySourceIsWaitedOnNotPolled) {
    Output o;
    o.view->play();
    MainLoop::runFor(0.2);
    EXPECT_LE(o.source->videoPulls(), 3) << "the loop blocks until a frame or a stop";
    EXPECT_GE(o.source->forcedWaits(), 1);
    o.source->pushVideo(videoFrame(0, 1));
    ASSERT_TRUE(o.sink->waitFor(1)) << "a frame arriving wakes the loop";
}

// A loop: the clock is moved back to the new pass (by the audio) before the new pass's first
// picture reaches the view, as a late decoder on a busy machine does. That picture and those
// after it are shown; they are not held for a clock that already went back, also when the
// clock has run on past every picture of the previous pass by the time they come.
struct LatePassCase {
    const char* name;
    double movedBackTo;    // where the clock is moved back to
    double runBeforeFirst; // how long it runs before the new pass's first picture comes
    double lastDue;        // the picture due once all of the new pass has come
};

class VideoRenderViewLatePass : public ::testing::TestWithParam<LatePassCase> {};

TEST_P(VideoRenderViewLatePass, ANewPassThatComesAfterTheClockWentBackIsShown) {
    const auto& c = GetParam();
    Output o;
    for (int i = 0; i < 5; ++i)
        o.source->pushVideo(videoFrame(800 + i * 40, 100 + i));
    o.synchronizer->setRate(1, CMTimeMakeWithSeconds(0.8));
    o.view->play();
    o.clock.advance(0.2);
    // Every picture of the previous pass has left the layer.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return o.source->videoLeft() == 0 && o.view->displayLayer()->pendingCount() == 0; }, 5));
    ASSERT_TRUE(o.sink->waitFor(1));
    size_t shownBefore = o.sink->frames().size();

    o.synchronizer->setRate(1, CMTimeMakeWithSeconds(c.movedBackTo));
    o.clock.advance(c.runBeforeFirst);
    for (int i = 0; i < 15; ++i)
        o.source->pushVideo(videoFrame(i * 40, i));
    auto newPassShown = [&] {
        auto frames = o.sink->frames();
        return frames.size() > shownBefore && frames.back().presentationTime.seconds() < 0.8;
    };
    ASSERT_TRUE(MainLoop::runUntil(newPassShown, 30)) << "the new pass is held for good";
    // The audio moved the clock to the new pass once; the video does not start it again.
    EXPECT_NEAR(o.synchronizer->currentTime().seconds(), c.movedBackTo + c.runBeforeFirst, 1e-6);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return o.sink->frames().back().presentationTime.seconds() == c.lastDue; }, 30))
        << "the last picture shown is " << o.sink->frames().back().presentationTime.seconds();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRenderViewLatePass,
    ::testing::Values(
        // Still within the new pass, before the point where the previous pass's last picture was.
        LatePassCase{"ClockWithinThePass", 0.2, 0.25, 0.44},
        // Past the previous pass's last picture (0.96 s) and the whole new pass: every picture
        // is late, and the last one is the one due.
        LatePassCase{"ClockPastThePreviousPass", 0.0, 1.3, 0.56}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoRenderViewTests, PauseAndFlushKeepTheLastFrame) {
    Output o;
    o.source->pushVideo(videoFrame(0, 1));
    o.source->pushVideo(videoFrame(1000, 2));
    o.view->play();
    ASSERT_TRUE(o.sink->waitFor(1));
    ASSERT_TRUE(MainLoop::runUntil([&] { return o.view->displayLayer()->pendingCount() == 1; }, 5));
    o.view->pause();
    o.view->flush();
    EXPECT_EQ(o.view->displayLayer()->pendingCount(), 0u);
    ASSERT_TRUE(o.view->displayLayer()->displayedFrame());
    EXPECT_EQ(o.view->displayLayer()->displayedFrame()->presentationTime.seconds(), 0);

    // A seek: the next frame the source yields is shown when the clock reaches it.
    o.source->pushVideo(videoFrame(7000, 3));
    o.synchronizer->setRate(0, CMTime::make(7, 1));
    o.view->play();
    ASSERT_TRUE(o.sink->waitFor(2));
    EXPECT_EQ(o.sink->frames().back().presentationTime.seconds(), 7.0);
}

TEST(VideoRenderViewTests, AFrameWithoutAPictureIsKeptButNotShown) {
    Output o;
    o.source->pushVideo(videoFrame(0, 9, false));
    o.view->readNextFrame();
    ASSERT_TRUE(o.view->videoFrame());
    EXPECT_EQ(o.view->videoFrame()->position(), 9);
    EXPECT_EQ(o.view->displayLayer()->pendingCount(), 0u);
    EXPECT_FALSE(o.sink->waitFor(1, 0.05));
    EXPECT_TRUE(o.source->videoReports().empty());
}

TEST(VideoRenderViewTests, ReadNextFrameShowsTheFirstPictureWhilePaused) {
    Output o;
    o.source->pushVideo(videoFrame(0, 1));
    o.view->readNextFrame();
    ASSERT_TRUE(o.sink->waitFor(1));
    EXPECT_EQ(o.view->videoFrame()->position(), 1);
}

TEST(VideoRenderViewTests, TheAspectOverrideReachesWhatIsShown) {
    Output plain;
    plain.source->pushVideo(videoFrame(0, 1));
    plain.view->readNextFrame();
    ASSERT_TRUE(plain.sink->waitFor(1));
    EXPECT_EQ(plain.sink->frames()[0].displayWidth, 64);
    EXPECT_EQ(plain.sink->frames()[0].displayHeight, 48) << "the default options change nothing";

    Output wide(std::make_shared<WidescreenOptions>());
    wide.source->pushVideo(videoFrame(0, 1));
    wide.view->readNextFrame();
    ASSERT_TRUE(wide.sink->waitFor(1));
    auto shown = wide.sink->frames()[0];
    EXPECT_NEAR(shown.displayWidth / shown.displayHeight, 16.0 / 9.0, 0.01);
}

TEST(VideoRenderViewTests, ContentModeChoosesTheGravity) {
    Output o;
    struct Case {
        UIViewContentMode mode;
        AVLayerVideoGravity gravity;
    };
    o.view->displayLayer()->setVideoGravity(AVLayerVideoGravity::resizeAspectFill);
    for (const Case& c : {Case{UIViewContentMode::top, AVLayerVideoGravity::resizeAspectFill},
                          Case{UIViewContentMode::scaleToFill, AVLayerVideoGravity::resize},
                          Case{UIViewContentMode::bottom, AVLayerVideoGravity::resize},
                          Case{UIViewContentMode::center, AVLayerVideoGravity::resizeAspect},
                          Case{UIViewContentMode::scaleAspectFill, AVLayerVideoGravity::resizeAspectFill},
                          Case{UIViewContentMode::scaleAspectFit, AVLayerVideoGravity::resizeAspect}}) {
        o.view->setContentMode(c.mode);
        EXPECT_EQ(o.view->contentMode, c.mode);
        EXPECT_EQ(o.view->displayLayer()->videoGravity(), c.gravity) << static_cast<int>(c.mode);
    }
}

TEST(VideoRenderViewTests, ReturningToTheForegroundShowsTheLastFrameAgain) {
    Output o;
    o.view->entersForeground(); // nothing to show yet
    o.source->pushVideo(videoFrame(0, 1));
    o.view->readNextFrame();
    ASSERT_TRUE(o.sink->waitFor(1));
    o.view->displayLayer()->flush(true, nullptr); // the background took the picture away
    ASSERT_FALSE(o.view->displayLayer()->displayedFrame());
    o.view->entersForeground();
    ASSERT_TRUE(o.sink->waitFor(2));
    EXPECT_TRUE(o.view->displayLayer()->displayedFrame());
}

TEST(VideoRenderViewTests, AFailedLayerIsFlushedAndPlaysOn) {
    Output o;
    auto buffer = CVPixelBuffer::create(64, 48, AV_PIX_FMT_NV12, fourCC("420v"));
    o.view->displayLayer()->enqueue(CMSampleBufferCreateReadyWithImageBuffer(
        buffer, CMVideoFormatDescriptionCreate(fourCC("420v"), 10, 10), {}));
    EXPECT_NE(o.view->displayLayer()->status(), AVQueuedSampleBufferRenderingStatus::failed)
        << "the view answered the failure with a flush";
    o.source->pushVideo(videoFrame(0, 1));
    o.view->readNextFrame();
    ASSERT_TRUE(o.sink->waitFor(1));
}

namespace {

// Stops the first pull that yields a frame, with the frame taken, until let go: the output's
// thread is then between the source and the layer, where a busy machine can hold it for long.
// Counts its drops of waiting frames as the item does.
class GatedSource : public FakeRenderSource {
public:
    uint64_t videoFlushCount() const override { return drops_.load(); }
    // A seek: the frames waiting go.
    void drop() {
        clear();
        ++drops_;
    }
    std::shared_ptr<VideoFrame> getVideoOutputRender(bool force) override {
        auto frame = FakeRenderSource::getVideoOutputRender(force);
        std::unique_lock lock(gateMutex_);
        if (!frame || !armed_) return frame;
        armed_ = false;
        inHand_ = true;
        gate_.notify_all();
        gate_.wait(lock, [&] { return open_; });
        return frame;
    }
    void arm() {
        std::lock_guard lock(gateMutex_);
        armed_ = true;
    }
    bool waitInHand() {
        std::unique_lock lock(gateMutex_);
        return gate_.wait_for(lock, std::chrono::seconds(30), [&] { return inHand_; });
    }
    void open() {
        std::lock_guard lock(gateMutex_);
        open_ = true;
        gate_.notify_all();
    }

private:
    std::atomic<uint64_t> drops_{0};
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool armed_ = false, inHand_ = false, open_ = false;
};

} // namespace

// A seek flushes the view while its thread holds a frame of the old position. That frame is
// not enqueued after the flush: ahead of the clock, it would stay in the layer and make every
// frame of the new position wait behind it (no picture after the seek, for as long as the
// clock takes to reach the old position).
TEST(VideoRenderViewTests, AFrameTakenBeforeAFlushIsDroppedNotShownAfterIt) {
    Output o;
    auto source = std::make_shared<GatedSource>();
    o.source = source;
    o.view->setRenderSource(source);
    o.synchronizer->setRate(0, CMTime::make(47, 1));
    source->pushVideo(videoFrame(47000, 1));
    source->arm();
    std::thread output([&] { o.view->readNextFrame(); });
    ASSERT_TRUE(source->waitInHand());

    // The seek: the source's frames go, the view is flushed and the clock is moved to the target
    // while the frame is in hand; the decoder is late, so the clock has run on by the time the
    // new frames come.
    source->drop();
    o.view->flush();
    o.synchronizer->setRate(1, CMTime::make(39, 1));
    source->open();
    output.join();
    EXPECT_EQ(o.view->displayLayer()->pendingCount(), 0u) << "the old position's frame was enqueued";
    o.clock.advance(0.5);
    for (int i = 0; i < 15; ++i)
        source->pushVideo(videoFrame(39000 + i * 40, 2 + i));
    o.view->play();
    auto targetShown = [&] {
        for (const auto& frame : o.sink->frames()) {
            double t = frame.presentationTime.seconds();
            if (t >= 39 && t < 40) return true;
        }
        return false;
    };
    EXPECT_TRUE(MainLoop::runUntil(targetShown, 10)) << "no picture of the new position was shown; "
                                                     << o.sink->frames().size() << " shown, "
                                                     << o.view->displayLayer()->pendingCount() << " pending";
    source->release();
}
