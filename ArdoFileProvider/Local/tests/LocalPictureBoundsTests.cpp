// The Files browser's thumbnails of pictures in a local folder. A picture whose header declares
// more pixels than the bounds gets no thumbnail, and no buffer of its size is ever asked for (the
// heap is watched and refuses one, so a decoder that tried fails here at once): PNG and JPEG go
// through the picture loader, the other kinds through FFmpeg held to the same bounds, and a
// drawing (whatever its name) is not read at all. Ordinary
// pictures of every kind still get theirs.
#include "LocalTestSupport.h"

#include "ArdoFileProvider/Local/LocalMediaInfo.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

namespace {

constexpr size_t MiB = size_t(1) << 20;
constexpr HeapWatch::Limits kNoPictureBuffer{64 * MiB, 512 * MiB};

using Thumbnail = std::pair<std::shared_ptr<UIImage>, std::optional<NSError>>;

Thumbnail thumbnailOf(LocalFileProvider& provider, const std::string& path, CGSize size) {
    return awaitValue<Thumbnail>([&](auto done) {
        provider.thumbnailOfFile(path, size, [done](auto image, auto error) { done({image, error}); });
    });
}

} // namespace

TEST_F(LocalFolderTest, APictureDeclaringTooManyPixelsHasNoThumbnail) {
    struct Bomb {
        const char* name;
        std::string bytes;
    } bombs[] = {
        {"png-16000x16000.png", PictureBombs::png(16000, 16000)},
        {"jpeg-30000x30000.jpg", PictureBombs::jpeg(30000, 30000)},
        {"bmp-60000x60000.bmp", PictureBombs::bmp(60000, 60000)},
        // Within FFmpeg's own limit, past ours.
        {"bmp-12000x12000.bmp", PictureBombs::bmp(12000, 12000)},
        {"tiff-16000x16000.tif", PictureBombs::tiff(16000, 16000)},
        {"gif-16000x16000.gif", PictureBombs::gif(16000, 16000, 1)},
        // A PNG by its bytes, whatever its name says.
        {"png-named-as-bmp.bmp", PictureBombs::png(16000, 16000)},
        // Drawings, which FFmpeg hands to librsvg: it decoded what they embed at its own size.
        {"drawing-named-as-png.png",
         PictureBombs::svgHolding(100, 150, "image/png", PictureBombs::png(20000, 20000))},
        {"drawing-named-as-bmp.bmp",
         PictureBombs::svgHolding(100, 150, "image/x-xpixmap", PictureBombs::xpm(64, 64))},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        EXPECT_LT(bomb.bytes.size(), 4 * MiB) << "the fixture itself stays small";
        writeFile(std::string("/") + bomb.name, bomb.bytes);
        const std::string path = root + "/" + bomb.name;
        HeapWatch heap(kNoPictureBuffer);
        EXPECT_TRUE(provider->thumbnailOfFileSupported(std::string("/") + bomb.name));
        auto shown = thumbnailOf(*provider, std::string("/") + bomb.name, CGSize{64, 64});
        EXPECT_FALSE(shown.first) << shown.first->pixelWidth() << " × " << shown.first->pixelHeight();
        ASSERT_TRUE(shown.second);
        EXPECT_FALSE(shown.second->localizedDescription().empty());
        EXPECT_FALSE(LocalMediaInfo::thumbnailPNG(path, 256, 256).ok());
        // The file's facts are read without decoding it either (probing decodes a picture).
        LocalMediaInfo::properties(path);
        if (HeapWatch::available()) {
            EXPECT_LT(heap.largestRequest(), kNoPictureBuffer.mostRequest);
            EXPECT_LT(heap.peakInUse(), kNoPictureBuffer.mostInUse);
            EXPECT_EQ(heap.refusedRequests(), 0u);
        }
    }
}

TEST_F(LocalFolderTest, APNGOrJPEGPastTheBoundsSaysWhy) {
    writeFile("/huge.png", PictureBombs::png(16000, 16000));
    auto png = LocalMediaInfo::thumbnailPNG(root + "/huge.png", 64, 64);
    ASSERT_FALSE(png.ok());
    EXPECT_EQ(png.error().domain, UIImageErrorDomain);
    EXPECT_EQ(png.error().code, UIImageErrorPictureTooLarge);
    EXPECT_NE(png.error().localizedDescription().find("16000 × 16000"), std::string::npos)
        << png.error().localizedDescription();
}

TEST_F(LocalFolderTest, OrdinaryPicturesOfEveryKindHaveTheirThumbnail) {
    // A red picture of 200 × 100 with a blue band at its right end, in each kind the browser
    // shows: the thumbnail keeps both, fitted into 50 × 50.
    const std::vector<std::string> source = {
        "-f", "lavfi", "-i", "color=c=red:size=200x100,drawbox=x=150:y=0:w=50:h=100:color=blue:t=fill",
        "-frames:v", "1"};
    struct Kind {
        const char* extension;
        std::vector<std::string> options;
    } kinds[] = {
        {"png", {}}, {"jpg", {"-q:v", "2"}}, {"bmp", {}}, {"gif", {}}, {"tif", {}}, {"webp", {"-lossless", "1"}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        auto args = source;
        args.insert(args.end(), kind.options.begin(), kind.options.end());
        const std::string file = MediaFixtures::fromArguments(args, kind.extension, "thumbnail-picture");
        ASSERT_FALSE(file.empty());
        const std::string name = std::string("/picture.") + kind.extension;
        std::filesystem::copy_file(file, root + name, std::filesystem::copy_options::overwrite_existing);
        HeapWatch heap(kNoPictureBuffer);
        auto shown = thumbnailOf(*provider, name, CGSize{50, 50});
        ASSERT_TRUE(shown.first) << (shown.second ? shown.second->localizedDescription() : "");
        EXPECT_EQ(shown.first->pixelWidth(), 50);
        EXPECT_EQ(shown.first->pixelHeight(), 25);
        auto left = shown.first->pixel(10, 12), right = shown.first->pixel(46, 12);
        ASSERT_TRUE(left && right);
        EXPECT_GT(left->red, 0.8);
        EXPECT_LT(left->blue, 0.2);
        EXPECT_GT(right->blue, 0.8);
        EXPECT_LT(right->red, 0.2);
        EXPECT_GT(left->alpha, 0.99);
        if (HeapWatch::available()) {
            EXPECT_EQ(heap.refusedRequests(), 0u);
        }
    }
}
