/*
 * Produces subtitle pictures from palette bitmaps or from libass coverage masks. The constructors
 * do the pixel work and leave the result in one buffer, with its size, stride and layout flag;
 * cgImage then moves that buffer into a SubtitleImage, and processedImage adds where it belongs on
 * the frame. Input that cannot be drawn leaves the size at zero, which later shows as a missing
 * image. Mask pictures are composited premultiplied and converted to straight alpha at the end,
 * while half-float palette pictures stay premultiplied.
 */
#include "KZPlayerCore/Subtitles/CPUImagePipeline.h"

#include <ass/ass.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

ImageColorSpace colorSpaceOf(ColorRange range) {
    switch (range) {
    case ColorRange::sdr:
        return ImageColorSpace::deviceRGB;
    case ColorRange::hlg:
        return ImageColorSpace::itur2100HLG;
    case ColorRange::hdr10:
    case ColorRange::dolbyVision:
        return ImageColorSpace::itur2100PQ;
    }
    return ImageColorSpace::deviceRGB;
}

// x / 255 rounded, for x up to 255 * 255.
inline unsigned div255(unsigned x) {
    // Rounds without a division: 255 * 128 is 32640, plus 128 gives 32768, and (32768 + 128) >> 8
    // is 128.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// source * t + under * (255 - t), over 255 and rounded, for the four bytes of a word at once
// (two 16-bit lanes each for the even and the odd bytes).
inline uint32_t blend(uint32_t source, uint32_t under, unsigned t) {
    const unsigned keep = 255 - t;
    auto lanes = [&](uint32_t s, uint32_t u) {
        // A lane reaches at most 255 * 255 + 128 = 65153, and 65407 after the correction below, so
        // nothing carries into its neighbour. All four bytes are treated alike, so the byte order
        // of the machine does not matter.
        uint32_t x = (s & 0x00FF00FF) * t + (u & 0x00FF00FF) * keep + 0x00800080;
        return ((x + ((x >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    };
    return lanes(source, under) | (lanes(source >> 8, under >> 8) << 8);
}

void putHalf(uint8_t* at, float value) {
    // The low byte goes first whatever the machine's own order is.
    uint16_t h = floatToHalf(value);
    at[0] = uint8_t(h & 0xFF);
    at[1] = uint8_t(h >> 8);
}

} // namespace

std::shared_ptr<const SubtitleImage> BitmapConverter::process(const ass_image* images, CGRect boundingRect,
                                                              ColorRange, ImageAlphaInfo alphaInfo) {
    // The colour range passed in has no effect: this constructor leaves the pipeline at sdr, so
    // the image is tagged deviceRGB.
    CPUImagePipeline pipeline(images, boundingRect);
    return pipeline.cgImage(alphaInfo);
}

CPUImagePipeline::CPUImagePipeline(std::vector<uint8_t> rgbData, int stride, int width, int height)
    : rgbData_(std::move(rgbData)), stride_(stride), width_(width), height_(height) {}

CPUImagePipeline::CPUImagePipeline(int width, int height, int stride, const uint8_t* bitmap,
                                   const uint32_t* palette, ColorRange colorRange, float edrGain)
    : colorRange_(colorRange) {
    // Every range but sdr gets the extended-range treatment: HLG and Dolby Vision pictures are
    // as bright as HDR10 ones, and an SDR-white subtitle over them would glare.
    halfFloat_ = colorRange != ColorRange::sdr;
    if (width <= 0 || height <= 0 || !bitmap || !palette || stride < width) return;

    int minX = 0, minY = 0, maxX = width - 1, maxY = height - 1;
    // Both sides must reach the limit. Smaller bitmaps keep their full size and a zero cropRect_,
    // which processedImage reads as not cropped.
    bool crop = width >= 1920 && height >= 1080;
    if (crop) {
        // The bounds start inside out, so the first visible pixel sets all four, and a maxX still
        // at -1 means none was found.
        minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = bitmap + size_t(y) * stride;
            for (int x = 0; x < width; ++x) {
                // Visibility depends on the alpha of the palette entry, not on the index itself.
                if ((palette[row[x]] >> 24) == 0) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        if (maxX < 0) return; // nothing visible: an empty pipeline without an image
        // Cropped rows are packed, so stride equals width. With visible pixels from (800, 900) to
        // (1119, 979) the result is 320 by 80 and cropRect_ is (800, 900, 320, 80).
        width_ = stride_ = maxX - minX + 1;
        height_ = maxY - minY + 1;
        cropRect_ = CGRect(minX, minY, width_, height_);
    } else {
        width_ = width, height_ = height, stride_ = stride;
    }

    size_t bytesPerPixel = halfFloat_ ? 8 : 4;
    // Zero filling matters for uncropped bitmaps whose stride exceeds their width: the loop writes
    // only width_ pixels a row, and the padding stays transparent.
    rgbData_.assign(size_t(stride_) * height_ * bytesPerPixel, 0);
    for (int y = 0; y < height_; ++y) {
        // Reads with the source's stride but writes with stride_, which differs once the bitmap is
        // cropped.
        const uint8_t* source = bitmap + size_t(y + minY) * stride + minX;
        uint8_t* out = rgbData_.data() + size_t(y) * stride_ * bytesPerPixel;
        for (int x = 0; x < width_; ++x, out += bytesPerPixel) {
            uint32_t entry = palette[source[x]];
            uint8_t a = entry >> 24, r = (entry >> 16) & 0xFF, g = (entry >> 8) & 0xFF, b = entry & 0xFF;
            if (!halfFloat_) {
                out[0] = a, out[1] = r, out[2] = g, out[3] = b;
                continue;
            }
            float alpha = a / 255.0f;
            // The gain may push a colour above 1, which a half float can hold: 255 with gain 2 at
            // full alpha is stored as 2.0.
            putHalf(out + 0, r * edrGain / 255.0f * alpha);
            putHalf(out + 2, g * edrGain / 255.0f * alpha);
            putHalf(out + 4, b * edrGain / 255.0f * alpha);
            putHalf(out + 6, alpha);
        }
    }
}

CPUImagePipeline::CPUImagePipeline(const ass_image* images, CGRect bound) {
    int W = int(bound.size.width), H = int(bound.size.height);
    if (W <= 0 || H <= 0) return;
    width_ = stride_ = W;
    height_ = H;
    int originX = int(bound.origin.x), originY = int(bound.origin.y);

    // Composited with "over" in place, premultiplied A, R, G, B bytes, touching only the pixels
    // an image covers: a screen of karaoke is hundreds of images over a frame-sized rectangle.
    rgbData_.assign(size_t(W) * H * 4, 0);
    for (const ass_image* image = images; image; image = image->next) {
        if (image->w <= 0 || image->h <= 0 || !image->bitmap) continue;
        uint32_t color = image->color;
        // The low byte of a libass colour is transparency, so 0 there means opaque: 0xFF000000 is
        // solid red.
        unsigned opacity = 255 - (color & 0xFF);
        if (opacity == 0) continue;
        // The source as premultiplied bytes A, R, G, B at full coverage, read as one word.
        const uint8_t sourceBytes[4] = {255, uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8)};
        uint32_t source;
        std::memcpy(&source, sourceBytes, 4);
        // Mask positions are relative to the bounding rectangle, and the limits below clip to it.
        // With an origin of 100 and dst_x of 95, left is -5, so drawing starts at x 0 with mask
        // column 5.
        const int left = image->dst_x - originX, top = image->dst_y - originY;
        const int x0 = std::max(0, left), x1 = std::min(W, left + image->w);
        const int y0 = std::max(0, top), y1 = std::min(H, top + image->h);
        for (int y = y0; y < y1; ++y) {
            const unsigned char* mask = image->bitmap + size_t(y - top) * image->stride;
            uint8_t* row = rgbData_.data() + size_t(y) * W * 4;
            for (int x = x0; x < x1; ++x) {
                unsigned t = mask[x - left];
                if (t == 0) continue;
                // Coverage and opacity are combined into one weight: 128 and 128 give 64.
                if (opacity != 255) t = div255(opacity * t);
                uint8_t* p = row + size_t(x) * 4;
                uint32_t blended = source;
                // At full weight the source simply replaces the pixel. Otherwise its alpha byte of
                // 255 is scaled by t like the colours, which keeps the stored pixel premultiplied.
                if (t != 255) {
                    uint32_t under;
                    std::memcpy(&under, p, 4);
                    blended = blend(source, under, t);
                }
                std::memcpy(p, &blended, 4);
            }
        }
    }
    // Straight alpha, as the image is handed out.
    for (size_t i = 0, n = size_t(W) * H * 4; i < n; i += 4) {
        unsigned a = rgbData_[i];
        // Fully transparent pixels would divide by zero, and opaque ones are the same in both
        // forms.
        if (a == 0 || a == 255) continue;
        // Half the alpha is added for rounding: colour 64 at alpha 128 becomes (16320 + 64) / 128
        // = 128. The minimum keeps rounding from passing 255.
        for (int c = 1; c < 4; ++c) rgbData_[i + c] = uint8_t(std::min(255u, (rgbData_[i + c] * 255 + a / 2) / a));
    }
}

std::shared_ptr<const SubtitleImage> CPUImagePipeline::cgImage(ImageAlphaInfo alphaInfo) {
    if (width_ <= 0 || height_ <= 0 || rgbData_.empty()) return nullptr;
    size_t bytesPerRow = size_t(stride_) * (halfFloat_ ? 8 : 4);
    // alphaInfo only labels the image; the pixels are not converted to it, so it should agree with
    // naturalAlphaInfo.
    auto image = std::make_shared<const SubtitleImage>(width_, height_, bytesPerRow, alphaInfo,
                                                       colorSpaceOf(colorRange_), std::move(rgbData_));
    // A moved-from vector has no guaranteed content. Clearing it makes the test at the top return
    // null on a second call.
    rgbData_.clear();
    return image;
}

std::optional<ProcessedSubtitleImage> CPUImagePipeline::processedImage(CGRect rect,
                                                                       ImageAlphaInfo alphaInfo) {
    auto image = cgImage(alphaInfo);
    if (!image) return std::nullopt;
    CGRect placed = rect;
    // The crop rectangle is relative to the bitmap, so it is shifted by the place of the bitmap on
    // the frame: a crop at (800, 900) with rect at (0, 20) lands at (800, 920).
    if (cropRect_ != CGRect::zero()) placed = cropRect_.offsetBy(rect.origin.x, rect.origin.y);
    return ProcessedSubtitleImage{std::move(image), placed};
}

std::vector<CGRect> rects(const ass_image* images) {
    std::vector<CGRect> out;
    for (const ass_image* image = images; image; image = image->next)
        if (image->w != 0 && image->h != 0) out.emplace_back(image->dst_x, image->dst_y, image->w, image->h);
    return out;
}
