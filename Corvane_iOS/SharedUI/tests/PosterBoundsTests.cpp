// Posters as the screens load them: a media server's poster through the shared image
// downloader and an image view, and a poster file beside the media (a file address, as the
// library keeps a local poster's). One whose
// header declares a huge picture, or a drawing (whatever it holds), leaves the placeholder, keeps nothing, and never has a buffer
// of its size asked for (the heap is watched, and refuses one, so the old decode would fail here
// at once); a real poster is decoded at the size of the view that shows it.
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIGraphicsImageContext.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

constexpr size_t MiB = size_t(1) << 20;
constexpr HeapWatch::Limits kNoPictureBuffer{64 * MiB, 512 * MiB};

struct Bomb {
    const char* name;
    std::string bytes;
    const char* type;
    long refusal; // the error's code
};

std::vector<Bomb> bombs() {
    // Drawings are refused whatever they hold: the SVG reader decoded an embedded picture at its
    // own size when the tile was drawn, through whichever reader its data: type named.
    const std::string holdingPNG = PictureBombs::svgHolding(100, 150, "image/png", PictureBombs::png(20000, 20000));
    return {{"jpeg-30000x30000", PictureBombs::jpeg(30000, 30000), "image/jpeg", UIImageErrorPictureTooLarge},
            {"png-20000x20000", PictureBombs::png(20000, 20000), "image/png", UIImageErrorPictureTooLarge},
            {"svg-holding-png-20000x20000", holdingPNG, "image/svg+xml", UIImageErrorNotAPicture},
            {"svg-holding-a-drawing", PictureBombs::svgHolding(100, 150, "image/svg+xml", holdingPNG),
             "image/svg+xml", UIImageErrorNotAPicture},
            {"svg-holding-xpm", PictureBombs::svgHolding(100, 150, "image/x-xpixmap", PictureBombs::xpm(64, 64)),
             "image/svg+xml", UIImageErrorNotAPicture}};
}

// A picture that came out anyway is drawn as the tile would draw it.
void drawAsATile(const std::shared_ptr<UIImage>& image) {
    if (!image) return;
    UIGraphicsImageContext tile({100, 150}, false, 2);
    tile.draw(*image, {0, 0, 100, 150});
}

std::string posterAddress(MediaServerFake& server, const std::string& item) {
    return server.baseURL() + "/Items/" + item + "/Images/Primary?maxWidth=400";
}

// Loads into a poster view of 100 × 150 points and waits for the load to end.
struct Shown {
    bool loaded = false;
    std::shared_ptr<UIImage> image;
};
Shown show(const ImageResource& resource, const std::shared_ptr<UIImage>& placeholder) {
    auto view = std::make_shared<UIImageView>(CGRect{{0, 0}, {100, 150}});
    std::optional<bool> loaded;
    ImageViewLoadOptions options;
    options.placeholderImage = placeholder;
    options.completion = [&](bool ok) { loaded = ok; };
    loadImage(view, resource, options);
    EXPECT_TRUE(MainLoop::runUntil([&] { return loaded.has_value(); }, 60)) << "the load never ended";
    return {loaded.value_or(false), view->image()};
}

} // namespace

class PosterBounds : public MediaServerFakeTest {};

