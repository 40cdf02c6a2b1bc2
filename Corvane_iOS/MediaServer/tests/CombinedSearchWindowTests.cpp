// The search over all servers in the desktop window, used with the mouse and keys through the
// window host's own event handling: typed text and Return search, a right click opens a
// film's menu, the delete question closed with Escape deletes nothing, a click on the delete
// button removes the tile, and the exit button closes the presented screen.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/DesktopWindow.h"

#include <SDL.h>

namespace {

class CombinedSearchWindow : public MediaServerHomeTest {};

TEST_F(CombinedSearchWindow, TypeSearchRightClickDeleteAndLeave) {
    registerMediaServerInterfaceFiles();
    fake.addItem({{"Id", "f0"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"CanDelete", true}, {"Path", "/media/Arrival.mkv"}});
    fake.addItem({{"Id", "f1"}, {"Name", "Arrow"}, {"Type", "Movie"}, {"CanDelete", true}, {"Path", "/media/Arrow.mkv"}});
    addFakeServer(MediaServerType::Emby, "Emby Den");
    auto opener = std::make_shared<UIViewController>();
    auto root = std::make_shared<UINavigationController>(opener);
    desktop::Window window(kServerWait);
    ASSERT_EQ(window.open({800, 600}, root), std::nullopt);
    auto presented = std::dynamic_pointer_cast<UINavigationController>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerCombinedSearchNC"));
    ASSERT_TRUE(presented);
    auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(presented->viewControllers().front());
    search->mediaServers = stored();
    presented->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    opener->present(presented, false);
    auto pump = [&](const std::function<bool()>& done) { return window.pump(done); };
    ASSERT_TRUE(pump([&] { return search->isViewLoaded() && search->topSearchBar->isEditing(); }));

    // The keyboard is up: type and press Return.
    desktop::typeText("arr");
    ASSERT_TRUE(pump([&] { return search->topSearchBar->text() == std::optional<std::string>("arr"); }));
    EXPECT_TRUE(search->topSearchBar->showsCancelButton());
    desktop::key(SDLK_RETURN);
    std::shared_ptr<UICollectionViewCell> film;
    ASSERT_TRUE(pump([&] {
        return search->searchWorkItem && search->searchWorkItem->wait(0) && !isLoading(*search->topSearchBar) &&
               (film = search->searchCollectionView->cellForItem(IndexPath(0, 0))) != nullptr;
    }));
    ASSERT_EQ(search->results.size(), 1u);
    ASSERT_EQ(search->results[0].items.size(), 2u);
    EXPECT_FALSE(search->topSearchBar->showsCancelButton());

    // The poster of the tile as drawn now (the run's end reloads the grid).
    auto tile = [&] {
        window.ui->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(search->searchCollectionView->cellForItem(IndexPath(0, 0)));
        return window.centre(*cell->backgroundImgView.lock());
    };
    // Right click, Delete, Escape: the question goes and nothing is deleted.
    desktop::rightClick(tile());
    std::shared_ptr<UIButton> row;
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        return menu && (row = menu->row(localized("Menu.Delete"))) != nullptr;
    }));
    desktop::click(window.centre(*row));
    ASSERT_TRUE(pump([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return !CXAlert::shared()->superview(); }));
    EXPECT_TRUE(fake.requests("Items/{itemId}/Delete").empty());
    EXPECT_EQ(search->results[0].items.size(), 2u);
    EXPECT_TRUE(presented->presentingViewController()) << "Escape on the alert leaves the screen open";

    // Again, with a click on the delete button: the tile goes, its row stays.
    desktop::rightClick(tile());
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        return menu && (row = menu->row(localized("Menu.Delete"))) != nullptr;
    }));
    desktop::click(window.centre(*row));
    ASSERT_TRUE(pump([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    desktop::click(window.centre(*CXAlert::shared()->cancelBtn));
    ASSERT_TRUE(pump([&] {
        return !search->results.empty() && search->results[0].items.size() == 1 &&
               ProgressHUD::currentForm() == ProgressHUD::Form::none;
    }));
    EXPECT_EQ(fake.requests("Items/{itemId}/Delete").size(), 1u);

    // The exit button dismisses the presented screen.
    desktop::click(window.centre(*search->exitButton));
    ASSERT_TRUE(pump([&] { return !opener->presentedViewController(); }));
}

} // namespace
