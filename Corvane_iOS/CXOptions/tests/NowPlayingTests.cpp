// The system's now-playing title and artwork come from the item: the poster is fetched when the
// core asks and becomes the artwork only while now-playing information exists.

#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/MediaPlayer/MPMediaItemArtwork.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

namespace {

// The info center is one object for the whole process, so its information is removed before and
// after each test. Artwork left by one test would otherwise satisfy the wait in another.
class NowPlaying : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own server, whose request counts start from
    // nothing.
    HttpFake fake;
    void SetUp() override {
        // Width and height differ, so the size read back identifies this picture and would show
        // swapped sides.
        auto png = UIImage::transparent({6, 4})->pngData();
        ASSERT_TRUE(png);
        fake.route("/poster.png", HttpFake::Response::bytes(png->toString(), "image/png"));
        fake.route("/page.html", HttpFake::Response::text("<html>no image</html>", "text/html"));
        MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    }
    void TearDown() override { MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt); }

    // The title and poster are set before setupNowPlayingInfo(), which takes both from the item.
    // The video address is never opened here.
    std::shared_ptr<CXOptions> optionsWithPoster(const std::optional<std::string>& path) {
        auto options = std::make_shared<CXOptions>();
        PlayableMediaItem item(*URL::string("https://video.invalid/v.mkv"));
        item.title = "The Title";
        if (path) item.posterImage = URL::string(fake.url(*path));
        options->playableMediaItem = item;
        options->setupNowPlayingInfo();
        return options;
    }
    // Gives null both when there is no information and when it has no artwork. An entry of another
    // type makes the cast throw, so the artwork must be stored as exactly this shared pointer.
    static std::shared_ptr<MPMediaItemArtwork> artwork() {
        auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        if (!info) return nullptr;
        auto found = info->find(MPMediaItemPropertyArtwork);
        return found == info->end() ? nullptr
                                    : std::any_cast<std::shared_ptr<MPMediaItemArtwork>>(found->second);
    }
};

TEST_F(NowPlaying, ThePosterBecomesTheArtworkOfExistingInformation) {
    auto options = optionsWithPoster("/poster.png");
    EXPECT_EQ(options->overrideNowPlayingItemTitle.get(), std::optional<std::string>("The Title"));
    auto fetch = options->nowPlayingItemArtworkUpdateClosure.get();
    ASSERT_TRUE(fetch);

    // Without now-playing information nothing is written.
    auto writes = MPNowPlayingInfoCenter::defaultCenter().writeCount();
    fetch();
    ASSERT_TRUE(fake.waitForRequests("/poster.png", 1, std::chrono::seconds(30)));
    // The server seeing the request does not mean the answer has been handled. Running the main
    // loop a little longer gives a late write the chance to show itself.
    MainLoop::runFor(0.5);
    EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
    EXPECT_EQ(MPNowPlayingInfoCenter::defaultCenter().writeCount(), writes);

    // A title alone is enough for the information to exist, and the same closure now adds the
    // artwork.
    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
        MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("The Title")}});
    fetch();
    ASSERT_TRUE(MainLoop::runUntil([] { return artwork() != nullptr; }, 30));
    EXPECT_EQ(artwork()->bounds().size.width, 6);
    EXPECT_EQ(artwork()->bounds().size.height, 4);
    auto image = artwork()->image({100, 100});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 6) << "the request always answers with the poster";
}

TEST_F(NowPlaying, NoPosterOrNoImageLeavesTheArtworkAlone) {
    auto without = optionsWithPoster(std::nullopt);
    EXPECT_FALSE(without->nowPlayingItemArtworkUpdateClosure.get()) << "no poster: the action stays unset";
    EXPECT_EQ(without->overrideNowPlayingItemTitle.get(), std::optional<std::string>("The Title"));

    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
        MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("T")}});
    // Two ways to get no picture: a page that arrives but is no image, and a path the server has
    // no route for.
    for (const char* path : {"/page.html", "/missing.png"}) {
        auto options = optionsWithPoster(path);
        // Taken before the closure runs and after the information was set, so that earlier write
        // is not counted.
        auto writes = MPNowPlayingInfoCenter::defaultCenter().writeCount();
        options->nowPlayingItemArtworkUpdateClosure.get()();
        ASSERT_TRUE(fake.waitForRequests(path, 1, std::chrono::seconds(30))) << path;
        MainLoop::runFor(0.5);
        EXPECT_FALSE(artwork()) << path;
        EXPECT_EQ(MPNowPlayingInfoCenter::defaultCenter().writeCount(), writes) << path;
    }

    // Without an item nothing is set at all.
    auto empty = std::make_shared<CXOptions>();
    empty->setupNowPlayingInfo();
    EXPECT_FALSE(empty->overrideNowPlayingItemTitle.get());
}

TEST(OptionsLifetime, ReleasingTheOptionsSaysSo) {
    testing::internal::CaptureStdout();
    // The temporary is the only owner, so reset() destroys the options while output is still being
    // captured.
    std::make_shared<CXOptions>().reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("!!! [CXOptions] deinit"), std::string::npos);
}

} // namespace
