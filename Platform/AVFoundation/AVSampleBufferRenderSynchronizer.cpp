/*
 * Keeps a list of audio renderers and one timebase that they share. Rate and time calls go
 * straight to the timebase, which has its own lock; the mutex here guards the renderer list and
 * the delay flag. Adding or removing a renderer changes the list under the lock, then attaches the
 * timebase and switches its clock with the lock released.
 */
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"

#include <algorithm>

std::shared_ptr<AVSampleBufferRenderSynchronizer> AVSampleBufferRenderSynchronizer::make() {
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer(new AVSampleBufferRenderSynchronizer());
    // The host time clock always exists, so this cannot fail.
    synchronizer->timebase_ = CMTimebase::createWithMasterClock(CMClockGetHostTimeClock()).value();
    return synchronizer;
}

double AVSampleBufferRenderSynchronizer::rate() const {
    return timebase_->rate();
}
void AVSampleBufferRenderSynchronizer::setRate(double rate) {
    timebase_->setRate(rate);
}

void AVSampleBufferRenderSynchronizer::setRate(double rate, CMTime time) {
    // Passing the master's present reading makes `time` current now, with the new rate running
    // from it.
    timebase_->setRateAndAnchorTime(rate, time, timebase_->masterSeconds());
}

CMTime AVSampleBufferRenderSynchronizer::currentTime() const {
    return timebase_->time();
}

void AVSampleBufferRenderSynchronizer::addRenderer(
    const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer) {
    if (!renderer) return;
    bool first;
    {
        std::lock_guard lock(mutex_);
        // A renderer already in the list is left alone, so its timebase is not attached twice.
        if (std::find(renderers_.begin(), renderers_.end(), renderer) != renderers_.end()) return;
        first = renderers_.empty();
        renderers_.push_back(renderer);
    }
    renderer->attachTimebase(timebase_);
    // A first renderer without a device clock leaves the timebase on its current clock.
    if (first)
        if (auto clock = renderer->deviceClock()) timebase_->setMasterClock(clock);
}

void AVSampleBufferRenderSynchronizer::removeRenderer(
    const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer) {
    bool wasClock;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(renderers_.begin(), renderers_.end(), renderer);
        // Null is not accepted by addRenderer, so it ends here as well.
        if (it == renderers_.end()) return;
        wasClock = it == renderers_.begin();
        renderers_.erase(it);
    }
    renderer->attachTimebase({});
    // Switching clocks re-anchors the timebase, so a timeline at 12.5 s goes on from 12.5 s.
    if (wasClock) timebase_->setMasterClock(CMClockGetHostTimeClock());
}

std::vector<std::shared_ptr<AVSampleBufferAudioRenderer>>
AVSampleBufferRenderSynchronizer::renderers() const {
    std::lock_guard lock(mutex_);
    return renderers_;
}

bool AVSampleBufferRenderSynchronizer::delaysRateChangeUntilHasSufficientMediaData() const {
    std::lock_guard lock(mutex_);
    return delaysRateChange_;
}

void AVSampleBufferRenderSynchronizer::setDelaysRateChangeUntilHasSufficientMediaData(bool delays) {
    std::lock_guard lock(mutex_);
    delaysRateChange_ = delays;
}
