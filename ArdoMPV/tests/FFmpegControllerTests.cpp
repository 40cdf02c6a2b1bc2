// Single frames from real media through FFmpeg: position, size, failures, network headers, JPEG.

#include "ArdoMPV/FFmpegController.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PictureSizes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// One second of red, then three of blue, a keyframe every second: the colour of the grabbed
// frame tells where the grab seeked to.
std::string redThenBlue() {
    // The result lasts 4 s. At 25 frames per second, "-g 25" allows at most one second between
    // keyframes, which is what lets a position be mapped to a colour.
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=25:d=1", "-f", "lavfi",
                                         "-i", "color=c=blue:s=160x90:r=25:d=3", "-filter_complex",
                                         "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-g", "25",
                                         "-pix_fmt", "yuv420p"},
                                        "mp4", "red-then-blue");
}

enum class Colour { red, blue, other };

// Classifies the middle pixel. The limits of 200 and 60 leave room for the small shifts of lossy
// coding and YUV conversion, while a blend of both colours falls to other.
Colour centreColour(const FFmpegThumbnailImage& image) {
    // Pixels are four bytes each in rows without padding. For 160x90 this is (45 * 160 + 80) * 4 =
    // 29120; at() throws if the buffer is shorter than the stated size.
    size_t at = (static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 4;
    int r = image.pixels.at(at), g = image.pixels.at(at + 1), b = image.pixels.at(at + 2);
    if (r > 200 && g < 60 && b < 60) return Colour::red;
    if (b > 200 && r < 60 && g < 60) return Colour::blue;
    return Colour::other;
}

// Writes the bytes under LUMORA_HOME, which must be set, and returns the path. An existing file of
// that name is replaced, and an empty vector leaves a file of zero length.
std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto folder = std::filesystem::path(std::getenv("LUMORA_HOME")) / "frames";
    std::filesystem::create_directories(folder);
    auto path = folder / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader gets the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

struct PositionCase {
    double progress;
    Colour expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << "progress " << c.progress;
}

class FramePosition : public ::testing::TestWithParam<PositionCase> {};

// Progress is a fraction of the 4 s: 0.2 asks for 0.8 s and gets the keyframe at 0, which is red;
// 0.9 asks for 3.6 s and gets the one at 3 s, which is blue.
TEST_P(FramePosition, GrabsTheKeyframeAtOrBeforeTheAskedPositionElseTheMiddle) {
    auto thumbnail =
        FFmpegController::generateThumbnailForFile(redThenBlue(), -1, GetParam().progress, std::nullopt);
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(thumbnail->image);
    EXPECT_EQ(centreColour(*thumbnail->image), GetParam().expected);
}

// 0.1 and 0.2 lie in the red second; 0.9 in the blue part; 0, 1 and values outside take the
// middle (2 s), which is blue. A grab that ignored the position would be red throughout.
INSTANTIATE_TEST_SUITE_P(Progress, FramePosition,
                         ::testing::Values(PositionCase{0.1, Colour::red}, PositionCase{0.2, Colour::red},
                                           PositionCase{0.9, Colour::blue}, PositionCase{0.0, Colour::blue},
                                           PositionCase{1.0, Colour::blue}, PositionCase{-3.0, Colour::blue},
                                           PositionCase{7.0, Colour::blue}));

TEST(FFmpegThumbnail, TimeOfTheMiddleFrame) {
    auto thumbnail = FFmpegController::generateThumbnailForFile(redThenBlue(), -1, 0.5, std::nullopt);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    // Half of 4 s falls on a keyframe, so the time should be 2.0; the tolerance is a little more
    // than one frame of 0.04 s.
    EXPECT_NEAR(thumbnail->thumbTime, 2.0, 0.05);
}

struct SizeCase {
    int32_t width;
    int expectedWidth, expectedHeight;
};

TEST(FFmpegThumbnail, WidthAsAskedHeightInProportion) {
    // A width of -1 keeps the source's size. The height follows the 16:9 shape and is cut, not
    // rounded: 321 * 90 / 160 = 180.56 gives 180.
    for (auto c : {SizeCase{-1, 160, 90}, SizeCase{80, 80, 45}, SizeCase{321, 321, 180}}) {
        auto thumbnail =
            FFmpegController::generateThumbnailForFile(redThenBlue(), c.width, 0.5, std::nullopt);
        ASSERT_TRUE(thumbnail && thumbnail->image) << c.width;
        EXPECT_EQ(thumbnail->image->width, c.expectedWidth);
        EXPECT_EQ(thumbnail->image->height, c.expectedHeight);
        EXPECT_EQ(thumbnail->image->pixels.size(), size_t(c.expectedWidth) * c.expectedHeight * 4);
    }
}

// Red left of the middle, blue from it: H.264 as a phone writes it; FFV1 in 4:4:4 for odd sides,
// drawn in RGB (the colour source rounds odd sides down, and ffmpeg's 4:2:0 conversion smears an
// odd last column).
std::string redBlueVideo(PictureSize size) {
    // The size goes into both the colour source and the fixture's name, so two sizes never share a
    // name.
    const std::string side = std::to_string(size.width) + "x" + std::to_string(size.height);
    return MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i",
         "color=c=red:s=" + side + ":r=25:d=0.4,format=rgb24,drawbox=x=iw/2:y=0:w=iw:h=ih:color=blue:t=fill",
         "-c:v", size.evenSides() ? "libx264" : "ffv1", "-pix_fmt", size.evenSides() ? "yuv420p" : "yuv444p"},
        "mkv", "red-blue-" + side);
}

