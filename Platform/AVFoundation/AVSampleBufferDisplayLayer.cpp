/*
 * Keeps video pictures queued in presentation order and hands the newest one that is due to a sink
 * when the control timebase reaches its time. Enqueuing wakes a dedicated thread, whose loop takes
 * the due picture, records it as shown and calls the sink with the mutex released, then signals
 * the requester that there is room. One mutex guards the queue, timebase, status and shown frame;
 * a second guards only the status observers. Enqueues, flushes and clock or timebase changes raise
 * a counter that tells the thread its readings are stale. Without a timebase, pictures just stay
 * queued.
 */
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"

#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/MediaDataRequester.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/Dispatch/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Pictures the layer holds ahead of their time; the decoder's pool covers several times this.
// Four were too few: a new pass arriving after the clock went back could be held for good.
constexpr size_t kMaxPending = 8;
// A picture due within this much is shown now.
constexpr double kDueTolerance = 0.0005;
// Longest sleep between checks while a real-time clock runs: device clocks drift from the
// steady clock the sleep is measured on.
constexpr double kMaxWait = 0.05;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Width kept, height scaled by the pixel aspect ratio (vertical over horizontal spacing).
std::pair<double, double> displaySize(const CMFormatDescription& description) {
    double width = description.dimensions().width;
    double height = description.dimensions().height;
    if (const CFValue* ratio = description.extension(kCVImageBufferPixelAspectRatioKey)) {
        if (const CFDictionary* spacing = ratio->dictionary()) {
            auto h = spacing->find(std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey));
            auto v = spacing->find(std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey));
            if (h != spacing->end() && v != spacing->end()) {
                double hs = h->second.number().value_or(0), vs = v->second.number().value_or(0);
                // A 720x576 picture with spacing 16 by 15 becomes 720x540, which is 4:3. Missing,
                // non-numeric or non-positive spacing leaves the height as coded.
                if (hs > 0 && vs > 0) height = height * vs / hs;
            }
        }
    }
    return {width, height};
}

} // namespace

// Shared by the layer and its display thread. The requester, clock and timebase callbacks hold it
// weakly, so a late callback finds nothing instead of prolonging its life.
struct AVSampleBufferDisplayLayer::Impl {
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Compared with a remembered value by the loop, so a change made while the loop runs unlocked
    // is noticed even though its notification woke nobody.
    uint64_t changeCount = 0;
    bool stopping = false;

    std::shared_ptr<CMTimebase> timebase;
    uint64_t timebaseListener = 0;
    // Ascending by presentation time, so the front is always the next picture due.
    std::deque<CMSampleBufferRef> pending;
    std::optional<DisplayedFrame> shown;
    AVQueuedSampleBufferRenderingStatus status = AVQueuedSampleBufferRenderingStatus::unknown;
    std::optional<NSError> error;
    AVLayerVideoGravity gravity = AVLayerVideoGravity::resizeAspect;
    std::shared_ptr<VideoDisplaySink> sink;

    // Held only while the observer map is edited or copied, never during a callback.
    std::mutex observersMutex;
    uint64_t nextObserver = 1;
    std::map<uint64_t, std::function<void(AVQueuedSampleBufferRenderingStatus)>> observers;

    std::unique_ptr<MediaDataRequester> requester;
    uint64_t clockObserver = 0;
    std::thread thread;
    // A picture taken off the queue is being handed to the sink (outside the lock); a flush
    // waits for it, so that nothing enqueued before a flush is shown after it returns.
    bool displaying = false;
    std::condition_variable displayed;

    // The caller must hold the mutex.
    void wakeLocked() {
        ++changeCount;
        changed.notify_all();
    }

    void wake() {
        std::lock_guard lock(mutex);
        wakeLocked();
    }

