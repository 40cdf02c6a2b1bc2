// The search in the desktop window with the keyboard and mouse: typed text and Return search, a
// right click on a result opens its menu and Escape closes it, a click on a row opens its page;
// at the desktop window's sizes the field and the results grid take the window's width.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeNC.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Platform/UIKit/UICollectionView.h"
#include "tests/support/DesktopWindow.h"

#include <cmath>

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

// The first view that a predicate picks, from `root` down.
std::shared_ptr<UIView> findView(const std::shared_ptr<UIView>& root, const std::function<bool(UIView&)>& pick) {
    if (pick(*root)) return root;
    for (auto& child : root->subviews())
        if (auto found = findView(child, pick)) return found;
    return nullptr;
}

// On screen as a user sees it: in the window, not hidden, with its whole frame inside it.
bool onScreen(desktop::Window& window, const UIView& view) {
    if (view.window() != window.ui.get()) return false;
    for (const UIView* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0) return false;
    const CGRect frame = view.convert(view.bounds(), nullptr);
    return frame.width() > 20 && frame.height() > 20 && window.ui->bounds().contains(frame.origin) &&
           frame.maxX() <= window.ui->bounds().maxX() && frame.maxY() <= window.ui->bounds().maxY();
}

// Home's magnifier once it is in the window.
std::shared_ptr<UIView> homeMagnifier(desktop::Window& window) {
    std::shared_ptr<UIView> magnifier;
    window.pump([&] {
        magnifier = findView(window.ui, [](UIView& v) { return v.accessibilityIdentifier == "home.search"; });
        return magnifier && magnifier->window();
    });
    return magnifier && magnifier->window() ? magnifier : nullptr;
}

// The search page on top of `nav` once its slide ended, its field shown and focused.
std::shared_ptr<HomeSearchVC> shownSearchPage(desktop::Window& window, UINavigationController& nav) {
    std::shared_ptr<HomeSearchVC> page;
    const bool shown = window.pump([&] {
        page = std::dynamic_pointer_cast<HomeSearchVC>(nav.topViewController());
        return page && !nav.transitionCoordinator() && page->searchTextField->isFirstResponder() &&
               onScreen(window, *page->searchTextField);
    });
    return shown ? page : nullptr;
}

// Opened from Home's magnifier in a desktop-sized window, the page is drawn with its field
// shown and focused and a way back; typing shows in the field, Return searches and leaves the
// focus there; Escape goes back, and the next visit is the same.
TEST_F(SearchWindow, TheMagnifierOpensThePageWithTheFieldShownFocusedAndAWayBack) {
    desktop::Window window(kSearchWait);
    nav = HomeNC::make();
    // In the tabs, as the app shows Home.
    auto tabs = std::make_shared<MainTabVC>(std::vector<std::shared_ptr<UIViewController>>{nav});
    ASSERT_EQ(window.open({1280, 800}, tabs), std::nullopt);
    auto home = nav->viewControllers().front();
    auto magnifier = homeMagnifier(window);
    ASSERT_TRUE(magnifier);
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
        click(window.centre(*magnifier));
        auto page = shownSearchPage(window, *nav);
        ASSERT_TRUE(page) << "the field is not shown and focused";
        // Drawn: the field's face is not the page's background behind it.
        std::shared_ptr<UIImage> shot;
        const CGRect field = page->searchTextField->convert(page->searchTextField->bounds(), nullptr);
        const CGRect list = page->listTableView->convert(page->listTableView->bounds(), nullptr);
        ASSERT_TRUE(window.pump([&] {
            shot = window.host.screenshot();
            if (!shot) return false;
            const double scale = double(shot->pixelWidth()) / 1280;
            auto inField = shot->pixel(int((field.minX() + 40) * scale), int(field.midY() * scale));
            auto inPage = shot->pixel(int(list.midX() * scale), int((list.minY() + 100) * scale));
            return inField && inPage && !(*inField == *inPage);
        })) << "the field is not drawn";
        // The page's own field and Cancel stand where the bar was.
        EXPECT_TRUE(nav->isNavigationBarHidden()) << "a bar over the page's own";
        EXPECT_TRUE(onScreen(window, *page->cancelBtn)) << "no way back";

        typeText("zz");
        ASSERT_TRUE(window.pump([&] { return page->searchTextField->text() == std::optional<std::string>("zz"); }));
        key(SDLK_RETURN);
        ASSERT_TRUE(window.pump([&] { return page->workInFlight() == 0 && page->searchKey == "zz"; }));
        EXPECT_TRUE(page->searchTextField->isFirstResponder()) << "Return took the focus away";
        ASSERT_EQ(window.host.screenshot()->writePNG(screenshotPath("search-desktop-1280x800")), std::nullopt);

        key(SDLK_ESCAPE);
        ASSERT_TRUE(window.pump([&] { return nav->topViewController() == home && !nav->transitionCoordinator(); }))
            << "Escape did not go back";
        EXPECT_TRUE(window.pump([&] { return !nav->isNavigationBarHidden() && magnifier->window(); }))
            << "Home came back without its bar";
    }
}

