#pragma once
// A picture in memory: a Core Video pixel format code over an FFmpeg frame that holds the
// planes. Wrapping a decoded frame takes a new reference to its buffers (no copy). The planes
// are not changed after the buffer is handed on; attachments are set by its maker before that.

#include "Platform/CoreMedia/CFValue.h"
#include "Platform/CoreMedia/FourCharCode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
class PageBlockCache;

class CVPixelBuffer {
public:
    // A new reference to `frame`'s planes. Null when the frame holds no picture.
    static std::shared_ptr<CVPixelBuffer> wrapping(const AVFrame* frame, FourCharCode pixelFormat);
    // Newly allocated planes of the FFmpeg pixel format (an AVPixelFormat value), laid out as
    // FFmpeg lays out a frame's, in pages from `planeMemory`. With a positive
    // `bytesPerRowAlignment` every row length is a multiple of it. Null when they cannot be
    // allocated.
    // The pages of created buffers, shared by every pool (each a user while it lives).
    static PageBlockCache& planeMemory();
    static std::shared_ptr<CVPixelBuffer> create(int width, int height, int avPixelFormat,
                                                 FourCharCode pixelFormat, int bytesPerRowAlignment = 0);

    ~CVPixelBuffer();
    CVPixelBuffer(const CVPixelBuffer&) = delete;
    CVPixelBuffer& operator=(const CVPixelBuffer&) = delete;

    FourCharCode pixelFormatType() const { return pixelFormat_; }
    int width() const;
    int height() const;
    // The FFmpeg pixel format of the planes.
    int avPixelFormat() const;
    size_t planeCount() const;
    uint8_t* baseAddressOfPlane(size_t plane) const;
    size_t bytesPerRowOfPlane(size_t plane) const;
    // The frame that holds the planes (owned by the buffer).
    AVFrame* avFrame() const { return frame_; }

    CFDictionary attachments;

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    CVPixelBuffer(PrivateKey, AVFrame* frame, FourCharCode pixelFormat)
        : frame_(frame), pixelFormat_(pixelFormat) {}

private:
    AVFrame* frame_;
    FourCharCode pixelFormat_;
};
