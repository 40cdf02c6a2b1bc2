// The search's edit mode (count, select-all, the three bulk actions) and the item menu of one
// result (its entries by type, also while editing, and its actions) on the real store.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

namespace {

// Drives a real search screen through edit mode and the item menu, then checks what the user sees
// and what the store holds. A test opens the screen, searches, and acts through `edit`, `select`
// or a menu action. Store work finishes later, so the tests wait for a result, a HUD or a notice
// before they check it. `notices` gathers the names of posted library and favourites
// notifications, and the mutex guards it because an observer without a queue runs on whichever
// thread posts.
class SearchEditing : public SearchScreenTest {
protected:
    void SetUp() override {
        SearchScreenTest::SetUp();
        auto center = NotificationCenter::defaultCenter();
        // Observing starts after the base set-up and before a test opens its screen, so the counts
        // cover all that the test does. Repeats are kept: two posts of one name give a count of 2,
        // which lets a test tell one notice for a whole selection from one per item.
        for (const char* name : {kMediaItemUpdated, kFavItemChanged})
            guards.emplace_back(center, center->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                std::lock_guard lock(mutex);
                notices.push_back(n.name);
            }));
    }
    // Takes the lock itself, so it can be polled from a wait condition while a post comes in on
    // another thread.
    size_t noticeCount(const std::string& name) {
        std::lock_guard lock(mutex);
        return std::count(notices.begin(), notices.end(), name);
    }
    // Enters edit mode through the edit button's own menu, as a user would, instead of calling
    // `beginEditingMode`. The entry must be in that menu, so call this only while the screen isn't
    // editing yet.
    void edit() {
        auto entry = action(*screen->editBtn->menu, "Menu.Edit");
        ASSERT_TRUE(entry);
        entry->perform();
        host->drain();
    }
    // Taps the row or tile at `row`, whichever the display setting shows, so one test body serves
    // both layouts. A second tap on the same index deselects it. The helper returns void because
    // the ASSERT macros need that.
    void select(size_t row) {
        const IndexPath at(static_cast<int>(row), 0);
        // Only cells that are laid out can be fetched and tapped, hence the layout pass before the
        // lookup in both branches.
        if (HomeSearchVC::showsGrid()) {
            screen->listCollectionView->layoutIfNeeded();
            auto tile = screen->listCollectionView->cellForItem(at);
            ASSERT_TRUE(tile);
            ASSERT_TRUE(host->tap(*tile));
        } else {
            screen->listTableView->layoutIfNeeded();
            auto cell = screen->listTableView->cellForRow(at);
            ASSERT_TRUE(cell);
            ASSERT_TRUE(host->tap(*cell));
        }
        host->drain();
    }
    std::string countText() const { return screen->selectCountLabel()->text(); }
    std::vector<ObserverGuard> guards;
    std::vector<std::string> notices;
};

TEST_F(SearchEditing, EditModeCountsTheSelectionAndSelectAllTogglesInRowsAndTiles) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "list");
        // The setting is written before the screen opens: 0 gives tiles and 1 gives rows, so the
        // first pass (grid false) writes 1.
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        open();
        search("galaxy");
        ASSERT_EQ(screen->searchMediaResults.size(), 2u);
        edit();
        EXPECT_FALSE(screen->doneBtn->isHidden());
        EXPECT_TRUE(screen->editBtn->isHidden());
        EXPECT_TRUE(screen->listDisplayTypeBtn->isHidden());
        EXPECT_FALSE(nav->isToolbarHidden());
        EXPECT_EQ(countText(), selectedCountText(0));
        EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.SelectAll"));
        // With nothing selected there is nothing for the bulk actions to work on, so their button
        // stays disabled until the count leaves 0.
        EXPECT_FALSE(screen->bottomActionItem()->isEnabled);

        select(1);
        EXPECT_EQ(countText(), selectedCountText(1));
        EXPECT_TRUE(screen->bottomActionItem()->isEnabled);
        EXPECT_TRUE(nav->topViewController() == screen) << "a tap in edit mode opens nothing";
        select(1);  // deselecting the last one
        EXPECT_EQ(countText(), selectedCountText(0));
        EXPECT_FALSE(screen->bottomActionItem()->isEnabled);

        // One action does both jobs: with none of the two results selected it selects both (0 to
        // 2) and its title turns to deselect, and the next call clears them (2 to 0).
        screen->handleSelectAllAction();
        EXPECT_EQ(countText(), selectedCountText(2));
        EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
        EXPECT_EQ(screen->selectedDisplayMediaItems().size(), 2u);
        screen->handleSelectAllAction();
        EXPECT_EQ(countText(), selectedCountText(0));
        EXPECT_TRUE(screen->selectedDisplayMediaItems().empty());

        std::vector<std::string> bulk;
        for (const auto& a : screen->bottomActionMenu()->allActions()) bulk.push_back(a->title);
        EXPECT_EQ(bulk, (std::vector<std::string>{localized("Menu.RemoveFromCorvane"), localized("MenuEdit.AddToPlaylist"),
                                                  localized("MenuEdit.AddToFavorite")}));
        // A new search while editing keeps edit mode.
        search("heat");
        EXPECT_FALSE(screen->doneBtn->isHidden());
        // Only the done button ends edit mode; the search just before left it on.
        ASSERT_TRUE(host->tap(*screen->doneBtn));
        host->advance(0.5);
        EXPECT_TRUE(screen->doneBtn->isHidden());
        EXPECT_FALSE(screen->editBtn->isHidden());
        EXPECT_TRUE(nav->isToolbarHidden());
        // The screen, its navigation controller and the host are dropped here so that the next
        // pass opens new ones under the other display setting.
        screen.reset();
        nav.reset();
        host.reset();
    }
}

