// Image views bound to the image downloader: the grey processing step and its own cache entry,
// and a view keeping only its latest load (a slowed earlier answer, an image set directly).
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// The longest a wait may take, in seconds; a wait ends as soon as its condition holds.
constexpr double kWait = 30;

std::shared_ptr<UIImage> solid(UIColor colour, int w = 8, int h = 6) {
    return UIImage::filledBGRA(w, h, [&](uint8_t* px, int stride) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = px + y * stride + 4 * x;
                p[0] = uint8_t(std::lround(colour.blue * colour.alpha * 255));
                p[1] = uint8_t(std::lround(colour.green * colour.alpha * 255));
                p[2] = uint8_t(std::lround(colour.red * colour.alpha * 255));
                p[3] = uint8_t(std::lround(colour.alpha * 255));
            }
        return true;
    });
}

std::string png(UIColor colour, int w = 8, int h = 6) {
    auto data = solid(colour, w, h)->pngData();
    return std::string(data->begin(), data->end());
}

// Gives transparent black when there is no image or no pixel to read, so a check for a channel
// near 0 proves something only beside one for a channel that is not.
UIColor centre(const UIImageView& view) {
    auto image = view.image();
    if (!image) return UIColor(0, 0, 0, 0);
    return image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2).value_or(UIColor(0, 0, 0, 0));
}

// Two calls with the same address give different keys, so a test that wants a cache hit has to
// keep one resource and use it again.
ImageResource resourceAt(const std::string& url) {
    // A key of its own per test: the shared disk cache outlives a test.
    return {"test://" + UUID().uuidString() + "/" + url, *URL::string(url)};
}

// Follows a single load: the value is empty until the completion runs, and a second run is
// reported as a failure. The completion points back to this object, so tests wait for it before
// the object goes out of scope.
struct Outcome {
    std::optional<bool> loaded;
    // Takes the options by value, so a caller can use the same set for several loads without
    // carrying over an earlier completion.
    ImageViewLoadOptions options(ImageViewLoadOptions base = {}) {
        base.completion = [this](bool ok) {
            EXPECT_FALSE(loaded.has_value()) << "completion ran twice";
            loaded = ok;
        };
        return base;
    }
    // Runs the main loop while waiting, so that work queued there, the completion included, gets
    // its turn.
    bool wait() { return MainLoop::runUntil([&] { return loaded.has_value(); }, kWait); }
};

TEST(ImageViewLoading, GreyPixelsCarryTheLumaOfTheirColour) {
    struct Case {
        UIColor colour;
        // The weighted sum 0.299 red + 0.587 green + 0.114 blue. The pure colours show one weight
        // each, and white shows that they add up to 1.
        double luma;
    };
    const std::vector<Case> cases = {{UIColor(1, 0, 0, 1), 0.299},     {UIColor(0, 1, 0, 1), 0.587},
                                     {UIColor(0, 0, 1, 1), 0.114},     {UIColor(1, 1, 1, 1), 1.0},
                                     {UIColor(0, 0, 0, 1), 0.0},       {UIColor(0.8, 0.4, 0.2, 1), 0.4986},
                                     {UIColor(1, 0, 0, 0.5), 0.299}};
    for (const auto& c : cases) {
        auto grey = blackAndWhiteImage(*solid(c.colour));
        ASSERT_TRUE(grey);
        EXPECT_EQ(grey->pixelWidth(), 8);
        EXPECT_EQ(grey->pixelHeight(), 6);
        auto p = grey->pixel(3, 2);
        ASSERT_TRUE(p);
        // Allows one and a half steps of an 8-bit channel, about 0.006, for rounding.
        // Half-transparent red is still expected at 0.299, not half of it: the luma is of the
        // colour without its alpha, and alpha is checked on its own below.
        EXPECT_NEAR(p->red, c.luma, 1.5 / 255) << c.colour.red << "," << c.colour.green << "," << c.colour.blue;
        EXPECT_NEAR(p->green, p->red, 1e-9);
        EXPECT_NEAR(p->blue, p->red, 1e-9);
        EXPECT_NEAR(p->alpha, c.colour.alpha, 1.0 / 255);
    }
    // A drawing has no pixels to turn.
    auto drawing = UIImage::named("ic_media_default");
    ASSERT_TRUE(drawing);
    EXPECT_FALSE(blackAndWhiteImage(*drawing));
}

