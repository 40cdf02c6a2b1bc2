// Home, a row's full list and a detail page in the desktop window at two window sizes: the
// window is a large screen, so the tiles have the tablet layout's sizes at the window's width;
// and back from a page, clicked as a pointer does, Home's first row title is in sight.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"
#include "Corvane_iOS/Home/tests/HomeFirstRow.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/DesktopWindow.h"

#include <cmath>

namespace {

using namespace desktop;

// The tablet layout's rows in landscape (the window is wider than high): columns per section
// width and the tile's height over its width.
struct RowShape {
    double columns, heightRatio;
};
RowShape landscapeTabletRow(MediaDisplayType type) {
    if (type == MediaDisplayType::recentlyPlayed) return {4.2, 89.0 / 124.0};
    if (rawValue(type) <= rawValue(MediaDisplayType::favorite)) return {10, 87.0 / 44.0};
    return {3.6, 0.4};
}

class HomeWindowLayout : public HomeScreenTest, public ::testing::WithParamInterface<CGSize> {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        seedHomeLibrary(LocalDBManager::shared());
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    }
    void TearDown() override {
        if (window) window->pump([&] { return !home || !home->isRefreshingData; });
        home.reset();
        nav.reset();
        window.reset();
        HomeScreenTest::TearDown();
    }

    void open(CGSize size) {
        window = std::make_unique<Window>(kHomeWait);
        nav = HomeNC::make();
        home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
        ASSERT_TRUE(home);
        ASSERT_EQ(window->open(size, nav), std::nullopt);
        ASSERT_TRUE(window->reach(size)) << "the window never reached " << size.width << "x" << size.height;
        ASSERT_TRUE(
            window->pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    }

    // Where a pointer goes, then presses: motion onto the view first, then the click.
    void pointAndClick(const UIView& view) {
        const CGPoint at = window->centre(view);
        move(at);
        window->pump([] { return true; });
        click(at);
    }
    void goBack() {
        ASSERT_FALSE(nav->navigationBar()->backButton()->isHidden());
        pointAndClick(*nav->navigationBar()->backButton());
        ASSERT_TRUE(window->pump([&] { return nav->topViewController() == home; }));
        EXPECT_TRUE(window->pump([&] { return settled(); }));
    }
    // The page's slide and the bar's have run their course.
    bool settled() const {
        auto top = nav->topViewController();
        return top && top->isViewLoaded() && !top->view()->layer().hasAnimations() &&
               !nav->navigationBar()->layer().hasAnimations();
    }

    void save(const std::string& name) {
        // One more turn draws what the last layout placed.
        window->pump([] { return true; });
        window->host.runOnce(0.05);
        auto shot = window->host.screenshot();
        ASSERT_TRUE(shot);
        ASSERT_FALSE(shot->writePNG(screenshotPath(name)).has_value()) << name;
    }

    // Home's first row: its title below the bar, and what the pointer meets there.
    void expectFirstRowTitleVisible() { expectHomeFirstRowTitleVisible(*home, *nav, *window->ui); }

    std::unique_ptr<Window> window;
};

TEST_P(HomeWindowLayout, TilesHaveTheTabletSizesAtTheWindowsWidthAndTheFirstRowStaysInSightAfterAPage) {
    {
        const CGSize size = GetParam();
        const std::string tag = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        open(size);
        auto& collection = *home->mediaCollectionView;
        collection.layoutIfNeeded();
        // Home: every row's tiles at the row's share of the section width (the window's, less
        // the 16-point margins), portrait posters taller than wide.
        const auto sections = home->displaySectionList();
        ASSERT_GE(sections.size(), 3u);
        bool sawPoster = false, sawRecent = false;
        const double sectionWidth = collection.bounds().width() - 32;
        EXPECT_DOUBLE_EQ(collection.bounds().width(), size.width);
        for (size_t s = 0; s < sections.size(); ++s) {
            auto frame = collection.frameForItem(IndexPath(0, int(s)));
            ASSERT_TRUE(frame) << rawValue(sections[s].displayType);
            const auto shape = landscapeTabletRow(sections[s].displayType);
            const double width = sectionWidth / shape.columns;
            EXPECT_NEAR(frame->width(), width, 0.5) << rawValue(sections[s].displayType);
            EXPECT_NEAR(frame->height(), width * shape.heightRatio, 0.5) << rawValue(sections[s].displayType);
            sawPoster = sawPoster || shape.heightRatio > 1;
            sawRecent = sawRecent || sections[s].displayType == MediaDisplayType::recentlyPlayed;
        }
        EXPECT_TRUE(sawPoster && sawRecent);
        save("home-window-" + tag);

        // A row's full list: the poster grid of the tablet in landscape, eight to a row.
        const int movies = sectionOf(MediaDisplayType::allMovies);
        ASSERT_GE(movies, 0);
        auto header = collection.frameForSupplementaryElement(UICollectionElementKindSectionHeader, movies);
        ASSERT_TRUE(header);
        collection.setContentOffset({0, std::max(0.0, header->minY())});
        collection.layoutIfNeeded();
        auto moviesHeader = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            collection.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, movies)));
        ASSERT_TRUE(moviesHeader);
        pointAndClick(*moviesHeader->viewAllBtn.lock());
        std::shared_ptr<MediaListVC> list;
        ASSERT_TRUE(window->pump([&] {
            list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
            return list && list->listCollectionView &&
                   list->listCollectionView->numberOfItemsInSection(0) > 0;
        }));
        EXPECT_TRUE(window->pump([&] { return settled(); }));
        window->ui->layoutIfNeeded();
        auto& grid = *list->listCollectionView;
        auto tile = grid.frameForItem(IndexPath(0, 0));
        ASSERT_TRUE(tile);
        const double gridWidth = std::floor((grid.frame().width() - 40 - 12 * 7) / 8);
        EXPECT_DOUBLE_EQ(tile->width(), gridWidth);
        EXPECT_DOUBLE_EQ(tile->height(), gridWidth * 1.9);
        EXPECT_GT(tile->width(), 100);
        save("list-window-" + tag);
        goBack();
        expectFirstRowTitleVisible();

        // A detail page and back: the list starts below the bar again, its first title in sight.
        collection.setContentOffset({0, std::max(0.0, header->minY())});
        collection.layoutIfNeeded();
        auto cell = collection.cellForItem(IndexPath(0, movies));
        ASSERT_TRUE(cell);
        pointAndClick(*cell);
        std::shared_ptr<MediaDetailVC> detail;
        ASSERT_TRUE(window->pump([&] {
            detail = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
            return detail != nullptr;
        }));
        EXPECT_TRUE(window->pump([&] { return settled(); }));
        save("detail-window-" + tag);
        goBack();
        expectFirstRowTitleVisible();
        save("home-window-back-" + tag);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, HomeWindowLayout,
                         ::testing::Values(CGSize{1280, 800}, CGSize{1600, 1000}),
                         [](const ::testing::TestParamInfo<CGSize>& info) {
                             return std::to_string(int(info.param.width)) + "x" +
                                    std::to_string(int(info.param.height));
                         });

} // namespace
