#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"

#include "KZPlayerCore/Output/DisplayFrameConverter.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIImage.h"

#include <mutex>

namespace {

CALayerContentsGravity contentsGravity(AVLayerVideoGravity gravity) {
    switch (gravity) {
    case AVLayerVideoGravity::resize:
        return CALayerContentsGravity::resize;
    case AVLayerVideoGravity::resizeAspectFill:
        return CALayerContentsGravity::resizeAspectFill;
    case AVLayerVideoGravity::resizeAspect:
        break;
    }
    return CALayerContentsGravity::resizeAspect;
}

} // namespace

// Shared by the view and the layer's sink. The sink must not own the view: the last
// reference could then drop on the presentation thread, whose layer would join itself.
struct AVSampleBufferDisplayView::Presenter {
    std::weak_ptr<AVSampleBufferDisplayView> view;
    DisplayFrameConverter converter; // presentation thread (present is serialised by convertMutex)
    std::mutex convertMutex;
    std::mutex mutex;
    std::shared_ptr<UIImage> waiting;
    AVLayerVideoGravity gravity = AVLayerVideoGravity::resizeAspect;
    bool scheduled = false;
    uint64_t generation = 0; // bumped by clearPicture so that a picture already converted is dropped

    void present(const std::shared_ptr<Presenter>& self, const DisplayedFrame& frame) {
        uint64_t started;
        {
            std::lock_guard lock(mutex);
            started = generation;
        }
        std::shared_ptr<UIImage> image;
        {
            std::lock_guard lock(convertMutex);
            image = converter.image(frame);
        }
        if (!image) return;
        std::lock_guard lock(mutex);
        if (started != generation) return;
        waiting = std::move(image);
        gravity = frame.videoGravity;
        if (scheduled) return;
        scheduled = true;
        DispatchQueue::main()->async([self] { self->putOnShow(); });
    }

    void putOnShow() {
        std::shared_ptr<UIImage> image;
        AVLayerVideoGravity shownGravity;
        {
            std::lock_guard lock(mutex);
            scheduled = false;
            image = std::move(waiting);
            shownGravity = gravity;
        }
        auto target = view.lock();
        if (!target || !image) return;
        target->layer().contents = std::move(image);
        target->layer().contentsGravity = contentsGravity(shownGravity);
    }
};

namespace {

class DisplayViewSink : public VideoDisplaySink {
public:
    explicit DisplayViewSink(std::shared_ptr<AVSampleBufferDisplayView::Presenter> presenter)
        : presenter_(std::move(presenter)) {}
    void display(const DisplayedFrame& frame) override { presenter_->present(presenter_, frame); }

private:
    std::shared_ptr<AVSampleBufferDisplayView::Presenter> presenter_;
};

} // namespace

Result<std::shared_ptr<AVSampleBufferDisplayView>> AVSampleBufferDisplayView::make(const CGRect& frame) {
    auto layer = AVSampleBufferDisplayLayer::make();
    auto timebase = CMTimebase::createWithMasterClock(CMClockGetHostTimeClock());
    if (!timebase) return avError(AVError::unknown, "Failed to create control timebase!");
    layer->setControlTimebase(*timebase);
    (*timebase)->setTime(CMTime::zero());
    (*timebase)->setRate(1);
    auto view = std::make_shared<AVSampleBufferDisplayView>(PrivateKey(), frame, std::move(layer));
    view->presenter_->view = view;
    view->displayLayer_->setSink(std::make_shared<DisplayViewSink>(view->presenter_));
    return view;
}

AVSampleBufferDisplayView::AVSampleBufferDisplayView(PrivateKey, const CGRect& frame,
                                                     std::shared_ptr<AVSampleBufferDisplayLayer> layer)
    : UIView(frame), displayLayer_(std::move(layer)), presenter_(std::make_shared<Presenter>()) {
    UIView::layer().contentsGravity = contentsGravity(displayLayer_->videoGravity());
}

void AVSampleBufferDisplayView::enqueue(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                                        const CMFormatDescriptionRef& formatDescription,
                                        const CMSampleTimingInfo& timing) {
    if (auto buffer = CMSampleBufferCreateReadyWithImageBuffer(pixelBuffer, formatDescription, timing))
        displayLayer_->enqueue(buffer);
}

void AVSampleBufferDisplayView::present(const DisplayedFrame& frame) { presenter_->present(presenter_, frame); }

void AVSampleBufferDisplayView::setVideoGravity(AVLayerVideoGravity gravity) {
    displayLayer_->setVideoGravity(gravity);
    {
        std::lock_guard lock(presenter_->mutex);
        presenter_->gravity = gravity;
    }
    layer().contentsGravity = contentsGravity(gravity);
}

void AVSampleBufferDisplayView::clearPicture() {
    {
        std::lock_guard lock(presenter_->mutex);
        ++presenter_->generation;
        presenter_->waiting.reset();
    }
    layer().contents.reset();
}
