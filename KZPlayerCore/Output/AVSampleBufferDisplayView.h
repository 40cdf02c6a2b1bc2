#pragma once
// The view whose content is a sample-buffer display layer. The layer runs on its own control
// timebase (host time, rate 1) until the video output slaves it to the synchronizer.
// Main thread, except enqueue, which the render loop calls on its queue.

#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/UIKit/UIView.h"

#include <memory>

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

    const std::shared_ptr<AVSampleBufferDisplayLayer>& sampleBufferDisplayLayer() const {
        return displayLayer_;
    }
    // Wraps the picture into a ready sample buffer and enqueues it; a buffer that cannot be
    // made is dropped.
    void enqueue(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                 const CMFormatDescriptionRef& formatDescription, const CMSampleTimingInfo& timing);

private:
    std::shared_ptr<AVSampleBufferDisplayLayer> displayLayer_;
};
