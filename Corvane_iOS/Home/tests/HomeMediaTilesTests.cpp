// The poster and recently-played tiles: the cover rule (cached thumbnails for videos, TMDB
// artwork otherwise, the default picture meanwhile and without either), texts, the local
// mark, the watched bar, the play button, and a reused tile never showing a late picture.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"

#include <algorithm>

namespace hometiles {
namespace {

using HomeMediaTiles = HomeTileTest;

// Turns a bare artwork path into a URL with no host, as the items carry it. A path that does not
// parse is reported, and "/" is returned so that the caller still has a value.
URL tmdbPath(const std::string& path) {
    auto url = URL::string(path);
    EXPECT_TRUE(url) << path;
    return url ? *url : *URL::string("/");
}

// Counts requests whose path is exactly the given one, so the same picture asked for in another
// size is not included.
size_t askedFor(const ArtworkRoutes& routes, const std::string& path) {
    auto asked = routes.asked();
    return size_t(std::count(asked.begin(), asked.end(), path));
}

// Fills a fresh poster tile for each row and checks three things: whether a download starts, what
// is requested, and which picture is left at the end.
TEST_F(HomeMediaTiles, PosterTilesChooseTheirCoverByTheRule) {
    const auto fallback = UIImage::named("ic_media_default");
    ASSERT_TRUE(fallback);
    const DisplayMediaItem video = seeded("holiday.mp4");
    ASSERT_EQ(video.type, MediaType::Video);
    ASSERT_TRUE(video.path);
    const DisplayMediaItem movie = seeded("Saga");
    ASSERT_NE(movie.type, MediaType::Video);

    // thumbnail says whether one is cached for the item's path beforehand, and download is the one
    // request expected, or none.
    struct Case {
        const char* what;
        DisplayMediaItem item;
        bool thumbnail;
        std::optional<UIColor> shows; // none: the default picture
        std::optional<std::string> download;
    };
    // Works on a copy, so each row differs from the stored item only in its poster and path.
    auto with = [](DisplayMediaItem item, std::optional<std::string> poster, std::optional<std::string> path) {
        item.posterImage = poster ? std::optional<URL>(tmdbPath(*poster)) : std::nullopt;
        item.path = path;
        return item;
    };
    // A video ignores its poster altogether. Other items prefer the poster even when a thumbnail
    // is cached, and fall back to the thumbnail when the poster is absent or its download fails.
    // Without a path there is no thumbnail to find, so the default picture stays.
    const std::vector<Case> cases = {
        {"video without thumbnail", with(video, "/poster.jpg", video.path), false, std::nullopt, std::nullopt},
        {"video with thumbnail", with(video, "/poster.jpg", video.path), true, kGreen, std::nullopt},
        {"movie with poster", with(movie, "/poster.jpg", "/lib/Heat2.mkv"), true, kRed, "/t/p/w400/poster.jpg"},
        {"movie without poster, thumbnail", with(movie, std::nullopt, "/lib/Heat2.mkv"), true, kGreen, std::nullopt},
        {"movie without poster or thumbnail", with(movie, std::nullopt, "/lib/Heat2.mkv"), false, std::nullopt,
         std::nullopt},
        {"movie whose poster is missing", with(movie, "/gone.jpg", "/lib/Heat2.mkv"), true, kGreen,
         "/t/p/w400/gone.jpg"},
        {"movie without a path", with(movie, std::nullopt, std::nullopt), true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows share the path /lib/Heat2.mkv. Without this, a thumbnail cached for one row
        // would still be found by the next row that expects none.
        std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
        if (c.thumbnail && c.item.path) cacheThumbnail(*c.item.path, c.item.cloudDriveFileID);
        // The routes remember requests across rows. This mark separates the ones that this tile
        // makes.
        const size_t before = routes->asked().size();
        auto cell = tile<HomeMediaCell>();
        ASSERT_TRUE(cell);
        cell->setDisplayMediaItem(c.item);
        EXPECT_EQ(cell->nameLabel.lock()->text(), c.item.title.value_or(""));
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.item.detailText().value_or(""));
        auto cover = cell->mediaCoverImgView.lock();
        // Whether the tile loads anything is decided as it is filled.
        ASSERT_EQ(cover->hasBoundLoad(), c.download.has_value());
        // The load has to end first, since the fallback for a missing poster can be chosen only
        // once the download has failed.
        ASSERT_TRUE(waitFor([&] { return !cover->hasBoundLoad(); }));
        expectCover(cover, before, c.download, c.shows, fallback);
    }
}

TEST_F(HomeMediaTiles, APosterTileGivenNoItemClearsItself) {
    DisplayMediaItem movie = seeded("Saga");
    movie.posterImage = tmdbPath("/poster.jpg");
    auto cell = tile<HomeMediaCell>();
    ASSERT_TRUE(cell);
    cell->setDisplayMediaItem(movie);
    // Waits for the poster, so that the tile really has a picture to lose when it is given no
    // item.
    ASSERT_TRUE(waitFor([&] { return showsColour(cell->mediaCoverImgView.lock(), kRed); }));
    ASSERT_FALSE(cell->nameLabel.lock()->text().empty());
    cell->setDisplayMediaItem(std::nullopt);
    EXPECT_FALSE(cell->displayMediaItem());
    EXPECT_EQ(cell->mediaCoverImgView.lock()->image(), UIImage::named("ic_media_default"));
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
    EXPECT_EQ(cell->detailLabel.lock()->text(), "");
    // The styling of the interface file's tile.
    EXPECT_EQ(cell->mediaCoverImgView.lock()->layer().cornerRadius, 6);
    EXPECT_EQ(cell->bgView.lock()->layer().shadowRadius, 4);
    EXPECT_EQ(cell->bgView.lock()->layer().shadowOffset, (CGSize{0, 2}));
}

// An item without a source id gets the local mark after its title. The bar is hidden at 0 and at
// -1, and shown at 0.5 and at 1.
TEST_F(HomeMediaTiles, RecentTilesMarkLocalItemsAndShowTheirProgress) {
    const DisplayMediaItem local = recentlyPlayed("Heat.local.mkv", 0.2);
    const DisplayMediaItem shared = recentlyPlayed("Heat2.mkv", 0.2);
    ASSERT_FALSE(local.fileSouceId);
    ASSERT_TRUE(shared.fileSouceId);
    struct Case {
        DisplayMediaItem item;
        double progress;
        std::string name;
        bool barShown;
    };
    const std::vector<Case> cases = {
        {local, 0, local.title.value_or("") + " - " + localized("File.Title.Local"), false},
        {shared, 0.5, shared.title.value_or(""), true},
        {shared, -1, shared.title.value_or(""), false},
        {shared, 1, shared.title.value_or(""), true},
    };
    // One tile serves all the rows, so the bar must also come back: the last row shows it again
    // after the -1 row has hidden it.
    auto cell = tile<HomeRecentMediaCell>();
    ASSERT_TRUE(cell);
    cell->setFrame({0, 0, 280, 200});
    screen->view()->addSubview(cell);
    for (const auto& c : cases) {
        DisplayMediaItem item = c.item;
        item.progress = c.progress;
        cell->setDisplayMediaItem(item);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->nameLabel.lock()->text(), c.name);
        EXPECT_EQ(cell->detailLabel.lock()->text(), item.detailText().value_or(""));
        auto bar = cell->progressIndicator.lock();
        EXPECT_EQ(bar->isHidden(), !c.barShown) << c.progress;
        // The value reaches the bar unchanged even when the bar is hidden, including the -1.
        EXPECT_FLOAT_EQ(bar->progress(), float(c.progress));
    }
    // Half the bar filled at 0.5.
    DisplayMediaItem half = shared;
    half.progress = 0.5;
    cell->setDisplayMediaItem(half);
    cell->layoutIfNeeded();
    auto bar = cell->progressIndicator.lock();
    // The filled part gets its width during the bar's own layout, so that must run before the
    // frame is measured.
    bar->layoutIfNeeded();
    EXPECT_NEAR(bar->progressView()->frame().width(), bar->bounds().width() * 0.5, 0.5);

