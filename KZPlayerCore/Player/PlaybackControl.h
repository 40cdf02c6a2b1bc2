#pragma once
// The playback surface as the demuxer item offers it to the engine.

#include "KZPlayerCore/Player/Chapter.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <functional>
#include <vector>


class PlaybackControl {
public:
    virtual ~PlaybackControl() = default;
    virtual double duration() const = 0;
    virtual int64_t fileSize() const = 0;
    virtual CGSize naturalSize() const = 0;
    virtual std::vector<Chapter> chapters() const = 0;
    // The item's playback position in seconds.
    virtual double currentPlaybackTime() const = 0;
    virtual void prepareToPlay() = 0;
    virtual void shutdown() = 0;
    virtual void seek(double time, std::function<void(bool)> completion) = 0;
};
