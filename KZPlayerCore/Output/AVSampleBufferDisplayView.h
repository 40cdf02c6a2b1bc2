#pragma once
// The view whose content is a sample-buffer display layer. The layer runs on its own control
// timebase (host time, rate 1) until the video output slaves it to the synchronizer.
// The newest picture the layer shows becomes this view's layer contents, fitted per the video
// gravity. A shown frame is only kept (its picture buffer) until the host lays the view out
// before drawing; that pass converts the newest one, once, on the main thread. Frames overtaken
// before then, and every frame of a view that no host draws, are never converted.
// Main thread, except enqueue and present, which may be called on any thread.

#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/UIKit/UIView.h"

#include <memory>

class DisplayFrameConverter;
class PixelBufferType;

class AVSampleBufferDisplayView : public UIView {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Fails when the control timebase cannot be made; the caller reports it (no abort).
    static Result<std::shared_ptr<AVSampleBufferDisplayView>> make(const CGRect& frame);
    AVSampleBufferDisplayView(PrivateKey, const CGRect& frame,
                              std::shared_ptr<AVSampleBufferDisplayLayer> layer);
    ~AVSampleBufferDisplayView() override;

    const std::shared_ptr<AVSampleBufferDisplayLayer>& sampleBufferDisplayLayer() const {
        return displayLayer_;
    }
    // Wraps the picture into a ready sample buffer and enqueues it; a buffer that cannot be
    // made is dropped.
    void enqueue(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                 const CMFormatDescriptionRef& formatDescription, const CMSampleTimingInfo& timing);

    // Puts a shown picture on screen (what the layer's sink does; any thread): it replaces any
    // picture still waiting and is converted at the next layout. A picture that cannot be
    // converted leaves the previous one on show.
    void present(const DisplayedFrame& frame);
    // The layer's gravity, applied at once to the picture on show.
    void setVideoGravity(AVLayerVideoGravity gravity);
    // Removes the picture on show (and the one on its way).
    void clearPicture();
    // Drops the picture on its way, not yet drawn (of a position a seek left); the one on show stays.
    void dropWaitingPicture();
    // Pictures this view has taken for drawing (converted, or handed to a host that draws
    // video pictures as they are), failed ones included.
    uint64_t conversionCount() const { return conversionCount_; }
    // Converts the newest waiting picture, if any, into the layer contents.
    void layoutSubviews() override;

    struct Presenter;

private:
    std::shared_ptr<AVSampleBufferDisplayLayer> displayLayer_;
    std::shared_ptr<Presenter> presenter_;
    std::shared_ptr<DisplayFrameConverter> converter_;
    uint64_t conversionCount_ = 0;
};
