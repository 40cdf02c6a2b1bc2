// Pictures from outside whose headers declare more pixels than the bounds: refused from the
// header with the reason, before any buffer of their size is asked for (the heap is watched, and
// refuses a request of picture size, so a decoder that tried would fail here at once). Pictures
// drawn small are decoded small.
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIGraphicsImageContext.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr size_t MiB = size_t(1) << 20;
// A request or a heap past these is a picture's buffer, not a header's work.
constexpr HeapWatch::Limits kHeaderWork{64 * MiB, 256 * MiB};

std::string written(const std::string& name, const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() / ("bounds-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

struct Bomb {
    const char* name;
    std::string bytes;
    const char* declared;
};

std::vector<Bomb> bombs() {
    return {
        {"jpeg-30000x30000.jpg", PictureBombs::jpeg(30000, 30000), "30000 × 30000"},
        {"png-20000x20000.png", PictureBombs::png(20000, 20000), "20000 × 20000"},
        // Past what cairo would make at all.
        {"png-30000x30000.png", PictureBombs::png(30000, 30000), "30000 × 30000"},
        // Few pixels, but one side past the bound.
        {"jpeg-16385x2.jpg", PictureBombs::jpeg(16385, 2), "16385 × 2"},
        // Each side within, the pixels past.
        {"png-8192x8193.png", PictureBombs::png(8192, 8193), "8192 × 8193"},
    };
}

void expectRefused(const Result<std::shared_ptr<UIImage>>& image, const HeapWatch& heap, const Bomb& bomb) {
    ASSERT_FALSE(image.ok()) << "decoded to " << image.value()->pixelWidth() << " × "
                             << image.value()->pixelHeight();
    EXPECT_EQ(image.error().domain, UIImageErrorDomain);
    EXPECT_EQ(image.error().code, UIImageErrorPictureTooLarge) << image.error().localizedDescription();
    EXPECT_NE(image.error().localizedDescription().find(bomb.declared), std::string::npos)
        << image.error().localizedDescription();
    if (HeapWatch::available()) {
        EXPECT_LT(heap.largestRequest(), kHeaderWork.mostRequest);
        EXPECT_EQ(heap.refusedRequests(), 0u);
    }
}

} // namespace

TEST(PictureBounds, APictureDeclaringTooManyPixelsIsRefusedFromItsHeader) {
    for (const auto& bomb : bombs()) {
        SCOPED_TRACE(bomb.name);
        EXPECT_LT(bomb.bytes.size(), 4 * MiB) << "the fixture itself stays small";
        const Data bytes{std::string_view(bomb.bytes)};
        {
            HeapWatch heap(kHeaderWork);
            expectRefused(UIImage::decode(bytes), heap, bomb);
            EXPECT_EQ(UIImage::fromData(bytes), nullptr);
        }
        {
            HeapWatch heap(kHeaderWork);
            auto header = UIImage::header(bytes);
            ASSERT_FALSE(header.ok());
            EXPECT_EQ(header.error().code, UIImageErrorPictureTooLarge);
        }
        // A poster in a folder, and drawn small: the bound is the picture's own size.
        const std::string path = written(bomb.name, bomb.bytes);
        {
            HeapWatch heap(kHeaderWork);
            expectRefused(UIImage::decodeFile(path), heap, bomb);
            expectRefused(UIImage::decodeFile(path, CGSize{100, 150}, 2), heap, bomb);
            EXPECT_EQ(UIImage::fromFile(path), nullptr);
        }
        std::filesystem::remove(path);
    }
}

TEST(PictureBounds, PicturesAtTheBoundsStillDecode) {
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
        bool decoded;
    } cases[] = {
        {"a side of 16384", PictureBombs::png(16384, 2), 16384, 2, true},
        // Its 470 MiB of decoding are spared: the header says what decoding would.
        {"64 megapixels", PictureBombs::png(8192, 8192), 8192, 8192, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decoded) {
            auto image = UIImage::decode(Data(std::string_view(c.bytes)));
            ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
            EXPECT_EQ(image.value()->pixelWidth(), c.width);
            EXPECT_EQ(image.value()->pixelHeight(), c.height);
        }
        auto header = UIImage::header(Data(std::string_view(c.bytes)));
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
    }
}

