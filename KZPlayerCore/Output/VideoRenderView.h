#pragma once
// The video output and the view the player screen shows. It pulls decoded frames from the
// render source on its serial queue "serialization.queue.video" and enqueues them on its
// display layer, whose control timebase follows the item's render synchronizer: each frame is
// shown when the audio clock reaches it, and pausing the clock freezes the picture. The last
// frame stays on show across pause, flush and a return from the background.
//
// play, pause, flush, invalidate, entersForeground and readNextFrame come from the engine
// (main thread in practice); the render loop runs on the serial queue.

#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Player/VideoOutput.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KZOptions;

class VideoRenderView : public UIView, public VideoOutput {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Fails, instead of letting video run free of the audio clock, when the display layer's
    // timebase cannot be made or slaved to the synchronizer (also when there is none).
    static Result<std::shared_ptr<VideoRenderView>>
    make(std::shared_ptr<KZOptions> options, std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer);
    VideoRenderView(PrivateKey, std::shared_ptr<KZOptions> options,
                    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer,
                    std::shared_ptr<AVSampleBufferDisplayView> displayView);
    ~VideoRenderView() override;

    // Held weakly: a released item simply ends rendering.
    std::weak_ptr<AudioVideoRenderSourceDelegate> renderSource() const override;
    void setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate> source) override;
    void play() override;
    // The frame on show stays.
    void pause() override;
    // Drops the frames waiting in the layer; the frame on show stays.
    void flush() override;

    std::shared_ptr<KZOptions> options() const override { return options_; }
    std::shared_ptr<AVSampleBufferDisplayLayer> displayLayer() const override;
    std::shared_ptr<VideoFrame> videoFrame() const override;
    void setVideoFrame(std::shared_ptr<VideoFrame> frame) override;
    void invalidate() override;
    void entersForeground() override;
    void readNextFrame() override { readNextFrame(false); }
    // Pictures waiting in the layer for their time, one held back, or one on its way there.
    bool hasPendingMedia() const override;

    // One render step. With force the source is waited on once when empty. True when a frame
    // was taken on; false also while the first frame of a new pass of the media waits for the
    // clock to move back to it (see passMayStart).
    bool readNextFrame(bool force);
    // Sets the view's content mode and the matching video gravity; modes without one leave
    // the gravity as it is.
    void setContentMode(UIViewContentMode mode);
    const std::shared_ptr<AVSampleBufferDisplayView>& displayView() const { return displayView_; }
    // The synchronizer given at creation (a replaced item's is set on the layer by the engine).
    const std::shared_ptr<AVSampleBufferRenderSynchronizer>& synchronizer() const { return synchronizer_; }
    const std::shared_ptr<DispatchQueue>& serializationQueue() const { return serializationQueue_; }

private:
    Status linkTimebases();
    void renderLoop();
    // A frame whose time goes back (the next pass of a looping media) waits until the clock
    // has been moved back to its pass: the audio output does that once the previous pass's
    // audio has been heard; without audio this output does it once the previous pass's
    // pictures have been shown. Until then the frame would be late and skipped at once.
    bool passMayStart(const std::shared_ptr<AudioVideoRenderSourceDelegate>& source, const VideoFrame& frame);
    // Watches the layer's timebase (the engine replaces it with a new item's) for a move back.
    void followClock();
    void clockChanged();

    std::shared_ptr<DispatchQueue> serializationQueue_;
    std::shared_ptr<AVSampleBufferDisplayView> displayView_;
    std::shared_ptr<KZOptions> options_;
    mutable std::mutex mutex_;
    std::weak_ptr<AudioVideoRenderSourceDelegate> renderSource_;
    std::shared_ptr<VideoFrame> videoFrame_;
    // The first frame of a new pass, held back; when and where the last frame enqueued since
    // the last flush starts and ends; the clock's time when the frame was held back.
    std::shared_ptr<VideoFrame> heldFrame_;
    std::optional<double> lastStart_;
    std::optional<double> lastEnd_;
    std::optional<double> holdClock_;
    // Where the clock was last moved back to, behind the frames already enqueued, since a frame
    // was last let through after a hold or the layer was flushed. A late decoder's first frame
    // of a new pass may come after that move, when the clock has already run on past the
    // previous pass: only this tells it that the clock is in its pass.
    std::optional<double> movedBackTo_;
    // The followed timebase and the last reading of it (its time at a root clock time).
    std::shared_ptr<CMTimebase> followedTimebase_;
    uint64_t clockListener_ = 0;
    std::shared_ptr<CMClock> readingClock_;
    double readingRoot_ = 0;
    double readingTime_ = 0;
    double readingRate_ = 0;
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer_;
    uint64_t statusObserver_ = 0;
    std::atomic<bool> shouldRender_{false};
    // Frames taken from the source and not yet enqueued (or held back).
    std::atomic<int> framesInHand_{0};
    // The source's drop count when the held frame was taken.
    uint64_t heldFlushes_ = 0;
    // Makes a flush and the enqueue of a frame one after the other; recursive, since a failed
    // enqueue flushes the view from inside it.
    std::recursive_mutex enqueueMutex_;
};
