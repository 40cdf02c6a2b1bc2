// The long-press menu of one row or tile on the real store: its entries by kind of list and of
// item, and what each does (launcher, picker, favourites, watched marks with their sheet, writes
// and Trakt ids, download, rescan, removals), with recorders in place of the launcher, the
// scanner and the Trakt sync.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Platform/UIKit/UIAlertController.h"
#include "tests/support/ScreenDownloads.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// One call to the folder refresher, cut down to what the tests compare. The values are owned here,
// not referenced, because the call has long returned, perhaps on another thread, when a test looks
// at them.
struct Rescan {
    UUID source;
    std::optional<std::string> path, displayPath;
};

// Fixture that swaps three hooks of LibraryItemActions for recorders, so a chosen entry ends in a
// vector instead of in playback, a folder walk or a sync. The hooks are shared by the whole
// process and the recorders capture this fixture, so what SetUp installs has to be taken out again
// in TearDown, or a later test would write into a destroyed object.
class ListItemMenu : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // The playlist test reads `played` straight after the press, without a wait or a lock, so
        // it counts on the launcher being called synchronously on the test's own thread. A launch
        // moved to a queue would need the mutex and a wait here.
        LibraryItemActions::playbackStarter() = [this](const std::shared_ptr<UIViewController>& from,
                                                       const DisplayMediaItem& item,
                                                       std::vector<PlaylistPlayableMediaItem> upNext) {
            played.push_back({from.get(), item, std::move(upNext)});
        };
        // Rescans can arrive from a background queue while the test polls, hence the lock. The
        // source is reduced to its id, which is enough to tell which source was walked.
        LibraryItemActions::folderRefresher() = [this](const FileSource& source, std::optional<std::string> path,
                                                       std::optional<std::string> displayPath) {
            std::lock_guard lock(mutex);
            rescans.push_back({source.id, std::move(path), std::move(displayPath)});
        };
        // Watched marks alone are recorded, one entry per call with its ids in the order given.
        // Unwatching leaves `traktIDs` as it was, so its size counts the watched syncs and not
        // every mark made.
        LibraryItemActions::traktWatchedSync() = [this](bool watched, MediaType, const std::vector<int64_t>& ids) {
            std::lock_guard lock(mutex);
            if (watched) traktIDs.push_back(ids);
        };
        screenDownloads = std::make_unique<ScreenDownloads>();
        // Display type 1 is the table and 0 the grid. It is stored before any list opens, so a
        // test that says nothing about the layout runs on the table.
        writeListSettings({.mediaListDisplayType = int64_t{1}});
    }
    std::unique_ptr<ScreenDownloads> screenDownloads;
    void TearDown() override {
        // The order matters: the menu and any presented page go while the list and its host still
        // exist, and the hooks are cleared last. Work that finishes during the base TearDown thus
        // still meets a recorder, and the fixture's members are alive until TearDown has returned.
        screenDownloads.reset();
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (list && list->presentedViewController()) list->dismiss(false);
        ListScreenTest::TearDown();
        LibraryItemActions::playbackStarter() = nullptr;
        LibraryItemActions::folderRefresher() = nullptr;
        LibraryItemActions::traktWatchedSync() = nullptr;
    }

    // Finds a row by what it shows: the title, or the file name for an item without one, which is
    // how "holiday.mp4" can be asked for. The first match wins, so among several rows called
    // "Harbor Lights" the topmost is taken. An unknown name fails the test but does not stop it,
    // and row 0 is returned.
    size_t rowOf(const std::string& name) const {
        for (size_t k = 0; k < list->displayMediaItems.size(); ++k) {
            const auto& item = list->displayMediaItems[k];
            if (item.title.value_or(item.fileName.value_or("")) == name) return k;
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    // A long press on the row (or tile) of `row`: the menu it opens, or none.
    std::shared_ptr<UIMenu> press(size_t row) {
        // The layout is asked at each press, not remembered, so the same helpers serve both the
        // table and the grid when a test switches between them.
        return pressItem(*list->listTableView, *list->listCollectionView, MediaListVC::showsGrid(), row);
    }
    void choose(size_t row, const char* key) {
        chooseItemEntry(*list->listTableView, *list->listCollectionView, MediaListVC::showsGrid(), row, key);
    }
    // Turns the shown titles back into their string keys, in menu order, so that expectations do
    // not depend on the language and a failure prints readable names. A title that matches no key
    // comes out as "?" plus the title: an entry new to the menu then shows up as a difference
    // instead of vanishing. A key added to the menu has to be added to this table as well.
    static std::vector<std::string> keysOf(const UIMenu& menu) {
        static const char* kKeys[] = {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromPlaylist", "Menu.AddToFav",
                                      "Menu.RemoveFromFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
                                      "Menu.EditInfo", "Menu.Download", "Home.Action.Refresh",
                                      "Menu.RemoveFromRecentlyPlayed", "Menu.RemoveFromCorvane"};
        std::vector<std::string> out;
        for (const auto& a : menu.allActions()) {
            std::string key = "?" + a->title;
            for (const char* k : kKeys)
                if (localized(k) == a->title) key = k;
            out.push_back(key);
        }
        return out;
    }
    // Reads the progress from the store, not from the row on screen. A failed read or an absent
    // record gives -1, which can equal neither the 1.0 of a watched file nor the 0.0 of an
    // unwatched one.
    double progressOf(const std::string& file) {
        auto item = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at(file), false);
        return item.ok() && *item ? (*item)->progress : -1;
    }
    // Returns a copy made under the lock, so a test can poll and compare while the refresher goes
    // on appending.
    std::vector<Rescan> rescansSoFar() {
        std::lock_guard lock(mutex);
        return rescans;
    }
    std::vector<std::vector<int64_t>> traktSoFar() {
        std::lock_guard lock(mutex);
        return traktIDs;
    }

    struct Played {
        // Kept for an identity check against the list, nothing more: the pointer does not keep the
        // controller alive and must not be followed.
        UIViewController* from;
        DisplayMediaItem item;
        std::vector<PlaylistPlayableMediaItem> upNext;
    };
    std::vector<Played> played;
    // Guards `rescans` and `traktIDs`, the two records that may be filled off the main thread.
    // `played` is used without it.
    std::mutex mutex;
    std::vector<Rescan> rescans;
    std::vector<std::vector<int64_t>> traktIDs;
    NoticeLog notices;
};