TEST_F(PosterBounds, AServersPosterDeclaringAHugePictureLeavesThePlaceholder) {
    MediaServerFake server;
    watch(server);
    ASSERT_TRUE(server.ready());
    const auto placeholder = UIImage::named("ic_media_default");
    for (const auto& bomb : bombs()) {
        SCOPED_TRACE(bomb.name);
        MediaServerFake::Answer answer;
        answer.body = bomb.bytes;
        answer.contentType = bomb.type;
        server.inject("Items/{itemId}/Images/{kind}", answer);
        const std::string address = posterAddress(server, bomb.name);
        const ImageResource resource{"test://" + UUID().uuidString() + "/" + address, *URL::string(address)};
        HeapWatch heap(kNoPictureBuffer);

        // As a grid's tile shows it.
        auto shown = show(resource, placeholder);
        EXPECT_FALSE(shown.loaded);
        EXPECT_EQ(shown.image, placeholder);
        if (shown.image != placeholder) drawAsATile(shown.image);

        // The downloader says why, and keeps nothing.
        std::atomic<int> state{0};
        std::optional<NSError> error;
        ImageDownloader::shared().retrieveImage(resource, [&](Result<Data> result) {
            if (!result.ok()) error = result.error();
            state = result.ok() ? 1 : 2;
        });
        ASSERT_TRUE(MainLoop::runUntil([&] { return state != 0; }, 60));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, UIImageErrorDomain);
        EXPECT_EQ(error->code, bomb.refusal) << error->localizedDescription();
        EXPECT_FALSE(ImageDownloader::shared().cachedImage(resource.cacheKey));

        // The bytes as they came, decoded as the screens decode them.
        std::optional<Data> bytes;
        state = 0;
        ImageDownloader::shared().downloadImage(resource.downloadURL, [&](Result<Data> result) {
            if (result.ok()) bytes = result.value();
            state = 1;
        });
        ASSERT_TRUE(MainLoop::runUntil([&] { return state != 0; }, 60));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), bomb.bytes.size());
        auto fromData = UIImage::fromData(*bytes);
        EXPECT_EQ(fromData, nullptr);
        drawAsATile(fromData);
        auto decoded = UIImage::decode(*bytes, CGSize{100, 150}, 2);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().code, bomb.refusal);

        if (HeapWatch::available()) {
            EXPECT_LT(heap.largestRequest(), kNoPictureBuffer.mostRequest);
            EXPECT_EQ(heap.refusedRequests(), 0u);
        }
    }
    EXPECT_GE(server.requests("Items/{itemId}/Images/{kind}").size(), 4u);
}

TEST_F(PosterBounds, APosterFileBesideTheMediaDeclaringAHugePictureIsRefused) {
    const auto placeholder = UIImage::named("ic_media_default");
    const auto folder =
        std::filesystem::temp_directory_path() / ("Movies-" + UUID().uuidString()) / "Film (2020)";
    std::filesystem::create_directories(folder);
    for (const auto& bomb : bombs()) {
        SCOPED_TRACE(bomb.name);
        const auto path = folder / (std::string("Film (2020)-poster-") + bomb.name + ".jpg");
        std::ofstream(path, std::ios::binary) << bomb.bytes;
        HeapWatch heap(kNoPictureBuffer);
        auto fileURL = URL::fileURLWithPath(path.string());
        auto shown = show({fileURL.absoluteString(), fileURL}, placeholder);
        EXPECT_FALSE(shown.loaded);
        EXPECT_EQ(shown.image, placeholder);
        if (shown.image != placeholder) drawAsATile(shown.image);
        auto fromFile = UIImage::fromFile(path.string());
        EXPECT_EQ(fromFile, nullptr);
        drawAsATile(fromFile);
        auto decoded = UIImage::decodeFile(path.string(), CGSize{100, 150}, 2);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().code, bomb.refusal);
        if (HeapWatch::available()) {
            EXPECT_LT(heap.largestRequest(), kNoPictureBuffer.mostRequest);
            EXPECT_EQ(heap.refusedRequests(), 0u);
        }
    }
    std::filesystem::remove_all(folder.parent_path());
}

TEST_F(PosterBounds, AServersPosterIsDecodedAtTheSizeOfItsView) {
    MediaServerFake server;
    watch(server);
    ASSERT_TRUE(server.ready());
    MediaServerFake::Answer answer;
    answer.body = PictureBombs::poster(2000, 3000);
    answer.contentType = "image/jpeg";
    server.inject("Items/{itemId}/Images/{kind}", answer);
    const std::string address = posterAddress(server, "poster");
    const ImageResource resource{"test://" + UUID().uuidString() + "/" + address, *URL::string(address)};
    HeapWatch heap({64 * MiB, 512 * MiB});
    auto shown = show(resource, nullptr);
    ASSERT_TRUE(shown.loaded);
    ASSERT_TRUE(shown.image);
    const double scale = UIScreen::main()->scale();
    EXPECT_EQ(shown.image->pixelWidth(), int(std::ceil(100 * scale)));
    EXPECT_EQ(shown.image->pixelHeight(), int(std::ceil(150 * scale)));
    EXPECT_DOUBLE_EQ(shown.image->size().width, 100);
    // The full 2000 × 3000 picture was never made.
    if (HeapWatch::available()) EXPECT_LT(heap.largestRequest(), size_t(2000) * 3000);
}
