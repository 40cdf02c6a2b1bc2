// Edit mode on the real store: the action menu of each mode, each action's confirmation, write,
// HUD, notifications (name and thread) and reload; a refused write shows the failure display and
// announces nothing; the playlist's deletion; the version sheet of a download.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "tests/support/ScreenDownloads.h"


namespace {

// Works a list screen the way its user does: open shows a list, editAndSelect picks rows, choose
// performs an entry of the bottom menu, confirm accepts the alert, and settle runs the main loop
// until the reload is done. The result is then checked on several sides: the list, the store, the
// HUD and the posted notices. The alert and the HUD are shared objects that outlast a screen, and
// the notice counts add up over a test, so the expected numbers depend on the order of the steps.
class ListEditMode : public ListScreenTest {
protected:
    // Rows are positions in the first section, selected in whichever of grid and table is showing.
    // In UIKit a selection made by code does not call the delegate, so the toolbar is refreshed by
    // hand afterwards.
    void editAndSelect(const std::vector<size_t>& rows) {
        list->beginEditingMode();
        for (size_t r : rows) {
            if (MediaListVC::showsGrid()) list->listCollectionView->selectItem(IndexPath(static_cast<int>(r), 0), false, {});
            else list->listTableView->selectRow(IndexPath(static_cast<int>(r), 0), false, UITableView::ScrollPosition::none);
        }
        list->updateSelectionToolbar();
    }
    // Builds the menu anew on each call, so it fits the list's present state. When the entry is
    // missing, the assertion leaves only this helper and the test itself runs on.
    void choose(const char* key) {
        auto entry = action(*list->bottomActionMenu(), key);
        ASSERT_TRUE(entry) << key;
        entry->perform();
    }
    void confirm() {
        // The alert is a shared object; without this check, confirming could run an action left
        // from an earlier alert.
        ASSERT_TRUE(CXAlert::shared()->superview()) << "a confirmation is shown";
        CXAlert::shared()->confirmAction();
    }
    bool settle(std::function<bool()> condition) {
        // The condition counts only when no load is in flight, so a row count that fits halfway
        // through a reload is not enough. False means the time ran out.
        const bool ok = MainLoop::runUntil([&] { return list->loadsInFlight() == 0 && condition(); }, kListWait);
        host->drain();
        return ok;
    }
    // Never reset during a test, so later checks expect running totals.
    NoticeLog notices;
};

// Compares the complete menu in order, so an extra, missing or moved entry fails. Each mode is
// opened on a screen of its own.
TEST_F(ListEditMode, EachModeHasItsActionMenu) {
    auto k = [](std::initializer_list<const char*> keys) {
        std::vector<std::string> out;
        for (auto key : keys) out.push_back(localized(key));
        return out;
    };
    // Three rows share this menu: all movies, a genre and a list opened without a display type.
    const auto others = k({"Menu.RemoveFromCorvane", "MenuEdit.AddToPlaylist", "MenuEdit.AddToFavorite", "Menu.MarkAsWatched",
                           "Menu.MarkAsUnwatched"});
    struct Case {
        const char* name;
        std::optional<MediaDisplayType> type;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"recently played", MediaDisplayType::recentlyPlayed,
         k({"Menu.RemoveFromRecentlyPlayed", "MenuEdit.AddToPlaylist", "MenuEdit.AddToFavorite"})},
        {"favourites", MediaDisplayType::favorite,
         k({"MenuEdit.AddToPlaylist", "MenuEdit.RemoveFromFavorite", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched"})},
        {"a playlist", MediaDisplayType::playlists,
         k({"MenuEdit.RemoveFromPlaylist", "MenuEdit.AddToFavorite", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched"})},
        {"unwatched", MediaDisplayType::unwatched,
         k({"Menu.RemoveFromCorvane", "MenuEdit.AddToPlaylist", "MenuEdit.AddToFavorite", "Menu.MarkAsWatched"})},
        {"watched", MediaDisplayType::watched,
         k({"Menu.RemoveFromCorvane", "MenuEdit.AddToPlaylist", "MenuEdit.AddToFavorite", "Menu.MarkAsUnwatched"})},
        {"all movies", MediaDisplayType::allMovies, others},
        {"a genre", MediaDisplayType::byGenres, others},
        {"a given list", std::nullopt, others},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These two modes need an object to show: the playlist itself, or the group of the genre.
        std::optional<Playlist> playlist;
        if (c.type == MediaDisplayType::playlists) playlist = storedPlaylist("Weekend");
        std::optional<DisplayMediaItemGroup> group;
        if (c.type == MediaDisplayType::byGenres) group = storedGroup(MediaGroupType::Genres, "Drama");
        // An empty list is handed over: the menu has to follow from the mode, not from the items.
        open(c.type, std::nullopt, group, playlist, std::vector<DisplayMediaItem>{});
        EXPECT_EQ(actionTitles(*list->bottomActionMenu()), c.entries);
        auto menu = list->bottomActionMenu();
        // Holds in both directions: an entry is destructive exactly when its picture is the trash
        // can.
        for (const auto& a : menu->children)
            EXPECT_EQ(a->isDestructive(), a->imageName == "trash") << a->title;
        // Back to the root, so the screens of the rows do not pile up on the navigation stack.
        nav->popViewController(false);
        host->drain();
    }
}

TEST_F(ListEditMode, EnteringAndLeavingSwitchesTheBarsAndTheBackSwipe) {
    open(MediaDisplayType::allMovies);
    // Selects a row and leaves edit mode first, so that entering again shows the old selection is
    // not carried over.
    editAndSelect({0});
    list->doneEditingAction();
    list->beginEditingMode();
    EXPECT_TRUE(list->selectedDisplayMediaItems().empty()) << "a new edit mode starts with nothing selected";
    EXPECT_FALSE(list->bottomActionItem()->isEnabled);
    EXPECT_EQ(list->selectCountLabel()->text(), selectedCountText(0));
    ASSERT_EQ(list->navigationItem.rightBarButtonItems.size(), 1u);
    EXPECT_EQ(list->navigationItem.rightBarButtonItems.front(), list->doneBtnItem());
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_FALSE(nav->interactivePopGestureEnabled);
    // The count label is checked at index 2, the middle of the five.
    ASSERT_EQ(list->toolbarItems.size(), 5u);
    EXPECT_EQ(list->toolbarItems[2]->customView, list->selectCountLabel());
    // Leaves through the button's own action this time, which shows that the button is wired up as
    // well.
    list->doneBtnItem()->action();
    EXPECT_FALSE(list->isInEditing);
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_TRUE(nav->interactivePopGestureEnabled);
    EXPECT_TRUE(list->navigationItem.rightBarButtonItems.front()->menu);
}

TEST_F(ListEditMode, RemovingFromTheLibraryAsksFirstThenDeletesAndAnnounces) {
    open(MediaDisplayType::allMovies);
    const auto before = shownTitles();
    editAndSelect({0, 1});
    // Read before the action, because the selection is empty once the removal has gone through.
    const auto chosen = titlesOf(list->selectedDisplayMediaItems());
    choose("Menu.RemoveFromCorvane");
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("Library.Remove.Selection.Msg"));
    // The cancelled round comes first. The same rows are still selected after it, so the second
    // choice needs no new selection.
    CXAlert::shared()->cancelAction();
    host->drain();
    // Asks the store and not the screen, so that a deletion the list had not yet reloaded would
    // show.
    EXPECT_EQ(titlesOf(LocalDBManager::shared().fetchMovieDisplayItems(0, true, MediaSortType::dateAdded,
                                                                       MediaSortOrderType::descending)),
              before)
        << "cancel leaves the store";
    choose("Menu.RemoveFromCorvane");
    confirm();
    ASSERT_TRUE(settle([&] { return list->displayMediaItems.size() == before.size() - 2; }))
        << list->displayMediaItems.size() << " of " << before.size() << ", HUD " << static_cast<int>(ProgressHUD::currentForm());
    for (const auto& t : shownTitles()) EXPECT_TRUE(t != chosen[0] && t != chosen[1]) << t;
    // Two items are removed with a single notice.
    EXPECT_EQ(notices.count(kMediaItemUpdated), 1u);
    EXPECT_TRUE(list->isInEditing);
    EXPECT_TRUE(list->selectedDisplayMediaItems().empty());
}

// Removes two played items at once: both leave the list, but only the one without a source leaves
// the store as well.
TEST_F(ListEditMode, RemovingFromRecentlyPlayedDeletesOnlyItemsOfNoSource) {
    open(MediaDisplayType::recentlyPlayed);
    auto items = list->displayMediaItems;
    std::vector<size_t> rows;
    std::optional<UUID> loose, sourced;
    for (size_t i = 0; i < items.size(); ++i) {
        // Takes the first row of each kind. The comma puts both assignments under the one
        // condition, so an id and its row are always noted together.
        if (!items[i].fileSouceId && !loose) loose = items[i].mediaItemID, rows.push_back(i);
        if (items[i].fileSouceId && !sourced) sourced = items[i].mediaItemID, rows.push_back(i);
    }
    ASSERT_TRUE(loose && sourced) << "the library has a played item of no source and one of a source";
    editAndSelect(rows);
    choose("Menu.RemoveFromRecentlyPlayed");
    ASSERT_TRUE(settle([&] { return list->displayMediaItems.size() == items.size() - 2; }));
    auto& store = LocalDBManager::shared();
    auto gone = store.fetchMediaItem(*loose, false);
    // Two separate questions: ok says the fetch itself worked, and the empty optional below says
    // that no such item is stored.
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone) << "a played item of no source leaves the library";
    auto kept = store.fetchMediaItem(*sourced, false);
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(*kept) << "a source's item stays in the library";
}

TEST_F(ListEditMode, FavouritesRemovedReloadTheListAndAnnounceASecondLater) {
    open(MediaDisplayType::favorite);
    const auto count = list->displayMediaItems.size();
    editAndSelect({0});
    choose("MenuEdit.RemoveFromFavorite");
    ASSERT_TRUE(settle([&] { return list->displayMediaItems.size() == count - 1; }));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);
    EXPECT_EQ(ProgressHUD::currentText(), localized("ProgressHUD.RemovedFromFavorites"));
    EXPECT_EQ(notices.count(kFavItemChanged), 0u) << "not before a second has passed";
    // The notice is due a second after the write, and 1.1 takes the host's clock just past it.
    host->advance(1.1);
    EXPECT_EQ(notices.count(kFavItemChanged), 1u);
    EXPECT_TRUE(notices.allOnMainThread(kFavItemChanged));

    // Added from another list: stored, nothing reloaded.
    open(MediaDisplayType::allMovies);
    editAndSelect({0});
    const auto added = list->selectedDisplayMediaItems();
    choose("MenuEdit.AddToFavorite");
    host->drain();
    EXPECT_TRUE(LocalDBManager::shared().isFavorite(added));
    EXPECT_EQ(ProgressHUD::currentText(), localized("ProgressHUD.AddedToFavorites"));
    host->advance(1.1);
    // A running total: one notice from the removal above and one from this addition.
    EXPECT_EQ(notices.count(kFavItemChanged), 2u);
}

TEST_F(ListEditMode, MarkingWatchedInTheUnwatchedListEndsEditModeAndDropsThem) {
    open(MediaDisplayType::unwatched);
    const auto count = list->displayMediaItems.size();
    // With two or more rows the list still has content after one has left it.
    ASSERT_GE(count, 2u);
    editAndSelect({0});
    const auto marked = list->selectedDisplayMediaItems();
    choose("Menu.MarkAsWatched");
    // Both parts are needed: the shorter list shows the reload, and the flag shows that edit mode
    // ended by itself.
    ASSERT_TRUE(settle([&] { return !list->isInEditing && list->displayMediaItems.size() == count - 1; }));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);
    auto watched = titlesOf(LocalDBManager::shared().fetchWatchedDisplayItems(0, true, MediaSortType::dateAdded,
                                                                             MediaSortOrderType::descending));
    EXPECT_NE(std::find(watched.begin(), watched.end(), titlesOf(marked)[0]), watched.end());
    EXPECT_TRUE(nav->isToolbarHidden());
}

// The fault: a refused write went on as a success (HUD and notices).
TEST_F(ListEditMode, ARefusedWriteShowsTheFailureAndAnnouncesNothing) {
    struct Case {
        const char* name;
        MediaDisplayType type;
        const char* action;
        // The kind of SQL statement that refuse blocks on the table below, by a trigger named
        // after it, such as refuse_DELETE.
        const char* what;
        const char* table;
        // True where the action asks first, so that the write is only tried after confirm.
        bool confirms;
    };
    const Case cases[] = {
        {"remove favourite", MediaDisplayType::favorite, "MenuEdit.RemoveFromFavorite", "DELETE", "FavoriteMediaItemEntity", false},
        {"add favourite", MediaDisplayType::allMovies, "MenuEdit.AddToFavorite", "INSERT", "FavoriteMediaItemEntity", false},
        {"mark watched", MediaDisplayType::recentlyAdd, "Menu.MarkAsWatched", "UPDATE", "MediaItemEntity", false},
        {"remove from library", MediaDisplayType::allMovies, "Menu.RemoveFromCorvane", "DELETE", "MediaItemEntity", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.type);
        editAndSelect({0});
        // Set only after the list is open and the row selected, so that the action's own write is
        // the one that meets it.
        ASSERT_TRUE(refuse(c.what, c.table));
        // The HUD is shared between the rows; only a rise over this number proves that this row's
        // action showed one.
        const int shows = ProgressHUD::showCount();
        choose(c.action);
        if (c.confirms) confirm();
        ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > shows; }, kListWait));
        ASSERT_TRUE(settle([] { return true; }));
        // Moves past the one-second delay of the favourites notice, so a count of zero means not
        // sent and not merely not sent yet.
        host->advance(1.1);
        EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
        for (const char* name : {kFavItemChanged, kMediaItemUpdated, kPlaylistItemChanged})
            EXPECT_EQ(notices.count(name), 0u) << notices.names();
        // The trigger's name holds the statement but not the table. Two rows use DELETE, so the
        // first one's trigger has to go before the last row makes its own.
        ASSERT_TRUE(execOnStore(std::string("DROP TRIGGER refuse_") + c.what));
        ProgressHUD::dismiss();
        nav->popViewController(false);
        host->drain();
    }
}