    // Only notifies: the caller stores the status field first and releases the main mutex, because
    // an observer may call status(). Calling from a copy lets observers add or remove observers
    // without deadlocking.
    void setStatus(AVQueuedSampleBufferRenderingStatus value) {
        std::vector<std::function<void(AVQueuedSampleBufferRenderingStatus)>> copy;
        {
            std::lock_guard lock(observersMutex);
            for (auto& [token, fn] : observers)
                copy.push_back(fn);
        }
        for (auto& fn : copy)
            fn(value);
    }

    void loop() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            auto tb = timebase;
            uint64_t seen = changeCount;
            if (!tb || pending.empty()) {
                changed.wait(lock, [&] { return stopping || changeCount != seen; });
                continue;
            }
            // The timebase is read with the mutex released, because its change listener takes the
            // same mutex through wake().
            lock.unlock();
            double now = tb->seconds();
            double rate = tb->effectiveRate();
            bool realTime = tb->rootClock()->advancesByItself();
            lock.lock();
            // While unlocked, the timebase may have been replaced or the queue flushed; the
            // readings would then belong to the wrong clock, or there would be no front to look
            // at.
            if (tb != timebase || pending.empty()) continue;

            CMSampleBufferRef due;
            // Late pictures are skipped rather than shown in a burst. With now at 1.000 and 0.960,
            // 1.0004 and 1.040 queued, the first two are popped, only 1.0004 is displayed and
            // 1.040 stays.
            while (!pending.empty() &&
                   pending.front()->presentationTimeStamp().seconds() <= now + kDueTolerance) {
                due = std::move(pending.front());
                pending.pop_front();
            }
            if (due) {
                DisplayedFrame frame;
                frame.pixelBuffer = due->imageBuffer();
                frame.formatDescription = due->formatDescription();
                frame.presentationTime = due->presentationTimeStamp();
                auto [w, h] = displaySize(*frame.formatDescription);
                frame.displayWidth = w;
                frame.displayHeight = h;
                frame.videoGravity = gravity;
                frame.hostTime = steadySeconds();
                shown = frame;
                // Observers hear of rendering only on the change from unknown or failed, not for
                // each picture.
                bool first = status != AVQueuedSampleBufferRenderingStatus::rendering;
                status = AVQueuedSampleBufferRenderingStatus::rendering;
                // This copy keeps the sink alive through display() even if setSink replaces it
                // meanwhile.
                auto target = sink;
                displaying = true;
                lock.unlock();
                if (target) target->display(frame);
                lock.lock();
                displaying = false;
                displayed.notify_all();
                lock.unlock();
                // Runs unlocked, as does the signal below, whose readiness check takes the mutex
                // itself.
                if (first) setStatus(AVQueuedSampleBufferRenderingStatus::rendering);
                requester->signal();
                lock.lock();
                continue;
            }
            // Something changed while the clock was being read, so a sleep computed from those
            // readings could be too long; start over.
            if (seen != changeCount) continue;
            double next = pending.front()->presentationTimeStamp().seconds();
            auto woken = [&] { return stopping || changeCount != seen; };
            if (rate > 0 && realTime) {
                // Media time is divided by rate to get real time: a picture 0.02 s ahead at rate 2
                // is due in 0.01 s. One 3 s ahead sleeps 0.05 s and is checked again.
                double wait = std::clamp((next - now) / rate, 0.0, kMaxWait);
                changed.wait_for(lock, std::chrono::duration<double>(wait), woken);
            } else {
                // Frozen, or a clock that only moves when told: its change notification wakes us.
                changed.wait(lock, woken);
            }
        }
    }
};

