#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"

#include "Platform/AVFoundation/AVFoundationError.h"

Result<std::shared_ptr<AVSampleBufferDisplayView>> AVSampleBufferDisplayView::make(const CGRect& frame) {
    auto layer = AVSampleBufferDisplayLayer::make();
    auto timebase = CMTimebase::createWithMasterClock(CMClockGetHostTimeClock());
    if (!timebase) return avError(AVError::unknown, "Failed to create control timebase!");
    layer->setControlTimebase(*timebase);
    (*timebase)->setTime(CMTime::zero());
    (*timebase)->setRate(1);
    return std::make_shared<AVSampleBufferDisplayView>(PrivateKey(), frame, std::move(layer));
}

AVSampleBufferDisplayView::AVSampleBufferDisplayView(PrivateKey, const CGRect& frame,
                                                     std::shared_ptr<AVSampleBufferDisplayLayer> layer)
    : UIView(frame), displayLayer_(std::move(layer)) {}

void AVSampleBufferDisplayView::enqueue(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                                        const CMFormatDescriptionRef& formatDescription,
                                        const CMSampleTimingInfo& timing) {
    if (auto buffer = CMSampleBufferCreateReadyWithImageBuffer(pixelBuffer, formatDescription, timing))
        displayLayer_->enqueue(buffer);
}
