#pragma once
// A bitmap cue: where it sits in the video and its RGBA pixels.
// Stand-in until the subtitle renderer lands: it only carries what a decoder produces.

#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SubtitleImageInfo {
    CGRect rect;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<uint8_t>> rgba;
    bool operator==(const SubtitleImageInfo&) const = default;
};
