#pragma once
// The audio output: plays the item's decoded audio through a sample-buffer audio renderer
// added to the item's render synchronizer, the master clock of playback. It owns no queue of
// its own: whenever the renderer wants data it pulls frames from the render source on its
// serial queue "serialization.queue.audio", about half a second per sample buffer, and reports
// the time and byte position of what it enqueued.
//
// play, pause, flush, prepare and the accessors come from the engine (main thread in
// practice); the feed runs only on the serial queue. play() waits there for a running feed, so
// it is never called on that queue.

#include "KZPlayerCore/Player/AudioOutput.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class AudioFrame;

class AudioRenderer : public AudioOutput, public std::enable_shared_from_this<AudioRenderer> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Adds a new audio renderer to the synchronizer; never fails (a missing audio device shows
    // in the renderer's status, and the synchronizer then runs on the host clock).
    static std::shared_ptr<AudioRenderer>
    make(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer);
    AudioRenderer(PrivateKey, std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer);
    ~AudioRenderer() override;

    // Held strongly; the engine sets it to the demuxer item.
    std::weak_ptr<AudioVideoRenderSourceDelegate> renderSource() const override;
    void setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate> source) override;
    void pause() override;
    void flush() override;
    void play() override;

    float playbackRate() const override { return playbackRate_; }
    // While playing the synchronizer takes the rate at once; while paused the next play() does.
    void setPlaybackRate(float rate) override;
    float volume() const override { return renderer_->volume(); }
    void setVolume(float volume) override { renderer_->setVolume(volume); }
    bool isMuted() const override { return renderer_->isMuted(); }
    void setIsMuted(bool muted) override { renderer_->setIsMuted(muted); }
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer() const override;
    void setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) override;
    void startClockAt(CMTime time) override;
    // Starts the synchronizer at the next audio frame's time; nothing without a source or frame.
    void resetSynchronizer(const std::shared_ptr<KZPlayerItem>& item) override;
    void prepare(const AVAudioFormat& format) override;
    // Samples queued on the device or held back, or a feed amid taking frames.
    bool hasPendingMedia() const override;

    const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer() const { return renderer_; }
    const std::shared_ptr<DispatchQueue>& serializationQueue() const { return serializationQueue_; }

    // The presentation time of a frame: timestamp × timebase numerator over its denominator.
    static CMTime presentationTime(const AudioFrame& frame);

private:
    void feedRenderer();
    // False while `frame` starts a new pass of the media (its time goes back, as at a loop, or
    // it follows a gap the source says its timestamps skip) and the previous pass is still
    // queued: the frame waits, so the clock can be moved to it once that audio has played out.
    // `generation` is the flush count when the frame was taken; a flush since leaves all as it
    // is. `retime` tells that the clock must be moved to the frame when it is queued.
    bool passMayStart(AVSampleBufferRenderSynchronizer& sync, const AudioVideoRenderSourceDelegate& source,
                      const AudioFrame& frame, uint64_t generation, bool& retime);
    std::shared_ptr<AudioVideoRenderSourceDelegate> source() const;
    // Times `frame` to go on where the audio queued before it ended, while the sound follows
    // its samples rather than its timestamps (after a change of the sample rate).
    void followSamples(AudioFrame& frame, uint64_t generation);
    // The frame taken to time the clock, else the source's next one; `generation` receives
    // the flush count when it was taken.
    std::shared_ptr<AudioFrame> nextFrame(const std::shared_ptr<AudioVideoRenderSourceDelegate>& source,
                                          uint64_t* generation = nullptr);

    std::shared_ptr<DispatchQueue> serializationQueue_;
    std::atomic<float> playbackRate_{1.0f};
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer_;

    mutable std::mutex mutex_;
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer_;
    std::shared_ptr<AudioVideoRenderSourceDelegate> renderSource_;
    // A frame taken off the source to time the clock; it is played first, never lost.
    std::shared_ptr<AudioFrame> pendingFrame_;
    // End time, in seconds, of the audio enqueued since the last flush or re-timing.
    std::optional<double> queuedUpTo_;
    // Where the next play from a stand starts the clock (startClockAt), once.
    std::optional<double> startAt_;
    // The clock's time when a new pass's first frame was held back.
    std::optional<double> holdClock_;
    // The sample rate of the audio queued last, where its timestamps said it ended, and
    // whether the sound follows its samples.
    std::optional<double> queuedRate_;
    std::optional<double> stampedUpTo_;
    bool followingSamples_ = false;
    // Flushes so far: what the feed pulled before one is dropped, not queued.
    uint64_t flushes_ = 0;
    // A feed is running: the frames it took may not be on the device yet.
    std::atomic<bool> feeding_{false};
};
