#pragma once
// The pools the frame converter draws its pictures from.

#include "Platform/CoreMedia/FourCharCode.h"

#include <cstdint>
#include <memory>
#include <optional>

class CVPixelBufferPool;

// A pool of width x height pictures of the Core Video format `pixelFormat`, whose rows are a
// multiple of `bytesPerRowAlignment` raised to a multiple of 64 bytes long (0 leaves the row
// length to FFmpeg), keeping `minimumBufferCount` pictures for reuse. One four-character code
// can stand for two FFmpeg layouts ("x420": planar or semi-planar 10-bit), so the FFmpeg
// format the pictures are laid out in is given too. None when the sizes are not positive or
// the raised alignment does not fit in 32 bits.
std::shared_ptr<CVPixelBufferPool> createPixelBufferPool(int32_t width, int32_t height, int32_t bytesPerRowAlignment,
                                                         FourCharCode pixelFormat, int64_t minimumBufferCount,
                                                         int avPixelFormat);

// The alignment raised to a multiple of 64 (100 gives 128, 1920 stays); none when that does
// not fit in 32 bits.
std::optional<int32_t> raisedRowAlignment(int32_t alignment);
