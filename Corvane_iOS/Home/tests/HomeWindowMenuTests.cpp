// The tile menu in the desktop window: a right click of the mouse on a tile opens its menu, and
// a click on an entry carries it out, through the window host's own event handling.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/Home/EditCorvaneVC.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/FailOnUIKitErrors.h"

namespace {

using namespace desktop;

class HomeWindow : public HomeScreenTest {};

TEST_F(HomeWindow, ARightClickOnATileOpensItsMenuAndItsFavouriteEntryWorks) {
    seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    auto& window = desktop.ui;
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    window->layoutIfNeeded();
    auto& collection = *home->mediaCollectionView;
    auto frame = collection.frameForItem(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const auto first = std::any_cast<DisplayMediaItem>(home->displaySectionList().front().items.front());
    ASSERT_FALSE(LocalDBManager::shared().isFavorite({first}));

    rightClick(collection.convert(CGPoint{frame->midX(), frame->midY()}, window.get()));
    ASSERT_TRUE(desktop.pump([] { return UIMenuView::current() != nullptr; }));
    auto menu = UIMenuView::current();
    EXPECT_EQ(titles(*menu->menu()).front(), localized("Menu.Play"));
    auto entry = menu->row(localized("Menu.AddToFav"));
    ASSERT_TRUE(entry);
    click(desktop.centre(*entry));
    EXPECT_TRUE(desktop.pump([&] { return LocalDBManager::shared().isFavorite({first}); }));
    EXPECT_TRUE(desktop.pump([] { return UIMenuView::current() == nullptr; }));
    desktop.pump([&] { return !home->isRefreshingData; });
    home.reset();
    nav.reset();
}

// The bar's "..." menu: the pointer moves onto the button, then onto "Edit Home", and the click
// opens the editor.
TEST_F(HomeWindow, TheBarMenusEditHomeTakesTheClickAfterThePointerMoves) {
    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({1280, 800}, nav), std::nullopt);
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData; }));
    // The menu's button is the bar's first item on the right, the search beside it.
    ASSERT_FALSE(home->navigationItem.rightBarButtonItems.empty());
    auto button = home->navigationItem.rightBarButtonItems.front()->customView;
    ASSERT_TRUE(button);
    click(desktop.centre(*button));
    std::shared_ptr<UIButton> entry;
    ASSERT_TRUE(desktop.pump([&] {
        auto menu = UIMenuView::current();
        return menu && (entry = menu->row(localized("Home.Action.EditCorvane"))) != nullptr;
    }));
    click(desktop.centre(*entry));
    EXPECT_TRUE(desktop.pump([&] { return std::dynamic_pointer_cast<EditCorvaneVC>(nav->presentedViewController()) != nullptr; }))
        << "Edit Home did not open";
    if (nav->presentedViewController()) nav->dismiss(false);
    desktop.pump([&] { return !nav->presentedViewController(); });
    home.reset();
    nav.reset();
}

} // namespace
