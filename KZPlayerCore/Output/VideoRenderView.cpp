#include "KZPlayerCore/Output/VideoRenderView.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Output/PixelBufferType.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/AudioVideoRenderSourceDelegate.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"

#include <cstdio>

namespace {

CMSampleTimingInfo timingOf(const VideoFrame& frame) {
    AVRational tb = frame.timebase();
    return {CMTime::make(frame.duration() * tb.num, tb.den), CMTime::make(frame.timestamp() * tb.num, tb.den),
            CMTime::invalid()};
}

// Frames come in presentation order; one this much before the last starts the media over.
constexpr double kBackwardTolerance = 0.001;
// A held frame this close to the clock belongs to the pass the clock is in.
constexpr double kNearClock = 0.1;

} // namespace

Result<std::shared_ptr<VideoRenderView>>
VideoRenderView::make(std::shared_ptr<KZOptions> options,
                      std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) {
    auto displayView = AVSampleBufferDisplayView::make(CGRect::zero());
    if (!displayView) {
        KZLogger::error(displayView.error().localizedDescription());
        return displayView.error();
    }
    auto view = std::make_shared<VideoRenderView>(PrivateKey(), std::move(options), std::move(synchronizer),
                                                  *displayView);
    view->displayView_->translatesAutoresizingMaskIntoConstraints = false;
    view->displayView_->autoresizingMask =
        UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view->addSubview(view->displayView_);
    if (auto failure = view->linkTimebases()) return *failure;
    view->followClock();

    std::weak_ptr<VideoRenderView> weakView = std::static_pointer_cast<VideoRenderView>(view->shared());
    view->statusObserver_ =
        view->displayLayer()->addStatusObserver([weakView](AVQueuedSampleBufferRenderingStatus status) {
            // A failed layer shows nothing more until flushed; the next frames then play normally.
            if (status != AVQueuedSampleBufferRenderingStatus::failed) return;
            if (auto view = weakView.lock()) view->flush();
        });
    return view;
}

VideoRenderView::VideoRenderView(PrivateKey, std::shared_ptr<KZOptions> options,
                                 std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer,
                                 std::shared_ptr<AVSampleBufferDisplayView> displayView)
    : UIView(CGRect::zero()),
      serializationQueue_(DispatchQueue::make("serialization.queue.video", DispatchQueue::Attributes::serial,
                                              DispatchQoS::userInteractive)),
      displayView_(std::move(displayView)), options_(std::move(options)),
      synchronizer_(std::move(synchronizer)) {}

VideoRenderView::~VideoRenderView() {
    displayLayer()->removeStatusObserver(statusObserver_);
    if (followedTimebase_) followedTimebase_->removeChangeListener(clockListener_);
    displayLayer()->stopRequestingMediaData();
#ifndef NDEBUG
    std::puts("VideoRenderView deinit");
#endif
}

Status VideoRenderView::linkTimebases() {
    if (!synchronizer_) {
        KZLogger::error("Failed to get synchronizer timebase");
        return avError(AVError::invalidArgument, "Failed to get synchronizer timebase");
    }
    auto layer = displayLayer();
    if (auto timebase = layer->controlTimebase()) {
        if (auto failure = timebase->setMasterTimebase(synchronizer_->timebase())) {
            std::puts("Failed to set master timebase for display layer");
            return failure;
        }
        // Read the synchronizer's time one to one from now on, whatever time it had reached.
        timebase->setRate(1);
        timebase->setTime(synchronizer_->currentTime());
        return std::nullopt;
    }
    auto timebase = CMTimebase::createWithMasterTimebase(synchronizer_->timebase());
    if (!timebase) {
        std::puts("Failed to create control timebase for display layer");
        return timebase.error();
    }
    layer->setControlTimebase(*timebase);
    return std::nullopt;
}

std::weak_ptr<AudioVideoRenderSourceDelegate> VideoRenderView::renderSource() const {
    std::lock_guard lock(mutex_);
    return renderSource_;
}

