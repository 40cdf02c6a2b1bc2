#pragma once
// An item over a real file or server, with a delegate that records what the item reported.
// The test thread is the main thread: waits pump the main loop, where the buffering timer,
// failure reports and seek completions run.

#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RecordingDelegate : public KZPlayerDelegate {
public:
    void itemDidOpen() override { ++opened; }
    void itemDidFail(const NSError& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(error);
    }
    void itemDidReachEnd() override { ++ended; }
    void itemDidUpdateBuffering(const BufferingState& state) override {
        std::lock_guard lock(mutex);
        buffering.push_back(state);
    }
    size_t failureCount() {
        std::lock_guard lock(mutex);
        return failures.size();
    }
    std::atomic<int> opened{0};
    std::atomic<int> ended{0};
    std::mutex mutex;
    std::vector<NSError> failures;
    std::vector<BufferingState> buffering;
};

struct OpenedItem {
    std::shared_ptr<KZPlayerItem> item;
    std::shared_ptr<RecordingDelegate> delegate;

    OpenedItem(const URL& url, std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>(),
               std::shared_ptr<RecordingDelegate> recorder = nullptr)
        : delegate(recorder ? std::move(recorder) : std::make_shared<RecordingDelegate>()) {
        item = KZPlayerItem::make(url, std::move(options));
        item->setDelegate(delegate);
        item->prepareToPlay();
    }
    ~OpenedItem() {
        if (!item) return;
        auto video = item->videoTrack();
        auto audio = item->audioTrack();
        item->shutdown();
        item->waitUntilIdle();
        // The decode threads end too before the next test (or the process exit) goes on.
        if (video) video->waitUntilDecodeEnds();
        if (audio) audio->waitUntilDecodeEnds();
        MainLoop::runFor(0.01);
    }
    // Waits until the item opened (true) or reported a failure (false).
    bool waitOpenedOrFailed(double seconds = 30) {
        MainLoop::runUntil([&] { return delegate->opened > 0 || delegate->failureCount() > 0; }, seconds);
        return delegate->opened > 0;
    }
    bool waitState(KZPlayerItemState state, double seconds = 30) {
        return MainLoop::runUntil([&] { return item->state() == state; }, seconds);
    }
    // Waits for the end report; a wait that runs out says where the item and its tracks stood.
    ::testing::AssertionResult waitEnded(double seconds = 30) {
        if (MainLoop::runUntil([&] { return delegate->ended > 0; }, seconds)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no end report within " << seconds << " s; " << describe();
    }
    // Once reading has started, moves the clock `clockFromStart` into the media and seeks to
    // `target`; the seek's completion, none when it never came.
    std::optional<bool> seekWhileReading(double clockFromStart, double target) {
        EXPECT_TRUE(MainLoop::runUntil([&] {
            auto s = item->state();
            return s == KZPlayerItemState::read || s == KZPlayerItemState::paused || s == KZPlayerItemState::finished;
        }, 30)) << "reading never started";
        item->setCurrentPlaybackTime(clockFromStart);
        EXPECT_NEAR(item->currentPlaybackTime(), clockFromStart, 1e-6);
        std::optional<bool> completed;
        item->seek(target, [&](bool finished) { completed = finished; });
        MainLoop::runUntil([&] { return completed.has_value(); }, 30);
        return completed;
    }
    // The enabled video stream's start time, seconds; 0 without one.
    double videoStart() const {
        for (auto& s : item->streams())
            if (s->mediaType() == AVMEDIA_TYPE_VIDEO && s->isEnabled()) return s->startTime().seconds();
        return 0;
    }
    std::string describe() const {
        std::string text = "item state " + std::to_string(static_cast<int>(item->state()));
        auto track = [&](const char* name, const auto& t) {
            if (!t) return;
            text += std::string("; ") + name + ": decoding state " + std::to_string(static_cast<int>(t->state())) +
                    ", frames " + std::to_string(t->frameCount()) + ", packets " + std::to_string(t->packetCount()) +
                    ", end of file " + (t->isEOF() ? "yes" : "no");
        };
        track("video", item->videoTrack());
        track("audio", item->audioTrack());
        return text;
    }
};

// Pulls every frame the outputs would take, on a thread of its own, until stopped.
class FramePuller {
public:
    explicit FramePuller(std::shared_ptr<KZPlayerItem> item) : item_(std::move(item)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                // Counted before the next pull: the pull that finds the end reports it.
                auto video = item_->getVideoOutputRender(false);
                if (video) {
                    double start = frameSeconds(*video);
                    if (videoFrames == 0) firstVideoTime = start;
                    lastVideoTime = start;
                    ++videoFrames;
                }
                auto audio = item_->getAudioOutputRender();
                if (audio) ++audioFrames;
                if (!video && !audio) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FramePuller() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<int> videoFrames{0};
    std::atomic<int> audioFrames{0};
    // Start times, in seconds of the stream's clock, of the first and the last video frame.
    std::atomic<double> firstVideoTime{-1};
    std::atomic<double> lastVideoTime{-1};

    static double frameSeconds(const QueuableItem& frame) {
        AVRational tb = frame.timebase();
        return static_cast<double>(frame.timestamp()) * tb.num / tb.den;
    }

private:
    std::shared_ptr<KZPlayerItem> item_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
