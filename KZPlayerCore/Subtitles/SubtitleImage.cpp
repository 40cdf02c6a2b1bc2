/*
 * Reads pixels of either storage layout as floats and turns a whole image into straight 8-bit
 * RGBA. The conversion goes through the single-pixel reader, which in turn uses the half-float
 * decoder for the 16-bit layout.
 */
#include "KZPlayerCore/Subtitles/SubtitleImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

SubtitleImage::SubtitleImage(int width, int height, size_t bytesPerRow, ImageAlphaInfo alphaInfo,
                             ImageColorSpace colorSpace, std::vector<uint8_t> pixels)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), alphaInfo_(alphaInfo),
      colorSpace_(colorSpace), pixels_(std::move(pixels)) {}

// Coordinates outside the image give transparent black instead of reading past the buffer.
std::array<float, 4> SubtitleImage::rgbaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    if (alphaInfo_ == ImageAlphaInfo::first) {
        // Rows are found through bytesPerRow_, so padding at the end of a row is skipped.
        const uint8_t* p = pixels_.data() + y * bytesPerRow_ + size_t(x) * 4;
        return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, p[0] / 255.0f};
    }
    const uint8_t* p = pixels_.data() + y * bytesPerRow_ + size_t(x) * 8;
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = halfToFloat(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return out;
}

std::vector<uint8_t> SubtitleImage::straightRGBA8() const {
    std::vector<uint8_t> out(size_t(width_) * height_ * 4);
    // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    auto toByte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            auto c = rgbaAt(x, y);
            // Undoes the premultiplication before clipping: colour 0.25 at alpha 0.5 becomes 0.5.
            // Alpha 0 is left out to avoid dividing by zero.
            if (alphaInfo_ == ImageAlphaInfo::premultipliedLast && c[3] > 0)
                for (int i = 0; i < 3; ++i)
                    c[i] /= c[3];
            uint8_t* o = out.data() + (size_t(y) * width_ + x) * 4;
            for (int i = 0; i < 4; ++i)
                o[i] = toByte(c[i]);
        }
    }
    return out;
}

// Rounds to the nearest half, ties to even. Values too large become infinity with their sign kept.
uint16_t floatToHalf(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (((bits >> 23) & 0xFF) == 0xFF) return sign | 0x7C00 | (mantissa ? 0x200 : 0); // inf / NaN
    if (exponent >= 31) return sign | 0x7C00;
    if (exponent <= 0) {
        // Below 2^-25, half the smallest subnormal, everything rounds to a signed zero.
        if (exponent < -10) return sign;
        // A subnormal has no implicit leading 1, so it is made explicit before shifting. For 2^-15
        // the exponent is 0, the shift 14 and the result 512, that is 512 × 2^-24.
        mantissa |= 0x800000;
        uint32_t shift = uint32_t(14 - exponent);
        uint32_t half = mantissa >> shift;
        uint32_t rest = mantissa & ((1u << shift) - 1);
        uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1))) ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(exponent) << 10) | (mantissa >> 13);
    uint32_t rest = mantissa & 0x1FFF;
    // The carry is wanted: 65520 lies halfway above the largest half, 0x7BFF, and rounds to
    // 0x7C00, infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half; // may carry into the exponent
    return uint16_t(sign | half);
}

float halfToFloat(uint16_t value) {
    uint32_t sign = uint32_t(value & 0x8000) << 16;
    uint32_t exponent = (value >> 10) & 0x1F;
    uint32_t mantissa = value & 0x3FF;
    if (exponent == 0) {
        float magnitude = std::ldexp(float(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000 | (mantissa << 13));
    // 112 is the difference of the biases, 127 - 15: for 0x3C00 the exponent 15 becomes 127, which
    // is 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}