using Keys = std::vector<std::string>;

// Opens every case twice, first as a table and then as a grid, and compares the whole key list. A
// missing, an additional or a misplaced entry therefore fails alike: ten cases, twenty menus.
TEST_F(ListItemMenu, EachKindOfListAndItemOffersItsEntriesInOrder) {
    struct Case {
        const char* what;
        std::function<void()> openList;
        const char* row;
        Keys expected;
    };
    // Each case carries a function and not a ready list, because the screen has to be built anew
    // after the layout setting has changed. The lambdas run inside the loop below, long after this
    // table was filled.
    const std::vector<Case> cases = {
        {"a favourite movie half seen offers both marks",
         [this] { open(MediaDisplayType::allMovies); },
         "Heat",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched",
          "Menu.MarkAsUnwatched", "Menu.EditInfo", "Menu.Download", "Home.Action.Refresh",
          "Menu.RemoveFromCorvane"}},
        {"an unwatched movie in all movies offers only the watched mark",
         [this] { open(MediaDisplayType::allMovies); },
         "Amelie",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"a watched movie in all movies offers only the unwatched mark",
         [this] { open(MediaDisplayType::allMovies); },
         "Alien",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsUnwatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"the watched list offers only the unwatched mark",
         [this] { open(MediaDisplayType::watched); },
         "Alien",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsUnwatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"the unwatched list offers only the watched mark",
         [this] { open(MediaDisplayType::unwatched); },
         "Amelie",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"a video in recently played: no rescan, its own removal",
         [this] { open(MediaDisplayType::recentlyPlayed); },
         "holiday.mp4",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Menu.EditInfo", "Menu.Download", "Menu.RemoveFromRecentlyPlayed"}},
        {"a show among the favourites: no edit, no download, no removal",
         [this] { open(MediaDisplayType::favorite); },
         "Harbor Lights",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched",
          "Menu.MarkAsUnwatched", "Home.Action.Refresh"}},
        {"a person's list holds both marks and the removal",
         [this] { open(std::nullopt, people.castMember); },
         "Harbor Lights",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched",
          "Menu.MarkAsUnwatched", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"a given list likewise",
         [this] {
             // The items go in as the fifth argument and the mode stays empty. The marks then
             // follow the item alone: Dune is unwatched, so it gets the watched mark and not both.
             open(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    LocalDBManager::shared().fetchMovieDisplayItems(0, true, MediaSortType::dateAdded,
                                                                     MediaSortOrderType::descending));
         },
         "Dune",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"a show without its TMDB id cannot become a favourite",
         [this] {
             // The id is cleared in these copies and not in the store. The same show offers its
             // removal from the favourites in the cases above, so the absence of both favourite
             // entries here must come from the id of the item on screen.
             auto shows = LocalDBManager::shared().fetchTVShowDisplayItems(0, true, MediaSortType::dateAdded,
                                                                           MediaSortOrderType::descending);
             for (auto& show : shows)
                 show.tvTmdbID.reset();
             open(std::nullopt, std::nullopt, std::nullopt, std::nullopt, shows);
         },
         "Harbor Lights",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
    };
    for (const bool grid : {false, true}) {
        // Written before the case opens its list, so that the list is built and pressed in the
        // layout under test: 0 for the grid, 1 for the table.
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (grid ? " (grid)" : " (list)"));
            c.openList();
            auto menu = press(rowOf(c.row));
            // An assertion that ends the test, because the next line dereferences the menu.
            ASSERT_TRUE(menu);
            EXPECT_EQ(keysOf(*menu), c.expected);
            // Checks the flag in both directions: a removal without the destructive mark fails,
            // and so does an ordinary entry that has it. The comparison with 0 turns the attribute
            // bits into a bool that can be held against the title test.
            for (const auto& a : menu->allActions())
                EXPECT_EQ((a->attributes & UIMenuElementAttributes::destructive) != 0,
                          a->title == localized("Menu.RemoveFromCorvane") ||
                              a->title == localized("Menu.RemoveFromRecentlyPlayed"))
                    << a->title;
            // The current menu is shared state. Left open, it would still be there when the next
            // case presses its row.
            if (auto shown = UIMenuView::current()) shown->dismiss();
        }
    }
}

