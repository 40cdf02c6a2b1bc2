#pragma once
// A decoded picture as the video output shows it. The pixel buffers themselves arrive with
// the output issue.

#include <memory>

class CVPixelBuffer;

class PixelBufferType {
public:
    virtual ~PixelBufferType() = default;
    // The frame's pixel buffer, or none.
    virtual std::shared_ptr<CVPixelBuffer> cvPixelBuffer() const = 0;
};
