#pragma once
// Turns pixel buffers by quarter turns into buffers of the turned size: our rotation session
// (Linux has no VideoToolbox). Works plane by plane on any format whose chroma is subsampled
// equally both ways (or not at all); other formats turned a quarter report an error status.
// One session per decoder, used on its thread.

#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <cstdint>
#include <vector>

class PixelRotationSession {
public:
    // Clockwise quarter turns of the platform's rotation property.
    enum class Rotation { rotate0 = 0, rotateCW90 = 90, rotate180 = 180, rotateCCW90 = 270 };

    static constexpr int32_t kStatusOK = 0;
    // kVTPixelRotationNotSupportedErr and kVTParameterErr, as the platform numbers them.
    static constexpr int32_t kStatusNotSupported = -12915;
    static constexpr int32_t kStatusBadParameter = -12902;

    void setRotation(Rotation rotation) { rotation_ = rotation; }
    Rotation rotation() const { return rotation_; }

    // Writes `source` turned into `destination`, which must have the same format and the turned
    // size. Attachments are not touched.
    int32_t rotateImage(const CVPixelBuffer& source, CVPixelBuffer& destination) const;
    // Writes an 8-bit planar 4:2:0 picture (Y, U, V planes) turned into an NV12 `destination`
    // of the turned size, U and V interleaved on the way: the picture is read once, without a
    // conversion into a buffer of its own first.
    int32_t rotatePlanar420(const uint8_t* const planes[3], const int strides[3], int width, int height,
                            CVPixelBuffer& destination);

private:
    Rotation rotation_ = Rotation::rotate0;
    std::vector<uint8_t> chromaScratch_;  // the turned U and V planes before they are interleaved
};
