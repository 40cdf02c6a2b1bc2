// Bitmap contexts: the picture's pixel size from size and scale, the black ground of an opaque
// context against the clear one of a transparent context, and clipping to rounded rectangles.
#include "Platform/UIKit/UIGraphicsImageContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A picture of one colour (straight alpha given, stored premultiplied).
std::shared_ptr<UIImage> plain(int width, int height, double r, double g, double b, double a) {
    // The fill callback gets a raw buffer with four bytes a pixel in the order blue, green, red,
    // alpha.
    return UIImage::filledBGRA(width, height, [&](uint8_t* pixels, int stride) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are found through the stride and not through the width, since a row may be
                // padded beyond its last pixel.
                uint8_t* p = pixels + y * stride + x * 4;
                // Each colour is multiplied by alpha before rounding. Red at alpha 0.5 gives
                // 127.5, rounded to 128, so the pixel's bytes are 0, 0, 128, 128.
                p[0] = uint8_t(std::lround(b * a * 255));
                p[1] = uint8_t(std::lround(g * a * 255));
                p[2] = uint8_t(std::lround(r * a * 255));
                p[3] = uint8_t(std::lround(a * 255));
            }
        return true;
    });
}

TEST(ImageContext, TheGroundOfAnOpaqueContextIsBlackAndTheImageHasTheContextsScale) {
    auto halfRed = plain(8, 8, 1, 0, 0, 0.5);
    struct Case {
        bool opaque;
        double alpha, red;
    };
    // Half-transparent red over black gives solid dark red: alpha 1, red 0.5. On the clear ground
    // alpha stays 0.5 and red reads 1, because pixel() returns the colour with alpha divided out
    // again.
    for (const Case c : {Case{true, 1, 0.5}, Case{false, 0.5, 1}}) {
        SCOPED_TRACE(c.opaque ? "opaque" : "transparent");
        UIGraphicsImageContext context({30, 30}, c.opaque, 2);
        ASSERT_TRUE(context.isValid());
        context.draw(*halfRed, {0, 0, 30, 30});
        auto image = context.image();
        ASSERT_TRUE(image);
        // 30 points at scale 2 make 60 pixels, while the size in points stays 30.
        EXPECT_EQ(image->pixelWidth(), 60);
        EXPECT_DOUBLE_EQ(image->scale(), 2);
        EXPECT_DOUBLE_EQ(image->size().width, 30);
        // Two opposite corners and the middle, in pixels: 59 is the last index, so a picture drawn
        // at the wrong scale would miss it.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{59, 59}, std::pair{30, 30}}) {
            auto colour = image->pixel(x, y);
            ASSERT_TRUE(colour);
            EXPECT_NEAR(colour->alpha, c.alpha, 0.02) << x << "," << y;
            EXPECT_NEAR(colour->red, c.red, 0.02) << x << "," << y;
        }
    }
    // Drawn into part of the context only: the rest keeps the ground.
    UIGraphicsImageContext part({30, 30}, true, 1);
    // Covers x 0 to 15 of 30, so pixel 5 is green and pixel 25 shows the bare ground: no green,
    // yet fully opaque.
    part.draw(*plain(4, 4, 0, 1, 0, 1), {0, 0, 15, 30});
    auto image = part.image();
    EXPECT_NEAR(image->pixel(5, 5)->green, 1, 0.02);
    EXPECT_NEAR(image->pixel(25, 5)->green, 0, 0.02);
    EXPECT_NEAR(image->pixel(25, 5)->alpha, 1, 0.02);
}

TEST(ImageContext, ARoundedRectClipOfHalfTheShorterSideLeavesTheCornersClear) {
    struct Case {
        const char* name;
        CGSize size;
        std::vector<std::pair<int, int>> inside, outside;
    };
    // The points are pixel positions at scale 1. In the square, (3, 27) lies about 17 from the
    // centre and so outside the radius of 15, while (1, 15) lies about 13.5 from it and so inside.
    const Case cases[] = {
        {"a square becomes a circle", {30, 30}, {{15, 15}, {1, 15}, {15, 28}}, {{0, 0}, {29, 0}, {3, 27}}},
        {"a wide picture gets round ends",
         {60, 30},
         {{30, 1}, {30, 28}, {2, 15}, {57, 15}},
         {{0, 0}, {59, 29}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIGraphicsImageContext context(c.size, false, 1);
        const CGRect all{{0, 0}, c.size};
        // The clip must be set before drawing, as it limits only what is drawn after it. The
        // radius is 15 for both sizes.
        context.addClip(UIBezierPath::roundedRect(all, std::min(c.size.width, c.size.height) / 2));
        // An opaque picture over the whole area, so any clear pixel is the clip's doing.
        context.draw(*plain(4, 4, 0, 0, 1, 1), all);
        auto image = context.image();
        ASSERT_TRUE(image);
        for (auto [x, y] : c.inside)
            EXPECT_NEAR(image->pixel(x, y)->alpha, 1, 0.02) << x << "," << y;
        for (auto [x, y] : c.outside)
            EXPECT_NEAR(image->pixel(x, y)->alpha, 0, 0.02) << x << "," << y;
    }
}

TEST(ImageContext, NoPixelsMeansNoImage) {
    // No width, no scale, and a size that comes to a tenth of a pixel: each leaves a bitmap
    // without a single pixel.
    for (auto [size, scale] :
         {std::pair{CGSize{0, 30}, 2.0}, std::pair{CGSize{30, 30}, 0.0}, std::pair{CGSize{0.1, 0.1}, 1.0}}) {
        UIGraphicsImageContext context(size, true, scale);
        EXPECT_FALSE(context.isValid());
        // Drawing into an invalid context has to pass without effect, so callers may check just
        // the image they get at the end.
        context.draw(*plain(2, 2, 1, 1, 1, 1), {0, 0, 30, 30});
        EXPECT_EQ(context.image(), nullptr);
    }
}

} // namespace
