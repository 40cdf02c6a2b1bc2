#pragma once
// A bitmap cue: the image, where it goes and on which canvas that place is given.

#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Subtitles/SubtitleImage.h"
#include "Platform/UIKit/CGGeometry.h"

#include <memory>

struct SubtitleImageInfo {
    // In the coordinate space of `displaySize`.
    CGRect rect;
    std::shared_ptr<const SubtitleImage> image;
    // The canvas `rect` is given in: a bitmap stream's canvas in pixels, or the view size in
    // points for libass output.
    CGSize displaySize;
    // Anything but sdr asks the view for high-dynamic-range display.
    ColorRange colorRange = ColorRange::sdr;

    bool operator==(const SubtitleImageInfo&) const = default;
};

// An image with the rectangle it belongs to. Equal when they hold the same image object and
// equal rectangles.
struct ProcessedSubtitleImage {
    std::shared_ptr<const SubtitleImage> image;
    CGRect imageRect;
    bool operator==(const ProcessedSubtitleImage&) const = default;
};
