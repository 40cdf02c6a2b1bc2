// Encoded pictures as another reader sees them: ffprobe for the files, the GIF's own bytes for
// the loop count, and the frames read back with their delays.

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/ImageIO/CGImageDestination.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/ImageEncoding.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PictureSizes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace {

// A one-colour picture. Bytes go in as B, G, R, A, and full alpha means premultiplying would not
// change the colour.
std::shared_ptr<UIImage> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    return UIImage::filledBGRA(width, height, [&](uint8_t* px, int stride) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = px + y * stride + x * 4;
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
        return true;
    });
}

// Creates the folder as well as naming it, because makeGIF refuses a path whose folder does not
// exist.
std::string folder() {
    auto path = FileManager::defaultManager().temporaryDirectory() + "/imageio";
    FileManager::defaultManager().createDirectory(path, true);
    return path;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks each format twice, with ffprobe on the written file and by decoding the bytes back into a
// UIImage, so the encoder is not judged by its own answer.
TEST(ImageEncoding, JpegAndPngDecodeToThePictureGiven) {
    auto image = solid(64, 36, 200, 30, 30);
    struct Case {
        const char* name;
        Result<Data> data;
        const char* codec;
    } cases[] = {{"jpeg", ImageEncoding::jpegData(*image, 0.9), "mjpeg"},
                 {"png", ImageEncoding::pngData(*image), "png"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.data.ok());
        auto path = folder() + "/still." + c.name;
        ASSERT_FALSE(FileManager::defaultManager().writeAtomically(path, *c.data));
        auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(path));
        EXPECT_EQ(probe["streams"][0]["codec_name"], c.codec);
        EXPECT_EQ(probe["streams"][0]["width"], 64);
        EXPECT_EQ(probe["streams"][0]["height"], 36);
        auto back = UIImage::fromData(*c.data);
        ASSERT_TRUE(back);
        auto centre = back->pixel(32, 18);
        ASSERT_TRUE(centre);
        // JPEG is lossy and stores colour at reduced resolution, so the centre is compared with a
        // margin of 0.06, about 15 of 255 levels.
        EXPECT_NEAR(centre->red, 200 / 255.0, 0.06);
        EXPECT_NEAR(centre->green, 30 / 255.0, 0.06);
    }
    // A lower quality gives fewer bytes of the same noisy picture.
    auto noisy = UIImage::filledBGRA(128, 128, [](uint8_t* px, int stride) {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                uint8_t* p = px + y * stride + x * 4;
                // The values jump between neighbours and wrap at 256, which gives the encoder
                // detail that a coarse quantiser throws away.
                p[0] = uint8_t(x * 7 ^ y * 13), p[1] = uint8_t(x * y), p[2] = uint8_t(x + y * 3), p[3] = 255;
            }
        return true;
    });
    // The two ends of the scale: quality 1 uses quantiser 2 and quality 0 uses 31.
    auto best = ImageEncoding::jpegData(*noisy, 1.0), worst = ImageEncoding::jpegData(*noisy, 0.0);
    ASSERT_TRUE(best.ok() && worst.ok());
    EXPECT_GT(best->size(), worst->size() * 2);
    // Size and stride agree here (4 * 4 = 16), so the null pointer alone causes the refusal.
    EXPECT_FALSE(ImageEncoding::jpegData(nullptr, 4, 4, 16, ImageEncoding::PixelOrder::rgba, 1).ok());
}

// Follows one GIF from writing to reading: announced frame count, scaling, loop count, delays and
// colours.
TEST(AnimatedGif, FramesDelaysAndEndlessLoopReachTheFile) {
    auto path = folder() + "/three.gif";
    auto gif = CGImageDestination::makeGIF(path, 3);
    ASSERT_TRUE(gif);
    gif->setLoopCount(0);
    ASSERT_TRUE(gif->addImage(*solid(48, 32, 255, 0, 0), 0.1));
    ASSERT_TRUE(gif->addImage(*solid(48, 32, 0, 255, 0), 0.1));
    // Another size is scaled to the first frame's.
    ASSERT_TRUE(gif->addImage(*solid(96, 64, 0, 0, 255), 0.1));
    // The frame count is checked before anything is encoded, so this refusal does not mark the GIF
    // as failed and finalize can still succeed.
    EXPECT_FALSE(gif->addImage(*solid(48, 32, 0, 0, 0), 0.1)) << "a fourth frame was not announced";
    // finalize returns an optional error, so false means success.
    ASSERT_FALSE(gif->finalize());

    auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(path));
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "gif");
    EXPECT_EQ(probe["streams"][0]["width"], 48);
    EXPECT_EQ(probe["streams"][0]["height"], 32);
    // The Netscape extension with a loop count of 0: endless.
    auto bytes = bytesOf(path);
    auto netscape = bytes.find("NETSCAPE2.0");
    ASSERT_NE(netscape, std::string::npos);
    // The offset of 11 skips the text "NETSCAPE2.0". What follows is a block length of 3, an id of
    // 1, the loop count in two bytes and a closing zero. The explicit length of 5 is needed
    // because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(netscape + 11, 5), std::string("\x03\x01\x00\x00\x00", 5));

    auto frames = CGImageSource::animationFrames(path);
    ASSERT_EQ(frames.size(), 3u);
    const double reds[] = {1, 0, 0}, greens[] = {0, 1, 0}, blues[] = {0, 0, 1};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // 0.1 s is exactly 10 ticks of 1/100 s, so the delay survives the file without rounding.
        EXPECT_NEAR(frames[i].delay, 0.1, 1e-9);
        auto colour = frames[i].image->pixel(24, 16);
        ASSERT_TRUE(colour);
        // Pure red, green and blue are themselves palette entries (255 maps to the top level), so
        // the margin can be small.
        EXPECT_NEAR(colour->red, reds[i], 0.02);
        EXPECT_NEAR(colour->green, greens[i], 0.02);
        EXPECT_NEAR(colour->blue, blues[i], 0.02);
    }
}

