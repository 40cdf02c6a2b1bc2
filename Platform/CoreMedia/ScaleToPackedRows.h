#pragma once
// swscale into rows of packed pixels (RGBA, BGRA) in memory the caller laid out itself.
//
// The scaler's vector code writes whole blocks of pixels and so, for some widths (1080, 540, 1),
// past a row's end: its destination must be laid out as FFmpeg allocates frames. This scales into
// such a frame and copies the `height` rows out to `pixels`, `stride` bytes apart.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

bool scaleToPackedRows(SwsContext* scaler, const uint8_t* const source[], const int sourceStride[],
                       int sourceHeight, AVPixelFormat format, int width, int height, uint8_t* pixels,
                       size_t stride);
