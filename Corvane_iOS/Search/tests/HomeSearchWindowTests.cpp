// The search in the desktop window with the keyboard and mouse: typed text and Return search, a
// right click on a result opens its menu and Escape closes it, a click on a row opens its page.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "tests/support/DesktopWindow.h"

namespace {

using desktop::click;
using desktop::key;
using desktop::rightClick;
using desktop::typeText;

using SearchWindow = SearchScreenTest;

TEST_F(SearchWindow, TypedTextSearchesOnReturnAndARightClickOpensTheResultsMenu) {
    desktop::Window window(kSearchWait);
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    screen = std::make_shared<HomeSearchVC>();
    nav->pushViewController(screen, false);
    auto until = [&](const std::function<bool()>& condition) { return window.pump(condition); };
    ASSERT_TRUE(until([&] { return screen->searchTextField->isFirstResponder(); }));
    typeText("harbor");
    ASSERT_TRUE(until([&] { return screen->searchTextField->text() == std::optional<std::string>("harbor"); }));
    EXPECT_TRUE(screen->searchMediaResults.empty()) << "typing alone does not search";
    key(SDLK_RETURN);
    ASSERT_TRUE(until([&] { return screen->workInFlight() == 0 && screen->searchMediaResults.size() == 1; }));
    ASSERT_TRUE(until([&] { return screen->listTableView->cellForRow(IndexPath(0, 0)) != nullptr; }));
    auto cell = screen->listTableView->cellForRow(IndexPath(0, 0));

    rightClick(window.centre(*cell));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    EXPECT_EQ(actionTitles(*UIMenuView::current()->menu()).front(), localized("Menu.Play"));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(until([] { return UIMenuView::current() == nullptr; }));

    // Edit mode from the edit button's menu: a click selects the row, Done leaves.
    click(window.centre(*screen->editBtn));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    auto edit = UIMenuView::current()->row(localized("Menu.Edit"));
    ASSERT_TRUE(edit);
    click(window.centre(*edit));
    ASSERT_TRUE(until([&] { return !screen->doneBtn->isHidden() && screen->listTableView->isEditing(); }));
    cell = screen->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(window.centre(*cell));
    ASSERT_TRUE(until([&] { return screen->selectedDisplayMediaItems().size() == 1; }));
    EXPECT_EQ(screen->selectCountLabel()->text(), selectedCountText(1));
    EXPECT_EQ(nav->topViewController(), screen) << "a click in edit mode selects, it opens nothing";
    click(window.centre(*screen->doneBtn));
    ASSERT_TRUE(until([&] { return screen->doneBtn->isHidden() && !screen->listTableView->isEditing(); }));

    cell = screen->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(window.centre(*cell));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController()) != nullptr; }));
    EXPECT_GT(window.host.framesDrawn(), 1u);
}

} // namespace
