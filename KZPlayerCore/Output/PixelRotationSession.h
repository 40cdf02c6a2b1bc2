#pragma once
// Turns pixel buffers by quarter turns into buffers of the turned size: our rotation session
// (Linux has no VideoToolbox). Works plane by plane on any format whose chroma is subsampled
// equally both ways (or not at all); other formats turned a quarter report an error status.
// One session per decoder, used on its thread.

#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <cstdint>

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

private:
    Rotation rotation_ = Rotation::rotate0;
};
