#pragma once
// A video stream's codec parameters in Core Media's terms: the Core Video pixel format, the
// codec type and the format description with its colour tags and codec configuration atoms.
// Built once per stream when the media opens; read-only afterwards.

#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecParameters;

class CMVideoFormatContext {
public:
    explicit CMVideoFormatContext(const AVCodecParameters* codecpar);

    uint32_t pfmt = 0;
    // Null only when Core Media refuses the description.
    CMFormatDescriptionRef vfd;
    uint32_t cvtype = 0;
};

// The Core Video format of an FFmpeg pixel format for a range (0 unspecified, 1 video, 2 full):
// the first matching row of the table. No row: an error log and a three-plane 4:2:0 format.
uint32_t vt_format_from_pixfmt(AVPixelFormat pix_fmt, int range);

// The table lookup alone, without the log and fallback.
std::optional<uint32_t> coreVideoFormat(AVPixelFormat pix_fmt, int range);

// The FFmpeg format a software converter should produce from `format` so that a Core Video
// format exists for the result.
AVPixelFormat compatiblePixelFormat(AVPixelFormat format);

// The Core Media codec type of a codec ("????" when unknown; ProRes by its tag).
uint32_t codecType(const AVCodecParameters* codecpar);

// The "esds" atom payload for MPEG-4 visual extradata.
std::vector<uint8_t> elementaryStreamDescriptor(const uint8_t* extradata, size_t size);

// The display size of a video format description: the coded width, and the coded height scaled
// by the pixel aspect ratio (vertical over horizontal spacing), truncated. An unknown ratio
// (a zero spacing, as FFmpeg's 0/1) counts as square pixels.
CGSize naturalSize(const CMFormatDescription& description);