    // None leaves the tile as it was.
    cell->setDisplayMediaItem(std::nullopt);
    ASSERT_TRUE(cell->displayMediaItem());
    EXPECT_EQ(cell->nameLabel.lock()->text(), shared.title.value_or(""));
    EXPECT_EQ(cell->posterImgView.lock()->layer().cornerRadius, 8);
    EXPECT_EQ(cell->posterBgView.lock()->layer().cornerRadius, 8);
    EXPECT_EQ(cell->bgView.lock()->layer().shadowOffset, (CGSize{0, 4}));
}

TEST_F(HomeMediaTiles, RecentTilesLoadTheFullSizeBackdrop) {
    // The item has both pictures, so the requests show which one the tile picks: the backdrop in
    // its original size, and never the smaller poster.
    DisplayMediaItem movie = recentlyPlayed("Heat2.mkv", 0.3);
    ASSERT_NE(movie.type, MediaType::Video);
    movie.backdropImage = tmdbPath("/backdrop.jpg");
    movie.posterImage = tmdbPath("/poster.jpg");
    auto cell = tile<HomeRecentMediaCell>();
    ASSERT_TRUE(cell);
    cell->setDisplayMediaItem(movie);
    // The default picture until the backdrop is in.
    EXPECT_EQ(cell->posterImgView.lock()->image(), UIImage::named("ic_media_default"));
    ASSERT_TRUE(waitFor([&] { return showsColour(cell->posterImgView.lock(), kBlue); }));
    EXPECT_EQ(askedFor(*routes, "/t/p/original/backdrop.jpg"), 1u);
    EXPECT_EQ(askedFor(*routes, "/t/p/w400/poster.jpg"), 0u);

    // A video shows its cached thumbnail and downloads nothing.
    DisplayMediaItem video = recentlyPlayed("holiday.mp4", 0.3);
    // The video has a backdrop as well, so the missing load shows that its type decides, not a
    // lack of artwork.
    video.backdropImage = tmdbPath("/backdrop.jpg");
    cacheThumbnail(*video.path, video.cloudDriveFileID);
    cell->setDisplayMediaItem(video);
    EXPECT_FALSE(cell->posterImgView.lock()->hasBoundLoad());
    EXPECT_TRUE(showsColour(cell->posterImgView.lock(), kGreen));
}

TEST_F(HomeMediaTiles, ThePlayButtonRunsTheClosureWithTheTilesItem) {
    auto cell = tile<HomeRecentMediaCell>();
    ASSERT_TRUE(cell);
    cell->setFrame({20, 100, 280, 200});
    // The tap is delivered through the window, so the tile has to be on screen and laid out before
    // its button can be hit.
    screen->view()->addSubview(cell);
    cell->layoutIfNeeded();
    auto button = cell->playButton.lock();
    ASSERT_TRUE(button);

    // Neither closure nor item: the tap does nothing.
    ASSERT_TRUE(host.tap(*button));
    // The optional inside the list keeps two cases apart: a closure run without an item adds an
    // empty entry, a closure that was not run adds nothing.
    std::vector<std::optional<DisplayMediaItem>> played;
    cell->playAction = [&](std::optional<DisplayMediaItem> item) { played.push_back(item); };
    ASSERT_TRUE(host.tap(*button));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FALSE(played[0]);

    const DisplayMediaItem item = recentlyPlayed("Heat2.mkv", 0.3);
    cell->setDisplayMediaItem(item);
    ASSERT_TRUE(host.tap(*button));
    ASSERT_EQ(played.size(), 2u);
    ASSERT_TRUE(played[1]);
    EXPECT_EQ(played[1]->mediaItemID, item.mediaItemID);
}

// Starts a slow download, gives the tile another item while it is under way, and checks that the
// second picture is still there after a pause.
TEST_F(HomeMediaTiles, AReusedTileNeverShowsTheLatePictureOfItsEarlierItem) {
    HttpFake slowHost;
    auto slow = HttpFake::Response::file(Peers::publishDirectory() + "/t/p/original/backdrop.jpg", "image/jpeg");
    slow.bytesPerSecond = 300; // seconds for the picture
    slowHost.route("/slow.jpg", slow);
    // Both sizes lead to the slow host, because the poster tile asks for w400 and the recent tile
    // for the original.
    routes->route("/t/p/w400/slow.jpg", slowHost.url("/slow.jpg"));
    routes->route("/t/p/original/slow.jpg", slowHost.url("/slow.jpg"));

    DisplayMediaItem earlier = seeded("Saga");
    earlier.posterImage = tmdbPath("/slow.jpg");
    DisplayMediaItem later = seeded("Show");
    later.posterImage = tmdbPath("/poster.jpg");
    auto poster = tile<HomeMediaCell>();
    ASSERT_TRUE(poster);
    poster->setDisplayMediaItem(earlier);
    // The tile may be reused only once the request has reached the host. Changed earlier, there
    // might be no late picture to test against.
    ASSERT_TRUE(slowHost.waitForRequests("/slow.jpg", 1));
    poster->setDisplayMediaItem(later);
    ASSERT_TRUE(waitFor([&] { return showsColour(poster->mediaCoverImgView.lock(), kRed); }));
    // The right picture is already in place here. The pause gives the old download a chance to
    // replace it wrongly before the second look.
    settle();
    EXPECT_TRUE(showsColour(poster->mediaCoverImgView.lock(), kRed));

    // A video after a slow movie keeps its thumbnail.
    DisplayMediaItem slowBackdrop = recentlyPlayed("Heat2.mkv", 0.3);
    slowBackdrop.backdropImage = tmdbPath("/slow.jpg");
    DisplayMediaItem video = recentlyPlayed("holiday.mp4", 0.3);
    cacheThumbnail(*video.path, video.cloudDriveFileID);
    auto recent = tile<HomeRecentMediaCell>();
    ASSERT_TRUE(recent);
    recent->setDisplayMediaItem(slowBackdrop);
    // Counts both tiles: the poster tile made the first request for this address, and the recent
    // tile makes the second.
    ASSERT_TRUE(slowHost.waitForRequests("/slow.jpg", 2));
    recent->setDisplayMediaItem(video);
    settle();
    EXPECT_TRUE(showsColour(recent->posterImgView.lock(), kGreen));
}

// A clip smaller than its tile (64x48, 160x90): the frame thumbnail made from it shows the whole
// picture in the poster tile and in the recently played tile, each quarter of the frame in its
// own quarter of the drawn picture, not a blown-up corner of it.
TEST_F(HomeMediaTiles, ATinyClipsTileShowsItsWholeFrame) {
    // The random identifier in the name gives each run its own folder, so clips from another run
    // are not picked up.
    const std::string folder =
        FileManager::defaultManager().temporaryDirectory() + "/tiny-clips-" + UUID().uuidString();
    std::filesystem::create_directories(folder);
    size_t besideChecked = 0;
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{160, 90}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        const std::string clip = folder + "/tiny-" + size + ".mp4";
        // Red, blue / yellow, lime: one colour a quarter.
        const std::string hw = std::to_string(w / 2), hh = std::to_string(h / 2);
        // Starts from an all-red frame and paints three boxes over it, which leaves red at the top
        // left. For 64x48 each box is 32x24, and the blue one starts at x=32, y=0. The yuv444p
        // format keeps colour at full resolution, so the quarters do not bleed into each other.
        auto made = Subprocess::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=red:s=" + size + ":d=1:r=25", "-vf",
                                     "drawbox=x=" + hw + ":y=0:w=" + hw + ":h=" + hh +
                                         ":color=blue:t=fill,drawbox=x=0:y=" + hh + ":w=" + hw + ":h=" + hh +
                                         ":color=yellow:t=fill,drawbox=x=" + hw + ":y=" + hh + ":w=" + hw +
                                         ":h=" + hh + ":color=lime:t=fill",
                                     "-c:v", "libx264", "-pix_fmt", "yuv444p", clip});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        DisplayMediaItem video = seeded("holiday.mp4");
        video.path = clip;
        // Makes the thumbnail from the clip itself and files it under the clip's path, which is
        // the path the tiles are given.
        ASSERT_TRUE(FFmpegThumbnailManager::shared().generateThumbnail(
            URL::fileURLWithPath(clip), clip, video.cloudDriveFileID, -1, std::nullopt, std::nullopt));
        auto root = screen->view();
        // Goes over a copy of the list, because removing a view changes the original during the
        // loop. It takes away the tiles of the previous clip size.
        for (auto& sub : std::vector(root->subviews()))
            sub->removeFromSuperview();
        auto poster = tile<HomeMediaCell>();
        auto recent = tile<HomeRecentMediaCell>();
        ASSERT_TRUE(poster && recent);
        poster->setFrame({16, 80, 112, 208});
        recent->setFrame({160, 80, 300, 210});
        root->addSubview(poster);
        root->addSubview(recent);
        poster->setDisplayMediaItem(video);
        DisplayMediaItem played = video;
        played.isRecentlyPlayItem = true;
        recent->setDisplayMediaItem(played);
        // Drains pending work and lays out the views before the picture is taken, so that the
        // frames used below agree with what is drawn.
        host.drain();
        root->layoutIfNeeded();
        auto shot = host.snapshot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(host.saveSnapshot(screenshotPath("home-tiny-clip-" + size)), std::nullopt);
        // Pixels per point: the picture is measured in pixels, the view frames in points.
        const double scale = double(shot->pixelWidth()) / host.window()->bounds().width();
        for (const auto& view : {poster->mediaCoverImgView.lock(), recent->posterImgView.lock()}) {
            ASSERT_TRUE(view && view->image());
            // Where the picture is drawn: fitted inside the view, its own aspect kept.
            const CGRect box = view->convert(view->bounds(), host.window().get());
            // The smaller ratio makes the whole frame fit. A 64x48 frame in a box of 112 by 168
            // would give min(1.75, 3.5) = 1.75 and be drawn at 112 by 84, with 42 points free
            // above and below.
            const double fit = std::min(box.width() / w, box.height() / h);
            const CGRect drawn{box.midX() - w * fit / 2, box.midY() - h * fit / 2, w * fit, h * fit};
            // Takes a position as fractions of the drawn picture and reads the pixel there; 0.5,
            // 0.5 is its centre.
            auto at = [&](double fx, double fy) {
                return shot->pixel(int((drawn.minX() + drawn.width() * fx) * scale),
                                   int((drawn.minY() + drawn.height() * fy) * scale));
            };
            // Each point is the centre of a quarter, as far as possible from the colour borders.
            // Lime is full green, so it is written out here.
            const std::vector<std::pair<std::pair<double, double>, UIColor>> quarters = {
                {{0.25, 0.25}, kRed},
                {{0.75, 0.25}, kBlue},
                {{0.25, 0.75}, kYellow},
                {{0.75, 0.75}, UIColor(0, 1, 0, 1)}};
            for (const auto& [where, colour] : quarters) {
                auto seen = at(where.first, where.second);
                ASSERT_TRUE(seen);
                EXPECT_TRUE(near(*seen, colour, 0.2)) << "at " << where.first << "," << where.second << ": "
                                                      << seen->red << " " << seen->green << " " << seen->blue;
            }
            // Beside the fitted frame the tile shows none of it: the frame is not enlarged past
            // the tile and cropped.
            auto picture = [&](const UIColor& c) {
                // True when a colour is close to any of the four quarters, within the same
                // tolerance as the check above.
                return std::any_of(quarters.begin(), quarters.end(),
                                   [&](const auto& q) { return near(c, q.second, 0.2); });
            };
            std::vector<CGPoint> beside;
            // A gap of at least 4 points puts the sample, 2 points in from the edge, clear of both
            // the tile's border and the frame. Only the top and left sides are sampled, since the
            // picture is centred.
            if (drawn.minY() - box.minY() >= 4) beside.push_back({box.midX(), box.minY() + 2});
            if (drawn.minX() - box.minX() >= 4) beside.push_back({box.minX() + 2, box.midY()});
            // (A frame of nearly the tile's own shape fills it whole and leaves no room.)
            besideChecked += beside.size();
            for (const auto& p : beside) {
                auto seen = shot->pixel(int(p.x * scale), int(p.y * scale));
                ASSERT_TRUE(seen);
                EXPECT_FALSE(picture(*seen))
                    << "the frame reaches " << p.x << "," << p.y << ": it was cropped";
            }
        }
    }
    // Two poster tiles and one recent tile make 3. Without this count the crop check could pass
    // with no point ever sampled.
    EXPECT_GE(besideChecked, 3u) << "the poster tiles and the 4:3 frame's recent tile leave room beside it";
    std::filesystem::remove_all(folder);
}

