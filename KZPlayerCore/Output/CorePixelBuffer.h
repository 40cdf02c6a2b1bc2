#pragma once
// A Core Video pixel buffer as a PixelBufferType: every tag is one of the buffer's
// attachments, so what is set here travels with the buffer to the display layer.

#include "KZPlayerCore/Output/PixelBufferType.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <string_view>

inline constexpr std::string_view kColorInfoGuessedByKey = "ColorInfoGuessedBy";

class CorePixelBuffer : public PixelBufferType {
public:
    explicit CorePixelBuffer(std::shared_ptr<CVPixelBuffer> buffer) : buffer_(std::move(buffer)) {}

    int width() const override;
    int height() const override;
    // 8, 10 or 16 by the Core Video format; 0 for formats not listed.
    int32_t bitDepth() const override;
    uint8_t leftShift() const override { return 0; }
    int planeCount() const override;
    CMFormatDescriptionRef formatDescription() const override;
    // Both spacings must be positive; (1, 1) otherwise. Setting 1:1 or a zero writes nothing.
    CGSize samplingAspectRatio() const override;
    void setSamplingAspectRatio(CGSize ratio) override;
    // Setting none leaves the old value.
    std::optional<std::string> yCbCrMatrix() const override;
    void setYCbCrMatrix(const std::optional<std::string>& value) override;
    std::optional<std::string> colorPrimaries() const override;
    void setColorPrimaries(const std::optional<std::string>& value) override;
    std::optional<std::string> transferFunction() const override;
    void setTransferFunction(const std::optional<std::string>& value) override;
    // The space set on the buffer, else the one its primaries and transfer describe.
    std::shared_ptr<const CGColorSpace> colorspace() const override;
    void setColorspace(const std::shared_ptr<const CGColorSpace>& space) override;
    std::shared_ptr<CVPixelBuffer> cvPixelBuffer() const override { return buffer_; }
    bool isFullRangeVideo() const override;
    std::shared_ptr<CGImage> cgImage() const override;
    int widthOfPlane(int plane) const override;
    int heightOfPlane(int plane) const override;
    bool match(const CMFormatDescription& formatDescription) const override;

    // Setting none removes it.
    std::optional<std::string> colorInfoGuessedBy() const;
    void setColorInfoGuessedBy(const std::optional<std::string>& value);
    const CFDictionary& attachmentsDic() const { return buffer_->attachments; }

private:
    std::optional<std::string> text(std::string_view key) const;
    void setText(std::string_view key, const std::optional<std::string>& value);

    std::shared_ptr<CVPixelBuffer> buffer_;
};

// The bit depth of a Core Video pixel format code.
int32_t bitDepth(FourCharCode pixelFormat);
