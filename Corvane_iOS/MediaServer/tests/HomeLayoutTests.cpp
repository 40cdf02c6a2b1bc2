// The home's layout on pads and phones in both orientations and in split view, the server
// menu's round server pictures, and an fnOS server's home.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

using K = MediaServerDisplayType;

class HomeLayout : public MediaServerHomeTest {
protected:
    CGSize screenBefore = UIScreen::main()->bounds().size;
    void TearDown() override {
        MediaServerHomeTest::TearDown();
        UIScreen::main()->setBounds(screenBefore);
    }
};

struct LayoutCase {
    const char* what;
    UIUserInterfaceIdiom idiom;
    CGSize window, screen;
    double backdropAcross, posterAcross;
};

TEST_F(HomeLayout, GroupsAcrossFollowIdiomOrientationAndSplitView) {
    addLibrary();
    const auto server = addFakeServer(MediaServerType::Jellyfin);
    const std::vector<LayoutCase> cases = {
        {"phone portrait", UIUserInterfaceIdiom::phone, {390, 844}, {390, 844}, 2.2, 4},
        {"phone landscape", UIUserInterfaceIdiom::phone, {844, 390}, {844, 390}, 2.2, 4},
        {"pad portrait", UIUserInterfaceIdiom::pad, {800, 1280}, {800, 1280}, 4.8, 8},
        {"pad landscape", UIUserInterfaceIdiom::pad, {1280, 800}, {1280, 800}, 6.4, 10},
        {"pad split view at half the width", UIUserInterfaceIdiom::pad, {400, 1280}, {800, 1280}, 2.4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        home.reset();
        nav.reset();
        host.reset(); // the first connected scene gives the idiom and the orientation
        host = c.idiom == UIUserInterfaceIdiom::pad ? std::make_unique<HeadlessHost>(c.idiom, c.window)
                                                    : std::make_unique<HeadlessHost>(c.window);
        UIScreen::main()->setBounds(c.screen);
        showHome(server);
        ASSERT_TRUE(settledWith(6));
        auto backdrop = home->makeSectionLayout(1);
        auto poster = home->makeSectionLayout(3);
        EXPECT_NEAR(1 / backdrop->group->layoutSize.widthDimension.dimension(), c.backdropAcross, 1e-9);
        EXPECT_NEAR(backdrop->group->layoutSize.heightDimension.dimension(),
                    0.8125 * backdrop->group->layoutSize.widthDimension.dimension(), 1e-12);
        EXPECT_NEAR(1 / poster->group->layoutSize.widthDimension.dimension(), c.posterAcross, 1e-9);
        EXPECT_NEAR(poster->group->layoutSize.heightDimension.dimension(),
                    11.0 / 6 * poster->group->layoutSize.widthDimension.dimension(), 1e-12);
        // The tiles on screen have the widths the layout gives them.
        home->homeCollectionView->layoutIfNeeded();
        auto cell = tile(0, 3);
        ASSERT_TRUE(cell);
        const double contentWidth = home->homeCollectionView->bounds().width() - 32;
        EXPECT_NEAR(cell->frame().width(), contentWidth / c.posterAcross, 1.0);
        host->saveSnapshot(screenshotPath(std::string("mediaserver-home-layout-") + c.what));
    }
}

TEST_F(HomeLayout, TheServerMenuShowsEachServersOwnPictureInACircle) {
    // A red square picture on disk, and a picture address that leads nowhere.
    const std::string folder = FileManager::defaultManager().temporaryDirectory() + "/ms-pictures";
    (void)FileManager::defaultManager().createDirectory(folder, true);
    const std::string file = folder + "/den.png";
    auto red = UIImage::filledBGRA(40, 40, [](uint8_t* pixels, int stride) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t* p = pixels + y * stride + x * 4;
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
            }
        return true;
    });
    ASSERT_FALSE(red->writePNG(file).has_value());
    auto den = addFakeServer(MediaServerType::Jellyfin, "Den");
    auto attic = addFakeServer(MediaServerType::Emby, "Attic");
    auto& store = LocalDBManager::shared();
    den.primaryImage = "file://" + file;
    attic.primaryImage = "file://" + folder + "/missing.png";
    store.updateMediaServer(den, false);
    store.updateMediaServer(attic, false);
    showHome(den);
    auto menu = home->serverMenu();
    ASSERT_EQ(menu->children.size(), 2u);
    auto icon = UIImage::named("ic_mediaserver_emby");
    ASSERT_TRUE(waitFor([&] { return menu->children[0]->image && menu->children[0]->image->size().width == 30; }));
    auto badge = menu->children[0]->image;
    EXPECT_DOUBLE_EQ(badge->size().height, 30);
    auto centre = badge->pixel(badge->pixelWidth() / 2, badge->pixelHeight() / 2);
    ASSERT_TRUE(centre);
    EXPECT_GT(centre->red, 0.9);
    auto corner = badge->pixel(0, 0);
    ASSERT_TRUE(corner);
    EXPECT_LT(corner->alpha, 0.1) << "clipped to a circle";
    host->advance(0.5);
    host->drain();
    ASSERT_TRUE(menu->children[1]->image);
    EXPECT_EQ(menu->children[1]->image->size().width, icon->size().width) << "a picture that fails keeps the type icon";
}

TEST_F(HomeLayout, AnFnOSHomeHasNextUpAndItsMenuKeepsToTheJellyfinForms) {
    addLibrary();
    auto server = addFakeServer(MediaServerType::FNOS);
    showHome(server);
    ASSERT_TRUE(settledWith(6));
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::ResumePlayback, K::NextUpPlayback, K::LatestMedia,
                                          K::LatestMedia, K::LatestMedia}));
    EXPECT_EQ(cached(server.id).size(), 6u);
    const auto resume = (*home->mediaServerItemSectionList)[1];
    auto menu = home->itemMenu(resume->items.front(), *resume, IndexPath(0, 1));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(action(*menu, localized("Menu.RemoveFromRecentlyPlayed"))) << "not on fnOS";
    auto fav = action(*menu, localized("Menu.RemoveFromFav"));
    ASSERT_TRUE(fav) << "Arrival is a favourite";
    fav->perform();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : fake.requests("Users/{userId}/FavoriteItems/{itemId}"))
            if (r.method == "DELETE") return true;
        return false;
    }));
}

} // namespace