TEST_F(HomeMediaTiles, Screenshot) {
    DisplayMediaItem movie = seeded("Saga");
    movie.posterImage = tmdbPath("/poster.jpg");
    DisplayMediaItem video = seeded("holiday.mp4");
    cacheThumbnail(*video.path, video.cloudDriveFileID, "teal");
    DisplayMediaItem recentMovie = recentlyPlayed("Heat2.mkv", 0.4);
    recentMovie.backdropImage = tmdbPath("/backdrop.jpg");
    DisplayMediaItem recentLocal = recentlyPlayed("Heat.local.mkv", 0.8);

    auto root = screen->view();
    root->setBackgroundColor(UIColor::systemBackground());
    double x = 16;
    std::vector<std::shared_ptr<HomeMediaCell>> posters;
    // Three tiles 112 wide at steps of 124 leave gaps of 12 and start at x = 16, 140 and 264.
    for (const auto& item : {movie, video, seeded("Show")}) {
        auto cell = tile<HomeMediaCell>();
        ASSERT_TRUE(cell);
        cell->setFrame({x, 80, 112, 208});
        root->addSubview(cell);
        cell->setDisplayMediaItem(item);
        posters.push_back(cell);
        x += 124;
    }
    double y = 320;
    std::vector<std::shared_ptr<HomeRecentMediaCell>> recents;
    for (const auto& item : {recentMovie, recentLocal}) {
        auto cell = tile<HomeRecentMediaCell>();
        ASSERT_TRUE(cell);
        cell->setFrame({16, y, 300, 210});
        root->addSubview(cell);
        cell->setDisplayMediaItem(item);
        recents.push_back(cell);
        y += 230;
    }
    // Waits only for the two downloaded covers. A snapshot taken earlier could still show the
    // default picture in their place.
    ASSERT_TRUE(waitFor([&] {
        return showsColour(posters[0]->mediaCoverImgView.lock(), kRed) &&
               showsColour(recents[0]->posterImgView.lock(), kBlue);
    }));
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-media-tiles-light")), std::nullopt);
    // The same views are drawn again in the dark appearance, so the two pictures differ in colours
    // and not in content.
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-media-tiles-dark")), std::nullopt);
}

} // namespace
} // namespace hometiles
