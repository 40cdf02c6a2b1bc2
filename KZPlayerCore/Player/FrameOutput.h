#pragma once
// What the audio and video outputs share: where they pull frames from, and play/pause/flush.

#include <memory>

class AudioVideoRenderSourceDelegate;

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Held weakly: the item owns the outputs' source.
    virtual std::weak_ptr<AudioVideoRenderSourceDelegate> renderSource() const = 0;
    virtual void setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate> source) = 0;
    virtual void pause() = 0;
    // Drops every frame queued for presentation.
    virtual void flush() = 0;
    virtual void play() = 0;
    // True while frames taken from the source have not all been presented yet (queued for
    // their time, or on their way to the queue). The end of the media is reached only after.
    virtual bool hasPendingMedia() const { return false; }
};