void VideoRenderView::setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate> source) {
    std::lock_guard lock(mutex_);
    renderSource_ = std::move(source);
}

std::shared_ptr<AVSampleBufferDisplayLayer> VideoRenderView::displayLayer() const {
    return displayView_->sampleBufferDisplayLayer();
}

std::shared_ptr<VideoFrame> VideoRenderView::videoFrame() const {
    std::lock_guard lock(mutex_);
    return videoFrame_;
}

void VideoRenderView::setVideoFrame(std::shared_ptr<VideoFrame> frame) {
    std::lock_guard lock(mutex_);
    videoFrame_ = std::move(frame);
}

void VideoRenderView::play() {
    KZLogger::info("[VO]: PLAY");
    shouldRender_ = true;
    std::weak_ptr<VideoRenderView> weakView = std::static_pointer_cast<VideoRenderView>(shared());
    displayLayer()->requestMediaDataWhenReady(serializationQueue_, [weakView] {
        if (auto view = weakView.lock()) view->renderLoop();
    });
}

void VideoRenderView::pause() {
    KZLogger::info("[VO]: PAUSE");
    shouldRender_ = false;
    displayLayer()->stopRequestingMediaData();
}

void VideoRenderView::flush() {
    KZLogger::info("[VO]: FLUSH");
    std::lock_guard enqueue(enqueueMutex_);
    {
        // A frame held for the old position belongs to what is flushed.
        std::lock_guard lock(mutex_);
        heldFrame_.reset();
        lastStart_.reset();
        lastEnd_.reset();
        holdClock_.reset();
        movedBackTo_.reset();
    }
    // The layer's flush returns once a picture amid its display has reached the view; that
    // picture, and one handed on before and not yet drawn, are of the flushed position (a
    // seek's old one) and would be drawn after the seek's completion.
    displayLayer()->flush(false, nullptr);
    displayView_->dropWaitingPicture();
}

void VideoRenderView::followClock() {
    auto timebase = displayLayer()->controlTimebase();
    std::shared_ptr<CMTimebase> old;
    uint64_t oldListener = 0;
    {
        std::lock_guard lock(mutex_);
        if (timebase == followedTimebase_) return;
        old = std::move(followedTimebase_);
        oldListener = clockListener_;
        followedTimebase_ = timebase;
        clockListener_ = 0;
        readingClock_.reset();
    }
    if (old) old->removeChangeListener(oldListener);
    if (!timebase) return;
    std::weak_ptr<VideoRenderView> weakView = std::static_pointer_cast<VideoRenderView>(shared());
    uint64_t token = timebase->addChangeListener([weakView] {
        if (auto view = weakView.lock()) view->clockChanged();
    });
    bool current;
    {
        std::lock_guard lock(mutex_);
        current = followedTimebase_ == timebase;
        if (current) clockListener_ = token;
    }
    if (!current) timebase->removeChangeListener(token);
    clockChanged();
}

// Called after every change of the followed timebase's rate, time or master. A move back shows
// as a time below what the last reading, run on at its rate, gives now; moves smaller than a
// pass's start tolerance are re-anchorings at a time read a moment before. The root clock is
// read before and after the time, so that a slow read can only make a move look smaller.
void VideoRenderView::clockChanged() {
    std::lock_guard lock(mutex_);
    auto timebase = followedTimebase_;
    if (!timebase) return;
    auto root = timebase->rootClock();
    double before = root->seconds();
    double time = timebase->seconds();
    double after = root->seconds();
    double rate = timebase->effectiveRate();
    if (readingClock_ == root) {
        double expected = readingTime_ + readingRate_ * (before - readingRoot_);
        // Only a move behind the frames already enqueued can start a pass of them again.
        if (time < expected - kNearClock && lastStart_ && time < *lastStart_ - kBackwardTolerance)
            movedBackTo_ = movedBackTo_ ? std::min(*movedBackTo_, time) : time;
    }
    readingClock_ = root;
    readingRoot_ = after;
    readingTime_ = time;
    readingRate_ = rate;
}

