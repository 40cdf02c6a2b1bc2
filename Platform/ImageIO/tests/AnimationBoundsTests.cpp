// Animated and still pictures read frame by frame (a preview, a picture kept in an album), held
// to the picture bounds: a frame larger than they allow is refused from the header, and the
// frames together from the count as they are decoded.
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr size_t MiB = size_t(1) << 20;

std::string written(const std::string& name, const std::string& bytes) {
    auto path =
        std::filesystem::temp_directory_path() / ("animation-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

} // namespace

TEST(AnimationBounds, PicturesPastTheBoundsAreRefusedBeforeTheirFramesAreMade) {
    struct Case {
        const char* name;
        std::string bytes;
        // What reading may take at most: a header's work, or the frames within the bound.
        size_t mostInUse;
    } cases[] = {
        {"gif-64-frames-4096x4096.gif", PictureBombs::gif(4096, 4096, 64),
         size_t(PictureLimits::kMostAnimationPixels) * 4 + 256 * MiB},
        {"gif-one-frame-16000x16000.gif", PictureBombs::gif(16000, 16000, 1), 64 * MiB},
        {"png-20000x20000.png", PictureBombs::png(20000, 20000), 64 * MiB},
        {"jpeg-30000x30000.jpg", PictureBombs::jpeg(30000, 30000), 64 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = written(c.name, c.bytes);
        // Requests past the bound fail at once rather than take the machine's memory.
        HeapWatch heap({c.mostInUse, c.mostInUse});
        auto frames = CGImageSource::readAnimationFrames(path);
        ASSERT_FALSE(frames.ok()) << frames.value().size() << " frames read";
        EXPECT_EQ(frames.error().domain, UIImageErrorDomain);
        EXPECT_EQ(frames.error().code, UIImageErrorPictureTooLarge) << frames.error().localizedDescription();
        if (HeapWatch::available()) {
            EXPECT_EQ(heap.refusedRequests(), 0u) << "a request past the bound was made";
            EXPECT_LE(heap.peakInUse(), c.mostInUse);
        }
        EXPECT_TRUE(CGImageSource::animationFrames(path).empty());
        std::filesystem::remove(path);
    }
}

TEST(AnimationBounds, AnAnimationWithinTheBoundGivesEveryFrame) {
    const std::string path = written("small.gif", PictureBombs::gif(64, 48, 12));
    auto frames = CGImageSource::readAnimationFrames(path);
    ASSERT_TRUE(frames.ok()) << frames.error().localizedDescription();
    ASSERT_EQ(frames->size(), 12u);
    EXPECT_EQ(frames->front().image->pixelWidth(), 64);
    EXPECT_EQ(frames->front().image->pixelHeight(), 48);
    EXPECT_NEAR(frames->front().delay, 0.1, 0.001);
    std::filesystem::remove(path);
}

TEST(AnimationBounds, ADrawingIsNoPicture) {
    // FFmpeg hands a drawing to librsvg, which decoded what it embeds at its own size (the PNG's
    // 1.2 GB), or through whichever gdk-pixbuf reader the data: type named.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"drawing-holding-png-20000x20000.svg",
         PictureBombs::svgHolding(100, 150, "image/png", PictureBombs::png(20000, 20000))},
        {"drawing-holding-xpm.gif", PictureBombs::svgHolding(100, 150, "image/x-xpixmap", PictureBombs::xpm(64, 64))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = written(c.name, c.bytes);
        HeapWatch heap({64 * MiB, 256 * MiB});
        auto frames = CGImageSource::readAnimationFrames(path);
        ASSERT_FALSE(frames.ok()) << frames.value().size() << " frames read";
        EXPECT_EQ(frames.error().code, UIImageErrorNotAPicture) << frames.error().localizedDescription();
        if (HeapWatch::available()) {
            EXPECT_EQ(heap.refusedRequests(), 0u) << "a request past the bound was made";
            EXPECT_LT(heap.largestRequest(), 64 * MiB);
        }
        std::filesystem::remove(path);
    }
}