std::shared_ptr<AVSampleBufferDisplayLayer> AVSampleBufferDisplayLayer::make() {
    std::shared_ptr<AVSampleBufferDisplayLayer> layer(new AVSampleBufferDisplayLayer());
    auto impl = std::make_shared<Impl>();
    layer->impl_ = impl;
    // The requester is owned by the state, so a strong capture in its callback would form a cycle
    // and neither would be freed.
    std::weak_ptr<Impl> weakImpl = impl;
    impl->requester = std::make_unique<MediaDataRequester>([weakImpl] {
        auto impl = weakImpl.lock();
        if (!impl) return false;
        std::lock_guard lock(impl->mutex);
        return impl->pending.size() < kMaxPending;
    });
    impl->clockObserver = Clock::addChangeObserver([weakImpl] {
        if (auto impl = weakImpl.lock()) impl->wake();
    });
    // The thread keeps its state alive: a sink may drop the last reference to the layer from
    // inside display(), and the layer then ends on its own thread.
    impl->thread = std::thread([impl] { impl->loop(); });
    return layer;
}

AVSampleBufferDisplayLayer::~AVSampleBufferDisplayLayer() {
    impl_->requester->stop();
    Clock::removeChangeObserver(impl_->clockObserver);
    std::shared_ptr<CMTimebase> timebase;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->wakeLocked();
        timebase = impl_->timebase;
    }
    // Done after releasing the mutex, which the listener itself takes.
    if (timebase) timebase->removeChangeListener(impl_->timebaseListener);
    // A thread cannot join itself. When the layer dies inside display(), the detached thread still
    // owns the state and leaves its loop once it sees the stopping flag.
    if (impl_->thread.get_id() == std::this_thread::get_id())
        impl_->thread.detach();
    else
        impl_->thread.join();
}

std::shared_ptr<CMTimebase> AVSampleBufferDisplayLayer::controlTimebase() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timebase;
}

void AVSampleBufferDisplayLayer::setControlTimebase(std::shared_ptr<CMTimebase> timebase) {
    std::shared_ptr<CMTimebase> old;
    uint64_t oldListener;
    {
        std::lock_guard lock(impl_->mutex);
        old = impl_->timebase;
        oldListener = impl_->timebaseListener;
        impl_->timebase = timebase;
        impl_->timebaseListener = 0;
    }
    if (old) old->removeChangeListener(oldListener);
    if (timebase) {
        std::weak_ptr<Impl> weakImpl = impl_;
        uint64_t token = timebase->addChangeListener([weakImpl] {
            if (auto impl = weakImpl.lock()) impl->wake();
        });
        std::lock_guard lock(impl_->mutex);
        if (impl_->timebase == timebase) impl_->timebaseListener = token;
    }
    // Ends any sleep computed from the old timebase; queued pictures are kept and judged against
    // the new one.
    impl_->wake();
}

void AVSampleBufferDisplayLayer::enqueue(const CMSampleBufferRef& buffer) {
    std::optional<NSError> failure;
    // The order matters: the later checks dereference the buffer, picture and format that this one
    // has proved present.
    if (!buffer || !buffer->imageBuffer() || !buffer->formatDescription() ||
        buffer->formatDescription()->mediaType() != kCMMediaType_Video)
        failure = avError(AVError::failedToDecode, "The sample buffer carries no picture");
    else if (!CMVideoFormatDescriptionMatchesImageBuffer(*buffer->formatDescription(),
                                                         *buffer->imageBuffer()))
        failure = avError(AVError::failedToDecode, "The format description does not match the picture");
    else if (!buffer->presentationTimeStamp().isValid())
        failure = avError(AVError::invalidArgument, "The sample buffer has no presentation time");
    // A rejected buffer marks the layer failed but leaves the pictures already queued in place.
    if (failure) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->status = AVQueuedSampleBufferRenderingStatus::failed;
            impl_->error = failure;
        }
        impl_->setStatus(AVQueuedSampleBufferRenderingStatus::failed);
        return;
    }
    std::lock_guard lock(impl_->mutex);
    double pts = buffer->presentationTimeStamp().seconds();
    // Buffers may arrive out of presentation order: 1.04 goes between 1.00 and 1.08, and a second
    // 1.04 goes after the first. The pending limit is not enforced here; it only governs
    // readiness.
    auto at = std::find_if(impl_->pending.begin(), impl_->pending.end(), [&](const CMSampleBufferRef& b) {
        return b->presentationTimeStamp().seconds() > pts;
    });
    impl_->pending.insert(at, buffer);
    impl_->wakeLocked();
}

