#pragma once
// Reading pictures back: every frame of a GIF with its own delay (gdk-pixbuf's animation
// reader), for showing a finished GIF. Any thread.

#include "Platform/Foundation/NSError.h"

#include <memory>
#include <string>
#include <vector>

class UIImage;

struct CGImageSourceFrame {
    std::shared_ptr<UIImage> image;
    double delay = 0; // seconds
};

namespace CGImageSource {

// Empty when the file cannot be read or decoded; a still picture gives one frame.
std::vector<CGImageSourceFrame> animationFrames(const std::string& path);
// The same with the reason of a failure. A frame larger than PictureLimits is refused from its
// header, before it is decoded, and frames are counted as they come: past
// PictureLimits::kMostAnimationPixels in all the reading stops with UIImageErrorPictureTooLarge.
Result<std::vector<CGImageSourceFrame>> readAnimationFrames(const std::string& path);

} // namespace CGImageSource