TEST_F(ListItemMenu, APlaylistOffersItsRemovalAndPlaysWithItsEntriesUpNext) {
    std::optional<Playlist> chosen;
    for (const auto& name : library.playlists) {
        auto p = storedPlaylist(name);
        // Takes the first playlist with two entries or more: the test presses row 1, and at least
        // one row has to remain once that entry is removed.
        if (!chosen && p.mediaItems && p.mediaItems->size() >= 2) chosen = p;
    }
    ASSERT_TRUE(chosen);
    open(MediaDisplayType::playlists, std::nullopt, std::nullopt, chosen);
    ASSERT_GE(list->displayMediaItems.size(), 2u);
    // Row 1 rather than row 0, so that the pressed item and the start of the queue differ. With
    // row 0, a queue that began at the pressed item could not be told from one that holds the
    // whole list.
    auto menu = press(1);
    ASSERT_TRUE(menu);
    const auto keys = keysOf(*menu);
    // Second place is where the other lists have "Menu.AddToPlaylist". In a playlist the removal
    // takes that place, and the two counts below make sure the replaced entry does not turn up
    // further down.
    EXPECT_EQ(keys[1], "Menu.RemoveFromPlaylist");
    EXPECT_TRUE(action(*menu, "Menu.RemoveFromPlaylist")->attributes & UIMenuElementAttributes::destructive);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Menu.AddToPlaylist"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Menu.RemoveFromCorvane"), 0);

    choose(1, "Menu.Play");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].from, list.get());
    EXPECT_EQ(played[0].item, list->displayMediaItems[1]);
    // The queue is the whole list in shown order, the pressed item and those before it included.
    // For a playlist of two, pressing row 1 hands over two entries, not just what follows.
    ASSERT_EQ(played[0].upNext.size(), list->displayMediaItems.size());
    for (size_t k = 0; k < played[0].upNext.size(); ++k)
        EXPECT_EQ(played[0].upNext[k].mediaItemId,
                  PlaylistPlayableMediaItem::fromDisplayMediaItem(list->displayMediaItems[k]).mediaItemId);

    // Removing it asks first, then the playlist is re-read without it.
    const auto gone = list->displayMediaItems[1];
    const size_t before = list->displayMediaItems.size();
    choose(1, "Menu.RemoveFromPlaylist");
    // The alert is one shared object that exists at all times, so having a superview is what shows
    // that it is on screen.
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("PlaylistEdit.RemoveFromPlaylist.Msg"));
    CXAlert::shared()->confirmAction();
    // Waits for three things together: the one notice, no load still running, and a row less. The
    // row count alone could be met while a reload was under way, and the check after it would then
    // look at a list about to change.
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kPlaylistItemChanged) == 1 && list->loadsInFlight() == 0 &&
                                                 list->displayMediaItems.size() == before - 1; },
                                   kListWait));
    EXPECT_EQ(std::count(list->displayMediaItems.begin(), list->displayMediaItems.end(), gone), 0);
}

