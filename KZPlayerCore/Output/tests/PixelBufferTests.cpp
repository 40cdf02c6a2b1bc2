/*
 * Checks how a picture buffer and its format description carry and derive properties: pixel shape,
 * colour tags, bit depth, plane sizes, range and row alignment. Most cases build a small in-memory
 * NV12 buffer, set tags through the wrapper, then read them back through the getters, the raw
 * attachments or a description made from the picture. Table-driven loops print the failing input
 * in their messages. The last test covers the pool factory, from the rounding of a requested row
 * alignment to the strides of a buffer the pool hands out.
 */
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/FormatDescriptionProperties.h"
#include "KZPlayerCore/Output/PixelBufferPoolFactory.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/CoreMedia/CVPixelBufferPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Storage is NV12 whatever `code` says; the code only changes the label, so "420v" and "420f"
// pictures share one memory layout.
CorePixelBuffer nv12(int width = 64, int height = 48, FourCharCode code = fourCC("420v")) {
    return CorePixelBuffer(CVPixelBuffer::create(width, height, AV_PIX_FMT_NV12, code));
}

} // namespace

TEST(PixelBufferTests, AspectRatioIsOneToOneUnlessAPlainRatioWasSet) {
    auto picture = nv12();
    EXPECT_EQ(picture.samplingAspectRatio(), (CGSize{1, 1}));
    picture.setSamplingAspectRatio({1, 1});
    EXPECT_TRUE(picture.attachmentsDic().empty()) << "1:1 writes nothing";
    // A zero on either side is no usable ratio, so the setter must leave the attachments empty
    // rather than store it.
    picture.setSamplingAspectRatio({0, 5});
    EXPECT_TRUE(picture.attachmentsDic().empty());
    picture.setSamplingAspectRatio({4, 3});
    EXPECT_EQ(picture.samplingAspectRatio(), (CGSize{4, 3}));
    // A ratio with a zero spacing reads as square pixels.
    picture.cvPixelBuffer()->attachments[std::string(kCVImageBufferPixelAspectRatioKey)] =
        CFDictionary{{std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey), 0},
                     {std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey), 1}};
    EXPECT_EQ(picture.samplingAspectRatio(), (CGSize{1, 1}));
}

TEST(PixelBufferTests, NoneRemovesTheGuessButKeepsColourTags) {
    auto picture = nv12();
    picture.setColorInfoGuessedBy("stream");
    EXPECT_EQ(picture.colorInfoGuessedBy(), "stream");
    picture.setColorInfoGuessedBy(std::nullopt);
    EXPECT_FALSE(picture.colorInfoGuessedBy());
    // The key itself has to go; an empty value left under it would still count as an attachment.
    EXPECT_FALSE(picture.attachmentsDic().count(std::string(kColorInfoGuessedByKey)));

    // Unlike the guess above, passing nullopt here is a no-op: the matrix set before it survives.
    picture.setYCbCrMatrix("ITU_R_709_2");
    picture.setYCbCrMatrix(std::nullopt);
    EXPECT_EQ(picture.yCbCrMatrix(), "ITU_R_709_2");
}

TEST(PixelBufferTests, ColourSpaceComesFromThePicturesTags) {
    struct Case {
        const char* primaries;
        const char* transfer;
        std::string_view space;
    };
    // With BT.2020 primaries the transfer function decides between PQ, HLG and plain 2020. The
    // SMPTE_C row shows that a 709 transfer gives the 709 space even when the primaries differ.
    for (const Case& c : {Case{"ITU_R_2020", "SMPTE_ST_2084_PQ", CGColorSpaceName::ITUR_2100_PQ},
                          Case{"ITU_R_2020", "ITU_R_2100_HLG", CGColorSpaceName::ITUR_2100_HLG},
                          Case{"ITU_R_2020", "ITU_R_2020", CGColorSpaceName::ITUR_2020},
                          Case{"ITU_R_709_2", "ITU_R_709_2", CGColorSpaceName::ITUR_709},
                          Case{"SMPTE_C", "ITU_R_709_2", CGColorSpaceName::ITUR_709}}) {
        auto picture = nv12();
        picture.setColorPrimaries(c.primaries);
        picture.setTransferFunction(c.transfer);
        ASSERT_TRUE(picture.colorspace()) << c.primaries;
        EXPECT_EQ(picture.colorspace()->name(), c.space) << c.primaries << " " << c.transfer;
    }
    // With no tags there is nothing to derive from, so the result is empty until a space is set
    // explicitly.
    auto untagged = nv12();
    EXPECT_FALSE(untagged.colorspace());
    untagged.setColorspace(CGColorSpace::named(CGColorSpaceName::DisplayP3));
    EXPECT_EQ(untagged.colorspace()->name(), CGColorSpaceName::DisplayP3);
}

