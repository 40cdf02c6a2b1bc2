// The page's actions in the desktop window with the mouse and keys: the play button, the
// version pull-down (opened, closed with Escape, a version chosen), the watched button, and a
// double click on the highlighted episode.
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

#include "tests/support/DesktopWindow.h"

namespace {

using namespace desktop;

using DetailActionsWindow = DetailActionsTest;

TEST_F(DetailActionsWindow, PlayVersionsWatchedAndADoubleClickWorkWithTheMouseAndKeys) {
    Window window(kDetailWait);
    // The plain root controller gives Escape something to go back to once a page is pushed on top.
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    // Builds a new page, gives it its tile before the push and pumps the window until it is ready.
    // Both conditions matter: no pending loads could also be true before the first refresh has
    // run. The result is false when the wait runs out, so callers assert on it.
    auto show = [&](const DisplayMediaItem& tile) {
        page = makePage();
        page->displayMediaItem = tile;
        nav->pushViewController(page, false);
        return window.pump([&] { return page->completedRefreshCount() > 0 && page->pendingLoadCount() == 0; });
    };
    ASSERT_TRUE(show(library.tiles.at("movie")));
    const auto heat = movieItem();

    click(window.centre(*page->playBtn.lock()));
    // The record of plays grows through the test and is not cleared: one entry here, two after the
    // version is chosen, three after the double click. Each step then reads the newest entry by
    // its index.
    ASSERT_TRUE(window.pump([&] { return plays.size() == 1; }));
    EXPECT_EQ(plays[0].item.id, heat.id);

    auto versions = page->mediaSourceBtn.lock();
    ASSERT_TRUE(versions && visible(page->mediaSourceView));
    click(window.centre(*versions));
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() != nullptr; }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() == nullptr; }));
    EXPECT_EQ(nav->topViewController(), page) << "Escape closes the menu, not the page";
    click(window.centre(*versions));
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() != nullptr; }));
    // The row is found by the title of the second source, so the choice differs from the version
    // the page played first.
    auto row = UIMenuView::current()->row(heat.relatedMediaItemSources[1].title.value_or(""));
    ASSERT_TRUE(row);
    click(window.centre(*row));
    // Waiting for the label makes sure the choice has reached the page before the play button is
    // clicked. The next play must then carry the second source's id rather than the film's first
    // one.
    ASSERT_TRUE(window.pump([&] { return shown(page->resolutionLabel) == "2160P Dolby Vision"; }));
    click(window.centre(*page->playBtn.lock()));
    ASSERT_TRUE(window.pump([&] { return plays.size() == 2; }));
    EXPECT_EQ(plays[1].item.id, heat.relatedMediaItemSources[1].mediaItemId);

    // Kept in a variable because the failure message below prints the point along with what was
    // recorded and stored.
    const auto flagAt = window.centre(*page->addFlagBtn.lock());
    click(flagAt);
    ASSERT_TRUE(window.pump([&] { return visible(page->watchedStackView); }))
        << flagAt.x << "," << flagAt.y << " trakt " << trakt.size() << " progress " << stored("Heat.1995.2160p.mkv").progress;
    EXPECT_DOUBLE_EQ(stored("Heat.1995.2160p.mkv").progress, 1.0);

    // A season page: a double click on the highlighted episode plays it.
    ASSERT_TRUE(show(library.tiles.at("S1E2")));
    auto collection = page->contentCollectionView.lock();
    // The section is looked up by type, since its position depends on which rows the page shows.
    const int section = sectionOf(MediaDetailType::tvEpisodes);
    ASSERT_GE(section, 0);
    // A collection view returns no cell for an item that is not laid out yet, so the tile's
    // position can be asked for only after this wait. Item 1 is the second episode, S01E02.
    ASSERT_TRUE(window.pump([&] { return collection->cellForItem(IndexPath(1, section)) != nullptr; }));
    auto tile = collection->cellForItem(IndexPath(1, section));
    // The second argument is the number of clicks.
    click(window.centre(*tile), 2);
    ASSERT_TRUE(window.pump([&] { return plays.size() == 3; }));
    EXPECT_EQ(plays[2].item.id, id("Harbor.Lights.S01E02.mkv"));

    // With no menu open, the same key now leaves the page.
    key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([&] { return nav->topViewController() != page; }));
    // The page and the navigation controller are not locals of this test, so they are let go here,
    // while the window they were shown in still exists.
    page.reset();
    nav.reset();
}

// Opened from the unwatched row, the page lists that row below; the film marked watched with the
// mouse leaves it there as it leaves the row itself, and the others stay.
TEST_F(DetailActionsWindow, AFilmMarkedWatchedLeavesTheUnwatchedRowItWasOpenedFrom) {
    Window window(kDetailWait);
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    // This one list is both handed to the page and used for the expected counts below, so it is
    // read before anything is marked.
    const auto row = LocalDBManager::shared().fetchUnwatchedDisplayItems(0, true, MediaSortType::dateAdded,
                                                                         MediaSortOrderType::descending);
    const DisplayMediaItem film = library.tiles.at("movie");
    ASSERT_NE(std::find(row.begin(), row.end(), film), row.end()) << "the film is unwatched at first";
    // At least one other film must remain after the removal, or there would be no row left to
    // check: two entries become one.
    ASSERT_GE(row.size(), 2u);
    page = makePage();
    page->displayMediaItem = film;
    // The origin and its list are set before the push, so that the page's first load already finds
    // them.
    page->fromDisplayType = MediaDisplayType::unwatched;
    page->relatedDisplayItems = row;
    nav->pushViewController(page, false);
    ASSERT_TRUE(
        window.pump([&] { return page->completedRefreshCount() > 0 && page->pendingLoadCount() == 0; }));
    const int section = sectionOf(MediaDetailType::relatedItems);
    ASSERT_GE(section, 0);
    auto collection = page->contentCollectionView.lock();
    ASSERT_EQ(collection->numberOfItemsInSection(section), int(row.size()));

    click(window.centre(*page->addFlagBtn.lock()));
    ASSERT_TRUE(window.pump([&] { return visible(page->watchedStackView); }));
    EXPECT_EQ(std::find(page->relatedDisplayItems.begin(), page->relatedDisplayItems.end(), film),
              page->relatedDisplayItems.end())
        << "the watched film is no longer listed as unwatched";
    // Exactly one entry may go: from a row of four, three must remain.
    EXPECT_EQ(page->relatedDisplayItems.size(), row.size() - 1);
    // The section is looked up again, because a refresh may have changed which sections exist.
    const int after = sectionOf(MediaDetailType::relatedItems);
    ASSERT_GE(after, 0);
    // The page's own list was checked above; this asks the collection view, which would still hold
    // the old count if it had not been reloaded.
    EXPECT_EQ(collection->numberOfItemsInSection(after), int(row.size()) - 1) << "and the drawn row follows";
    key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([&] { return nav->topViewController() != page; }));
    page.reset();
    nav.reset();
}

} // namespace