TEST_F(ListItemMenu, OutsideTheRowsAndInEditModeNoMenuOpens) {
    open(MediaDisplayType::allMovies);
    // The counter-check: the same row does open a menu outside edit mode, so the refusal further
    // down is due to editing and not to a row that has no menu at all.
    ASSERT_TRUE(press(0));
    if (auto shown = UIMenuView::current()) shown->dismiss();
    list->beginEditingMode();
    host->drain();
    EXPECT_FALSE(press(0)) << "no menu in edit mode";
    list->doneEditingAction();
    host->drain();
    // A press on the interaction beside every row finds no index path.
    auto cell = list->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    auto interactions = UIContextMenuInteraction::interactions(*cell->contentView());
    // A cell that is configured again on reuse must not collect a second interaction. The exact
    // count would show it, and it makes index 0 below the one that rows really use.
    ASSERT_EQ(interactions.size(), 1u) << "one interaction per row";
    // The point lies left of the row and far below the last one, so no row contains it.
    EXPECT_FALSE(interactions[0]->open({-5, 1e6}));
}

TEST_F(ListItemMenu, FavouritesConfirmAndAnnounceOnlyWritesTheStoreMade) {
    open(MediaDisplayType::favorite);
    const size_t before = list->displayMediaItems.size();
    // `showCount` is a running total, so a display is recognised by the number rising. It has to
    // be read before the choice, because the display may appear while the choice is still being
    // handled.
    int huds = ProgressHUD::showCount();
    choose(rowOf("Heat"), "Menu.RemoveFromFav");
    // The favourites list re-reads at once.
    ASSERT_TRUE(MainLoop::runUntil([&] { return list->loadsInFlight() == 0 && list->displayMediaItems.size() == before - 1 &&
                                                 ProgressHUD::showCount() > huds; },
                                   kListWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentText(), localized("ProgressHUD.RemovedFromFavorites"));
    // The display comes with the write, the notice about a second later on the host's clock. Zero
    // now and one after advancing 1.1 seconds pins both halves of the delay.
    EXPECT_EQ(notices.count(kFavItemChanged), 0u) << "not before a second has passed";
    host->advance(1.1);
    EXPECT_EQ(notices.count(kFavItemChanged), 1u);
    EXPECT_TRUE(notices.allOnMainThread(kFavItemChanged));

    // A refused write: the failure display, no notice.
    open(MediaDisplayType::allMovies);
    // Makes the store reject new favourites from here on. It is set up after the successful
    // removal, so the first half of the test runs on a store that works.
    ASSERT_TRUE(refuse("INSERT", "FavoriteMediaItemEntity"));
    huds = ProgressHUD::showCount();
    choose(rowOf("Dune"), "Menu.AddToFav");
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kListWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
    // The clock moves by the same 1.1 seconds as after the successful write, so a notice wrongly
    // scheduled for the failed one would have come due. The count stays at the 1 left by the
    // removal of Heat.
    host->advance(1.1);
    EXPECT_EQ(notices.count(kFavItemChanged), 1u);
    // Asks the store as well, since the failure display by itself does not prove that nothing was
    // written.
    EXPECT_FALSE(LocalDBManager::shared().isFavorite({list->displayMediaItems[rowOf("Dune")]}));
}

TEST_F(ListItemMenu, AnEpisodesMarkAsksWhichAndItsUnwatchedRowGoesOnlyOnceAMarkIsChosen) {
    // The episode is borrowed from recently played, which holds single episodes, and set into the
    // unwatched list below, so the test has an episode row in the one list that drops rows on a
    // watched mark.
    auto recent = LocalDBManager::shared().fetchRecentlyPlayedDisplayItems(0, true, MediaSortType::dateAdded,
                                                                            MediaSortOrderType::descending);
    auto episode = std::find_if(recent.begin(), recent.end(), [](const auto& i) { return i.type == MediaType::TVEpisode; });
    ASSERT_NE(episode, recent.end());
    open(MediaDisplayType::unwatched);
    // The unwatched list shows the episode as its first row.
    list->displayMediaItems.insert(list->displayMediaItems.begin(), *episode);
    list->listTableView->reloadData();
    list->listCollectionView->reloadData();
    list->listTableView->layoutIfNeeded();
    const size_t before = list->displayMediaItems.size();

    choose(0, "Menu.MarkAsWatched");
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle, localized("Menu.MarkAsWatched"));
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a->title);
    // Fixes the order of the sheet as episode, season, series, cancel. The taps go by index, 3 for
    // cancel and 1 for the season, so a reordered sheet must fail here before it is tapped
    // wrongly.
    EXPECT_EQ(titles, (std::vector<std::string>{localized("Menu.Mark.Episode"), localized("Menu.Mark.Season"),
                                                localized("Menu.Mark.Series"), localized("MediaItemDetail.Download.Cancel")}));
    EXPECT_EQ(list->displayMediaItems.size(), before) << "nothing is chosen yet";
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[3])));
    // Lets the dismissal run to its end, because the sheet counts as presented until then.
    host->advance(1);
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_EQ(list->displayMediaItems.size(), before) << "a cancelled sheet keeps the row";

    choose(0, "Menu.MarkAsWatched");
    host->drain();
    sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    const int huds = ProgressHUD::showCount();
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[1])));
    // Checked right after the tap with no wait in between: the row leaves on the choice itself and
    // not when the store has finished.
    EXPECT_EQ(list->displayMediaItems.size(), before - 1) << "the row goes once the season is chosen";
    // The size alone does not say which row went.
    EXPECT_EQ(std::count(list->displayMediaItems.begin(), list->displayMediaItems.end(), *episode), 0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kListWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);
    // One episode was pressed, yet all three files of season 1 must read as fully watched. They
    // are read only after the display has announced the result of the write.
    for (const char* file : {"Harbor.Lights.S01E01.mkv", "Harbor.Lights.S01E02.mkv", "Harbor.Lights.S01E03.mkv"})
        EXPECT_DOUBLE_EQ(progressOf(file), 1.0) << file;
    EXPECT_LT(progressOf("Harbor.Lights.S02E01.mkv"), 1.0) << "the other season is untouched";
    ASSERT_EQ(traktSoFar().size(), 1u);
    // One call with three ids, not three calls with one each, and the ids in episode order, since
    // comparing vectors compares the order too.
    EXPECT_EQ(traktSoFar()[0], (std::vector<int64_t>{71001101, 71001102, 71001103})) << "the season's episodes";
}