TEST(FFmpegThumbnail, PicturesOfEverySizeHoldTheirPixels) {
    // The app's heap policy, under which a grab that wrote past its picture stopped the app.
    retainFreedHeapMemory();
    // The sizes include whatever the converter list holds, so the expectations below are computed
    // from the picture and not written out per size.
    for (PictureSize size : kConverterPictureSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto thumbnail = FFmpegController::generateThumbnailForFile(redBlueVideo(size), -1, 0.5, std::nullopt);
        ASSERT_TRUE(thumbnail && thumbnail->image);
        const FFmpegThumbnailImage& image = *thumbnail->image;
        ASSERT_EQ(image.width, size.width);
        // The height is reckoned from the aspect in floats.
        ASSERT_NEAR(image.height, size.height, 1);
        // Uses the picture's own height, since that may differ by one from the size asked of the
        // fixture.
        ASSERT_EQ(image.pixels.size(), size_t(image.width) * image.height * 4);
        // The first, middle and last rows at both outer columns: the last row and column are where
        // a wrong stride or a short conversion would show.
        for (int y : {0, image.height / 2, image.height - 1}) {
            for (int x : {0, image.width - 1}) {
                // The same split as the fixture's drawbox. At a width of 1 both columns are x = 0
                // and 0 >= 0 holds, so that single column is expected to be blue.
                const bool blue = x >= image.width / 2;
                const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
                EXPECT_NEAR(p[0], blue ? 0 : 255, 40) << x << "," << y;
                EXPECT_NEAR(p[2], blue ? 255 : 0, 40) << x << "," << y;
            }
        }
    }
}

TEST(FFmpegThumbnail, InputsWithoutAPictureGiveNothing) {
    // This path is only named, never created.
    const std::string missing =
        (std::filesystem::path(std::getenv("LUMORA_HOME")) / "no-such-file.mp4").string();
    const std::string empty = writeFile("empty.mp4", {});
    const std::string corrupt = MediaFixtures::bytesFile(64 * 1024, 7);
    // A real mp4 cut to its first kilobyte: the header promises more than is there.
    std::ifstream whole(MediaFixtures::h264AacMp4(), std::ios::binary);
    // Zero-filled up front, so the buffer holds 1024 defined bytes whatever the read delivers.
    std::vector<uint8_t> head(1024);
    whole.read(reinterpret_cast<char*>(head.data()), head.size());
    const std::string truncated = writeFile("truncated.mp4", head);
    for (const std::string& input : {MediaFixtures::audioOnlyFlacMka(), missing, empty, corrupt, truncated}) {
        auto thumbnail = FFmpegController::generateThumbnailForFile(input, -1, 0.5, std::nullopt);
        // Either form of failure passes: no thumbnail at all, or a thumbnail without an image.
        EXPECT_FALSE(thumbnail && thumbnail->image) << input;
    }
}

