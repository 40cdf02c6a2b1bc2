#pragma once
// Video format descriptions made from, and checked against, pixel buffers.

#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"

// The buffer's pixel format and size, with its colour, aspect-ratio, chroma-location and range
// attachments as extensions. Null without a buffer.
CMFormatDescriptionRef CMVideoFormatDescriptionCreateForImageBuffer(const CVPixelBuffer* imageBuffer);
// Whether the description has the buffer's pixel format and size and the colour, aspect-ratio
// and range extensions its attachments call for.
bool CMVideoFormatDescriptionMatchesImageBuffer(const CMFormatDescription& description,
                                                const CVPixelBuffer& imageBuffer);

inline constexpr std::string_view kCMFormatDescriptionExtension_FullRangeVideo = "FullRangeVideo";
inline constexpr std::string_view kCMFormatDescriptionExtension_Depth = "Depth";
