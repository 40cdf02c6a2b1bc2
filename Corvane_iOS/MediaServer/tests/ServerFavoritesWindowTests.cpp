// The Favourites tab in the desktop window with the mouse: a click on a poster opens its page,
// a click on a row's view-all button lists that kind.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaServerFake.h"

namespace {

using ServerFavoritesWindow = MediaServerScreenTest;

TEST_F(ServerFavoritesWindow, ClickAPosterAndAViewAllButton) {
    MediaServerFake fake;
    ASSERT_TRUE(fake.ready());
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    // One favourite of each kind, so the screen is expected to build two sections, films first. A
    // third kind here would break the wait for exactly two sections below.
    for (const auto& [id, name, type] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"m1", "Arrival", "Movie"}, {"b1", "Heist Set", "BoxSet"}})
        fake.addItem({{"Id", id}, {"Name", name}, {"Type", type}, {"UserData", {{"IsFavorite", true}}}});
    auto server = addServer(MediaServerType::Jellyfin, "Den", "127.0.0.1", fake.port());
    registerMediaServerInterfaceFiles();
    registerMediaServerTabBarScreens();

    // Declared after the fake, so it is destroyed first and the server still stands while the
    // window goes down.
    desktop::Window desktopWindow(kServerWait);
    auto favNav = std::dynamic_pointer_cast<UINavigationController>(
        UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerFavoriteNC::className));
    ASSERT_TRUE(favNav);
    auto favorites = std::dynamic_pointer_cast<MediaServerFavoriteVC>(favNav->viewControllers().front());
    ASSERT_TRUE(favorites);
    // The server is set before the window opens, so the screen has it by the time it is shown.
    favorites->mediaServer = server;
    ASSERT_EQ(desktopWindow.open({390, 844}, favNav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return desktopWindow.pump(done); };
    auto centre = [&](UIView& view) { return desktopWindow.centre(view); };
    auto& grid = *favorites->favoriteCollectionView;
    auto tileAt = [&](IndexPath at) { return std::dynamic_pointer_cast<MediaServerItemVerticalCell>(grid.cellForItem(at)); };

    // The section list can be filled before the grid has laid out a tile, so the wait asks for
    // both. A tile not on screen yet gives null, which just means another round.
    ASSERT_TRUE(pump([&] { return favorites->mediaServerItemSectionList.size() == 2 && tileAt(IndexPath(0, 0)); }));
    auto film = tileAt(IndexPath(0, 0));
    ASSERT_TRUE(film->mediaServerItem);
    EXPECT_EQ(film->mediaServerItem->id, "m1");
    desktop::click(centre(*film->backgroundImgView.lock()));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerItemDetailVC>(favNav->topViewController()) != nullptr; }));
    EXPECT_EQ(std::dynamic_pointer_cast<MediaServerItemDetailVC>(favNav->topViewController())->mediaServerItem->id, "m1");
    favNav->popViewController(false);

    std::shared_ptr<HomeMediaHeaderView> header;
    // While the detail page is still on top this returns false. After that it looks through the
    // grid's subviews for a header whose label contains the box set title; the button must already
    // be in a window, or its centre would mean nothing to a click.
    ASSERT_TRUE(pump([&] {
        if (favNav->topViewController() != favorites) return false;
        for (const auto& view : grid.subviews())
            if (auto h = std::dynamic_pointer_cast<HomeMediaHeaderView>(view);
                h && h->nameLabel.lock() && h->nameLabel.lock()->text().find(localized("MediaServer.UI.BoxSet")) != std::string::npos &&
                h->viewAllBtn.lock() && h->viewAllBtn.lock()->window())
                header = h;
        return header != nullptr;
    }));
    desktop::click(centre(*header->viewAllBtn.lock()));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerBrowserVC>(favNav->topViewController()) != nullptr; }));
    // Film and box set rows both have a header, so the kind handed to the browser shows that the
    // click reached the right row.
    EXPECT_EQ(std::dynamic_pointer_cast<MediaServerBrowserVC>(favNav->topViewController())->favItemType,
              MediaServerItemType::BoxSet);

    fake.reportProtocolFailures();
    // The controllers are let go before the window's view tree. The grid reference points into
    // them and must not be used from here on.
    favorites.reset();
    favNav.reset();
    desktopWindow.ui.reset();
}

} // namespace
