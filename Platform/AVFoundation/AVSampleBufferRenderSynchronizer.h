#pragma once
// The master clock of one playback: a timebase that the added audio renderers play against and
// that display layers can be slaved to. Its timebase follows the played position of the first
// added audio renderer's device; without one (or when that device failed) it follows the host
// time clock. Rate 0 is paused; setRate(rate, time) starts or moves the timeline.
// Thread-safe.

#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "Platform/AVFoundation/CMTimebase.h"

#include <memory>
#include <mutex>
#include <vector>

class AVSampleBufferRenderSynchronizer {
public:
    static std::shared_ptr<AVSampleBufferRenderSynchronizer> make();

    std::shared_ptr<CMTimebase> timebase() const { return timebase_; }
    double rate() const;
    void setRate(double rate);
    // Rate and time together, so the new rate starts exactly at `time`.
    void setRate(double rate, CMTime time);
    CMTime currentTime() const;

    // The timebase keeps its time when its clock moves to the renderer's device.
    void addRenderer(const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer);
    void removeRenderer(const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer);
    std::vector<std::shared_ptr<AVSampleBufferAudioRenderer>> renderers() const;

    // Rate changes here always take effect at once; the flag is kept for callers.
    bool delaysRateChangeUntilHasSufficientMediaData() const;
    void setDelaysRateChangeUntilHasSufficientMediaData(bool delays);

private:
    AVSampleBufferRenderSynchronizer() = default;

    std::shared_ptr<CMTimebase> timebase_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AVSampleBufferAudioRenderer>> renderers_;
    bool delaysRateChange_ = true;
};