TEST(FFmpegThumbnail, SendsTheAccessHeaderWithNetworkReads) {
    HttpFake server;
    auto guarded = HttpFake::Response::file(redThenBlue(), "video/mp4");
    // The route answers only requests that carry this bearer token, so the pair of grabs below
    // differs in nothing but the header.
    guarded.bearerToken = "t0ken";
    server.route("/guarded.mp4", guarded);

    auto refused =
        FFmpegController::generateThumbnailForFile(server.url("/guarded.mp4"), -1, 0.5, std::nullopt);
    EXPECT_FALSE(refused && refused->image);

    // The header is handed over as a raw header line, with the CRLF that ends it.
    auto allowed = FFmpegController::generateThumbnailForFile(server.url("/guarded.mp4"), -1, 0.5,
                                                              std::string("Authorization: Bearer t0ken\r\n"));
    ASSERT_TRUE(allowed && allowed->image);
    // Position 0.5 is 2 s into the clip, inside the blue part, so the right frame was read and not
    // just any answer.
    EXPECT_EQ(centreColour(*allowed->image), Colour::blue);
}

TEST(FFmpegThumbnailJPEG, EncodesAPictureThatDecodesToTheSameColours) {
    // Position 0.1 gives the red keyframe at 0, so the decoded picture has a known colour to
    // match.
    auto thumbnail = FFmpegController::generateThumbnailForFile(redThenBlue(), -1, 0.1, std::nullopt);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    auto jpeg = thumbnail->image->jpegData(0.9);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error().localizedDescription();
    // Asserted before the bytes are indexed. Four bytes is the room that JPEG's start and end
    // markers take, two each.
    ASSERT_GE(jpeg->size(), 4u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);

    // The round trip goes through the same grabber, which reads the still picture as a one-frame
    // input, so size and colour can be checked as for a video.
    auto decoded =
        FFmpegController::generateThumbnailForFile(writeFile("red.jpg", *jpeg), -1, 0.5, std::nullopt);
    ASSERT_TRUE(decoded && decoded->image);
    EXPECT_EQ(decoded->image->width, 160);
    EXPECT_EQ(decoded->image->height, 90);
    EXPECT_EQ(centreColour(*decoded->image), Colour::red);
}

TEST(FFmpegThumbnailJPEG, LowerQualityGivesFewerBytes) {
    auto thumbnail =
        FFmpegController::generateThumbnailForFile(MediaFixtures::h264AacMp4(), -1, 0.5, std::nullopt);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    auto best = thumbnail->image->jpegData(1.0);
    auto small = thumbnail->image->jpegData(0.1);
    ASSERT_TRUE(best.ok() && small.ok());
    // Both encodings come from the same pixels, so quality is the one thing that can make the
    // sizes differ.
    EXPECT_LT(small->size(), best->size());
}

TEST(FFmpegThumbnailJPEG, APictureWithoutPixelsIsRefused) {
    FFmpegThumbnailImage image;
    image.width = 4;
    image.height = 4;
    // A 4x4 picture needs 4 * 4 * 4 = 64 bytes. With 10 the encoder has to refuse, or it would
    // read past the buffer.
    image.pixels.resize(10);
    EXPECT_FALSE(image.jpegData(0.9).ok());
    // A default-built image, which nobody gave a size or pixels, must come back as an error too.
    EXPECT_FALSE(FFmpegThumbnailImage{}.jpegData(0.9).ok());
}

} // namespace