TEST(PictureBounds, NoPictureIsAnErrorOfItsOwn) {
    for (const char* text : {"<html><body>Not found</body></html>", "", "\x89PNG\r\n\x1a\n"}) {
        SCOPED_TRACE(text);
        auto image = UIImage::decode(Data(std::string_view(text)));
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().code, UIImageErrorPictureTooLarge);
        EXPECT_FALSE(UIImage::header(Data(std::string_view(text))).ok());
    }
}

TEST(PictureBounds, FilledPixelsPastTheBoundAreNeverAskedFor) {
    HeapWatch heap(kHeaderWork);
    bool filled = false;
    auto fill = [&](uint8_t*, int) { return filled = true; };
    EXPECT_EQ(UIImage::filledBGRA(30000, 30000, fill), nullptr);
    EXPECT_EQ(UIImage::filledBGRA(16385, 1, fill), nullptr);
    EXPECT_FALSE(filled);
    if (HeapWatch::available()) EXPECT_LT(heap.largestRequest(), kHeaderWork.mostRequest);
    EXPECT_TRUE(UIImage::filledBGRA(16384, 1, fill)) << "the bound itself is a picture";
}

TEST(PictureBounds, APosterIsDecodedAtTheSizeItIsDrawn) {
    const std::string poster = PictureBombs::poster(2000, 3000);
    struct Case {
        const char* name;
        CGSize drawn;
        double scale;
        int width, height;
    } cases[] = {
        {"a grid tile at scale 2", {100, 150}, 2, 200, 300},
        {"a square tile: the poster covers it", {120, 120}, 1, 120, 180},
        {"a wide backdrop slot: covered by width", {400, 100}, 1, 400, 600},
        {"larger than the poster: never scaled up", {1500, 2000}, 2, 2000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeapWatch heap({64 * MiB, 512 * MiB});
        auto image = UIImage::decode(Data(std::string_view(poster)), c.drawn, c.scale);
        ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
        EXPECT_EQ(image.value()->pixelWidth(), c.width);
        EXPECT_EQ(image.value()->pixelHeight(), c.height);
        EXPECT_DOUBLE_EQ(image.value()->scale(), c.scale);
        // Its colours are the poster's: the gradient's corner, not a blank.
        auto corner = image.value()->pixel(c.width - 1, c.height - 1);
        ASSERT_TRUE(corner);
        EXPECT_GT(corner->red, 0.9);
        EXPECT_GT(corner->green, 0.9);
        // Drawn small, the full size (3 bytes a pixel) never exists.
        if (HeapWatch::available() && c.width < 2000) EXPECT_LT(heap.largestRequest(), size_t(2000) * 3000);
    }
    // From a file the same.
    const std::string path = written("poster.jpg", poster);
    auto image = UIImage::decodeFile(path, CGSize{100, 150}, 2);
    ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
    EXPECT_EQ(image.value()->pixelWidth(), 200);
    EXPECT_EQ(image.value()->pixelHeight(), 300);
    EXPECT_DOUBLE_EQ(image.value()->size().width, 100);
    auto full = UIImage::fromFile(path);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelWidth(), 2000);
    std::filesystem::remove(path);
}

