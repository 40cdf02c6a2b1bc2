#pragma once
// The colour space in which image subtitles (PGS, VobSub, DVB) of a video are decoded: the
// track's colour range and the "pgs_color_space" decoder option. With the automatic setting
// the video's transfer function decides, so 10-bit SDR video keeps SDR subtitles and only
// PQ, HLG or Dolby Vision video gets BT.2020 ones. Pure; any thread.

#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/StreamType.h"

#include <optional>
#include <string>

struct ImageSubtitleColor {
    ColorRange colorRange = ColorRange::sdr;
    // The "pgs_color_space" decoder option to set; none leaves it as it is.
    std::optional<std::string> pgsColorSpace;
    bool operator==(const ImageSubtitleColor&) const = default;
};

// Whether the video is shown as HDR: Dolby Vision, or a PQ or HLG transfer function.
bool isHDRVideo(const StreamType& video);

ImageSubtitleColor imageSubtitleColor(const StreamType* video, KZOptions::HDRSubtitle setting);
