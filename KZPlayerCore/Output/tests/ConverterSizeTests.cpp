// Pictures of every size through each converter of the output: portrait and square phone sizes,
// odd widths, single columns. Each keeps to its memory and gives the picture's own pixels.

#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/DisplayFrameConverter.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/PictureSizes.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixfmt.h>
}

namespace {

struct YCbCr {
    uint8_t y, cb, cr;
};
// Video-range BT.709 red and blue.
constexpr YCbCr kRedYUV{63, 102, 240};
constexpr YCbCr kBlueYUV{32, 240, 118};

bool blueAt(int x, int width) {
    return x >= width / 2;
}

// A 4:2:0 picture, red left of the middle and blue from it; a chroma sample takes the colour of
// its first luma column, so that the first and last columns are pure for these sizes.
std::shared_ptr<CVPixelBuffer> redBluePicture(PictureSize size) {
    auto buffer = CVPixelBuffer::create(size.width, size.height, AV_PIX_FMT_YUV420P, fourCC("y420"));
    if (!buffer) return nullptr;
    CorePixelBuffer(buffer).setYCbCrMatrix("ITU_R_709_2");
    for (size_t plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int w = AV_CEIL_RSHIFT(size.width, shift), h = AV_CEIL_RSHIFT(size.height, shift);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = buffer->baseAddressOfPlane(plane) + y * buffer->bytesPerRowOfPlane(plane);
            for (int x = 0; x < w; ++x) {
                const YCbCr& c = blueAt(x << shift, size.width) ? kBlueYUV : kRedYUV;
                row[x] = plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
            }
        }
    }
    return buffer;
}

std::string named(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The first and last column of the first, middle and last row.
template <typename Probe> void probeCorners(PictureSize size, Probe probe) {
    for (int y : {0, size.height / 2, size.height - 1})
        for (int x : {0, size.width - 1})
            probe(x, y, blueAt(x, size.width));
}

class ConverterSizes : public ::testing::Test {
protected:
    // The app's heap policy, under which a write past a picture's block stopped the app.
    void SetUp() override { retainFreedHeapMemory(); }
};

TEST_F(ConverterSizes, ImagesOfPicturesHoldTheirPixels) {
    for (PictureSize size : kConverterPictureSizes) {
        SCOPED_TRACE(named(size));
        auto picture = redBluePicture(size);
        ASSERT_TRUE(picture);
        auto image = CorePixelBuffer(picture).cgImage();
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), size.width);
        ASSERT_EQ(image->height(), size.height);
        probeCorners(size, [&](int x, int y, bool blue) {
            const uint8_t* p = image->pixel(x, y);
            EXPECT_NEAR(p[0], blue ? 0 : 255, 8) << x << "," << y;
            EXPECT_NEAR(p[2], blue ? 255 : 0, 8) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        });
    }
}

TEST_F(ConverterSizes, DisplayedPicturesAtTheirOwnSizeHoldTheirPixels) {
    DisplayFrameConverter converter;
    for (PictureSize size : kConverterPictureSizes) {
        SCOPED_TRACE(named(size));
        DisplayedFrame frame;
        frame.pixelBuffer = redBluePicture(size);
        ASSERT_TRUE(frame.pixelBuffer);
        frame.displayWidth = size.width;
        frame.displayHeight = size.height;
        auto image = converter.image(frame);
        ASSERT_TRUE(image);
        probeCorners(size, [&](int x, int y, bool blue) {
            auto colour = image->pixel(x, y);
            ASSERT_TRUE(colour) << x << "," << y;
            EXPECT_NEAR(colour->red, blue ? 0 : 1, 0.04) << x << "," << y;
            EXPECT_NEAR(colour->blue, blue ? 1 : 0, 0.04) << x << "," << y;
        });
    }
}

TEST_F(ConverterSizes, DecodedPicturesBecomeBiPlanarWithTheirSamples) {
    for (PictureSize size : kConverterPictureSizes) {
        SCOPED_TRACE(named(size));
        auto source = redBluePicture(size);
        ASSERT_TRUE(source);
        VideoFrameProcessor processor(25, std::nullopt, false, 1, {1, 1});
        auto result = processor.change(source->avFrame());
        ASSERT_TRUE(result.ok());
        auto frame = std::dynamic_pointer_cast<VideoFrame>(*result);
        ASSERT_TRUE(frame && frame->corePixelBuffer);
        auto buffer = frame->corePixelBuffer->cvPixelBuffer();
        ASSERT_EQ(buffer->avPixelFormat(), AV_PIX_FMT_NV12);
        probeCorners(size, [&](int x, int y, bool blue) {
            const YCbCr& c = blue ? kBlueYUV : kRedYUV;
            EXPECT_EQ(buffer->baseAddressOfPlane(0)[y * buffer->bytesPerRowOfPlane(0) + x], c.y)
                << x << "," << y;
            const uint8_t* chroma =
                buffer->baseAddressOfPlane(1) + (y / 2) * buffer->bytesPerRowOfPlane(1) + (x / 2) * 2;
            EXPECT_EQ(chroma[0], c.cb) << x << "," << y;
            EXPECT_EQ(chroma[1], c.cr) << x << "," << y;
        });
        processor.shutdown();
    }
}

} // namespace
