#pragma once
// The pixels of an image cue: an immutable raster that the overlay draws. It plays the part of
// a Core Graphics image for the subtitle paths (bitmap streams and libass) until the UI layer
// takes it over; the UI layer converts it to its own image when it draws.
// Shared between threads freely once made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageAlphaInfo {
    first,             // 8-bit A, R, G, B bytes; colours not premultiplied
    premultipliedLast, // 16-bit floats R, G, B, A (little-endian); colours premultiplied
};

enum class ImageColorSpace { deviceRGB, itur2100PQ, itur2100HLG };

class SubtitleImage {
public:
    // `pixels` holds bytesPerRow × height bytes; 4 bytes a pixel for `first`, 8 for
    // `premultipliedLast`.
    SubtitleImage(int width, int height, size_t bytesPerRow, ImageAlphaInfo alphaInfo,
                  ImageColorSpace colorSpace, std::vector<uint8_t> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    ImageAlphaInfo alphaInfo() const { return alphaInfo_; }
    ImageColorSpace colorSpace() const { return colorSpace_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // The pixel as stored, as floats: red, green, blue, alpha. 8-bit values are scaled to
    // 0...1 and stay unpremultiplied; half floats are returned as they are (premultiplied,
    // colours may exceed 1 for extended range).
    std::array<float, 4> rgbaAt(int x, int y) const;

    // Straight-alpha 8-bit R, G, B, A rows (width × 4 bytes each), for drawing on an SDR
    // surface; extended-range colours are clipped.
    std::vector<uint8_t> straightRGBA8() const;

private:
    int width_;
    int height_;
    size_t bytesPerRow_;
    ImageAlphaInfo alphaInfo_;
    ImageColorSpace colorSpace_;
    std::vector<uint8_t> pixels_;
};

// IEEE 754 half-precision conversions used by the extended-range pixels.
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t value);
