/*
 * Checks the CPU pipeline that turns decoded subtitle bitmaps into images, through both of its
 * inputs: an indexed bitmap with a palette, and a linked list of libass images. The palette tests
 * paint rectangles of indices, build a pipeline over them and compare crop, placement, colour
 * space and single pixels with hand-computed values. The list tests chain coverage masks owned by
 * the test itself, so those buffers must stay alive until compositing is done. The last test
 * covers the half-float conversion by itself.
 */
#include "KZPlayerCore/Subtitles/CPUImagePipeline.h"

extern "C" {
#include <ass/ass.h>
}

#include <gtest/gtest.h>

namespace {

// A palette bitmap whose index 1 is opaque white and index 2 a colour with zero alpha.
struct PaletteBitmap {
    // One index byte per pixel, row by row without padding, so the stride handed to the pipeline
    // equals the width.
    int width, height;
    std::vector<uint8_t> pixels;
    // Entries read 0xAARRGGBB. Index 3 has alpha 0x80, which makes it the half-transparent case.
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0x00FF0000, 0x80102030};

    PaletteBitmap(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    // No bounds check: the rectangle must lie inside the bitmap. fill(760, 900, 400, 100, 1)
    // covers columns 760 to 1159 and rows 900 to 999.
    void fill(int x, int y, int w, int h, uint8_t index) {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                pixels[size_t(row) * width + column] = index;
    }
    // Hands over pointers into this object, so keep the bitmap alive while its pipeline is in use.
    CPUImagePipeline pipeline(ColorRange range = ColorRange::sdr, float gain = 1.15f) const {
        return CPUImagePipeline(width, height, width, pixels.data(), palette, range, gain);
    }
};

// The image borrows the mask, which needs at least w * h bytes and must outlive it. libass colours
// read 0xRRGGBBAA with the last byte as transparency, so 0xFF000000 is opaque red. Zero
// initialisation leaves next null, which ends the list.
ASS_Image assImage(int x, int y, int w, int h, uint32_t color, std::vector<unsigned char>& mask) {
    ASS_Image image{};
    image.w = w;
    image.h = h;
    image.stride = w;
    image.bitmap = mask.data();
    image.color = color;
    image.dst_x = x;
    image.dst_y = y;
    return image;
}

} // namespace

TEST(ImagePipeline, FullHDBitmapsAreCroppedToTheirVisiblePixels) {
    PaletteBitmap bitmap(1920, 1080);
    bitmap.fill(760, 900, 400, 100, 1);
    bitmap.fill(0, 0, 50, 50, 2); // colour without alpha: not visible
    auto pipeline = bitmap.pipeline();
    EXPECT_EQ(pipeline.cropRect(), CGRect(760, 900, 400, 100));
    EXPECT_EQ(pipeline.width(), 400);
    EXPECT_EQ(pipeline.height(), 100);
    auto processed = pipeline.processedImage(CGRect(0, 0, 1920, 1080), ImageAlphaInfo::first);
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->imageRect, CGRect(760, 900, 400, 100));
    EXPECT_EQ(processed->image->width(), 400);
    // Pixel (0, 0) of the cropped image is pixel (760, 900) of the source.
    auto corner = processed->image->rgbaAt(0, 0);
    EXPECT_FLOAT_EQ(corner[3], 1.0f);
    EXPECT_FLOAT_EQ(corner[0], 1.0f);

    // Placed elsewhere, the crop moves with the bitmap's origin.
    auto moved = bitmap.pipeline().processedImage(CGRect(10, 20, 1920, 1080), ImageAlphaInfo::first);
    EXPECT_EQ(moved->imageRect, CGRect(770, 920, 400, 100));
}

TEST(ImagePipeline, SmallerBitmapsAreNeverCropped) {
    PaletteBitmap bitmap(1280, 720);
    bitmap.fill(600, 600, 10, 10, 1);
    auto pipeline = bitmap.pipeline();
    // A zero rectangle stands for "not cropped", so the transparent surroundings stay in the
    // image.
    EXPECT_EQ(pipeline.cropRect(), CGRect::zero());
    auto processed = pipeline.processedImage(CGRect(5, 6, 1280, 720), ImageAlphaInfo::first);
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->imageRect, CGRect(5, 6, 1280, 720));
    EXPECT_EQ(processed->image->width(), 1280);
    EXPECT_FLOAT_EQ(processed->image->rgbaAt(605, 605)[3], 1.0f);
    EXPECT_FLOAT_EQ(processed->image->rgbaAt(0, 0)[3], 0.0f);
}

TEST(ImagePipeline, InvisibleFullHDBitmapGivesNoImage) {
    PaletteBitmap bitmap(1920, 1080);
    bitmap.fill(0, 0, 100, 100, 2);
    auto pipeline = bitmap.pipeline();
    EXPECT_FALSE(pipeline.processedImage(CGRect(0, 0, 1920, 1080), ImageAlphaInfo::first));
}

