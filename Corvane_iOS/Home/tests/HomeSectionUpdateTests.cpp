// One row changing in place as the library changes under the screen: rows appearing where their
// saved order puts them, rows that empty disappearing, one tile reloaded, new tiles inserted by
// file date and groups by their row's order, and jobs applying in the order they were queued.
#include "Corvane_iOS/Home/tests/HomeLiveTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"

namespace {

using enum MediaDisplayType;

class HomeSectionUpdate : public HomeLiveTest {};

TEST_F(HomeSectionUpdate, AStartedVideoInsertsTheEmptyRecentlyPlayedRowBeforeTheRowsSavedAfterIt) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed, recentlyAdd, allMovies})));
    auto& store = LocalDBManager::shared();
    // The seed leaves played titles behind. With them removed the row is switched on but empty,
    // and an empty row takes no section on screen.
    ASSERT_TRUE(store.removeFromRecentlyPlayed(
        store.fetchRecentlyPlayedDisplayItems(100, true, MediaSortType::dateAdded, MediaSortOrderType::descending)));
    show();
    ASSERT_EQ(shownRows(), (std::vector<MediaDisplayType>{recentlyAdd, allMovies}));
    markLog();
    // A progress of 0.3 counts as started, which puts the title in the recently played row. The
    // store changes first, since the notice only tells the screen to query again.
    ASSERT_TRUE(store.updateMediaItemsProgress({library.itemIDs.at("Dune.2021.mkv")}, 0.3));
    postFromBackground(kRecentlyPlayedUpdated);
    settle();
    // Saved order decides the place: recentlyPlayed comes first of the three, so its section goes
    // in at 0 and the other two move to 1 and 2.
    EXPECT_EQ(shownRows(), (std::vector<MediaDisplayType>{recentlyPlayed, recentlyAdd, allMovies}));
    EXPECT_EQ(tileTitles(recentlyPlayed), std::vector<std::string>{"Dune"});
    EXPECT_EQ(logLines("[HomeVC] Update Home Page - Has old sections, new section sequence is between the first old "
                       "section and the last old section, insert section at: 0")
                  .size(),
              1u);
    EXPECT_EQ(home->mediaCollectionView->numberOfSections(), 3);
    // The item comes first and the section second, so this is the first tile of the new row.
    auto cell = home->mediaCollectionView->cellForItem(IndexPath(0, 0));
    EXPECT_TRUE(cell);
}

TEST_F(HomeSectionUpdate, TheFirstRowWithItemsGoesInAtTheTopWhenNothingIsShown) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed})));
    auto& store = LocalDBManager::shared();
    ASSERT_TRUE(store.removeFromRecentlyPlayed(
        store.fetchRecentlyPlayedDisplayItems(100, true, MediaSortType::dateAdded, MediaSortOrderType::descending)));
    show();
    // The only row switched on has no items, so the screen starts with no sections and the empty
    // state visible.
    ASSERT_TRUE(shownRows().empty());
    EXPECT_FALSE(home->emptyStackView->isHidden());
    markLog();
    ASSERT_TRUE(store.updateMediaItemsProgress({library.itemIDs.at("Dune.2021.mkv")}, 0.3));
    postFromBackground(kRecentlyPlayedUpdated);
    settle();
    EXPECT_EQ(shownRows(), std::vector<MediaDisplayType>{recentlyPlayed});
    // With no old section to be placed against, the insertion takes a separate path with its own
    // log line.
    EXPECT_EQ(logLines("[HomeVC] Enter Main Thread: insert first section").size(), 1u);
    // The empty state goes with the first row.
    EXPECT_TRUE(home->emptyStackView->isHidden());
}

TEST_F(HomeSectionUpdate, MarkingTheLastWatchedTitleUnwatchedDeletesTheWatchedRow) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyAdd, watched, favorite})));
    show();
    // The index counts rows on screen, not saved ones. All three have items, so watched sits
    // between recentlyAdd at 0 and favorite at 2.
    const int v = sectionOf(watched);
    ASSERT_EQ(v, 1);
    markLog();
    // Unmarks every title of the row in the store. The screen's own list is left alone until the
    // single notice after the loop, which finds the row empty in one step.
    for (const auto& section : home->displaySectionList())
        if (section.displayType == watched)
            for (const auto& item : section.items)
                ASSERT_TRUE(LocalDBManager::shared().setWatched(std::any_cast<DisplayMediaItem>(item), false));
    postFromBackground(kRecentlyPlayedUpdated);
    settle();
    EXPECT_EQ(shownRows(), (std::vector<MediaDisplayType>{recentlyAdd, favorite}));
    // The 1 is the section's index before the deletion; afterwards favorite takes that place.
    EXPECT_EQ(logLines("[HomeVC] Update Home Page - Current section has no items, delete section: 1").size(), 1u);
    EXPECT_EQ(logLines("[HomeVC] Delete section - finished").size(), 1u);
    EXPECT_EQ(home->mediaCollectionView->numberOfSections(), 2);
}