TEST(ImageViewLoading, TheGreyFormIsCachedApartFromTheColourOne) {
    Peers::requireNginx();
    const std::string local = std::filesystem::temp_directory_path() / ("orange-" + UUID().uuidString() + ".png");
    {
        // The inner scope closes the stream, so the file is complete before it is published.
        std::ofstream out(local, std::ios::binary);
        out << png(UIColor(1, 0.5, 0, 1));
    }
    const std::string url = Peers::publish(local);
    const ImageResource resource = resourceAt(url);

    auto greyView = UIImageView::make();
    Outcome grey;
    ImageViewLoadOptions bw;
    bw.blackAndWhite = true;
    // The grey form is loaded first on purpose: this one load has to leave both the colour bytes
    // and the grey ones in the cache.
    loadImage(greyView, resource, grey.options(bw));
    ASSERT_TRUE(grey.wait());
    ASSERT_TRUE(*grey.loaded);
    const UIColor g = centre(*greyView);
    // Orange has no blue part, so the luma is 0.299 + 0.2935, about 0.593.
    EXPECT_NEAR(g.red, 0.299 + 0.587 * 0.5, 1.5 / 255);
    EXPECT_NEAR(g.green, g.red, 1e-9);
    EXPECT_NEAR(g.blue, g.red, 1e-9);

    // The colour bytes stay under the resource's key, the grey ones under their own.
    auto colourBytes = ImageDownloader::shared().cachedImage(resource.cacheKey);
    auto greyBytes = ImageDownloader::shared().cachedImage(blackAndWhiteCacheKey(resource.cacheKey));
    ASSERT_TRUE(colourBytes && greyBytes);
    // Green tells the forms apart: 0.5 in the colour picture, about 0.593 in the grey one.
    EXPECT_NEAR(UIImage::fromData(*colourBytes)->pixel(1, 1)->green, 0.5, 1.5 / 255);
    EXPECT_NEAR(UIImage::fromData(*greyBytes)->pixel(1, 1)->blue, g.blue, 1.5 / 255);

    // With the host's file gone both forms come from the caches: colour stays colour.
    std::filesystem::remove(Peers::nginxRoot() + url.substr(Peers::nginxURL().size()));
    // With memory emptied as well, the loads below can be served only from the disk cache.
    ImageDownloader::shared().clearMemoryCache();
    auto colourView = UIImageView::make();
    Outcome colour;
    loadImage(colourView, resource, colour.options());
    ASSERT_TRUE(colour.wait());
    ASSERT_TRUE(*colour.loaded);
    // A grey picture kept under the colour key would show about 0.593 in both channels instead of
    // 1 and 0.
    EXPECT_NEAR(centre(*colourView).red, 1, 1.5 / 255);
    EXPECT_NEAR(centre(*colourView).blue, 0, 1.5 / 255);

    auto againView = UIImageView::make();
    Outcome again;
    loadImage(againView, resource, again.options(bw));
    ASSERT_TRUE(again.wait());
    ASSERT_TRUE(*again.loaded);
    EXPECT_NEAR(centre(*againView).red, g.red, 1.5 / 255);
    EXPECT_NEAR(centre(*againView).blue, g.red, 1.5 / 255);
    std::filesystem::remove(local);
}

TEST(ImageViewLoading, MissingPicturesKeepThePlaceholder) {
    Peers::requireNginx();
    const auto placeholder = UIImage::named("ic_media_default");
    ASSERT_TRUE(placeholder);
    struct Case {
        const char* what;
        std::optional<ImageResource> resource;
        bool blackAndWhite;
    };
    const std::vector<Case> cases = {
        {"no resource", std::nullopt, false},
        {"404", resourceAt(Peers::nginxURL() + "/no-such-" + UUID().uuidString() + ".jpg"), false},
        {"404 grey", resourceAt(Peers::nginxURL() + "/no-such-" + UUID().uuidString() + ".jpg"), true},
    };
    for (const auto& c : cases) {
        // The view starts with a green picture, so finding the placeholder shows that the load
        // replaced what was there.
        auto view = UIImageView::make(solid(UIColor(0, 1, 0, 1)));
        Outcome outcome;
        ImageViewLoadOptions options;
        options.placeholderName = "ic_media_default";
        options.blackAndWhite = c.blackAndWhite;
        loadImage(view, c.resource, outcome.options(options));
        // Checked before the main loop runs again, so the placeholder has to be set within
        // loadImage itself. The comparison is by pointer and relies on the same name giving the
        // same image object.
        EXPECT_EQ(view->image(), placeholder) << c.what;
        // The completion runs, with false, even when there was no resource to load.
        ASSERT_TRUE(outcome.wait()) << c.what;
        EXPECT_FALSE(*outcome.loaded) << c.what;
        EXPECT_EQ(view->image(), placeholder) << c.what;
    }
}

