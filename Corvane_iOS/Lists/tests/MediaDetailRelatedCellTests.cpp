// The related-item tile of the detail page: poster by the cover rule (cached frame for a video,
// TMDB poster through the image host or a file poster for the rest, the default picture
// meanwhile), its two lines, the selection frame and name colour, and the double tap that
// plays only on the selected tile.
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Corvane_iOS/Lists/MediaDetailRelatedCell.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/UIKit/UIWindow.h"

#include <cstdlib>

#include <filesystem>

namespace hometiles {
namespace {

// Builds a fresh tile for each check, gives it an item through setDisplayMediaItem and reads the
// outcome back from its labels, poster view and selection frame. Items start as copies of the
// seeded library and are then changed for the case at hand. A cover arrives asynchronously, so the
// tests first prepare the thumbnail cache or the published picture, then set the item, then wait
// for the load to end before judging the colour. The thumbnail directory, the request log in
// routes and the image host settings outlive a single tile, which is why they are emptied, counted
// from a mark or reset.
class RelatedTile : public HomeTileTest {
protected:
    void SetUp() override {
        HomeTileTest::SetUp();
        registerMediaDetailRelatedCell();
    }
    void TearDown() override {
        // The host settings belong to the shared defaults and not to this fixture, so one test's
        // image host would otherwise still be in force for the next.
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageHost);
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageMirrorHost);
        HomeTileTest::TearDown();
    }
};

// Returns a value, so it cannot use an ASSERT macro. A text that does not parse is recorded as a
// failure with that text, and "/" stands in so the caller can run on.
URL url(const std::string& text) {
    auto u = URL::string(text);
    EXPECT_TRUE(u) << text;
    return u ? *u : *URL::string("/");
}

// Runs each row of the table on a tile of its own, and compares both the colour shown and the
// request made to the image host.
TEST_F(RelatedTile, ThePosterFollowsTheCoverRule) {
    const auto fallback = UIImage::named("ic_media_default");
    ASSERT_TRUE(fallback);
    // The rule branches on the media type, so the two seeded items are checked first; with a wrong
    // type the rows below would test the other branch.
    const DisplayMediaItem video = seeded("holiday.mp4");
    ASSERT_EQ(video.type, MediaType::Video);
    const DisplayMediaItem movie = seeded("Saga");
    ASSERT_NE(movie.type, MediaType::Video);
    const std::string filePoster = FileManager::defaultManager().cachesDirectory() + "/related-tests/poster.jpg";
    writeJPEG("yellow", filePoster, "120x180");

    struct Case {
        const char* what;
        DisplayMediaItem item;
        bool thumbnail;
        std::optional<UIColor> shows; // none: the default picture
        // The image path the case should ask the host for, none when nothing may be requested. A
        // missing poster is still asked for, so gone.jpg has a path here although the default
        // picture is shown.
        std::optional<std::string> download;
    };
    // Takes the item by value, so the seeded one stays unchanged for the next row. A path is
    // filled in where there is none, because the thumbnails below are cached by path.
    auto with = [](DisplayMediaItem item, std::optional<URL> poster, std::optional<std::string> cloudID) {
        item.posterImage = poster;
        item.cloudDriveFileID = cloudID;
        if (!item.path) item.path = "/lib/Heat2.mkv";
        return item;
    };
    // The videos with a poster expect no download, and the movie with both a poster and a
    // thumbnail expects red, not green: a video ignores its poster, while for a movie the poster
    // comes before the cached frame.
    const std::vector<Case> cases = {
        {"video without thumbnail", with(video, url("/poster.jpg"), std::nullopt), false, std::nullopt, std::nullopt},
        {"video with thumbnail", with(video, url("/poster.jpg"), std::nullopt), true, kGreen, std::nullopt},
        {"cloud video with thumbnail", with(video, std::nullopt, "cloud-17"), true, kGreen, std::nullopt},
        {"movie with poster", with(movie, url("/poster.jpg"), std::nullopt), true, kRed, "/t/p/w400/poster.jpg"},
        {"movie with a file poster", with(movie, URL::fileURLWithPath(filePoster), std::nullopt), false, kYellow,
         std::nullopt},
        {"movie without poster, thumbnail", with(movie, std::nullopt, std::nullopt), true, kGreen, std::nullopt},
        {"movie without poster or thumbnail", with(movie, std::nullopt, std::nullopt), false, std::nullopt,
         std::nullopt},
        {"movie whose poster is missing", with(movie, url("/gone.jpg"), std::nullopt), false, std::nullopt,
         "/t/p/w400/gone.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The movie rows share one path. Without this the green frame cached for "movie without
        // poster, thumbnail" would still be found by the next row, which expects the default
        // picture.
        std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
        ASSERT_TRUE(c.item.path);
        if (c.thumbnail) cacheThumbnail(*c.item.path, c.item.cloudDriveFileID);
        // A thumbnail cached under another cloud id is not this file's.
        if (!c.thumbnail) cacheThumbnail(*c.item.path, std::string("someone-else"), "blue");
        // The log grows over the whole loop; this mark separates the requests of this row from the
        // earlier ones.
        const size_t before = routes->asked().size();
        auto cell = tile<MediaDetailRelatedCell>();
        ASSERT_TRUE(cell);
        cell->setDisplayMediaItem(c.item);
        EXPECT_EQ(cell->nameLabel.lock()->text(), c.item.title.value_or(""));
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.item.detailText().value_or(""));
        auto poster = cell->posterImgView.lock();
        // Judged any sooner, a tile still showing the default picture would pass the rows that
        // expect just that.
        ASSERT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
        settle();
        expectCover(poster, before, c.download, c.shows, fallback);
    }
}