TEST_F(HomeSectionUpdate, ANewlyScrapedMovieIsInsertedByFileDateAndOnlyAChangedTitleReloadsItsTile) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyAdd})));
    // A full row: the newcomer pushes the oldest file out.
    addMovie("Oldest", 1.0);
    show();
    auto& collection = *home->mediaCollectionView;
    auto before = tileTitles(recentlyAdd);
    // 15 tiles is a full row, so a newcomer must push one out.
    ASSERT_EQ(before.size(), 15u);
    auto second = collection.cellForItem(IndexPath(1, 0));
    ASSERT_TRUE(second);

    // Marked again before each step, so that the counts below cover that step alone.
    markLog();
    // The file date is far above the 1.0 given to Oldest, so the movie sorts first in a row
    // ordered newest first.
    auto fresh = addMovie("Brand New", 4.0e9);
    postFromBackground(kMediaItemUpdated, {{"newDisplayMediaItem", fresh}});
    settle();
    EXPECT_EQ(tileTitles(recentlyAdd), queriedTitles(recentlyAdd));
    EXPECT_EQ(tileTitles(recentlyAdd).front(), "Brand New");
    // One out and one in: 15 - 1 + 1 keeps the row at 15 tiles.
    EXPECT_EQ(logLines("[HomeVC] DisplayItems to delete: 1").size(), 1u);
    EXPECT_EQ(logLines("[HomeVC] DisplayItems to add: 1").size(), 1u);
    EXPECT_EQ(logLines("[HomeVC] Update Home Page - Insert display items to " + title(recentlyAdd) + ": 0").size(), 1u);
    EXPECT_EQ(logLines("[HomeVC] Enter Main Thread: delete and insert media item in section finished").size(), 1u);

    // The same item again, unchanged: nothing is animated, the tiles stay.
    auto first = collection.cellForItem(IndexPath(0, 0));
    auto third = collection.cellForItem(IndexPath(2, 0));
    markLog();
    postFromBackground(kMediaItemUpdated, {{"newDisplayMediaItem", fresh}});
    settle();
    EXPECT_TRUE(logLines("[HomeVC] Section Items - ").empty());
    // The same cell object as before shows that the tile was neither reloaded nor replaced.
    EXPECT_EQ(collection.cellForItem(IndexPath(0, 0)), first);

    // With a changed title only its own tile is asked for again.
    auto renamed = fresh;
    // Only this copy changes, not the store, so the new title on the tile can come only from the
    // item sent with the notice.
    renamed.title = "Brand New (Director's Cut)";
    markLog();
    postFromBackground(kMediaItemUpdated, {{"newDisplayMediaItem", renamed}});
    settle();
    EXPECT_EQ(logLines("Specific display item already exists in current section, reload it. section 0, item "
                       "Brand New (Director's Cut)")
                  .size(),
              1u);
    EXPECT_EQ(tileTitles(recentlyAdd).front(), "Brand New (Director's Cut)");
    // The reloaded tile may get another cell, so it only has to exist, while the untouched tile
    // two places on must keep the very same one.
    EXPECT_NE(collection.cellForItem(IndexPath(0, 0)), nullptr);
    EXPECT_EQ(collection.cellForItem(IndexPath(2, 0)), third);
}

TEST_F(HomeSectionUpdate, AThumbnailReloadsOnlyATileTheRowHolds) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({others})));
    show();
    auto row = home->displaySectionList().front().items;
    auto held = std::any_cast<DisplayMediaItem>(row.front());
    DisplayMediaItem stranger = held;
    // The stranger equals the held tile in all but compareString, so the row must tell them apart
    // by that field.
    stranger.compareString = "not-in-the-row";
    struct Case {
        std::string name;
        DisplayMediaItem item;
        size_t reloads;
    };
    for (const auto& c : std::vector<Case>{{"a tile elsewhere", stranger, 0}, {"a tile of the row", held, 1}}) {
        SCOPED_TRACE(c.name);
        markLog();
        postFromBackground(kMediaItemUpdated, {{"updatedThumbnailDisplayItem", c.item}});
        settle();
        EXPECT_EQ(logLines("[HomeVC] Enter Main Thread: update thumbnail of media item").size(), c.reloads);
        // Logged in both cases: the row is looked at either way, and only a tile found in it leads
        // to the reload counted above.
        EXPECT_EQ(logLines("[HomeVC] Current section has specific thumbnail updated video item").size(), 1u);
    }
}

