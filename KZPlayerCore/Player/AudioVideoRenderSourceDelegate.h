#pragma once
// How the outputs pull decoded frames from the item and report what they presented.
// Called on the outputs' serial queues.

#include "Platform/CoreMedia/CMTime.h"

#include <cstdint>
#include <memory>

class VideoFrame;
class AudioFrame;

class AudioVideoRenderSourceDelegate {
public:
    virtual ~AudioVideoRenderSourceDelegate() = default;
    // The next frame to show, or none.
    virtual std::shared_ptr<VideoFrame> getVideoOutputRender(bool force) = 0;
    // How often the frames waiting for the video output were dropped (by seeks). A frame taken
    // before the last drop belongs to the old position. Sources that never drop them: 0.
    virtual uint64_t videoFlushCount() const { return 0; }
    // As above, also giving the drop count at the moment the frame was taken.
    virtual std::shared_ptr<VideoFrame> getVideoOutputRender(bool force, uint64_t& flushCount) {
        flushCount = videoFlushCount();
        return getVideoOutputRender(force);
    }
    // The next audio frame to play, or none.
    virtual std::shared_ptr<AudioFrame> getAudioOutputRender() = 0;
    // The output presented the frame with this time and byte position in the file.
    virtual void setAudio(CMTime time, int64_t position) = 0;
    virtual void setVideo(CMTime time, int64_t position) = 0;
    // Whether the media's timestamps jump across [from, to] (seconds of the frames' times): the
    // outputs then play over the gap at once instead of waiting for it. Sources without: false.
    virtual bool skipsGap(double /*from*/, double /*to*/) const { return false; }
};