// Red left of column `blueFrom`, blue from it.
std::shared_ptr<UIImage> redBlue(int width, int height, int blueFrom) {
    return UIImage::filledBGRA(width, height, [&](uint8_t* px, int stride) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = px + y * stride + x * 4;
                // With a width of 1 the tests pass a split of 0, and the whole picture is blue.
                const bool blue = x >= blueFrom;
                p[0] = blue ? 255 : 0, p[1] = 0, p[2] = blue ? 0 : 255, p[3] = 255;
            }
        return true;
    });
}

// Writes two frames at each size, one copied straight and one scaled down by half, then looks at
// the outer columns, where a wrong stride or a short row would show.
TEST(AnimatedGif, FramesOfEverySizeKeepTheirPixels) {
    // The app's heap policy, under which a converter that wrote past its block stopped the app.
    retainFreedHeapMemory();
    for (PictureSize size : kConverterPictureSizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        const std::string path = folder() + "/sized-" + name + ".gif";
        auto gif = CGImageDestination::makeGIF(path, 2);
        ASSERT_TRUE(gif);
        // The split uses integer division: at width 5 it is column 2. The doubled picture is 10
        // wide and splits at 5 / 2 * 2 = 4, which halves back to 2.
        ASSERT_TRUE(gif->addImage(*redBlue(size.width, size.height, size.width / 2), 0.1));
        // Twice the size, scaled to the first frame's: its split falls on the same column.
        ASSERT_TRUE(gif->addImage(*redBlue(size.width * 2, size.height * 2, size.width / 2 * 2), 0.1));
        ASSERT_FALSE(gif->finalize());
        auto frames = CGImageSource::animationFrames(path);
        ASSERT_EQ(frames.size(), 2u);
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].image->size().width, size.width);
            ASSERT_EQ(frames[i].image->size().height, size.height);
            // First, middle and last row; at height 1 all three are row 0.
            for (int y : {0, size.height / 2, size.height - 1}) {
                // The scaled frame's filter reaches a column across the split.
                for (int x : {0, size.width - 1}) {
                    // Only the second frame was scaled, so only its columns near the split are
                    // left out. At width 4 the split is 2: column 0 is checked and column 3
                    // skipped. Width 1 has a single colour and no split to blur, so it is still
                    // checked.
                    if (i == 1 && std::abs(x - size.width / 2) < 2 && size.width > 1) continue;
                    const bool blue = x >= size.width / 2;
                    auto colour = frames[i].image->pixel(x, y);
                    ASSERT_TRUE(colour) << i << " " << x << "," << y;
                    EXPECT_NEAR(colour->red, blue ? 0 : 1, 0.05) << i << " " << x << "," << y;
                    EXPECT_NEAR(colour->blue, blue ? 1 : 0, 0.05) << i << " " << x << "," << y;
                }
            }
        }
    }
}

// Covers the refusals at each stage: a missing folder or zero frames at creation, no frames at the
// end, and unreadable files when reading back.
TEST(AnimatedGif, RefusesWhatCannotBecomeAFile) {
    EXPECT_FALSE(CGImageDestination::makeGIF(folder() + "/no/such/folder/x.gif", 2));
    EXPECT_FALSE(CGImageDestination::makeGIF(folder() + "/none.gif", 0));
    auto empty = CGImageDestination::makeGIF(folder() + "/empty.gif", 2);
    ASSERT_TRUE(empty);
    // True means an error came back. With no frame added the file was never created, so the read
    // below finds nothing to open.
    EXPECT_TRUE(empty->finalize()) << "a GIF without frames is an error";
    EXPECT_TRUE(CGImageSource::animationFrames(folder() + "/empty.gif").empty());
    auto garbage = folder() + "/garbage.gif";
    // The text starts with a genuine GIF signature, so a recognised format alone must not yield a
    // frame.
    FileManager::defaultManager().writeAtomically(garbage, Data(std::string_view("GIF89a-not-really")));
    EXPECT_TRUE(CGImageSource::animationFrames(garbage).empty());
}

} // namespace