TEST_F(HomeSectionUpdate, ANewGenreGoesWhereItsNameSortsAmongTheGroups) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({byGenres})));
    show();
    // Action sorts before Animation, so the new group is expected at the very front.
    ASSERT_EQ(tileTitles(byGenres).front(), "Animation");
    markLog();
    auto fresh = addMovie("Fast One", 4.0e9, {"Action"});
    postFromBackground(kMediaItemUpdated, {{"newDisplayMediaItem", fresh}});
    settle();
    EXPECT_EQ(tileTitles(byGenres), queriedTitles(byGenres));
    EXPECT_EQ(tileTitles(byGenres).front(), "Action");
    EXPECT_EQ(logLines("[HomeVC] Update Home Page - Insert display item group: " + title(byGenres) + " Action 0 - 0")
                  .size(),
              1u);
    markLog();
    // This movie has the newest file date yet its group ends up last, so groups are placed by name
    // and not by date.
    auto scary = addMovie("Night Thing", 4.1e9, {"Thriller"});
    postFromBackground(kMediaItemUpdated, {{"newDisplayMediaItem", scary}});
    settle();
    EXPECT_EQ(tileTitles(byGenres), queriedTitles(byGenres));
    EXPECT_EQ(tileTitles(byGenres).back(), "Thriller");
}

TEST_F(HomeSectionUpdate, RowCountsTheViewDisagreesWithReloadTheWholeViewWithAWarning) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed, recentlyAdd, allMovies})));
    auto& store = LocalDBManager::shared();
    ASSERT_TRUE(store.removeFromRecentlyPlayed(
        store.fetchRecentlyPlayedDisplayItems(100, true, MediaSortType::dateAdded, MediaSortOrderType::descending)));
    show();
    // The screen's own list also keeps the empty recentlyPlayed row, at index 0. allMovies is
    // therefore at index 2 there, though it is section 1 in the view.
    ASSERT_EQ(home->mediaCollectionView->numberOfSections(), 2);
    // A row emptied behind the view's back: the view still shows two sections, the list one.
    home->mediaHomeDisplayTypeSectionList[2].items.clear();
    markLog();
    ASSERT_TRUE(store.updateMediaItemsProgress({library.itemIDs.at("Dune.2021.mkv")}, 0.3));
    // The update is queued directly for one row instead of through a notice, so no other row is
    // refreshed and the disagreement is still there when it runs. The job copies home, keeping the
    // screen alive until then.
    home->updateHomeCollectionQueue->async(
        [h = home] { h->updateSection(recentlyPlayed, HomeVC::queryItems(recentlyPlayed)); });
    settle();
    EXPECT_EQ(logLines("[W] [HomeVC] Section counts do not agree").size(), 1u);
    EXPECT_EQ(shownRows(), (std::vector<MediaDisplayType>{recentlyPlayed, recentlyAdd}));
    // The view had two sections and inserting one would make three, but the list holds only two
    // filled rows by then, so the view is reloaded to match it.
    EXPECT_EQ(home->mediaCollectionView->numberOfSections(), 2);
    // The single tile is the video just started, so section 0 now shows recentlyPlayed and not the
    // former first row.
    EXPECT_EQ(home->mediaCollectionView->numberOfItemsInSection(0), 1);
}

TEST_F(HomeSectionUpdate, UpdatesQueuedDuringARebuildApplyAfterItInOrder) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed, favorite})));
    show();
    // The seed's own notices are handled first.
    settle();
    markLog();
    // The queue is held until the rebuild and both notices are waiting on it.
    auto gate = std::make_shared<DispatchSemaphore>(0);
    // The semaphore starts at zero, so this job blocks the queue until the signal. The rebuild and
    // the two updates line up behind it in the order they are requested below.
    home->updateHomeCollectionQueue->async([gate] { gate->wait(); });
    home->loadHomeData();
    postFromBackground(kRecentlyPlayedUpdated);
    postFromBackground(kFavItemChanged);
    gate->signal();
    settle();
    auto lines = logLines("[HomeVC] ");
    // Gives the position of the first line holding the text, or -1 when there is none.
    auto firstOf = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
        return -1L;
    };
    const long rebuilt = firstOf("Refresh All Data: favorite");
    const long played = firstOf("[HomeVC] Section Items - " + title(recentlyPlayed));
    const long favourites = firstOf("[HomeVC] Section Items - " + title(favorite));
    // Needed before the comparisons: a missing rebuild line would give -1, and any later position
    // would then pass as greater. A missing update line fails by itself, as -1 is never above a
    // valid position.
    ASSERT_GE(rebuilt, 0);
    EXPECT_GT(played, rebuilt);
    EXPECT_GT(favourites, played);
}

} // namespace
