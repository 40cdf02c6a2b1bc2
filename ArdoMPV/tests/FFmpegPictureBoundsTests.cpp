// Pictures FFmpeg decodes for the library: a picture file's thumbnail, and a video whose file
// carries a cover. A picture whose header declares more than the bounds is not decoded, neither
// by the probe (which decodes a picture to learn its size) nor after it, and no buffer of its
// size is ever asked for (the heap is watched and refuses one, so a decoder that tried fails here
// at once); the video beside a huge cover still gives its frame.
#include "ArdoMPV/FFmpegController.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr size_t MiB = size_t(1) << 20;
constexpr HeapWatch::Limits kNoPictureBuffer{64 * MiB, 512 * MiB};

std::string written(const std::string& name, const std::string& bytes) {
    auto folder = std::filesystem::path(std::getenv("LUMORA_HOME")) / "picture-bounds";
    std::filesystem::create_directories(folder);
    auto path = folder / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

void expectNoPictureBuffer(const HeapWatch& heap) {
    if (!HeapWatch::available()) return;
    EXPECT_LT(heap.largestRequest(), kNoPictureBuffer.mostRequest);
    EXPECT_LT(heap.peakInUse(), kNoPictureBuffer.mostInUse);
    EXPECT_EQ(heap.refusedRequests(), 0u);
}

// Two seconds of red with `cover` attached as the file's cover picture.
std::string videoWithCover(const std::string& cover, const std::string& name) {
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=25:d=2", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", "-attach", cover, "-metadata:s:t",
                                         "mimetype=image/png", "-metadata:s:t", "filename=cover.png"},
                                        "mkv", name);
}

bool centreIsRed(const FFmpegThumbnailImage& image) {
    size_t at = (static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 4;
    return image.pixels.at(at) > 200 && image.pixels.at(at + 1) < 60 && image.pixels.at(at + 2) < 60;
}

} // namespace

TEST(FFmpegPictureBounds, APictureFileDeclaringTooManyPixelsIsNotDecoded) {
    struct Bomb {
        const char* name;
        std::string bytes;
    } bombs[] = {
        {"png-16000x16000.png", PictureBombs::png(16000, 16000)},
        {"jpeg-30000x30000.jpg", PictureBombs::jpeg(30000, 30000)},
        {"bmp-60000x60000.bmp", PictureBombs::bmp(60000, 60000)},
        {"bmp-12000x12000.bmp", PictureBombs::bmp(12000, 12000)},
        {"tiff-16000x16000.tif", PictureBombs::tiff(16000, 16000)},
        {"gif-16000x16000.gif", PictureBombs::gif(16000, 16000, 1)},
        // A drawing, whatever its name, goes to librsvg, which decoded what it embeds at its own size.
        {"drawing-named-as-video.mkv",
         PictureBombs::svgHolding(100, 150, "image/png", PictureBombs::png(20000, 20000))},
        {"drawing-holding-xpm.svg", PictureBombs::svgHolding(100, 150, "image/x-xpixmap", PictureBombs::xpm(64, 64))},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const std::string path = written(bomb.name, bomb.bytes);
        HeapWatch heap(kNoPictureBuffer);
        auto thumbnail = FFmpegController::generateThumbnailForFile(path, 320, 0.5, std::nullopt);
        EXPECT_FALSE(thumbnail && thumbnail->image);
        // Probing a picture decodes it too.
        FFmpegController::probeVideoInfoForFile(path, std::nullopt);
        expectNoPictureBuffer(heap);
        std::filesystem::remove(path);
    }
}

TEST(FFmpegPictureBounds, AVideoKeepsItsFrameBesideItsCover) {
    const std::string normal = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "color=c=blue:s=200x300", "-frames:v", "1"}, "png", "cover-picture");
    struct Case {
        const char* name;
        std::string cover;
    } cases[] = {
        {"an ordinary cover", normal},
        // The probe would decode the cover at its full size to learn it.
        {"a cover declaring 16000 x 16000", written("huge-cover.png", PictureBombs::png(16000, 16000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string video = videoWithCover(c.cover, "video-with-cover");
        ASSERT_FALSE(video.empty());
        HeapWatch heap(kNoPictureBuffer);
        auto thumbnail = FFmpegController::generateThumbnailForFile(video, 160, 0.5, std::nullopt);
        ASSERT_TRUE(thumbnail && thumbnail->image);
        EXPECT_EQ(thumbnail->image->width, 160);
        EXPECT_TRUE(centreIsRed(*thumbnail->image));
        auto info = FFmpegController::probeVideoInfoForFile(video, std::nullopt);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->count("@mpv_duration"));
        expectNoPictureBuffer(heap);
    }
}