TEST_F(SearchEditing, TheBulkRemovalTakesTheRemovedItemsOutOfTheResults) {
    open();
    search("galaxy");
    edit();
    screen->handleSelectAllAction();
    // The selection is read before the removal, to be sure that both results are in it.
    const auto chosen = screen->selectedDisplayMediaItems();
    ASSERT_EQ(chosen.size(), 2u);
    auto remove = action(*screen->bottomActionMenu(), "Menu.RemoveFromCorvane");
    ASSERT_TRUE(remove);
    remove->perform();
    // The menu action only puts up the alert; the removal starts with `confirmAction`.
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("Library.Remove.Selection.Msg"));
    CXAlert::shared()->confirmAction();
    // Three things must hold together: the store has announced the change, the results are empty,
    // and no search or sort is still running that could replace them. The count must be exactly 1,
    // so two removed items give one notice, not two.
    ASSERT_TRUE(MainLoop::runUntil([&] { return noticeCount(kMediaItemUpdated) == 1 && screen->searchMediaResults.empty() &&
                                                 screen->workInFlight() == 0; },
                                   kSearchWait));
    host->drain();
    EXPECT_EQ(screen->listTableView->numberOfRows(), 0);
    EXPECT_FALSE(screen->doneBtn->isHidden()) << "edit mode stays";
    // Searching again asks the store, so an empty answer shows that the items left the library and
    // not just the list.
    search("galaxy");
    EXPECT_TRUE(screen->searchMediaResults.empty()) << "gone from the library";
}

TEST_F(SearchEditing, BulkFavouritesConfirmThenAnnounceAndThePickerIsTitled) {
    open();
    search("galaxy");
    edit();
    screen->handleSelectAllAction();
    // The HUD count is taken before the action, so the wait ends on a new HUD and not on one shown
    // earlier.
    const int huds = ProgressHUD::showCount();
    action(*screen->bottomActionMenu(), "MenuEdit.AddToFavorite")->perform();
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kSearchWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentText(), localized("ProgressHUD.AddedToFavorites"));
    // The order matters here: the HUD is up while the count is still 0, and the notice comes only
    // as time moves on. After 1.1 seconds it is 1, a single notice for both items.
    EXPECT_EQ(noticeCount(kFavItemChanged), 0u);
    host->advance(1.1);
    EXPECT_EQ(noticeCount(kFavItemChanged), 1u);
    EXPECT_TRUE(LocalDBManager::shared().isFavorite(screen->searchMediaResults));

    action(*screen->bottomActionMenu(), "MenuEdit.AddToPlaylist")->perform();
    host->drain();
    auto picker = std::dynamic_pointer_cast<AddToPlaylistVC>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    // Two items reach the picker without selecting again, so the selection outlives the favourites
    // action.
    EXPECT_EQ(picker->displayMediaItems.size(), 2u);
    EXPECT_EQ(picker->titleName, localized("PlaylistEdit.Title"));
    screen->dismiss(false);
}