TEST_F(ListItemMenu, TheSeriesMarkInRecentlyPlayedMarksTheWholeShowAndAnnouncesItFromTheBackground) {
    open(MediaDisplayType::recentlyPlayed);
    const size_t row = rowOf("Harbor Lights");
    // The list holds an episode under the show's name. A row of the show itself would not prove
    // that the mark spreads from one episode to the series.
    ASSERT_EQ(list->displayMediaItems[row].type, MediaType::TVEpisode);
    const size_t before = list->displayMediaItems.size();
    // The notice reloads the list from the store, which leaves a watched show out: that reload
    // is held until the menu's own effect on the rows has been seen.
    struct HeldReloads {
        // Blocks each load at the point before it reads, on the load's own thread, so the main
        // loop can go on running. The destructor opens the gate, which also covers a failed
        // assertion that leaves the test early: no load stays blocked.
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        HeldReloads() {
            MediaListVC::loadWillRead() = [this](uint64_t) {
                std::unique_lock lock(m);
                cv.wait(lock, [this] { return release; });
            };
        }
        ~HeldReloads() {
            {
                // The flag changes under the mutex the waiting load checks it with, so the wake-up
                // cannot fall between its check and its sleep. The inner scope frees the mutex
                // before the notify, so that a woken load can take it at once.
                std::lock_guard lock(m);
                release = true;
            }
            cv.notify_all();
        }
    } held;
    // Chosen after the gate is in place and after the list has loaded. Had the gate been set
    // before `open`, the first load would have been held and there would be no row to press.
    choose(row, "Menu.MarkAsWatched");
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    // Index 2 is the series entry, after the episode and the season.
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[2])));
    // The store's next-episode update may post this notice on the main queue too, and first:
    // wait for the write's own.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !notices.allOnMainThread(kRecentlyPlayedUpdated) && !traktSoFar().empty(); }, kListWait))
        << "posted from the write's queue";
    host->drain();
    EXPECT_EQ(list->displayMediaItems.size(), before) << "only the unwatched list drops the row";
    for (const char* file : {"Harbor.Lights.S01E01.mkv", "Harbor.Lights.S01E03.mkv", "Harbor.Lights.S02E02.mkv"})
        EXPECT_DOUBLE_EQ(progressOf(file), 1.0) << file;
    // Three episodes of season 1 followed by two of season 2: the whole show in one call, although
    // a single episode was pressed.
    const std::vector<int64_t> all = {71001101, 71001102, 71001103, 71001201, 71001202};
    EXPECT_EQ(traktSoFar()[0], all);
}

