// The playlists grid in the desktop window, worked with the mouse and keys only: the bar's menu
// makes a playlist (typed into its alert) and sorts, a right click on a tile deletes one after
// the warning, a resized window changes the tiles, and a click on a tile opens its list.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"

namespace {

using desktop::click;
using desktop::rightClick;
using desktop::typeText;

using TypeGridWindow = ListScreenTest;

TEST_F(TypeGridWindow, TheMouseAndKeysWorkThePlaylistsGrid) {
    CXDefaults::set(std::nullopt, "playlistSortType");
    CXDefaults::set(std::nullopt, "playlistSortOrderType");
    // The display the desktop window sits on.
    UIScreen::main()->setBounds({1280, 800});
    auto root = std::make_shared<UIViewController>();
    nav = std::make_shared<UINavigationController>(root);
    desktop::Window window(kListWait);
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    auto& ui = window.ui;
    registerMediaTypeListInterfaceFiles();
    auto grid = std::dynamic_pointer_cast<MediaTypeListVC>(UIStoryboard::named("MediaTypeListVC")->instantiateInitialViewController());
    ASSERT_TRUE(grid);
    grid->displayType = MediaDisplayType::playlists;
    nav->pushViewController(grid, false);
    auto until = [&](std::function<bool()> condition) { return window.pump(condition); };
    auto centreInWindow = [&](const UIView& view) { return window.centre(view); };
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : grid->displayItems) out.push_back(std::get<Playlist>(e).name);
        return out;
    };
    auto settled = [&] { return grid->loadsInFlight() == 0 && !grid->isLoading; };
    ASSERT_TRUE(until(settled));
    ASSERT_EQ(names(), library.playlists);

    // New playlist: bar menu, its entry, the name typed, save clicked.
    auto menuButton = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(menuButton);
    click(centreInWindow(*menuButton));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    auto row = UIMenuView::current()->row(localized("Menu.NewPlaylist"));
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    std::shared_ptr<AddNewPlaylistAlert> alert;
    ASSERT_TRUE(until([&] { return (alert = findView<AddNewPlaylistAlert>(*ui)) != nullptr; }));
    typeText("Road Trip");
    ASSERT_TRUE(until([&] { return alert->saveBtn->isEnabled(); }));
    ui->layoutIfNeeded();
    click(centreInWindow(*alert->saveBtn));
    ASSERT_TRUE(until([&] { return settled() && !names().empty() && names().front() == "Road Trip"; }));

    // Sort by name: the grid follows.
    ASSERT_TRUE(until([&] { return findView<AddNewPlaylistAlert>(*ui) == nullptr; }));
    click(centreInWindow(*rightmostButton(*nav->navigationBar())));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    row = UIMenuView::current()->row(localized("PlaylistSort.Name"));
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    const std::vector<std::string> byName = {"Weekend", "Road Trip", "Home Videos", "Empty"};
    ASSERT_TRUE(until([&] { return settled() && names() == byName; }));
    EXPECT_EQ(CXDefaults::optionalInteger("playlistSortType"), 2);

    // Delete "Road Trip" (second tile) with a right click and the warning's confirm button.
    ASSERT_TRUE(until([] { return UIMenuView::current() == nullptr; }));
    ui->layoutIfNeeded();
    auto tile = grid->listCollectionView->cellForItem(IndexPath(1, 0));
    ASSERT_TRUE(tile);
    rightClick(centreInWindow(*tile));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    row = UIMenuView::current()->row(localized("Menu.Playlist.Delete"));
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    ASSERT_TRUE(until([] { return CXAlert::shared()->superview() != nullptr; }));
    ui->layoutIfNeeded();
    click(centreInWindow(*CXAlert::shared()->confirmBtn));
    ASSERT_TRUE(until([&] { return settled() && names() == std::vector<std::string>{"Weekend", "Home Videos", "Empty"}; }));

    // The window is the desktop's whole screen: its tiles fit its width, and widened into the
    // regular width the grid lays them out again.
    const double narrow = grid->listCollectionView->frameForItem(IndexPath(0, 0))->width();
    EXPECT_GT(narrow, 100);
    EXPECT_LE(narrow, 390 - 32);
    SDL_SetWindowSize(SDL_GetWindowFromID(window.host.windowID()), 700, 844);
    ASSERT_TRUE(until([&] {
        ui->layoutIfNeeded();
        auto f = grid->listCollectionView->frameForItem(IndexPath(0, 0));
        return f && f->width() != narrow && f->width() <= 700 - 32;
    }));

    // A click on a tile opens that playlist's list.
    ASSERT_TRUE(until([] { return CXAlert::shared()->superview() == nullptr; }));
    tile = grid->listCollectionView->cellForItem(IndexPath(0, 0));
    ASSERT_TRUE(tile);
    click(centreInWindow(*tile));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<MediaListVC>(nav->topViewController()) != nullptr; }));
    list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
    ASSERT_TRUE(list->playlist);
    EXPECT_EQ(list->playlist->name, "Weekend");
    ASSERT_TRUE(until([&] { return list->loadsInFlight() == 0 && !list->isLoading; }));
    EXPECT_GT(window.host.framesDrawn(), 1u);
    CXDefaults::set(std::nullopt, "playlistSortType");
    CXDefaults::set(std::nullopt, "playlistSortOrderType");
}

} // namespace
