#pragma once
// Single pictures taken from a video with FFmpeg: the library's thumbnails and the seek bar's
// preview frames. Class operations only, synchronous, callable from any thread at once (they
// keep no state). Failures go to the log ("[FFmpegController] ..."), never to the caller: the
// caller sees no thumbnail, or a thumbnail without an image when no frame could be decoded.

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A decoded picture, 8-bit R, G, B, A per pixel (alpha opaque), rows packed (width * 4 bytes).
struct FFmpegThumbnailImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // JPEG bytes of the picture; compressionQuality 0 (smallest) ... 1 (best).
    Result<std::vector<uint8_t>> jpegData(double compressionQuality) const;
};

struct FFmpegThumbnail {
    std::optional<FFmpegThumbnailImage> image; // absent when no frame was decoded
    double thumbTime = 0;                      // the frame's position, seconds
};

class FFmpegController {
public:
    FFmpegController() = delete;

    // The frame at `progress` (0 < progress < 1, else the middle) of `input` (a file path or a
    // URL text), `thumbWidth` pixels wide (-1: the video's own width), the height following the
    // video's proportions. `accessHeader` is sent with network reads ("Name: value\r\n" lines).
    // Nothing when the input cannot be opened or has no decodable video stream.
    static std::optional<FFmpegThumbnail>
    generateThumbnailForFile(const std::string& input, int32_t thumbWidth, double progress,
                             const std::optional<std::string>& accessHeader);
};
