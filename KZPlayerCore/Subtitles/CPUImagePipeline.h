#pragma once
// Turns subtitle pictures into images on the CPU: libass coverage masks composited into one
// picture, and 8-bit palette bitmaps (PGS, VobSub, DVB). For HDR video, palette bitmaps become
// half-float premultiplied pixels scaled by a gain, so they keep a controlled brightness over
// the picture. Bitmaps of full-HD size and larger are cropped to their visible pixels.
//
// One pipeline makes one image: image() hands its pixels over and may be called once.
// Used on the calling thread only.

#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Subtitles/SubtitleImageInfo.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ass_image;

// What turns libass images and palette bitmaps into images.
class BitmapConverter {
public:
    virtual ~BitmapConverter() = default;
    // The image, or none; see CPUImagePipeline for the pixel layouts.
    virtual std::shared_ptr<const SubtitleImage> cgImage(ImageAlphaInfo alphaInfo) = 0;
    // One image of the libass list composited over `boundingRect` (frame pixels).
    static std::shared_ptr<const SubtitleImage> process(const ass_image* images, CGRect boundingRect,
                                                        ColorRange colorRange, ImageAlphaInfo alphaInfo);
};

class CPUImagePipeline : public BitmapConverter {
public:
    // Existing 8-bit A, R, G, B pixels (`stride` in pixels); sdr, not cropped.
    CPUImagePipeline(std::vector<uint8_t> rgbData, int stride, int width, int height);
    // A palette bitmap: one byte a pixel indexing `palette` (0xAARRGGBB entries); sizes in
    // pixels. sdr gives 8-bit pixels; hdr10, hlg and dolbyVision give half floats whose colours
    // are scaled by `edrGain` and premultiplied.
    CPUImagePipeline(int width, int height, int stride, const uint8_t* bitmap, const uint32_t* palette,
                     ColorRange colorRange, float edrGain);
    // The libass images of a frame composited over the rectangle that bounds them.
    CPUImagePipeline(const ass_image* images, CGRect boundingRect);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    ColorRange colorRange() const { return colorRange_; }
    // The visible part of the source bitmap, or zero when not cropped.
    CGRect cropRect() const { return cropRect_; }
    // True when the pixels are half floats.
    bool extendedRange() const { return halfFloat_; }
    // The alpha layout of these pixels: first for 8-bit, premultipliedLast for half floats.
    ImageAlphaInfo naturalAlphaInfo() const {
        return halfFloat_ ? ImageAlphaInfo::premultipliedLast : ImageAlphaInfo::first;
    }

    std::shared_ptr<const SubtitleImage> cgImage(ImageAlphaInfo alphaInfo) override;
    // The image with its place: the crop rectangle moved by `rect`'s origin when cropped,
    // else `rect`.
    std::optional<ProcessedSubtitleImage> processedImage(CGRect rect, ImageAlphaInfo alphaInfo);

private:
    std::vector<uint8_t> rgbData_;
    int stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    ColorRange colorRange_ = ColorRange::sdr;
    CGRect cropRect_;
    bool halfFloat_ = false;
};

// The rectangles of libass's image list (dst_x, dst_y, w, h), in list order, skipping images
// with no area. Their union is boundingRect() (KZPlayerCore/Core/Geometry.h).
std::vector<CGRect> rects(const ass_image* images);