TEST(ImageViewLoading, AFileAddressIsReadAsItIsNowAndNeverCached) {
    const std::string path = (std::filesystem::temp_directory_path() / ("picture-" + UUID().uuidString() + ".png")).string();
    const URL file = URL::fileURLWithPath(path);
    // The key is the file's address and stays the same for each load below, so a cached red
    // picture would turn up in the blue round.
    const ImageResource resource{file.absoluteString(), file};
    // Missing: the placeholder stays.
    {
        auto view = UIImageView::make();
        Outcome outcome;
        ImageViewLoadOptions options;
        options.placeholderName = "ic_media_default";
        loadImage(view, resource, outcome.options(options));
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(*outcome.loaded);
        EXPECT_EQ(view->image(), UIImage::named("ic_media_default"));
    }
    // Each load shows the file as it is at that moment: a thumbnail made again is seen.
    for (UIColor colour : {UIColor(1, 0, 0, 1), UIColor(0, 0, 1, 1)}) {
        // Truncates the old file and closes the stream at the end of the statement, so the load
        // below reads a complete new picture.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << png(colour);
        auto view = UIImageView::make();
        Outcome outcome;
        loadImage(view, resource, outcome.options());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(*outcome.loaded);
        EXPECT_NEAR(centre(*view).red, colour.red, 0.02);
        EXPECT_NEAR(centre(*view).blue, colour.blue, 0.02);
    }
    EXPECT_FALSE(ImageDownloader::shared().cachedImage(resource.cacheKey)) << "nothing kept for a file";
    std::filesystem::remove(path);
}

class ImageViewReuse : public ::testing::Test {
protected:
    void SetUp() override {
        // Far slower than the fast answer: seconds for a few kilobytes.
        auto slowAnswer = HttpFake::Response::bytes(png(UIColor(1, 0, 0, 1), 64, 64), "image/png");
        // At this rate even 200 bytes take five seconds, which leaves time to start and finish the
        // fast load in between.
        slowAnswer.bytesPerSecond = 40;
        fake.route("/slow.png", slowAnswer);
        fake.route("/fast.png", HttpFake::Response::bytes(png(UIColor(0, 0, 1, 1)), "image/png"));
    }
    HttpFake fake;
};

TEST_F(ImageViewReuse, ASlowEarlierAnswerNeverReplacesTheLaterPicture) {
    for (bool blackAndWhite : {false, true}) {
        auto view = UIImageView::make();
        Outcome first, second;
        ImageViewLoadOptions options;
        options.blackAndWhite = blackAndWhite;
        loadImage(view, resourceAt(fake.url("/slow.png")), first.options(options));
        // The fake counts requests over both rounds, hence 1 and then 2. Waiting makes sure the
        // slow load is really under way when the next one replaces it.
        ASSERT_TRUE(fake.waitForRequests("/slow.png", blackAndWhite ? 2 : 1));
        loadImage(view, resourceAt(fake.url("/fast.png")), second.options(options));
        ASSERT_TRUE(second.wait());
        EXPECT_TRUE(*second.loaded);
        // The replaced load still reports, with false, so its caller learns that its picture was
        // not shown.
        ASSERT_TRUE(first.wait());
        EXPECT_FALSE(*first.loaded);
        // Whatever else is still queued for the view has run.
        MainLoop::runUntil([] { return MainLoop::drain() == 0; }, kWait);
        const UIColor shown = centre(*view);
        // The fast picture is blue: 1 and 0 in colour, 0.114 in both channels when grey. Had the
        // slow red one won, red would be 1, or 0.299 when grey.
        EXPECT_NEAR(shown.blue, blackAndWhite ? 0.114 : 1, 1.5 / 255) << blackAndWhite;
        EXPECT_NEAR(shown.red, blackAndWhite ? 0.114 : 0, 1.5 / 255) << blackAndWhite;
    }
}

TEST_F(ImageViewReuse, AnImageSetDirectlyCancelsTheLoad) {
    auto view = UIImageView::make();
    Outcome outcome;
    loadImage(view, resourceAt(fake.url("/slow.png")), outcome.options());
    ASSERT_TRUE(fake.waitForRequests("/slow.png", 1));
    auto mine = solid(UIColor(0, 1, 0, 1));
    // Setting an image is enough to end the running load; its completion then comes with false.
    view->setImage(mine);
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(*outcome.loaded);
    MainLoop::runUntil([] { return MainLoop::drain() == 0; }, kWait);
    // The queue was emptied first, so a late answer would already have replaced the picture by
    // now.
    EXPECT_EQ(view->image(), mine);

    // cancelImageLoad does the same and leaves the placeholder.
    Outcome cancelled;
    ImageViewLoadOptions options;
    options.placeholderName = "ic_media_default";
    loadImage(view, resourceAt(fake.url("/slow.png")), cancelled.options(options));
    // Cancelled at once, without waiting for the request to reach the host, so this covers a load
    // that has barely begun.
    cancelImageLoad(*view);
    ASSERT_TRUE(cancelled.wait());
    EXPECT_FALSE(*cancelled.loaded);
    EXPECT_EQ(view->image(), UIImage::named("ic_media_default"));
}

} // namespace