namespace {

// Drawings as they come from outside: a server's poster, a share's or an NFO's poster file. The
// SVG reader decoded what they embed at its own size once drawn (the PNG's 1.2 GB), through
// whichever gdk-pixbuf reader the data: type names.
struct Drawing {
    const char* name;
    std::string bytes;
};

std::vector<Drawing> drawings() {
    const std::string png = PictureBombs::png(20000, 20000);
    const std::string holdingPNG = PictureBombs::svgHolding(100, 150, "image/png", png);
    return {
        {"poster-holding-png-20000x20000.svg", holdingPNG},
        {"poster-holding-a-drawing.svg", PictureBombs::svgHolding(100, 150, "image/svg+xml", holdingPNG)},
        {"poster-holding-xpm.svg", PictureBombs::svgHolding(100, 150, "image/x-xpixmap", PictureBombs::xpm(64, 64))},
        {"poster-naming-a-file.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" )"
         R"(height="150"><image width="100" height="150" xlink:href="file:///etc/hostname"/>)"
         R"(<use xlink:href="other.svg#shape"/></svg>)"},
        {"drawing-100000x100000.svg", PictureBombs::svg(100000, 100000)},
        {"plain-drawing.svg", PictureBombs::svg(100, 150)},
    };
}

// A drawing that came out anyway is drawn as a grid's tile would draw it, then reported.
void expectNoDrawing(const Result<std::shared_ptr<UIImage>>& image) {
    if (image.ok()) {
        if (image.value()) {
            UIGraphicsImageContext tile({100, 150}, false, 2);
            tile.draw(*image.value(), {0, 0, 100, 150});
        }
        ADD_FAILURE() << "a drawing from outside was read";
        return;
    }
    EXPECT_EQ(image.error().domain, UIImageErrorDomain);
    EXPECT_EQ(image.error().code, UIImageErrorNotAPicture);
    EXPECT_NE(image.error().localizedDescription().find("drawing"), std::string::npos)
        << image.error().localizedDescription();
}

} // namespace

TEST(PictureBounds, ADrawingFromOutsideIsNoPicture) {
    for (const auto& drawing : drawings()) {
        SCOPED_TRACE(drawing.name);
        EXPECT_LT(drawing.bytes.size(), 4 * MiB) << "the fixture itself stays small";
        const Data bytes{std::string_view(drawing.bytes)};
        const std::string path = written(drawing.name, drawing.bytes);
        HeapWatch heap(kHeaderWork);
        expectNoDrawing(UIImage::decode(bytes));
        expectNoDrawing(UIImage::decode(bytes, CGSize{100, 150}, 2));
        expectNoDrawing(UIImage::decodeFile(path));
        expectNoDrawing(UIImage::decodeFile(path, CGSize{100, 150}, 2));
        auto header = UIImage::header(bytes);
        ASSERT_FALSE(header.ok());
        EXPECT_EQ(header.error().code, UIImageErrorNotAPicture);
        auto fromData = UIImage::fromData(bytes), fromFile = UIImage::fromFile(path);
        for (const auto& image : {fromData, fromFile})
            if (image) {
                UIGraphicsImageContext tile({100, 150}, false, 2);
                tile.draw(*image, {0, 0, 100, 150});
                ADD_FAILURE() << "a drawing from outside was read";
            }
        if (HeapWatch::available()) {
            EXPECT_LT(heap.largestRequest(), kHeaderWork.mostRequest);
            EXPECT_EQ(heap.refusedRequests(), 0u);
        }
        std::filesystem::remove(path);
    }
}

TEST(PictureBounds, TheAppsOwnDrawingsStillDraw) {
    // Within the bounds a drawing takes its declared size; past them it is refused all the same.
    auto large = UIImage::fromDrawing(Data(std::string_view(PictureBombs::svg(16384, 4096))));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->pixelWidth(), 16384);
    EXPECT_EQ(large->pixelHeight(), 4096);
    EXPECT_FALSE(UIImage::fromDrawing(Data(std::string_view(PictureBombs::svg(100000, 100000)))));

    const std::string plain = PictureBombs::svg(20, 30);
    const std::string path = written("own.svg", plain);
    for (const auto& image : {UIImage::fromDrawing(Data(std::string_view(plain))), UIImage::fromResourceFile(path)}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 20);
        UIGraphicsImageContext context({20, 30}, false, 1);
        context.draw(*image, {0, 0, 20, 30});
        auto drawn = context.image();
        ASSERT_TRUE(drawn);
        // The drawing's red square is there.
        auto corner = drawn->pixel(2, 2);
        ASSERT_TRUE(corner);
        EXPECT_GT(corner->red, 0.9);
        EXPECT_GT(corner->alpha, 0.9);
    }
    std::filesystem::remove(path);
}
