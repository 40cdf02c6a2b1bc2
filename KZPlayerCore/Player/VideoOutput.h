#pragma once
// The video output: a view that shows the frames it pulls from the item.

#include "KZPlayerCore/Player/FrameOutput.h"

#include <memory>

class AVSampleBufferDisplayLayer;
class KZOptions;
class VideoFrame;

class VideoOutput : public FrameOutput {
public:
    virtual std::shared_ptr<KZOptions> options() const = 0;
    virtual std::shared_ptr<AVSampleBufferDisplayLayer> displayLayer() const = 0;
    // The frame on screen, or none.
    virtual std::shared_ptr<VideoFrame> videoFrame() const = 0;
    virtual void setVideoFrame(std::shared_ptr<VideoFrame> frame) = 0;
    // Stops requesting frames for good.
    virtual void invalidate() = 0;
    // Shows the current frame again after the app returned to the foreground.
    virtual void entersForeground() = 0;
    // Fetches and shows the next frame once, also while paused.
    virtual void readNextFrame() = 0;
};
