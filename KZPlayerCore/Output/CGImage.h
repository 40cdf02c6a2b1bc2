#pragma once
// A bitmap: 8-bit RGBA rows with its colour space. Stand-in until a Core Graphics layer exists.
// Immutable once made; shared read-only.

#include "KZPlayerCore/Output/CGColorSpace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CGImage {
public:
    CGImage(int width, int height, std::vector<uint8_t> rgba, std::shared_ptr<const CGColorSpace> colorSpace)
        : width_(width), height_(height), rgba_(std::move(rgba)), colorSpace_(std::move(colorSpace)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
    const std::vector<uint8_t>& data() const { return rgba_; }
    const std::shared_ptr<const CGColorSpace>& colorSpace() const { return colorSpace_; }
    // The RGBA bytes of one pixel.
    const uint8_t* pixel(int x, int y) const {
        return rgba_.data() + static_cast<size_t>(y) * bytesPerRow() + x * 4;
    }

private:
    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
    std::shared_ptr<const CGColorSpace> colorSpace_;
};
