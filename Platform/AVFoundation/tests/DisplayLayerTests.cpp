/*
 * Drives a display layer with a clock moved by hand and checks which pictures reach its sink, and
 * when. A test enqueues pictures with chosen times, sets the rate of the control timebase and
 * advances the clock; the layer's presentation thread then hands the due picture to the sink,
 * where the test waits for it. As media time moves only when the test moves it, the choice of
 * picture does not depend on the machine's speed. Two sinks of their own cover a layer released
 * from inside display() and a flush made during one.
 */
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/tests/RecordingSink.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Makes a 64x48 picture due at `pts` seconds, kept in whole milliseconds: 0.04 becomes 40/1000.
// The attachments go on before the description is made, because a layer fails on a buffer that
// disagrees with its description.
CMSampleBufferRef picture(double pts, CFDictionary attachments = {}) {
    auto buffer = CVPixelBuffer::create(64, 48, AV_PIX_FMT_NV12, fourCC("420v"));
    buffer->attachments = std::move(attachments);
    auto description = CMVideoFormatDescriptionCreateForImageBuffer(buffer.get());
    return CMSampleBufferCreateReadyWithImageBuffer(
        buffer, description,
        {CMTime::invalid(), CMTime::make(static_cast<int64_t>(pts * 1000), 1000), CMTime::invalid()});
}

// The clock is the first member, so it is in place before the timebase is built on the host clock
// and goes only after the layer has gone. The timebase stands still at first; a test starts it
// with setRate.
struct Fixture {
    ScopedManualClock clock{0};
    std::shared_ptr<CMTimebase> timebase =
        CMTimebase::createWithMasterClock(CMClockGetHostTimeClock()).value();
    std::shared_ptr<AVSampleBufferDisplayLayer> layer = AVSampleBufferDisplayLayer::make();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Fixture() {
        layer->setSink(sink);
        layer->setControlTimebase(timebase);
    }
};

} // namespace

TEST(DisplayLayerTests, ShowsTheNewestPictureWhoseTimeHasCome) {
    Fixture f;
    for (double t : {0.04, 0.08, 0.12, 0.16})
        f.layer->enqueue(picture(t));
    // The clock passes the times of all four pictures, but a paused timebase does not move with
    // it, so media time is still 0 when the rate is set below.
    f.clock.advance(1);
    EXPECT_FALSE(f.sink->waitFor(1, 0.1)) << "nothing is shown while the timebase is paused";

    f.timebase->setRate(1);
    // Media time is now 0.05: 0.04 is due and 0.08 is not.
    f.clock.advance(0.05);
    ASSERT_TRUE(f.sink->waitFor(1));
    // 0.08 and 0.12 are both due at 0.13: only the newer is shown.
    f.clock.advance(0.08);
    ASSERT_TRUE(f.sink->waitFor(2));
    EXPECT_EQ(f.sink->times(), (std::vector<double>{0.04, 0.12}));
    // Only 0.16 is left, as 0.08 was dropped when 0.12 overtook it.
    EXPECT_EQ(f.layer->pendingCount(), 1u);
    EXPECT_EQ(f.layer->status(), AVQueuedSampleBufferRenderingStatus::rendering);
}

