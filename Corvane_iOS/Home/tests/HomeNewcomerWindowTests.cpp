// The app's tab bar with its Home tab in a real X window that a window manager placed, used with
// the real pointer as a newcomer uses it: the Home tab tapped on a page of Home, the detail
// page's "..." menu and its removal, and the rescan's explanation with its three buttons.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBar.h"
#include "tests/support/ManagedDisplay.h"

namespace {

class HomeNewcomerWindow : public HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        library = seedHomeLibrary(LocalDBManager::shared());
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
        CXDefaults::set(int64_t(0), "selectedTabIndex");
    }
    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        HomeScreenTest::TearDown();
        tabs.reset();
        // The window closes before its display goes.
        desk.reset();
        MainLoop::drain();
        CXDefaults::set(std::nullopt, "selectedTabIndex");
    }

    // The tab bar in its window, on the Home tab, its first rebuild shown.
    void openHome() {
        tabs = std::dynamic_pointer_cast<MainTabVC>(UIStoryboard::named("Main")->instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        desk = std::make_unique<desktop::ManagedWindow>(kHomeWait);
        if (auto failed = desk->open({1280, 800}, tabs)) FAIL() << *failed;
        recordOpenedURLs();
        ASSERT_TRUE(pump([&] {
            nav = std::dynamic_pointer_cast<HomeNC>(tabs->selectedViewController());
            home = nav ? std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front()) : nullptr;
            return home && home->isVisible() && !home->isRefreshingData && !home->displaySectionList().empty();
        })) << "Home shows its rows";
    }
    bool pump(const std::function<bool()>& done) { return desk->window.pump(done); }
    bool settled() { return !nav->transitionCoordinator(); }

    // A film's tile of the row whose files were never played: its menu has one mark to offer.
    int unplayedFilm() {
        const int section = sectionOf(MediaDisplayType::allMovies);
        if (section < 0) return -1;
        const auto tiles = home->displaySectionList()[size_t(section)].items;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const auto tile = std::any_cast<DisplayMediaItem>(tiles[i]);
            const auto marks = LocalDBManager::shared().watchMarksOf(tile);
            if (tile.type == MediaType::Movie && marks.canMarkWatched && !marks.canMarkUnwatched) return int(i);
        }
        return -1;
    }
    // The tile clicked with the real pointer: its detail page, once it stands.
    std::shared_ptr<MediaDetailVC> openTile(int row) {
        const int section = sectionOf(MediaDisplayType::allMovies);
        auto& collection = *home->mediaCollectionView;
        collection.scrollToItem(IndexPath(row, section), UICollectionView::ScrollPosition::centeredHorizontally, false);
        desk->window.ui->layoutIfNeeded();
        auto frame = collection.frameForItem(IndexPath(row, section));
        EXPECT_TRUE(frame);
        if (!frame) return nullptr;
        EXPECT_TRUE(desk->clickAt(collection.convert(CGPoint{frame->midX(), frame->midY()}, nullptr)));
        std::shared_ptr<MediaDetailVC> page;
        pump([&] {
            page = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
            return page && page->isVisible() && settled() && page->displayMediaItemDetail &&
                   !page->navigationItem.rightBarButtonItems.empty();
        });
        return page;
    }
    // The titles of the open menu's rows.
    static std::vector<std::string> menuRows() {
        std::vector<std::string> out;
        if (auto menu = UIMenuView::current())
            for (const auto& entry : menu->menu()->children) out.push_back(entry->title);
        return out;
    }

    HomeLibrary library;
    std::shared_ptr<MainTabVC> tabs;
    std::unique_ptr<desktop::ManagedWindow> desk;
};

bool has(const std::vector<std::string>& rows, const std::string& key) {
    return std::find(rows.begin(), rows.end(), localized(key)) != rows.end();
}

TEST_F(HomeNewcomerWindow, TheHomeTabClickedOnAPageOfHomeGoesBackToItsFirstPage) {
    ASSERT_NO_FATAL_FAILURE(openHome());
    auto page = openTile(0);
    ASSERT_TRUE(page) << "a film's tile opens its page";
    auto bar = tabs->tabBar();
    ASSERT_FALSE(bar->isHidden()) << "the tab bar shows on the page";
    const CGRect barBox = bar->convert(bar->bounds(), nullptr);
    const double tabWidth = barBox.width() / double(bar->items().size());
    ASSERT_TRUE(desk->clickAt({barBox.minX() + tabWidth / 2, barBox.midY()}));
    EXPECT_TRUE(pump([&] { return nav->topViewController() == home && settled() && home->isVisible(); }))
        << "the Home tab leaves its page on top";
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    // Clicked again on its first page, it stays there.
    ASSERT_TRUE(desk->clickAt({barBox.minX() + tabWidth / 2, barBox.midY()}));
    pump([&] { return settled(); });
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), home);
}

