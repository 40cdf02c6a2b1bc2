#pragma once
// An animated GIF written frame by frame: libavcodec's GIF encoder over a fixed 256-colour
// palette, in libavformat's GIF container (loop count and per-frame delays). Frames of another
// size than the first are scaled to it. One thread at a time.

#include "Platform/Foundation/NSError.h"

#include <cstddef>
#include <memory>
#include <string>

class UIImage;

class CGImageDestination {
public:
    // The file is created when the first frame arrives; nullptr when `frameCount` is zero or
    // the path's folder does not exist.
    static std::unique_ptr<CGImageDestination> makeGIF(const std::string& path, size_t frameCount);
    ~CGImageDestination();
    CGImageDestination(const CGImageDestination&) = delete;
    CGImageDestination& operator=(const CGImageDestination&) = delete;

    // 0 plays endlessly. Set before the first frame.
    void setLoopCount(int loopCount);
    // False when the frame cannot be encoded or more frames arrive than were announced.
    bool addImage(const UIImage& image, double delaySeconds);
    // Writes the trailer; an error when no frame was written or the file cannot be finished.
    Status finalize();

    struct Impl;

private:
    explicit CGImageDestination(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
