#pragma once
// FFmpeg decoding pictures from outside, held to PictureLimits. FFmpeg's own size check lets
// some 268 megapixels through (a gigabyte for one frame), and avformat_find_stream_info decodes
// a picture's first frame to learn its size: both that probe and the decoder then opened get
// max_pixels, and a stream whose header declares more than the bounds is refused before its
// decoder opens. A drawing (SVG, which FFmpeg hands to librsvg) is refused before any decoder
// sees it: librsvg decodes whatever pictures it embeds at their own size. Any thread.

#include "Platform/Foundation/NSError.h"

#include <optional>

struct AVFormatContext;
struct AVCodecContext;
struct AVCodecParameters;

namespace FFmpegPictureBounds {

// avformat_find_stream_info with every stream's probing decoder held to the bounds; an input
// holding a drawing is not probed (AVERROR_INVALIDDATA).
int findStreamInfo(AVFormatContext* format);
bool isDrawing(const AVCodecParameters& parameters);
// The error refusing a stream that is a drawing or whose parameters declare more than the
// bounds; none within them or where no size is known.
std::optional<NSError> checkDeclared(const AVCodecParameters& parameters);
// Holds a decoder to the bounds; call before avcodec_open2.
void bound(AVCodecContext* codec);

} // namespace FFmpegPictureBounds
