// Screenshots of the search for review: results as rows and as tiles, people, an empty result,
// and edit mode with a selection.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

namespace {

using SearchScreenshots = SearchScreenTest;

TEST_F(SearchScreenshots, RowsTilesPeopleEmptyAndEditMode) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "rows");
        // Written before the screen opens, so each pass starts in its own layout: 0 gives tiles, 1
        // gives rows.
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        open();
        search("a");
        host->advance(0.5);
        ASSERT_FALSE(grid ? screen->listCollectionView->visibleCells().empty() : screen->listTableView->visibleCells().empty());
        const std::string base = std::string("search-") + (grid ? "grid" : "rows");
        // saveSnapshot returns an optional that holds a value only on failure, so an empty one
        // means the picture was written.
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(base)).has_value());
        action(*screen->editBtn->menu, "Menu.Edit")->perform();
        if (grid) {
            // Items 0 and 2 leave item 1 unselected between them, so the picture shows both
            // states; the key must find at least three results.
            screen->listCollectionView->selectItem(IndexPath(0, 0), false, {});
            screen->listCollectionView->selectItem(IndexPath(2, 0), false, {});
        } else {
            screen->listTableView->selectRow(IndexPath(0, 0), false, UITableView::ScrollPosition::none);
            screen->listTableView->selectRow(IndexPath(2, 0), false, UITableView::ScrollPosition::none);
        }
        // In UIKit, selecting from code does not call the delegate, so the toolbar is brought up
        // to date by hand.
        screen->updateSelectionToolbar();
        host->advance(0.5);
        EXPECT_EQ(screen->selectedDisplayMediaItems().size(), 2u);
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(base + "-editing")).has_value());
        screen->doneBtnAction();
        // The screen goes first, then its navigation controller, then the host, and the next
        // open() starts afresh.
        screen.reset();
        nav.reset();
        host.reset();
    }
    open();
    search("ada");
    host->advance(0.5);
    ASSERT_EQ(screen->searchType, CorvaneSearchType::casts);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("search-people")).has_value());
    // The page stays on people after "ada", so this empty result appears in the people grid.
    search("zzz-nothing");
    host->advance(0.5);
    ASSERT_TRUE(screen->castsListCollectionView->isShowingEmptyState());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("search-people-empty")).has_value());
    // Changing the type shows the media results of the same key without a new search.
    action(*screen->editBtn->menu, "Search.Type.Media")->perform();
    host->advance(0.5);
    ASSERT_TRUE(screen->listTableView->isShowingEmptyState());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("search-empty")).has_value());
}

} // namespace