// Takes one of two entries out of the playlist, then deletes the playlist from the menu outside
// edit mode.
TEST_F(ListEditMode, PlaylistEntriesLeaveAfterConfirmationAndThePlaylistCanBeDeleted) {
    open(MediaDisplayType::playlists, std::nullopt, std::nullopt, storedPlaylist("Weekend"));
    ASSERT_EQ(list->displayMediaItems.size(), 2u);
    editAndSelect({0});
    choose("MenuEdit.RemoveFromPlaylist");
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("PlaylistEdit.RemoveFromPlaylist.Msg"));
    confirm();
    ASSERT_TRUE(settle([&] { return list->displayMediaItems.size() == 1; }));
    EXPECT_EQ(notices.count(kPlaylistItemChanged), 1u);
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);
    // Edit mode replaces the bar's menu button with the done button, so it has to end before the
    // menu can be reached.
    list->doneEditingAction();

    action(*list->navigationItem.rightBarButtonItems.front()->menu, "Menu.DeletePlaylist")->perform();
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("PlaylistEdit.DeleteAlert.Title"));
    confirm();
    host->drain();
    // The screen of a deleted playlist closes itself, which leaves the root alone on the stack.
    ASSERT_TRUE(MainLoop::runUntil([&] { return nav->viewControllers().size() == 1; }, kListWait));
    host->drain();
    // A running total: one for the entry removed above and one for the playlist.
    EXPECT_EQ(notices.count(kPlaylistItemChanged), 2u) << "the deletion is announced once";
    auto stored = LocalDBManager::shared().fetchPlaylist(storedPlaylist("Home Videos").id);
    auto all = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
    ASSERT_TRUE(all.ok());
    for (const auto& p : *all) EXPECT_NE(p.name, "Weekend");
    (void)stored;
}