TEST(ImagePipeline, PaletteEntriesKeepTheirStraightAlpha) {
    PaletteBitmap bitmap(4, 2);
    bitmap.fill(0, 0, 4, 2, 3); // 0x80102030
    auto image = bitmap.pipeline().cgImage(ImageAlphaInfo::first);
    ASSERT_TRUE(image);
    const uint8_t* p = image->pixels().data();
    // With alpha first, the bytes follow the palette entry from its top byte down. Premultiplying
    // would have turned the red 0x10 into about 8.
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{0x80, 0x10, 0x20, 0x30}));
    EXPECT_EQ(image->colorSpace(), ImageColorSpace::deviceRGB);
}

TEST(ImagePipeline, EveryHighDynamicRangeGetsTheGainedHalfFloatForm) {
    struct Row {
        ColorRange range;
        ImageColorSpace space;
    };
    // HLG and Dolby Vision pictures are as bright as HDR10 ones: their subtitles get the same gain.
    const Row rows[] = {{ColorRange::hdr10, ImageColorSpace::itur2100PQ},
                        {ColorRange::hlg, ImageColorSpace::itur2100HLG},
                        {ColorRange::dolbyVision, ImageColorSpace::itur2100PQ}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.range));
        PaletteBitmap bitmap(4, 2);
        bitmap.fill(0, 0, 2, 2, 1);
        bitmap.fill(2, 0, 2, 2, 3);
        auto pipeline = bitmap.pipeline(r.range, 1.15f);
        EXPECT_TRUE(pipeline.extendedRange());
        auto image = pipeline.cgImage(ImageAlphaInfo::premultipliedLast);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->colorSpace(), r.space);
        // Four 16-bit components take 8 bytes a pixel.
        EXPECT_EQ(image->bytesPerRow(), 4u * 8);
        auto white = image->rgbaAt(0, 0);
        EXPECT_NEAR(white[0], 1.15f, 1e-3);
        EXPECT_NEAR(white[1], 1.15f, 1e-3);
        EXPECT_NEAR(white[3], 1.0f, 1e-3);
        auto half = image->rgbaAt(2, 0); // 0x80102030: premultiplied by 128/255
        float alpha = 128 / 255.0f;
        EXPECT_NEAR(half[3], alpha, 1e-3);
        // Blue: 48 * 1.15 / 255 is about 0.216, and times 0.502 about 0.109. Gain and alpha both
        // apply.
        EXPECT_NEAR(half[2], 0x30 * 1.15f / 255.0f * alpha, 1e-3);
    }
}

TEST(ImagePipeline, LibassImagesCompositeWithOver) {
    std::vector<unsigned char> full(4 * 4, 255), half(4 * 4, 128);
    // Two overlapping opaque red images, and a half-covered blue one beside them.
    ASS_Image a = assImage(10, 10, 4, 4, 0xFF000000, full);
    ASS_Image b = assImage(12, 12, 4, 4, 0xFF000000, full);
    ASS_Image c = assImage(20, 10, 4, 4, 0x0000FF00, half);
    a.next = &b;
    b.next = &c;
    // The variable hides the function of the same name inside its own initialiser, hence the
    // leading "::".
    auto rects = ::rects(&a);
    ASSERT_EQ(rects.size(), 3u);
    CGRect bound(10, 10, 14, 6);
    CPUImagePipeline pipeline(&a, bound);
    auto image = pipeline.cgImage(ImageAlphaInfo::first);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 14);
    EXPECT_EQ(image->height(), 6);
    // Image coordinates start at the bound's origin: (3, 3) is (13, 13), where both red squares
    // lie. Likewise (11, 1) is (21, 11) in the blue square, and (8, 0) is (18, 10) in the gap
    // between them.
    auto overlap = image->rgbaAt(3, 3);
    EXPECT_FLOAT_EQ(overlap[3], 1.0f);
    EXPECT_FLOAT_EQ(overlap[0], 1.0f);
    EXPECT_FLOAT_EQ(overlap[2], 0.0f);
    auto halfBlue = image->rgbaAt(11, 1);
    EXPECT_NEAR(halfBlue[3], 0.5f, 0.01f);
    EXPECT_NEAR(halfBlue[2], 1.0f, 0.01f); // unpremultiplied
    EXPECT_FLOAT_EQ(image->rgbaAt(8, 0)[3], 0.0f);
}

TEST(ImagePipeline, ImageListSkipsEmptyImages) {
    std::vector<unsigned char> mask(4, 255);
    ASS_Image a = assImage(0, 0, 2, 2, 0, mask);
    // Zero width is enough to be skipped, even with a height of 3.
    ASS_Image empty = assImage(5, 5, 0, 3, 0, mask);
    a.next = &empty;
    EXPECT_EQ(rects(&a), (std::vector<CGRect>{CGRect(0, 0, 2, 2)}));
    EXPECT_TRUE(rects(nullptr).empty());
}

TEST(ImagePipeline, HalfFloatConversionRoundTrips) {
    // 65504 is the largest finite half float, and 1e-5 is below the smallest normal one. Down
    // there the spacing is about 6e-8, so a purely relative tolerance of 1e-8 would be too strict;
    // the added 1e-7 covers it.
    for (float v : {0.0f, 1.0f, 1.15f, 0.5f, 65504.0f, 1e-5f, -2.0f}) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(halfToFloat(floatToHalf(v)), v, std::abs(v) * 1e-3f + 1e-7f);
    }
}