TEST_F(SearchEditing, TheItemMenuHoldsItsEntriesByTypeAlsoWhileEditing) {
    open();
    struct Case {
        const char* key;
        const char* row;
        std::vector<const char*> expected;
    };
    // The lists are compared in order. Harbor Lights has a refresh entry but no edit or download,
    // holiday.mp4 has edit and download but no refresh, and Heat has all three. Heat also offers
    // removal from the favourites where the others offer adding.
    const std::vector<Case> cases = {
        {"harbor", "Harbor Lights",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"holiday", "holiday.mp4",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Menu.EditInfo", "Menu.Download", "Menu.RemoveFromCorvane"}},
        {"galaxy saga", "Galaxy Saga",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {"heat", "Heat",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Menu.EditInfo", "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
    };
    for (const bool editing : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (editing ? " editing" : ""));
            search(c.key);
            // Edit mode survives a new search, so `edit` runs for the first of the four editing
            // cases only; the other three find the done button already showing.
            if (editing && screen->doneBtn->isHidden()) edit();
            auto menu = press(rowOf(c.row));
            ASSERT_TRUE(menu);
            std::vector<std::string> expected;
            for (const char* k : c.expected) expected.push_back(localized(k));
            EXPECT_EQ(actionTitles(*menu), expected);
            EXPECT_TRUE(action(*menu, "Menu.RemoveFromCorvane")->attributes & UIMenuElementAttributes::destructive);
            // An open menu is closed before the next case presses another row.
            if (auto shown = UIMenuView::current()) shown->dismiss();
        }
    }
    // One interaction per row, however often it was reused.
    for (const auto& cell : screen->listTableView->visibleCells())
        EXPECT_EQ(UIContextMenuInteraction::interactions(*cell->contentView()).size(), 1u);
}

TEST_F(SearchEditing, TheItemMenusActionsPlayMarkRescanAndRemoveAtOnce) {
    open();
    search("harbor");
    choose(0, "Menu.Play");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].from, screen.get());
    EXPECT_EQ(played[0].upNext, 0u);

    const int huds = ProgressHUD::showCount();
    choose(0, "Menu.MarkAsWatched");
    EXPECT_FALSE(screen->presentedViewController()) << "no episode, season or series choice here";
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kSearchWait));
    host->drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);
    // Marking the one result reaches its episodes in both seasons. They are fetched from the store
    // again, so the progress of 1.0 is the saved value.
    for (const char* file : {"Harbor.Lights.S01E01.mkv", "Harbor.Lights.S02E02.mkv"}) {
        auto item = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at(file), false);
        ASSERT_TRUE(item.ok() && *item);
        EXPECT_DOUBLE_EQ((*item)->progress, 1.0) << file;
    }
    EXPECT_EQ(results(), std::vector<std::string>{"Harbor Lights"}) << "not reloaded";

    choose(0, "Home.Action.Refresh");
    ASSERT_TRUE(MainLoop::runUntil([&] {
        // `rescans` shares the mutex with `notices`, so it is read under the lock on each poll.
        std::lock_guard lock(mutex);
        return !rescans.empty();
    }, kSearchWait));

    search("galaxy");
    // A copy, not a reference: the removal changes the vector, and the item is still needed
    // afterwards to check that it is gone.
    const auto gone = screen->searchMediaResults[0];
    choose(0, "Menu.RemoveFromCorvane");
    ASSERT_TRUE(CXAlert::shared()->superview());
    CXAlert::shared()->confirmAction();
    // Checked straight after the confirmation, with no waiting between: the results go from 2 to 1
    // at once, while the store's notice is awaited below.
    EXPECT_EQ(screen->searchMediaResults.size(), 1u) << "out before the store has finished";
    EXPECT_EQ(std::count(screen->searchMediaResults.begin(), screen->searchMediaResults.end(), gone), 0);
    EXPECT_EQ(screen->listTableView->numberOfRows(), 1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return noticeCount(kMediaItemUpdated) == 1; }, kSearchWait));
}

TEST_F(SearchEditing, DownloadStartsOneVersionAtOnceAndOffersTheChooserForSeveral) {
    // A second file of Heat: two versions.
    auto heat = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("Heat.1995.1080p.mkv"), false);
    ASSERT_TRUE(heat.ok() && *heat);
    // The copy keeps Heat's other details and differs in id, file name and paths, so the store
    // holds a second file of the same film. It is saved before the screen opens and searches.
    MediaItem copy = **heat;
    copy.id = UUID();
    copy.fileName = "Heat.1995.720p.mkv";
    copy.path = "/media/Heat.1995.720p.mkv";
    copy.realPath = copy.path;
    ASSERT_TRUE(LocalDBManager::shared().saveNewMediaItem(copy, std::nullopt, std::nullopt, true).ok());
    open();
    search("dune");
    const int huds = ProgressHUD::showCount();
    choose(0, "Menu.Download");
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > huds; }, kSearchWait));
    host->drain();
    // One file leaves nothing to choose, so the download starts straight from the menu.
    ASSERT_EQ(ScreenDownloads::mediaItemIDs().size(), 1u);
    EXPECT_EQ(ScreenDownloads::mediaItemIDs()[0], library.itemIDs.at("Dune.2021.mkv"));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));

    search("heat");
    choose(rowOf("Heat"), "Menu.Download");
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
    ASSERT_TRUE(sheet) << "two versions: the chooser";
    EXPECT_EQ(sheet->alertTitle, localized("Menu.Download"));
    // Two versions and the cancel action make three, with cancel last.
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions().back()->style, UIAlertAction::Style::cancel);
    // Still only the first film's download: showing the chooser starts nothing, and the tap on a
    // version below brings the count to 2.
    EXPECT_EQ(ScreenDownloads::mediaItemIDs().size(), 1u);
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[0])));
    host->advance(1);
    EXPECT_EQ(ScreenDownloads::mediaItemIDs().size(), 2u);
}

} // namespace