TEST(PixelBufferTests, BitDepthAndPlanesFollowThePixelFormat) {
    struct Case {
        FourCharCode code;
        int32_t depth;
    };
    // The last row is a code no format uses: an unknown format reports depth 0 instead of a
    // guessed 8.
    for (const Case& c : {Case{fourCC("420v"), 8}, Case{fourCC("BGRA"), 8}, Case{fourCC("x420"), 10},
                          Case{fourCC("xf44"), 10}, Case{fourCC("sv22"), 16}, Case{fourCC("y416"), 16},
                          Case{fourCC("abcd"), 0}})
        EXPECT_EQ(bitDepth(c.code), c.depth) << fourCCText(c.code);

    // 4:2:0 chroma is halved both ways, so the 64x48 picture has a 32x24 second plane, counted in
    // CbCr pairs rather than bytes.
    auto picture = nv12(64, 48);
    EXPECT_EQ(picture.planeCount(), 2);
    EXPECT_EQ(picture.widthOfPlane(1), 32);
    EXPECT_EQ(picture.heightOfPlane(1), 24);
    EXPECT_EQ(picture.leftShift(), 0);
    EXPECT_EQ(fourCCText(fourCC("avc1")), "avc1");
}

TEST(PixelBufferTests, FormatDescriptionMatchesItsPictureUntilATagChanges) {
    auto picture = nv12(1440, 1080);
    picture.setSamplingAspectRatio({4, 3});
    picture.setColorPrimaries("ITU_R_2020");
    auto description = picture.formatDescription();
    ASSERT_TRUE(description);
    EXPECT_EQ(codecType(*description), fourCC("420v"));
    EXPECT_EQ(colorPrimaries(*description), "ITU_R_2020");
    EXPECT_EQ(aspectRatio(*description), (CGSize{4, 3}));
    // The width is kept and the height is scaled by the inverse ratio: 1080 * 3 / 4 = 810.
    EXPECT_EQ(naturalSize(*description), (CGSize{1440, 810}));
    EXPECT_TRUE(picture.match(*description));
    // The description still holds 4:3, so changing only the aspect ratio is enough to end the
    // match.
    picture.setSamplingAspectRatio({16, 11});
    EXPECT_FALSE(picture.match(*description));
}

TEST(PixelBufferTests, DescriptionDefaultsWithoutExtensions) {
    auto description = CMVideoFormatDescriptionCreate(fourCC("hvc1"), 1920, 1080);
    EXPECT_EQ(depth(*description), 24);
    EXPECT_FALSE(fullRangeVideo(*description));
    EXPECT_EQ(aspectRatio(*description), (CGSize{1, 1}));
    EXPECT_FALSE(transferFunction(*description));
    EXPECT_EQ(fourCCText(codecType(*description)), "hvc1");

    // Extensions are loosely typed. A value of the wrong kind, such as a number for the transfer
    // function or text for the aspect ratio, must read as if it were absent.
    auto tagged =
        CMVideoFormatDescriptionCreate(fourCC("hvc1"), 1920, 1080,
                                       {{std::string(kCMFormatDescriptionExtension_Depth), 32},
                                        {std::string(kCMFormatDescriptionExtension_FullRangeVideo), 1},
                                        {std::string(kCVImageBufferTransferFunctionKey), 5}, // not a text
                                        {std::string(kCVImageBufferPixelAspectRatioKey), "4:3"}});
    EXPECT_EQ(depth(*tagged), 32);
    EXPECT_TRUE(fullRangeVideo(*tagged));
    EXPECT_FALSE(transferFunction(*tagged));
    EXPECT_EQ(aspectRatio(*tagged), (CGSize{1, 1}));
}

TEST(PixelBufferTests, ColorRangeRawValuesSkipOneAndFour) {
    struct Case {
        int32_t raw;
        std::optional<ColorRange> range;
        const char* text;
        std::string_view space;
    };
    for (const Case& c :
         {Case{0, ColorRange::sdr, "SDR", CGColorSpaceName::DeviceRGB}, Case{1, std::nullopt, "", ""},
          Case{2, ColorRange::hdr10, "HDR10", CGColorSpaceName::ITUR_2100_PQ},
          Case{3, ColorRange::hlg, "HLG", CGColorSpaceName::ITUR_2100_HLG}, Case{4, std::nullopt, "", ""},
          Case{5, ColorRange::dolbyVision, "Dolby Vision", CGColorSpaceName::ITUR_2100_PQ},
          Case{6, std::nullopt, "", ""}}) {
        EXPECT_EQ(colorRange(c.raw), c.range) << c.raw;
        // A raw value without a range has nothing more to compare, and dereferencing the empty
        // optional below would be undefined.
        if (!c.range) continue;
        EXPECT_EQ(static_cast<int32_t>(*c.range), c.raw);
        EXPECT_EQ(description(*c.range), c.text);
        EXPECT_EQ(cgColorSpace(*c.range)->name(), c.space);
    }
}

