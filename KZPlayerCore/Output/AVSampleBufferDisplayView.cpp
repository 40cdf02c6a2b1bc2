#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"

#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/DisplayFrameConverter.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/CAVideoPicture.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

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

// The largest picture worth converting for a view of `pixels`: the drawing scales the picture
// to the view anyway, and scaling a large picture down while drawing costs many times what the
// scaler spends on it while converting. Never larger than the picture itself.
std::pair<int, int> drawnSize(std::pair<int, int> picture, CGSize pixels, AVLayerVideoGravity gravity) {
    auto [w, h] = picture;
    if (w <= 0 || h <= 0 || !(pixels.width >= 1) || !(pixels.height >= 1)) return {0, 0};
    double fx = pixels.width / w, fy = pixels.height / h;
    auto scaled = [](int side, double factor) {
        return std::max(1, static_cast<int>(std::lround(std::min(1.0, factor) * side)));
    };
    switch (gravity) {
    case AVLayerVideoGravity::resize:
        return {scaled(w, fx), scaled(h, fy)};
    case AVLayerVideoGravity::resizeAspectFill:
        return {scaled(w, std::max(fx, fy)), scaled(h, std::max(fx, fy))};
    case AVLayerVideoGravity::resizeAspect:
        break;
    }
    return {scaled(w, std::min(fx, fy)), scaled(h, std::min(fx, fy))};
}

// The frame's picture as it is, for a host that draws video pictures itself: 8-bit 4:2:0 in
// the matrices its renderer knows. Absent for anything else (10-bit, BT.2020, ...).
std::shared_ptr<CAVideoPicture> pictureOf(const DisplayedFrame& frame) {
    const AVFrame* src = frame.pixelBuffer ? frame.pixelBuffer->avFrame() : nullptr;
    if (!src || src->width < 2 || src->height < 2) return nullptr;
    auto picture = std::make_shared<CAVideoPicture>();
    if (src->format == AV_PIX_FMT_NV12)
        picture->layout = CAVideoPicture::Layout::nv12;
    else if (src->format == AV_PIX_FMT_YUV420P)
        picture->layout = CAVideoPicture::Layout::yuv420p;
    else
        return nullptr;
    CorePixelBuffer info(frame.pixelBuffer);
    auto matrix = info.yCbCrMatrix();
    if (matrix == std::string("ITU_R_601_4"))
        picture->matrix = CAVideoPicture::Matrix::bt601;
    else if (!matrix || *matrix == "ITU_R_709_2")
        picture->matrix = CAVideoPicture::Matrix::bt709;
    else
        return nullptr;
    picture->fullRange = info.isFullRangeVideo();
    picture->width = src->width;
    picture->height = src->height;
    for (int p = 0; p < 3; ++p) {
        picture->planes[p] = src->data[p];
        picture->strides[p] = src->linesize[p];
    }
    auto [w, h] = DisplayFrameConverter::displaySize(frame);
    picture->displaySize = {double(w), double(h)};
    picture->owner = frame.pixelBuffer;
    return picture;
}

} // namespace

// Shared by the view and the layer's sink. The sink must not own the view: the last
// reference could then drop on the presentation thread, whose layer would join itself.
// Only the newest frame is kept (its picture buffer, not a copy); it is converted on the
// main thread when the view is next laid out for drawing.
struct AVSampleBufferDisplayView::Presenter {
    std::weak_ptr<AVSampleBufferDisplayView> view;
    std::mutex mutex;
    std::optional<DisplayedFrame> waiting;
    AVLayerVideoGravity gravity = AVLayerVideoGravity::resizeAspect;
    bool scheduled = false;

    void present(const std::shared_ptr<Presenter>& self, const DisplayedFrame& frame) {
        std::lock_guard lock(mutex);
        waiting = frame;
        gravity = frame.videoGravity;
        if (scheduled) return;
        scheduled = true;
        DispatchQueue::main()->async([self] { self->markForDrawing(); });
    }

    // Main thread: the view is told that a newer picture waits; the host's layout pass before
    // its next frame converts it.
    void markForDrawing() {
        {
            std::lock_guard lock(mutex);
            scheduled = false;
        }
        if (auto target = view.lock()) target->setNeedsLayout();
    }

    std::optional<DisplayedFrame> take(AVLayerVideoGravity& shownGravity) {
        std::lock_guard lock(mutex);
        shownGravity = gravity;
        std::optional<DisplayedFrame> frame;
        frame.swap(waiting);
        return frame;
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
    : UIView(frame), displayLayer_(std::move(layer)), presenter_(std::make_shared<Presenter>()),
      converter_(std::make_shared<DisplayFrameConverter>()) {
    UIView::layer().contentsGravity = contentsGravity(displayLayer_->videoGravity());
}

AVSampleBufferDisplayView::~AVSampleBufferDisplayView() = default;

void AVSampleBufferDisplayView::enqueue(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                                        const CMFormatDescriptionRef& formatDescription,
                                        const CMSampleTimingInfo& timing) {
    if (auto buffer = CMSampleBufferCreateReadyWithImageBuffer(pixelBuffer, formatDescription, timing))
        displayLayer_->enqueue(buffer);
}

void AVSampleBufferDisplayView::present(const DisplayedFrame& frame) { presenter_->present(presenter_, frame); }

void AVSampleBufferDisplayView::layoutSubviews() {
    UIView::layoutSubviews();
    AVLayerVideoGravity gravity;
    auto frame = presenter_->take(gravity);
    if (!frame) return;
    ++conversionCount_;
    double scale = 1;
    if (auto* host = window())
        if (auto scene = host->windowScene()) scale = scene->scale();
    CGSize pixels{bounds().width() * scale, bounds().height() * scale};
    auto [maxWidth, maxHeight] = drawnSize(DisplayFrameConverter::displaySize(*frame), pixels, gravity);
    auto* host = window();
    auto scene = host ? host->windowScene() : nullptr;
    if (scene && scene->drawsVideoPictures)
        if (auto picture = pictureOf(*frame)) {
            // Converted only where the host cannot place it (a turned or fading view).
            std::weak_ptr<DisplayFrameConverter> converter = converter_;
            picture->makeImage = [converter, shown = *frame, maxWidth, maxHeight]() -> std::shared_ptr<UIImage> {
                auto c = converter.lock();
                return c ? c->image(shown, maxWidth, maxHeight) : nullptr;
            };
            layer().videoPicture = std::move(picture);
            layer().contents.reset();
            layer().contentsGravity = contentsGravity(gravity);
            return;
        }
    auto image = converter_->image(*frame, maxWidth, maxHeight);
    if (!image) return;
    layer().contents = std::move(image);
    layer().videoPicture.reset();
    layer().contentsGravity = contentsGravity(gravity);
}

void AVSampleBufferDisplayView::setVideoGravity(AVLayerVideoGravity gravity) {
    displayLayer_->setVideoGravity(gravity);
    {
        std::lock_guard lock(presenter_->mutex);
        presenter_->gravity = gravity;
    }
    layer().contentsGravity = contentsGravity(gravity);
}

void AVSampleBufferDisplayView::dropWaitingPicture() {
    std::lock_guard lock(presenter_->mutex);
    presenter_->waiting.reset();
}

void AVSampleBufferDisplayView::clearPicture() {
    {
        std::lock_guard lock(presenter_->mutex);
        presenter_->waiting.reset();
    }
    layer().contents.reset();
    layer().videoPicture.reset();
}