TEST(DisplayLayerTests, FlushKeepsThePictureOnShowUnlessAskedToRemoveIt) {
    Fixture f;
    f.timebase->setRate(1);
    // Due at once, since the timebase runs and stands at 0; the picture at 1 s stays pending for
    // the flush to remove.
    f.layer->enqueue(picture(0));
    f.layer->enqueue(picture(1));
    ASSERT_TRUE(f.sink->waitFor(1));
    f.layer->flush();
    EXPECT_EQ(f.layer->pendingCount(), 0u);
    ASSERT_TRUE(f.layer->displayedFrame());
    EXPECT_EQ(f.layer->displayedFrame()->presentationTime.seconds(), 0);
    // Takes media time past 1 s, where the second picture would have been shown had it stayed in
    // the queue.
    f.clock.advance(2);
    EXPECT_FALSE(f.sink->waitFor(2, 0.1)) << "the flushed picture never shows";

    bool completed = false;
    // The flag is checked right after the call, so the completion must have run by the time flush
    // returns.
    f.layer->flush(true, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_FALSE(f.layer->displayedFrame());
}

TEST(DisplayLayerTests, FollowsAJumpOfItsTimebase) {
    Fixture f;
    f.layer->enqueue(picture(10));
    f.timebase->setRate(1);
    // The manual clock is never advanced here, so media time stays at 0 and only setTime can make
    // the picture due. A layer that merely slept until the expected moment would miss it.
    EXPECT_FALSE(f.sink->waitFor(1, 0.1));
    f.timebase->setTime(CMTime::make(10, 1));
    ASSERT_TRUE(f.sink->waitFor(1)) << "a seek of the timebase wakes the layer";
}

TEST(DisplayLayerTests, ABadSampleBufferFailsTheLayerUntilFlushed) {
    Fixture f;
    std::vector<AVQueuedSampleBufferRenderingStatus> seen;
    std::mutex mutex;
    f.layer->addStatusObserver([&](AVQueuedSampleBufferRenderingStatus s) {
        std::lock_guard lock(mutex);
        seen.push_back(s);
    });
    // The picture's attachments changed after its description was made.
    auto buffer = CVPixelBuffer::create(64, 48, AV_PIX_FMT_NV12, fourCC("420v"));
    auto description = CMVideoFormatDescriptionCreateForImageBuffer(buffer.get());
    // The description was made without a matrix, so it no longer matches the buffer.
    buffer->attachments[std::string(kCVImageBufferYCbCrMatrixKey)] = "ITU_R_2020";
    f.layer->enqueue(CMSampleBufferCreateReadyWithImageBuffer(buffer, description, {}));
    // Read straight after enqueue: the mismatch is found in that call, not later on the
    // presentation thread, and the buffer is not queued.
    EXPECT_EQ(f.layer->status(), AVQueuedSampleBufferRenderingStatus::failed);
    ASSERT_TRUE(f.layer->error());
    EXPECT_EQ(f.layer->pendingCount(), 0u);

    f.layer->flush();
    // A flush returns the layer to unknown rather than rendering, and the observer hears of both
    // changes in order.
    EXPECT_EQ(f.layer->status(), AVQueuedSampleBufferRenderingStatus::unknown);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector{AVQueuedSampleBufferRenderingStatus::failed,
                                 AVQueuedSampleBufferRenderingStatus::unknown}));
}

TEST(DisplayLayerTests, DisplaySizeCarriesThePixelAspectRatio) {
    Fixture f;
    f.timebase->setRate(1);
    // Pixels 4 wide to 3 high: the width stays 64 and the height becomes 48 * 3 / 4 = 36, so the
    // picture is fitted by shrinking its height, not by widening it.
    CFDictionary attachments{
        {std::string(kCVImageBufferPixelAspectRatioKey),
         CFDictionary{{std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey), 4.0},
                      {std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey), 3.0}}}};
    // Set before the picture is enqueued, because that picture is due at once and its frame
    // carries the gravity along.
    f.layer->setVideoGravity(AVLayerVideoGravity::resizeAspectFill);
    f.layer->enqueue(picture(0, attachments));
    ASSERT_TRUE(f.sink->waitFor(1));
    auto frame = f.sink->last();
    EXPECT_EQ(frame.displayWidth, 64);
    EXPECT_EQ(frame.displayHeight, 36);
    EXPECT_EQ(frame.videoGravity, AVLayerVideoGravity::resizeAspectFill);
}

