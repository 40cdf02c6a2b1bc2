// The browser's item menu in the desktop window, used with the mouse and keys through the
// window host's own event handling: a right click opens a film's menu, a click marks it
// watched, and the delete question closed with Escape deletes nothing.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/DesktopWindow.h"

#include <SDL.h>

namespace {

// Adds nothing to MediaServerHomeTest. The subclass only gives the tests a suite name of their
// own, while the fake server, the navigation controller and the account helpers come from the
// base.
class ItemMenuWindow : public MediaServerHomeTest {};

TEST_F(ItemMenuWindow, RightClickMarkWatchedAndEscapeKeepsTheFilm) {
    registerMediaServerInterfaceFiles();
    fake.addItem({{"Id", "lib-films"}, {"Name", "Films"}, {"Type", "CollectionFolder"}, {"CollectionType", "movies"}});
    fake.addItem({{"Id", "f0"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"ParentId", "lib-films"}, {"CanDelete", true}});
    auto server = addFakeServer(MediaServerType::Emby);
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerBrowserVC"));
    // The client and the parent item are set before the window opens, because the browser loads
    // its first page from them once it is on screen.
    browser->mediaServerFileProvider = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
    MediaServerItem films("lib-films", "Films");
    films.type = MediaServerItemType::CollectionFolder;
    films.collectionType = MediaServerItemCollectionType::Movies;
    browser->parentMediaServerItem = films;
    nav = std::make_shared<UINavigationController>(browser);
    desktop::Window window(kServerWait);
    ASSERT_EQ(window.open({390, 600}, nav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return window.pump(done); };
    std::shared_ptr<UICollectionViewCell> film;
    ASSERT_TRUE(pump([&] {
        // Not loading is also true before the first load begins, so the wait asks for the cell as
        // well and keeps it for the clicks below.
        return !browser->isLoading() && (film = browser->browserCollectionView->cellForItem(IndexPath(0, 0))) != nullptr;
    }));

    desktop::rightClick(window.centre(*film));
    std::shared_ptr<UIButton> row;
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        // The menu exists only after the click was handled, so each round looks it up again and
        // keeps the matching row.
        return menu && (row = menu->row(localized("Menu.MarkAsWatched"))) != nullptr;
    }));
    desktop::click(window.centre(*row));
    // The browser's own item changes first in this check, then the fake's record, whose key is
    // user id and item id: u1/f0.
    ASSERT_TRUE(pump([&] { return browser->subMediaServerItems[0].isPlayed == true; }));
    EXPECT_TRUE(fake.read<bool>([](const auto& s) { return s.played.count("u1/f0") == 1; }));

    desktop::rightClick(window.centre(*film));
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        return menu && (row = menu->row(localized("Menu.Delete"))) != nullptr;
    }));
    desktop::click(window.centre(*row));
    // Waits for full opacity, so that Escape reaches an alert that has finished fading in.
    ASSERT_TRUE(pump([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return !CXAlert::shared()->superview(); }));
    // The film still being listed would not be enough: the empty request list shows that no delete
    // was sent to the server.
    EXPECT_TRUE(fake.requests("Items/{itemId}/Delete").empty());
    EXPECT_EQ(browser->subMediaServerItems.size(), 1u);
}

} // namespace