// The tile is filled with a complete item first, so that empty texts prove the old ones were
// cleared and not merely never set.
TEST_F(RelatedTile, AnItemWithoutTitleOrSecondLineShowsEmptyTexts) {
    auto cell = tile<MediaDetailRelatedCell>();
    ASSERT_TRUE(cell);
    DisplayMediaItem first = seeded("Saga");
    ASSERT_TRUE(first.title);
    cell->setDisplayMediaItem(first);
    ASSERT_EQ(cell->nameLabel.lock()->text(), *first.title);
    DisplayMediaItem bare;
    bare.type = MediaType::Video;
    cell->setDisplayMediaItem(bare);
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
    EXPECT_EQ(cell->detailLabel.lock()->text(), "");
    // Read without waiting: an item with neither poster nor path must have the default picture as
    // soon as the call returns.
    EXPECT_EQ(cell->posterImgView.lock()->image(), UIImage::named("ic_media_default"));
    // None leaves the tile as it was.
    cell->setDisplayMediaItem(first);
    cell->setDisplayMediaItem(std::nullopt);
    EXPECT_EQ(cell->nameLabel.lock()->text(), *first.title);
}

// Takes one tile through unselected, selected and unselected again, with the play count going 0,
// 0, 1, 1 over the double, single, double and double tap.
TEST_F(RelatedTile, TheSelectedTileAloneTakesADoubleTap) {
    auto cell = tile<MediaDetailRelatedCell>();
    ASSERT_TRUE(cell);
    cell->setDisplayMediaItem(seeded("Saga"));
    // The styling of the interface file's tile.
    auto frame = cell->selectedView.lock();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->layer().cornerRadius, 6);
    EXPECT_EQ(frame->layer().borderWidth, 2);
    EXPECT_EQ(frame->layer().borderColor, *UIColor::named("MainTintColor"));
    EXPECT_EQ(frame->backgroundColor(), UIColor::named("CellSelectedColorForEdit"));
    EXPECT_EQ(cell->posterImgView.lock()->layer().cornerRadius, 6);
    EXPECT_EQ(cell->bgView.lock()->layer().shadowRadius, 4);
    EXPECT_EQ(cell->bgView.lock()->layer().shadowOffset, (CGSize{0, 2}));
    EXPECT_FALSE(cell->bgView.lock()->clipsToBounds());

    int plays = 0;
    cell->doubleClick = [&] { ++plays; };
    cell->setFrame({20, 100, 120, 240});
    // The tile needs a window and a finished layout before its frame can be converted into a point
    // to tap.
    host.window()->addSubview(cell);
    host.drain();
    cell->layoutIfNeeded();
    // Converting to a null view gives window coordinates. The frame may be hidden at this time;
    // its bounds are valid all the same.
    const CGPoint onPoster = frame->convert(CGPoint{frame->bounds().midX(), frame->bounds().midY()}, nullptr);
    // Two taps 0.1 seconds apart count as one gesture. The second that follows lets it finish, so
    // the next tap cannot be joined to it.
    auto doubleTap = [&] {
        host.tap(onPoster);
        host.advance(0.1);
        host.tap(onPoster);
        host.advance(1);
    };

    cell->setCellSelected(false);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("TextColor"));
    doubleTap();
    EXPECT_EQ(plays, 0) << "an unselected tile does not play";

    cell->setCellSelected(true);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("MainTintColor"));
    host.tap(onPoster);
    // Lets the single tap run out; otherwise the first tap of the double tap below could pair with
    // it.
    host.advance(1);
    EXPECT_EQ(plays, 0) << "a single tap does not play";
    doubleTap();
    EXPECT_EQ(plays, 1);

    // Deselected again: frame gone, name back, taps ignored.
    cell->setCellSelected(false);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("TextColor"));
    doubleTap();
    EXPECT_EQ(plays, 1);
    // The callback refers to the local counter, so the tile leaves the window before the counter
    // goes out of scope.
    cell->removeFromSuperview();
}