// Its "..." menu offers only the mark that changes the film (as its tile's menu does), and its
// removal asks about the film, not about a source.
TEST_F(HomeNewcomerWindow, TheDetailPagesMenuOffersOneMarkAndItsRemovalNamesTheFilm) {
    ASSERT_NO_FATAL_FAILURE(openHome());
    const int film = unplayedFilm();
    ASSERT_GE(film, 0) << "the seeded row has a film never played";
    auto page = openTile(film);
    ASSERT_TRUE(page);
    std::shared_ptr<UIView> button;
    for (auto& view : nav->navigationBar()->subviews())
        if (!view->isHidden() && std::dynamic_pointer_cast<UIButton>(view) &&
            view->convert(view->bounds(), nullptr).minX() > desk->window.ui->bounds().width() / 2)
            button = view;
    ASSERT_TRUE(button) << "the page's \"...\" button at the bar's trailing side";
    ASSERT_TRUE(desk->clickView(*button));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; })) << "the click opens the menu";
    const auto rows = menuRows();
    EXPECT_TRUE(has(rows, "Menu.MarkAsWatched"));
    EXPECT_FALSE(has(rows, "Menu.MarkAsUnwatched")) << "a film never played has nothing to unmark";

    auto remove = UIMenuView::current()->row(localized("Menu.RemoveFromCorvane"));
    ASSERT_TRUE(remove);
    ASSERT_TRUE(desk->clickView(*remove));
    auto alert = CXAlert::shared();
    ASSERT_TRUE(pump([&] { return alert->superview() && alert->alpha() > 0.99; }));
    EXPECT_EQ(alert->messageLabel->text(), localized("Library.Remove.Movie.Msg"));
    ASSERT_TRUE(desk->clickView(*alert->cancelBtn));
    EXPECT_TRUE(pump([&] { return !alert->superview(); }));
    EXPECT_EQ(nav->topViewController(), page) << "cancelled, the film stays";
}

// The footer's rescan, the first time: the explanation's three buttons each show their whole
// title, and the third opens the tutorial.
TEST_F(HomeNewcomerWindow, TheRescansExplanationShowsEachButtonsWholeTitle) {
    writeHomeSettings({.show20CoreIntroAlert = true});
    ASSERT_NO_FATAL_FAILURE(openHome());
    std::shared_ptr<UIView> rescan;
    ASSERT_TRUE(pump([&] {
        auto footer = home->bottomFooterView;
        rescan = footer ? footer->refreshBtn.lock() : nullptr;
        if (!rescan || rescan->isHidden() || !rescan->window()) return false;
        const CGRect box = rescan->convert(rescan->bounds(), nullptr);
        if (desk->window.ui->bounds().contains(CGPoint{box.midX(), box.midY()})) return true;
        // Below the rows: the list scrolled to its end, as the wheel would.
        auto& list = *home->mediaCollectionView;
        list.setContentOffset({0, std::max(0.0, list.contentSize().height - list.bounds().height())});
        return false;
    })) << "the footer's rescan button on screen";
    ASSERT_TRUE(desk->clickView(*rescan));
    auto alert = CXAlert::shared();
    ASSERT_TRUE(pump([&] { return alert->superview() && alert->alpha() > 0.99 && !alert->viewBtn->isHidden(); }));
    desk->window.ui->layoutIfNeeded();
    EXPECT_EQ(alert->titleLabel->text(), localized("LumoraTurorial.RescanFile.Title"));
    const CGRect card = alert->alertView->convert(alert->alertView->bounds(), nullptr);
    for (const auto& button : {alert->confirmBtn, alert->cancelBtn, alert->viewBtn}) {
        const auto title = button->title(UIControlState::normal).value_or("");
        SCOPED_TRACE(title);
        auto& label = *button->titleLabel();
        EXPECT_GE(label.frame().width() + 0.5, label.intrinsicContentSize().width) << "the title is cut";
        const CGRect box = button->convert(button->bounds(), nullptr);
        EXPECT_TRUE(card.contains(CGPoint{box.minX(), box.minY()}) && card.contains(CGPoint{box.maxX(), box.maxY()}))
            << "the button leaves the card";
    }
    ASSERT_TRUE(desk->clickView(*alert->viewBtn));
    EXPECT_TRUE(pump([&] { return !opened.empty() && !alert->superview(); }));
    EXPECT_EQ(opened, std::vector<std::string>{localized("LumoraTurorial.FileSource.RescanURL")});
}

} // namespace
