#pragma once
// The playback surface of the engine. Main thread.

#include "KZPlayerCore/Player/Chapter.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <functional>
#include <vector>


class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    // Seconds of the opened media; 0 before it is known.
    virtual double duration() const = 0;
    virtual int64_t fileSize() const = 0;
    virtual CGSize naturalSize() const = 0;
    virtual std::vector<Chapter> chapters() const = 0;
    virtual double playheadTime() const = 0;
    virtual void prepareToPlay() = 0;
    virtual void shutdown() = 0;
    // The completion gets true when the seek completed.
    virtual void seek(double time, std::function<void(bool)> completion) = 0;
};