// The poster as the app asks for it: the image host setting over TLS, at size w400.
TEST_F(RelatedTile, ThePosterComesFromTheImageHostAtW400) {
    // The modifier, the trusted authority and both hosts have to be in place before the item is
    // set, since that is what starts the request.
    ImageDownloader::shared().setDefaultRequestModifier(std::make_shared<TMDBRequestModifier>());
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
    CXDefaults::set(std::optional<std::string>(Peers::tmdbImageHost()), AppConstants::kTmdbImageHost);
    CXDefaults::set(std::optional<std::string>(Peers::tmdbImageMirrorHost()), AppConstants::kTmdbImageMirrorHost);
    DNSResolver::shared().isTmdbImageAccessSlow = false;
    const std::string local = std::string(std::getenv("LUMORA_HOME")) + "/related-poster.jpg";
    writeJPEG("red", local, "120x180");
    // Published at w400 alone, so a request for another size would not bring the red picture.
    const std::string path = Peers::publishTmdbImage(local, "related-tile-poster.jpg", {"w400"});
    DisplayMediaItem movie = seeded("Saga");
    movie.posterImage = url(path);
    auto cell = tile<MediaDetailRelatedCell>();
    ASSERT_TRUE(cell);
    cell->setDisplayMediaItem(movie);
    auto poster = cell->posterImgView.lock();
    EXPECT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
    EXPECT_TRUE(showsColour(poster, kRed));
    std::vector<std::string> hosts;
    // The request may reach the peer's log after the picture is on screen. If it never does, hosts
    // stays empty and the comparison below fails.
    waitFor([&] {
        hosts = Peers::tmdbImageRequestHosts("w400", path);
        return !hosts.empty();
    });
    // Drops the port: in "host:8443" the colon is at 4, leaving "host". Without a colon, find
    // gives npos and substr keeps the whole text.
    const std::string hostName = Peers::tmdbImageHost().substr(0, Peers::tmdbImageHost().find(':'));
    // Comparing the whole list also catches a second request and one that went to the mirror.
    EXPECT_EQ(hosts, std::vector<std::string>{hostName});
}

// Lays out a selected movie with a poster, a video with a cached frame and an item with no cover,
// checks each, then saves the picture.
TEST_F(RelatedTile, ScreenshotOfARow) {
    const DisplayMediaItem video = seeded("holiday.mp4");
    cacheThumbnail(*video.path, video.cloudDriveFileID);
    DisplayMediaItem withPoster = seeded("Saga");
    withPoster.posterImage = url("/poster.jpg");
    DisplayMediaItem withoutPoster = seeded("Saga");
    withoutPoster.posterImage = std::nullopt;
    // With the path gone as well, no cached frame can be found, which leaves the default picture.
    withoutPoster.path = std::nullopt;
    const std::vector<DisplayMediaItem> items = {withPoster, video, withoutPoster};
    std::vector<std::shared_ptr<MediaDetailRelatedCell>> cells;
    double x = 16;
    for (size_t i = 0; i < items.size(); ++i) {
        auto cell = tile<MediaDetailRelatedCell>();
        ASSERT_TRUE(cell);
        cell->setDisplayMediaItem(items[i]);
        cell->setCellSelected(i == 0);
        cell->setFrame({x, 120, 84, 170});
        // Each tile is 84 wide with a gap of 10, so they start at 16, 110 and 204.
        x += 84 + 10;
        screen->view()->addSubview(cell);
        cells.push_back(cell);
    }
    ASSERT_TRUE(waitFor([&] { return showsColour(cells[0]->posterImgView.lock(), kRed); }));
    EXPECT_TRUE(showsColour(cells[1]->posterImgView.lock(), kGreen));
    EXPECT_EQ(cells[2]->posterImgView.lock()->image(), UIImage::named("ic_media_default"));
    EXPECT_FALSE(cells[0]->selectedView.lock()->isHidden());
    EXPECT_TRUE(cells[1]->selectedView.lock()->isHidden());
    host.drain();
    ASSERT_EQ(host.saveSnapshot(screenshotPath("related_tiles_row")), std::nullopt);
}

} // namespace
} // namespace hometiles
