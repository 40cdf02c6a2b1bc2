// The full list of one server's matches in the desktop window, used with the mouse and keys
// through the window host's own event handling: a right click opens a film's menu and marks it
// watched, a click opens the detail page, Escape on the list goes back to the search.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/DesktopWindow.h"

#include <SDL.h>

namespace {

class SearchResultsListWindow : public MediaServerHomeTest {};

TEST_F(SearchResultsListWindow, RightClickMarksClickOpensAndEscapeGoesBack) {
    registerMediaServerInterfaceFiles();
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}});
    fake.addItem({{"Id", "m2"}, {"Name", "Brazil"}, {"Type", "Movie"}});
    auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(addFakeServer(MediaServerType::Emby).makeFileProvider());
    ASSERT_TRUE(client);
    std::vector<MediaServerItem> items;
    for (const char* id : {"m1", "m2"}) {
        MediaServerItem item(id, id == std::string("m1") ? "Arrival" : "Brazil");
        item.type = MediaServerItemType::Movie;
        items.push_back(item);
    }
    auto searchRoot = std::make_shared<UIViewController>();
    auto root = std::make_shared<MediaServerCombinedSearchNC>(searchRoot);
    desktop::Window window(kServerWait);
    ASSERT_EQ(window.open({800, 600}, root), std::nullopt);
    auto list = std::dynamic_pointer_cast<MediaServerSearchResultsListVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerSearchResultsListVC::className));
    ASSERT_TRUE(list);
    list->mediaServerFileProvider = client;
    list->serverItems = items;
    root->pushViewController(list, false);
    auto pump = [&](const std::function<bool()>& done) { return window.pump(done); };
    ASSERT_TRUE(pump([&] { return list->isViewLoaded() && list->listCollectionView->visibleCells().size() == 2; }));
    auto tile = [&](int index) {
        window.ui->layoutIfNeeded();
        return std::dynamic_pointer_cast<MediaServerItemVerticalCell>(list->listCollectionView->cellForItem(IndexPath(index, 0)));
    };
    auto poster = [&](int index) { return window.centre(*tile(index)->backgroundImgView.lock()); };

    // Right click on Brazil, Mark as watched: its tile alone shows the mark.
    desktop::rightClick(poster(1));
    std::shared_ptr<UIButton> row;
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        return menu && (row = menu->row(localized("Menu.MarkAsWatched"))) != nullptr;
    }));
    desktop::click(window.centre(*row));
    ASSERT_TRUE(pump([&] {
        return list->serverItems[1].isPlayed == true && ProgressHUD::currentForm() == ProgressHUD::Form::none;
    }));
    ASSERT_TRUE(pump([&] { return !tile(1)->watchedView.lock()->isHidden(); }));
    EXPECT_TRUE(tile(0)->watchedView.lock()->isHidden());
    EXPECT_EQ(fake.requests("Users/{userId}/PlayedItems/{itemId}").size(), 1u);

    // A click on Arrival opens its detail page; Escape there and again on the list goes back.
    desktop::click(poster(0));
    std::shared_ptr<MediaServerItemDetailVC> detail;
    ASSERT_TRUE(pump([&] {
        detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(root->topViewController());
        return detail && detail->isFirstResponder();
    }));
    EXPECT_EQ(detail->mediaServerItem->id, "m1");
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return root->topViewController() == list && !root->isNavigationBarHidden(); }));
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return root->topViewController() == searchRoot; }));
    EXPECT_TRUE(root->isNavigationBarHidden()) << "back at the search, the bar is hidden again";
}

} // namespace
