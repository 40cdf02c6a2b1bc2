#pragma once
// Shows enqueued pictures on its control timebase: the newest picture whose presentation time
// has come is handed to the sink; pictures overtaken by a newer due one are skipped. Flushing
// drops what waits and keeps the picture on show, unless asked to remove it.
//
// A presentation thread per layer waits for the next due time (or for a change of the
// timebase, the process clock, or the queue). Thread-safe.

#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "Platform/AVFoundation/CMTimebase.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/CoreMedia/CMSampleBuffer.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <functional>
#include <memory>
#include <optional>

class AVSampleBufferDisplayLayer {
public:
    static std::shared_ptr<AVSampleBufferDisplayLayer> make();
    ~AVSampleBufferDisplayLayer();
    AVSampleBufferDisplayLayer(const AVSampleBufferDisplayLayer&) = delete;
    AVSampleBufferDisplayLayer& operator=(const AVSampleBufferDisplayLayer&) = delete;

    // Without a control timebase nothing is shown.
    std::shared_ptr<CMTimebase> controlTimebase() const;
    void setControlTimebase(std::shared_ptr<CMTimebase> timebase);

    // A buffer without a picture, without a video description, or whose description does not
    // match its picture makes the layer fail (status failed, error set) and is dropped.
    void enqueue(const CMSampleBufferRef& buffer);
    // Drops the waiting pictures; the picture on show stays. Clears a failure.
    void flush();
    void flush(bool removingDisplayedImage, std::function<void()> completionHandler);
    bool isReadyForMoreMediaData() const;
    void requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    void stopRequestingMediaData();

    AVQueuedSampleBufferRenderingStatus status() const;
    std::optional<NSError> error() const;
    // Told on the changing thread whenever the status changes.
    uint64_t addStatusObserver(std::function<void(AVQueuedSampleBufferRenderingStatus)> observer);
    void removeStatusObserver(uint64_t token);

    AVLayerVideoGravity videoGravity() const;
    void setVideoGravity(AVLayerVideoGravity gravity);

    // The sink is held strongly; null stops handing frames on.
    void setSink(std::shared_ptr<VideoDisplaySink> sink);
    // The frame on show, if any.
    std::optional<DisplayedFrame> displayedFrame() const;
    // Pictures waiting for their time.
    size_t pendingCount() const;

    struct Impl;

private:
    AVSampleBufferDisplayLayer() = default;
    std::shared_ptr<Impl> impl_;
};