TEST_F(ListItemMenu, UnwatchedInTheWatchedListTakesTheRowOutAndAFailedWriteKeepsIt) {
    open(MediaDisplayType::watched);
    const size_t before = list->displayMediaItems.size();
    int huds = ProgressHUD::showCount();
    choose(rowOf("Alien"), "Menu.MarkAsUnwatched");
    // Row and stored progress are both read without a wait, so this mark is written before
    // `choose` returns. The display is all that arrives later.
    EXPECT_EQ(list->displayMediaItems.size(), before - 1);
    EXPECT_DOUBLE_EQ(progressOf("Alien.1979.mkv"), 0.0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kListWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);

    // Blocks updates of media items only after Alien has gone through, so one list shows both
    // outcomes.
    ASSERT_TRUE(refuse("UPDATE", "MediaItemEntity"));
    huds = ProgressHUD::showCount();
    choose(rowOf("Up"), "Menu.MarkAsUnwatched");
    // Still one less than at the start: that one is Alien, and Up has stayed.
    EXPECT_EQ(list->displayMediaItems.size(), before - 1) << "the refused write keeps the row";
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kListWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
}

TEST_F(ListItemMenu, DownloadQueuesASingleVersionAtOnceAndOffersTheVersionsOfSeveral) {
    open(MediaDisplayType::allMovies);
    const int huds = ProgressHUD::showCount();
    choose(rowOf("Dune"), "Menu.Download");
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kListWait));
    host->drain();
    // Dune has a single file, so the queue holds one entry, and the next line makes sure it is
    // that file and not another.
    ASSERT_EQ(ScreenDownloads::mediaItemIDs().size(), 1u);
    EXPECT_EQ(ScreenDownloads::mediaItemIDs()[0], library.itemIDs.at("Dune.2021.mkv"));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
    EXPECT_FALSE(list->presentedViewController()) << "one version: no sheet";

    // A second file of Heat: two versions, so the sheet lets the user choose.
    auto heat = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("Heat.1995.1080p.mkv"), false);
    ASSERT_TRUE(heat.ok() && *heat);
    MediaItem copy = **heat;
    // A new id makes the copy a record of its own. The fields left as they were keep it with the
    // same movie, which is how Heat comes to have two versions under one row.
    copy.id = UUID();
    copy.fileName = "Heat.1995.720p.mkv";
    copy.path = copy.realPath = "/media/Heat.1995.720p.mkv";
    ASSERT_TRUE(LocalDBManager::shared().saveNewMediaItem(copy, std::nullopt, std::nullopt, true).ok());
    // Opened again so that the row comes from the store as it is after the save.
    open(MediaDisplayType::allMovies);
    choose(rowOf("Heat"), "Menu.Download");
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle, localized("Menu.Download"));
    EXPECT_EQ(sheet->actions().size(), 3u) << "two versions and cancel";
    // The one entry is Dune from the first half.
    EXPECT_EQ(ScreenDownloads::mediaItemIDs().size(), 1u) << "nothing queued before the choice";
}

