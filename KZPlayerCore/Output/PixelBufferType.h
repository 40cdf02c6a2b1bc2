#pragma once
// A decoded picture as the output and subtitle code see it: size, depth, planes, its format
// description and its colour and aspect-ratio tags. CorePixelBuffer is the one kind here (a
// Core Video pixel buffer). Setters write the picture's attachments; only its maker and the
// video output write them, before the picture is shown.

#include "KZPlayerCore/Output/CGColorSpace.h"
#include "KZPlayerCore/Output/CGImage.h"
#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CVPixelBuffer;

class PixelBufferType {
public:
    virtual ~PixelBufferType() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int32_t bitDepth() const = 0;
    virtual uint8_t leftShift() const = 0;
    virtual int planeCount() const = 0;
    // Null (and logged) when no description can be made for the picture.
    virtual CMFormatDescriptionRef formatDescription() const = 0;
    // (1, 1) unless the picture says otherwise.
    virtual CGSize samplingAspectRatio() const = 0;
    virtual void setSamplingAspectRatio(CGSize ratio) = 0;
    virtual std::optional<std::string> yCbCrMatrix() const = 0;
    virtual void setYCbCrMatrix(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> colorPrimaries() const = 0;
    virtual void setColorPrimaries(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> transferFunction() const = 0;
    virtual void setTransferFunction(const std::optional<std::string>& value) = 0;
    virtual std::shared_ptr<const CGColorSpace> colorspace() const = 0;
    virtual void setColorspace(const std::shared_ptr<const CGColorSpace>& space) = 0;
    // The frame's pixel buffer, or none.
    virtual std::shared_ptr<CVPixelBuffer> cvPixelBuffer() const = 0;
    virtual bool isFullRangeVideo() const = 0;
    // An RGBA copy of the picture, or none.
    virtual std::shared_ptr<CGImage> cgImage() const = 0;
    virtual int widthOfPlane(int plane) const = 0;
    virtual int heightOfPlane(int plane) const = 0;
    virtual bool match(const CMFormatDescription& formatDescription) const = 0;
};
