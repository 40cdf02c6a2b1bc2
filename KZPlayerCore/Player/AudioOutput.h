#pragma once
// The audio output. Created under the render synchronizer it shares with the video output.

#include "KZPlayerCore/Player/FrameOutput.h"
#include "Platform/CoreMedia/CMTime.h"

#include <memory>

class AVSampleBufferRenderSynchronizer;
class AVAudioFormat;
class KZPlayerItem;

class AudioOutput : public FrameOutput {
public:
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setIsMuted(bool muted) = 0;
    virtual std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer() const = 0;
    virtual void setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) = 0;
    // Where the clock starts at the next play from a stand: the item's start or a seek's target.
    // Audio that begins later is silent until its first sample's time; audio from before it
    // moves the start back to it.
    virtual void startClockAt(CMTime time) = 0;
    // Re-times the synchronizer from the output's next audio frame.
    virtual void resetSynchronizer(const std::shared_ptr<KZPlayerItem>& item) = 0;
    // The format the coming audio will have.
    virtual void prepare(const AVAudioFormat& format) = 0;
};