TEST_F(ListEditMode, AddingToAPlaylistOpensThePickerWithTheSelection) {
    open(MediaDisplayType::allMovies);
    // Rows 0 and 2 leave a gap, so a picker given the first two items would fail.
    editAndSelect({0, 2});
    const auto chosen = list->selectedDisplayMediaItems();
    choose("MenuEdit.AddToPlaylist");
    host->drain();
    auto picker = std::dynamic_pointer_cast<AddToPlaylistVC>(list->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(titlesOf(picker->displayMediaItems), titlesOf(chosen));
    EXPECT_EQ(picker->titleName, localized("PlaylistEdit.Title"));
    // The picker lies over the list without ending edit mode, so the selection's screen is still
    // there when it closes.
    EXPECT_TRUE(list->isInEditing);
    list->dismiss(false);
}

TEST_F(ListEditMode, TheVersionSheetQueuesTheChosenVersionsFile) {
    open(MediaDisplayType::allMovies);
    auto& store = LocalDBManager::shared();
    auto heat = store.fetchMediaItem(library.itemIDs.at("Heat.1995.1080p.mkv"), false);
    ASSERT_TRUE(heat.ok() && *heat);
    MediaItem movie = **heat;
    // Three kinds of version: the movie's own file, another stored item, and a random id that no
    // stored item has.
    movie.relatedMediaItemSources = {{library.itemIDs.at("Heat.1995.1080p.mkv"), std::string("1080p")},
                                     {library.itemIDs.at("Alien.1979.mkv"), std::string("Other cut")},
                                     {UUID(), std::string("Gone")}};
    ScreenDownloads downloads;
    list->showDownloadOptions(movie);
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle, localized("Menu.Download"));
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a->title);
    // The versions keep the order they were given in, with the cancel entry after them.
    EXPECT_EQ(titles, (std::vector<std::string>{"1080p", "Other cut", "Gone", localized("MediaItemDetail.Download.Cancel")}));
    EXPECT_EQ(sheet->actions().back()->style, UIAlertAction::Style::cancel);
    // A version whose file is gone does nothing.
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[2])));
    host->advance(1);
    EXPECT_TRUE(ScreenDownloads::mediaItemIDs().empty());
    // The first sheet has to be gone before the next is presented, or the lookup below could find
    // the old one.
    ASSERT_FALSE(list->presentedViewController());
    list->showDownloadOptions(movie);
    host->advance(1);
    sheet = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    // Entry 1 is "Other cut", which points to a different item than the movie. The queued id must
    // be that item's, which shows that the chosen version counts and not the movie the sheet was
    // opened for.
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[1])));
    host->advance(1);
    ASSERT_EQ(ScreenDownloads::mediaItemIDs().size(), 1u);
    EXPECT_EQ(ScreenDownloads::mediaItemIDs().front(), library.itemIDs.at("Alien.1979.mkv"));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
}

} // namespace