void AVSampleBufferDisplayLayer::flush() {
    flush(false, nullptr);
}

void AVSampleBufferDisplayLayer::flush(bool removingDisplayedImage, std::function<void()> completionHandler) {
    bool recovered = false;
    {
        std::unique_lock lock(impl_->mutex);
        // Cleared before the wait below, which releases the mutex and would otherwise let the
        // thread take another old picture.
        impl_->pending.clear();
        // A picture of before the flush amid its display (a seek's flush) would reach the sink
        // after the flush, and after the seek's completion; the display thread itself (a sink
        // that flushes) cannot wait for itself.
        if (std::this_thread::get_id() != impl_->thread.get_id())
            impl_->displayed.wait(lock, [&] { return !impl_->displaying; });
        // Only the layer's record is dropped; the sink is not called.
        if (removingDisplayedImage) impl_->shown.reset();
        // A flush ends the failed state, falling back to rendering if a picture is still recorded
        // as shown and to unknown otherwise.
        if (impl_->status == AVQueuedSampleBufferRenderingStatus::failed) {
            impl_->status = impl_->shown ? AVQueuedSampleBufferRenderingStatus::rendering
                                         : AVQueuedSampleBufferRenderingStatus::unknown;
            impl_->error.reset();
            recovered = true;
        }
        impl_->wakeLocked();
    }
    if (recovered) impl_->setStatus(status());
    impl_->requester->signal();
    // Runs on the calling thread before flush returns, with the mutex released, so it may enqueue
    // again.
    if (completionHandler) completionHandler();
}

bool AVSampleBufferDisplayLayer::isReadyForMoreMediaData() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending.size() < kMaxPending;
}

void AVSampleBufferDisplayLayer::requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue,
                                                           std::function<void()> block) {
    impl_->requester->start(std::move(queue), std::move(block));
}

void AVSampleBufferDisplayLayer::stopRequestingMediaData() {
    impl_->requester->stop();
}

AVQueuedSampleBufferRenderingStatus AVSampleBufferDisplayLayer::status() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->status;
}

std::optional<NSError> AVSampleBufferDisplayLayer::error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

uint64_t
AVSampleBufferDisplayLayer::addStatusObserver(std::function<void(AVQueuedSampleBufferRenderingStatus)> fn) {
    // A new observer is not told the current status, only later changes.
    std::lock_guard lock(impl_->observersMutex);
    uint64_t token = impl_->nextObserver++;
    impl_->observers.emplace(token, std::move(fn));
    return token;
}

void AVSampleBufferDisplayLayer::removeStatusObserver(uint64_t token) {
    std::lock_guard lock(impl_->observersMutex);
    impl_->observers.erase(token);
}

AVLayerVideoGravity AVSampleBufferDisplayLayer::videoGravity() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->gravity;
}

void AVSampleBufferDisplayLayer::setVideoGravity(AVLayerVideoGravity gravity) {
    std::lock_guard lock(impl_->mutex);
    // Copied into each frame as it is displayed, so a change takes effect with the next picture.
    impl_->gravity = gravity;
}

void AVSampleBufferDisplayLayer::setSink(std::shared_ptr<VideoDisplaySink> sink) {
    std::lock_guard lock(impl_->mutex);
    // The new sink is not given the picture already shown; it starts with the next one due.
    impl_->sink = std::move(sink);
}

std::optional<DisplayedFrame> AVSampleBufferDisplayLayer::displayedFrame() const {
    std::lock_guard lock(impl_->mutex);
    // Empty until a first picture is due, and again after a flush that removes the image.
    return impl_->shown;
}

size_t AVSampleBufferDisplayLayer::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending.size();
}