TEST_F(ListItemMenu, RefreshingAnEpisodeRescansEachFolderOfItsShowOnce) {
    open(MediaDisplayType::recentlyPlayed);
    // Copied, because the walk is started a second time below directly for this item.
    const auto episode = list->displayMediaItems[rowOf("Harbor Lights")];
    choose(rowOf("Harbor Lights"), "Home.Action.Refresh");
    ASSERT_TRUE(MainLoop::runUntil([&] { return !rescansSoFar().empty(); }, kListWait));
    // Looks at the first rescan only. How many came is not checked at this point, because the work
    // runs in the background and more could still arrive.
    const auto first = rescansSoFar().front();
    EXPECT_EQ(first.source, library.share.id);
    // The folder is handed over, not the path of the episode's file.
    EXPECT_EQ(first.path, std::optional<std::string>("/media"));
    EXPECT_EQ(first.displayPath, std::nullopt) << "a share addressed by path";
    // The walk itself, on this thread: five episode files in one folder of the share, one call.
    {
        // Emptied under the lock, so the count below belongs to the direct call. That call returns
        // when its walk is done, which is why no wait follows it.
        std::lock_guard lock(mutex);
        rescans.clear();
    }
    LibraryItemActions::rescanFolders(episode);
    EXPECT_EQ(rescansSoFar().size(), 1u);
}

TEST_F(ListItemMenu, RemovalsTakeTheRowOutAtOnceAndAnEmptiedListShowsItsEmptyView) {
    // Recently played: a file of no source loses its library record; no question asked.
    open(MediaDisplayType::recentlyPlayed);
    // Copied before the choice: the row is gone at once, and the id is still needed to ask the
    // store.
    const auto loose = list->displayMediaItems[rowOf("downloaded-clip.mp4")];
    const size_t before = list->displayMediaItems.size();
    choose(rowOf("downloaded-clip.mp4"), "Menu.RemoveFromRecentlyPlayed");
    EXPECT_FALSE(CXAlert::shared()->superview());
    EXPECT_EQ(list->displayMediaItems.size(), before - 1);
    ASSERT_TRUE(MainLoop::runUntil([&] {
        auto found = LocalDBManager::shared().fetchMediaItem(loose.mediaItemID, false);
        // Both parts matter: a failed read is not taken for a deleted record, only a successful
        // read that finds nothing ends the wait.
        return found.ok() && !*found;
    }, kListWait));

    // From the library, on a list of one: the row goes on confirming, the empty view shows.
    auto dune = LocalDBManager::shared().fetchMovieDisplayItems(0, true, MediaSortType::dateAdded,
                                                                MediaSortOrderType::descending);
    auto only = std::find_if(dune.begin(), dune.end(), [](const auto& i) { return i.title == std::optional<std::string>("Dune"); });
    ASSERT_NE(only, dune.end());
    // The list is given exactly one item, so taking it out must bring up the empty view without a
    // reload.
    open(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::vector<DisplayMediaItem>{*only});
    choose(0, "Menu.RemoveFromCorvane");
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("Library.Remove.Movie.Msg"));
    // The removal earlier in this test may already have posted this notice, so a rise over the
    // present count is awaited and not a fixed number.
    const size_t updates = notices.count(kMediaItemUpdated);
    CXAlert::shared()->confirmAction();
    EXPECT_TRUE(list->displayMediaItems.empty()) << "before the store has finished";
    EXPECT_TRUE(list->listTableView->isShowingEmptyState());
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kMediaItemUpdated) > updates; }, kListWait))
        << notices.names();
    // Read after the notice, which is the sign that the store has caught up with the row that went
    // earlier.
    auto gone = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("Dune.2021.mkv"), false);
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone);
}

TEST_F(ListItemMenu, ThePickerAndTheEditorOpenForTheOneItem) {
    open(MediaDisplayType::recentlyPlayed);
    const size_t row = rowOf("Harbor Lights");
    const auto episode = list->displayMediaItems[row];
    choose(row, "Menu.AddToPlaylist");
    host->drain();
    // The list presents the picker, while the editor below is presented by the navigation
    // controller. Each is therefore looked up and dismissed on its own presenter.
    auto picker = std::dynamic_pointer_cast<AddToPlaylistVC>(list->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->displayMediaItems, std::vector<DisplayMediaItem>{episode});
    EXPECT_EQ(picker->titleName, *episode.title + " " + episode.detailText().value_or(""));
    // Dismissed without animation and drained, so that nothing is presented any more when the
    // second menu opens.
    list->dismiss(false);
    host->drain();
    choose(row, "Menu.EditInfo");
    host->drain();
    auto editor = std::dynamic_pointer_cast<EditMediaInfoVC>(nav->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->displayMediaItem, episode);
    nav->dismiss(false);
}

} // namespace
