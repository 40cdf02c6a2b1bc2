// The tile menu in the desktop window: a right click of the mouse on a tile opens its menu, and
// a click on an entry carries it out, through the window host's own event handling.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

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

} // namespace