TEST(PixelBufferTests, ImageKeepsTheRangeOfItsPicture) {
    struct Case {
        FourCharCode code;
        bool fullRange;
        uint8_t luma;
        int expected;
    };
    // Video-range white is 235 and full-range white 255; both are white on screen.
    for (const Case& c : {Case{fourCC("420v"), false, 235, 255}, Case{fourCC("420f"), true, 255, 255},
                          Case{fourCC("420v"), false, 16, 0}, Case{fourCC("420f"), true, 16, 16}}) {
        auto picture = nv12(16, 8, c.code);
        auto buffer = picture.cvPixelBuffer();
        if (c.fullRange) buffer->attachments[std::string(kCMFormatDescriptionExtension_FullRangeVideo)] = 1;
        // Rows are addressed by the buffer's stride, which may be wider than the 16 visible bytes.
        for (int y = 0; y < 8; ++y)
            std::memset(buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0), c.luma, 16);
        // Chroma has half the rows, and its 8 CbCr pairs also take 16 bytes. The value 128 is
        // neutral, so the picture is grey and its red channel shows the converted luma alone.
        for (int y = 0; y < 4; ++y)
            std::memset(buffer->baseAddressOfPlane(1) + y * buffer->bytesPerRowOfPlane(1), 128, 16);
        auto image = picture.cgImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 16);
        // Video range stretches 16..235 to 0..255, so luma 16 becomes 0; full range leaves 16 as
        // 16. The tolerance of 2 absorbs rounding in the conversion.
        EXPECT_NEAR(image->pixel(3, 3)[0], c.expected, 2) << fourCCText(c.code) << " luma " << int(c.luma);
        EXPECT_EQ(image->pixel(3, 3)[3], 255);
    }
}

TEST(PixelBufferPoolFactory, RowsAreAMultipleOfTheAlignmentRaisedTo64) {
    struct Row {
        int32_t asked;
        std::optional<int32_t> raised;
    };
    // Values round up to the next multiple of 64, so 100 gives 128, and negatives are lifted to
    // 64. Zero stays zero. The last input is one above the largest multiple of 64 an int32_t can
    // hold, so rounding it up would reach 2^31 and gives nullopt.
    const Row rows[] = {{100, 128}, {64, 64}, {0, 0}, {1920, 1920}, {1, 64}, {-10, 64},
                        {std::numeric_limits<int32_t>::max() - 62, std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(raisedRowAlignment(r.asked), r.raised) << r.asked;

    for (int32_t asked : {100, 192, 0}) {
        SCOPED_TRACE(asked);
        auto pool = createPixelBufferPool(250, 20, asked, fourCC("420v"), 24, AV_PIX_FMT_NV12);
        ASSERT_TRUE(pool);
        auto picture = pool->createPixelBuffer();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 250);
        EXPECT_EQ(picture->pixelFormatType(), fourCC("420v"));
        int32_t alignment = *raisedRowAlignment(asked);
        // Both planes need at least 250 bytes a row, since 125 CbCr pairs take 2 bytes each.
        // Asking for 100 means multiples of 128, hence at least 256.
        for (size_t p = 0; p < picture->planeCount(); ++p) {
            EXPECT_GE(picture->bytesPerRowOfPlane(p), 250u);
            // Zero asks for no particular alignment, and the guard also avoids a modulo by zero.
            if (alignment > 0) EXPECT_EQ(picture->bytesPerRowOfPlane(p) % alignment, 0u) << "plane " << p;
        }
    }
    EXPECT_FALSE(createPixelBufferPool(0, 20, 64, fourCC("420v"), 24, AV_PIX_FMT_NV12));
    // An alignment that cannot be raised without overflow yields no pool, just as a zero width
    // does.
    EXPECT_FALSE(createPixelBufferPool(250, 20, std::numeric_limits<int32_t>::max(), fourCC("420v"), 24,
                                       AV_PIX_FMT_NV12));
}