void VideoRenderView::invalidate() {
    displayLayer()->stopRequestingMediaData();
}

void VideoRenderView::renderLoop() {
    // Waits for the next frame instead of polling; an empty answer (a flush or a shutdown of
    // the source) ends this run and the layer asks again a little later.
    while (displayLayer()->isReadyForMoreMediaData() && shouldRender_)
        if (!readNextFrame(true)) break;
}

bool VideoRenderView::passMayStart(const std::shared_ptr<AudioVideoRenderSourceDelegate>& source,
                                   const VideoFrame& frame) {
    auto timebase = displayLayer()->controlTimebase();
    if (!timebase) return true;
    CMSampleTimingInfo timing = timingOf(frame);
    double start = timing.presentationTimeStamp.seconds();
    // Without audio the clock is the host's: past a gap of the timestamps it is moved to the
    // first picture after it once the pictures before have been shown (with audio, the audio
    // output moves it).
    if (auto item = std::dynamic_pointer_cast<KZPlayerItem>(source); item && !item->audioTrack()) {
        std::optional<double> shownUpTo;
        {
            std::lock_guard lock(mutex_);
            shownUpTo = lastEnd_;
        }
        double from = shownUpTo ? *shownUpTo : timebase->seconds();
        if (start > from + kNearClock && source->skipsGap(from, start)) {
            auto sync = item->synchronizer();
            if (!sync || sync->rate() == 0 || displayLayer()->pendingCount() > 0) return false;
            sync->setRate(sync->rate(), timing.presentationTimeStamp);
            return true;
        }
    }
    std::optional<double> held, end, last, movedBackTo;
    {
        std::lock_guard lock(mutex_);
        if (!holdClock_) {
            if (!lastStart_ || start >= *lastStart_ - kBackwardTolerance) return true;
            holdClock_ = timebase->seconds();
        }
        held = holdClock_;
        end = lastEnd_;
        last = lastStart_;
        movedBackTo = movedBackTo_;
    }
    double now = timebase->seconds();
    bool release = false;
    if (movedBackTo && *movedBackTo <= start + kNearClock) {
        // The clock was moved back to this pass, maybe long before this frame came (a late
        // decoder on a busy machine): it may have run past every picture of the previous pass
        // since, and no clock value tells the pass apart any more. Pictures of the previous
        // pass still waiting would hold it up.
        if (displayLayer()->pendingCount() > 0) displayLayer()->flush(false, nullptr);
        release = true;
    } else if (now <= start + kNearClock) {
        // The clock is at the new pass. When it was moved back to it since the frame was held,
        // pictures of the previous pass still waiting would hold it up for a whole pass.
        if (*held > start + kNearClock) displayLayer()->flush(false, nullptr);
        release = true;
    } else if (displayLayer()->pendingCount() == 0 && last && now < *last - kNearClock) {
        // Every picture of the previous pass has been shown, so the clock passed the last one;
        // it is below it now only because it was moved back to the new pass before this frame
        // came (a late decoder). Its pictures are late already: waiting longer never ends.
        release = true;
    } else {
        // The item's synchronizer is the clock (the one given at creation is an earlier item's
        // after a replace).
        auto item = std::dynamic_pointer_cast<KZPlayerItem>(source);
        bool hasAudio = item && item->audioTrack();
        auto sync = item ? item->synchronizer() : synchronizer_;
        if (!hasAudio && sync && sync->rate() != 0 && displayLayer()->pendingCount() == 0 &&
            (!end || now >= *end - kBackwardTolerance)) {
            sync->setRate(sync->rate(), timing.presentationTimeStamp);
            release = true;
        }
    }
    if (!release) return false;
    std::lock_guard lock(mutex_);
    holdClock_.reset();
    movedBackTo_.reset();
    return true;
}