class SearchWindowLayout : public SearchScreenTest, public ::testing::WithParamInterface<CGSize> {};

// From Home's magnifier in a window of the desktop's sizes, a search run and its results turned
// to tiles with the page's own button: the field runs across the window up to Cancel, and the
// grid has the tablet's landscape columns at the window's width, posters readable.
TEST_P(SearchWindowLayout, TheFieldAndTheResultsGridTakeTheWindowsWidth) {
    const CGSize size = GetParam();
    const std::string tag = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
    desktop::Window window(kSearchWait);
    nav = HomeNC::make();
    auto tabs = std::make_shared<MainTabVC>(std::vector<std::shared_ptr<UIViewController>>{nav});
    ASSERT_EQ(window.open(size, tabs), std::nullopt);
    ASSERT_TRUE(window.reach(size)) << "the window never reached " << tag;
    auto magnifier = homeMagnifier(window);
    ASSERT_TRUE(magnifier);
    click(window.centre(*magnifier));
    auto page = shownSearchPage(window, *nav);
    ASSERT_TRUE(page) << "the field is not shown and focused";
    typeText("Galaxy");
    key(SDLK_RETURN);
    ASSERT_TRUE(window.pump([&] { return page->workInFlight() == 0 && page->searchMediaResults.size() == 2; }));
    if (!HomeSearchVC::showsGrid()) {
        ASSERT_TRUE(onScreen(window, *page->listDisplayTypeBtn));
        click(window.centre(*page->listDisplayTypeBtn));
    }
    auto& grid = *page->listCollectionView;
    ASSERT_TRUE(window.pump([&] { return !grid.isHidden() && grid.cellForItem(IndexPath(1, 0)) != nullptr; }));

    const CGRect field = page->searchTextField->convert(page->searchTextField->bounds(), nullptr);
    const CGRect cancel = page->cancelBtn->convert(page->cancelBtn->bounds(), nullptr);
    EXPECT_TRUE(onScreen(window, *page->cancelBtn));
    EXPECT_LE(field.maxX(), cancel.minX());
    EXPECT_GT(field.width(), size.width - 200) << "the field keeps a phone's width";
    EXPECT_GT(cancel.maxX(), size.width - 40) << "Cancel is not at the window's right edge";
    EXPECT_DOUBLE_EQ(grid.frame().width(), size.width);
    auto first = grid.frameForItem(IndexPath(0, 0)), second = grid.frameForItem(IndexPath(1, 0));
    ASSERT_TRUE(first && second);
    const double tileWidth = std::floor((size.width - 40 - 12 * 7) / 8);
    EXPECT_DOUBLE_EQ(first->width(), tileWidth);
    EXPECT_DOUBLE_EQ(first->height(), tileWidth * 1.9);
    EXPECT_GT(first->width(), 100);
    EXPECT_DOUBLE_EQ(second->minY(), first->minY()) << "the second result starts a row of its own";
    for (int item = 0; item < 2; ++item) {
        auto cell = grid.cellForItem(IndexPath(item, 0));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(onScreen(window, *cell)) << "result " << item << " is not wholly in the window";
    }
    window.pump([] { return true; });
    window.host.runOnce(0.05);
    auto shot = window.host.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_FALSE(shot->writePNG(screenshotPath("search-window-" + tag)).has_value());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, SearchWindowLayout, ::testing::Values(CGSize{1280, 800}, CGSize{1600, 1000}),
                         [](const ::testing::TestParamInfo<CGSize>& info) {
                             return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
                         });

} // namespace
