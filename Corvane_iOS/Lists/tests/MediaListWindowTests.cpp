// The list in the desktop window with the mouse and keys: the bar's menu opens on a click,
// Escape closes it, choosing rows in it switches the view, and a click on a row opens the page.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Platform/UIKit/UIButton.h"
#include "tests/support/DesktopWindow.h"

namespace {

using namespace desktop;

using ListWindow = ListScreenTest;

TEST_F(ListWindow, TheMouseAndKeysWorkTheMenuAndTheRows) {
    Window window(kListWait);
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    list = std::make_shared<MediaListVC>(MediaDisplayType::allMovies, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt);
    nav->pushViewController(list, false);
    ASSERT_TRUE(window.pump([&] { return !list->isLoading && list->loadsInFlight() == 0; }));
    ASSERT_FALSE(list->listCollectionView->isHidden());

    auto menuButton = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(menuButton);
    click(window.centre(*menuButton));
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() != nullptr; }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() == nullptr; }));

    click(window.centre(*menuButton));
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() != nullptr; }));
    auto row = UIMenuView::current()->row(localized("ListDisplayType.List.Title"));
    ASSERT_TRUE(row);
    click(window.centre(*row));
    ASSERT_TRUE(window.pump([&] { return !list->listTableView->isHidden(); }));
    EXPECT_TRUE(list->listCollectionView->isHidden());

    auto cell = list->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(window.centre(*cell));
    ASSERT_TRUE(window.pump([&] { return std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController()) != nullptr; }));
    EXPECT_GT(window.host.framesDrawn(), 1u);
}

} // namespace