bool VideoRenderView::hasPendingMedia() const {
    if (framesInHand_.load() > 0 || displayLayer()->pendingCount() > 0) return true;
    std::lock_guard lock(mutex_);
    return heldFrame_ != nullptr;
}

bool VideoRenderView::readNextFrame(bool force) {
    auto source = renderSource().lock();
    if (!source) return false;
    followClock();
    // The source may report its end while taking this frame, before it is enqueued.
    ++framesInHand_;
    struct InHand {
        std::atomic<int>& count;
        ~InHand() { --count; }
    } inHand{framesInHand_};
    std::shared_ptr<VideoFrame> frame;
    uint64_t flushes = 0;
    {
        std::lock_guard lock(mutex_);
        frame = std::move(heldFrame_);
        flushes = heldFlushes_;
    }
    if (!frame) frame = source->getVideoOutputRender(force, flushes);
    if (!frame) return false;
    if (!passMayStart(source, *frame)) {
        std::lock_guard lock(mutex_);
        heldFrame_ = std::move(frame);
        heldFlushes_ = flushes;
        return false;
    }
    // A seek that dropped the source's frames since this one was taken makes it a frame of the
    // old position: enqueued after the seek's flush of this view, it would wait in the layer
    // ahead of the clock, and every frame of the new position behind it. The source drops its
    // frames before the view is flushed, and the check and the enqueue are one step against
    // that flush: a frame that passes is enqueued before it, and flushed with the rest.
    std::lock_guard enqueue(enqueueMutex_);
    if (source->videoFlushCount() != flushes) return true;
    source.reset();
    setVideoFrame(frame);
    CMSampleTimingInfo timing = timingOf(*frame);
    {
        std::lock_guard lock(mutex_);
        lastStart_ = timing.presentationTimeStamp.seconds();
        lastEnd_ = *lastStart_ + timing.duration.seconds();
    }
    auto picture = frame->corePixelBuffer;
    if (!picture) return true;
    auto description = picture->formatDescription();
    auto pixelBuffer = picture->cvPixelBuffer();
    if (!description || !pixelBuffer) return true;

    int width = picture->width(), height = picture->height();
    if (options_ && width > 0 && height > 0) {
        if (auto dar = options_->customizeDar(picture->samplingAspectRatio(),
                                              CGSize{double(width), double(height)})) {
            picture->setSamplingAspectRatio({dar->width, width * dar->height / height});
            // The description carries the ratio the layer shows, so it is made again.
            if (auto updated = picture->formatDescription()) description = updated;
        }
    }
    displayView_->enqueue(pixelBuffer, description, timing);
    if (auto again = renderSource().lock()) again->setVideo(timing.presentationTimeStamp, frame->position());
    return true;
}

void VideoRenderView::entersForeground() {
    auto frame = videoFrame();
    if (!frame || !frame->corePixelBuffer) return;
    auto pixelBuffer = frame->corePixelBuffer->cvPixelBuffer();
    auto description = frame->corePixelBuffer->formatDescription();
    if (!pixelBuffer || !description) return;
    auto buffer = CMSampleBufferCreateReadyWithImageBuffer(pixelBuffer, description, timingOf(*frame));
    if (!buffer) return;
    displayLayer()->enqueue(buffer);
    std::puts("Successfully enqueued sample buffer on enters foreground");
}

void VideoRenderView::setContentMode(UIViewContentMode mode) {
    contentMode = mode;
    switch (mode) {
    case UIViewContentMode::scaleToFill:
        displayView_->setVideoGravity(AVLayerVideoGravity::resize);
        break;
    case UIViewContentMode::scaleAspectFit:
    case UIViewContentMode::center:
        displayView_->setVideoGravity(AVLayerVideoGravity::resizeAspect);
        break;
    case UIViewContentMode::scaleAspectFill:
        displayView_->setVideoGravity(AVLayerVideoGravity::resizeAspectFill);
        break;
    default:
        break;
    }
}