TEST(DisplayLayerTests, RequestsPicturesUntilFull) {
    Fixture f;
    auto queue = DispatchQueue::make("test.video.feed");
    std::atomic<int> next{0};
    f.layer->requestMediaDataWhenReady(queue, [&] {
        while (f.layer->isReadyForMoreMediaData())
            f.layer->enqueue(picture(next++ * 0.04));
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !f.layer->isReadyForMoreMediaData(); }, 5));
    int full = next;
    f.timebase->setRate(1);
    // At 0.1 s the pictures at 0, 0.04 and 0.08 have all come due, so places in the queue come
    // free and the feeding block is called again.
    f.clock.advance(0.1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return next > full; }, 5)) << "showing pictures makes room";
    f.layer->stopRequestingMediaData();
}

namespace {

// Holds the only reference to its layer and lets it go while showing the first picture.
class LastOwnerSink : public VideoDisplaySink {
public:
    std::shared_ptr<AVSampleBufferDisplayLayer> layer;
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    void display(const DisplayedFrame&) override {
        // The reference goes before `done` is set, so a test that sees `done` can check at once
        // that the layer is gone.
        layer.reset();
        std::lock_guard lock(mutex);
        done = true;
        released.notify_all();
    }
};

} // namespace

TEST(DisplayLayerTests, ALayerReleasedFromItsOwnPresentationThreadEndsCleanly) {
    ScopedManualClock clock{0};
    auto timebase = CMTimebase::createWithMasterClock(CMClockGetHostTimeClock()).value();
    auto sink = std::make_shared<LastOwnerSink>();
    std::weak_ptr<AVSampleBufferDisplayLayer> watch;
    {
        auto layer = AVSampleBufferDisplayLayer::make();
        layer->setSink(sink);
        layer->setControlTimebase(timebase);
        // Due only once the clock runs: shown at once, it could come before the sink holds
        // the layer, which then never goes.
        layer->enqueue(picture(0.05));
        watch = layer;
        // Moved, not copied, so that the sink's reference is the only one left and its reset ends
        // the layer; `watch` does not own it.
        sink->layer = std::move(layer);
    }
    timebase->setRate(1);
    clock.advance(0.1);
    std::unique_lock lock(sink->mutex);
    // The time limit turns a layer that hangs while ending on its own thread into a failed test.
    ASSERT_TRUE(sink->released.wait_for(lock, std::chrono::seconds(10), [&] { return sink->done; }));
    EXPECT_TRUE(watch.expired());
}

namespace {

// A sink whose display() stands until released: a picture amid its display.
class HeldSink : public VideoDisplaySink {
public:
    void display(const DisplayedFrame&) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, so note() can record an event while the display is held.
        // "shown" is added only after the release, which makes the order of events tell whether a
        // flush returned too early.
        changed_.wait(lock, [&] { return released_; });
        events_.push_back("shown");
    }
    bool waitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void note(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Counts events of either kind, and returns false if `count` is not reached in time.
    bool waitNoted(size_t count, double seconds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return events_.size() >= count; });
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, released_ = false;
    std::vector<std::string> events_;
};

} // namespace

// A flush made while a picture is being handed to the sink (a seek's flush) returns only once
// that picture is shown: after the flush, nothing of before it reaches the sink.
TEST(DisplayLayerTests, AFlushWaitsForThePictureAmidItsDisplay) {
    Fixture f;
    auto held = std::make_shared<HeldSink>();
    f.layer->setSink(held);
    f.timebase->setRate(1);
    f.layer->enqueue(picture(0));
    // The flush must start only once display() has been entered; earlier, it could remove the
    // picture before it was ever handed over.
    ASSERT_TRUE(held->waitEntered());
    // Runs on its own thread because the flush blocks until release(), which this thread has yet
    // to call.
    std::thread flusher([&] {
        f.layer->flush();
        held->note("flushed");
    });
    // A flush that does not wait is back at once; one that waits is not, however long this is.
    held->waitNoted(1, 0.3);
    held->release();
    flusher.join();
    EXPECT_EQ(held->events(), (std::vector<std::string>{"shown", "flushed"}));
}
