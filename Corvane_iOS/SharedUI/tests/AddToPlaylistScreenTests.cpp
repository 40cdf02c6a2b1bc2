// The add-to-playlist screen on the real library store: rows newest first, marks for the
// playlists holding every chosen tile (also over cells reused while scrolling fast), taps that
// add or remove and announce once, create, rename and delete from their alerts, and the empty
// state; screenshots of the list and of the empty state.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIMenu.h"

#include <map>
#include <set>

namespace {

// A new UUID on each call makes two tiles two different items, so a test that needs the same item
// again keeps the returned value, as with a and b below.
DisplayMediaItem tile() {
    DisplayMediaItem t;
    t.type = MediaType::Movie;
    t.mediaItemID = UUID();
    return t;
}

// The tests work on the one shared library store, so whatever an earlier test stored has to go
// before the next one counts rows. The fixture also replaces the clock and counts the
// "kPlaylistItemChanged" announcements.
class AddToPlaylistScreen : public KitTest {
protected:
    // The order matters: the clock is in place before a test creates a playlist, and the observer
    // is added last. A delete in the store announces itself, so clearing old playlists with the
    // observer in place would leave the count above 0 at the start.
    void SetUp() override {
        KitTest::SetUp();
        // Distinct creation dates, so that "newest first" is one order.
        Date::setNowProvider([this] { return clockSeconds += 1; });
        auto& store = LocalDBManager::shared();
        auto all =
            store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        ASSERT_TRUE(all.ok());
        // performAndWait returns after its block has run, so the block can take p by reference and
        // the store is empty when the loop ends.
        for (const auto& p : *all)
            store.managedContext()->performAndWait([&] { store.deletePlaylist(p); });
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kPlaylistItemChanged", nullptr, nullptr, [this](const Notification&) { ++announced; });
    }
    // The clock provider and the observer block both capture this fixture, so both are taken out
    // before it is destroyed. Left in place, a later date or announcement would reach a dead
    // object.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(observer);
        Date::setNowProvider({});
    }

    // Stores a playlist through the real store and returns it as read back. It uses EXPECT because
    // gtest's ASSERT macros return without a value and so do not compile in a function that
    // returns one.
    Playlist playlist(const std::string& name, const std::vector<DisplayMediaItem>& holding = {}) {
        auto added = LocalDBManager::shared().addPlaylist(name);
        EXPECT_TRUE(added.ok() && added->has_value()) << name;
        // With nothing to hold, the add is skipped and the playlist stays without entries.
        if (!holding.empty()) {
            EXPECT_TRUE(LocalDBManager::shared().addToPlaylist(holding, **added));
        }
        // The value from addPlaylist was made before the tiles were added, so the playlist is
        // fetched again by its id.
        return **LocalDBManager::shared().fetchPlaylist((*added)->id);
    }
    // Fetches the playlist anew on each call, so the answer comes from the store and not from a
    // copy held by the test or the screen.
    bool holds(const UUID& id, const std::vector<DisplayMediaItem>& tiles) {
        return LocalDBManager::shared().isInPlaylist(tiles, **LocalDBManager::shared().fetchPlaylist(id));
    }
    // Uses the order the screen is expected to show, newest first, so that the result can be
    // compared with rowNames directly.
    std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        auto all = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate,
                                                              PlaylistSortOrderType::descending, 0, true);
        EXPECT_TRUE(all.ok());
        if (all.ok())
            for (const auto& p : *all)
                names.push_back(p.name);
        return names;
    }

    // The screen presented over a library screen, its marks all answered.
    std::shared_ptr<AddToPlaylistVC> present(HeadlessHost& host, const std::vector<DisplayMediaItem>& tiles) {
        // Kept in the fixture so that a test can ask afterwards what is still presented over it.
        library = std::make_shared<UIViewController>();
        host.setRoot(library);
        auto screen = std::make_shared<AddToPlaylistVC>("AddToPlaylistVC");
        // The tiles are set before the presentation, because the marks of the first rows are
        // worked out from them.
        screen->displayMediaItems = tiles;
        screen->titleName = localized("PlaylistEdit.Title");
        library->present(screen, true);
        // Runs past the presentation animation first; settle then waits for the checks that the
        // rows on screen have started.
        host.advance(0.6);
        settle(*screen);
        return screen;
    }
    // Runs the main loop until the screen counts no unanswered mark check, with 60 as the limit.
    // Reading a mark earlier could find a row whose answer is still on its way. Reaching the limit
    // fails the expectation but lets the test go on.
    static void settle(AddToPlaylistVC& screen) {
        EXPECT_TRUE(MainLoop::runUntil([&] { return screen.markChecksInFlight() == 0; }, 60));
    }
    // Gives null when the table has no cell for that row at the moment, as for a row scrolled out
    // of view, or when the cell is of another type.
    static std::shared_ptr<PlaylistAddCell> row(AddToPlaylistVC& screen, int index) {
        return std::dynamic_pointer_cast<PlaylistAddCell>(
            screen.listTableView.lock()->cellForRow({index, 0}));
    }
    // Reads the controller's own list and not the cells, so rows outside the visible area are
    // included.
    static std::vector<std::string> rowNames(AddToPlaylistVC& screen) {
        std::vector<std::string> names;
        for (const auto& p : screen.playlists)
            names.push_back(p.name);
        return names;
    }
    // Tells only that the picture agrees with the cell's flag, not that the flag is right; the
    // tests check isInPlaylist on its own as well.
    static bool showsMark(PlaylistAddCell& cell) {
        return cell.selectedImgView.lock()->image() ==
               UIImage::named(cell.isInPlaylist ? "ic_selected" : "ic_unselected");
    }

    // Each reading of the date adds one second before it returns, so the first is 1800000001 and
    // no two are equal.
    double clockSeconds = 1.8e9;
    int announced = 0;
    NotificationToken observer;
    std::shared_ptr<UIViewController> library;
};

TEST_F(AddToPlaylistScreen, ListsEveryPlaylistNewestFirstAndMarksThoseHoldingEveryChosenItem) {
    HeadlessHost host;
    const auto a = tile(), b = tile();
    // Created oldest first, so the rows come out in reverse. "Only one" holds a but not b, and
    // checks that a partial match gives no mark.
    playlist("Both", {a, b});
    playlist("Only one", {a});
    playlist("Other items", {tile()});
    playlist("Empty");
    auto screen = present(host, {a, b});
    EXPECT_EQ(screen->naviBar.lock()->titleLabel()->text(), localized("PlaylistEdit.Title"));
    ASSERT_EQ(rowNames(*screen), (std::vector<std::string>{"Empty", "Other items", "Only one", "Both"}));
    // In row order: only the last row, "Both", holds a and b.
    const std::vector<bool> marked{false, false, false, true};
    for (int i = 0; i < 4; ++i) {
        auto cell = row(*screen, i);
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(cell->nameLabel.lock()->text(), screen->playlists[size_t(i)].name);
        EXPECT_EQ(cell->isInPlaylist, marked[size_t(i)]) << screen->playlists[size_t(i)].name;
        EXPECT_TRUE(showsMark(*cell)) << i;
    }
    auto table = screen->listTableView.lock();
    EXPECT_EQ(table->rectForRow({0, 0})->minY(), 12); // below the section's header gap
    EXPECT_EQ(table->rectForRow({1, 0})->height(), 50);
    EXPECT_FALSE(table->isShowingEmptyState());
    ASSERT_EQ(host.saveSnapshot(screenshotPath("add-to-playlist-list-light")), std::nullopt);
    // The same screen is switched to dark while it is shown; drain lets the change reach the views
    // before the picture is taken.
    host.setDarkAppearance(true);
    host.drain();
    ASSERT_EQ(host.saveSnapshot(screenshotPath("add-to-playlist-list-dark")), std::nullopt);
    // Showing the list and checking its marks changes nothing in the store, so nothing may be
    // announced.
    EXPECT_EQ(announced, 0);
}

TEST_F(AddToPlaylistScreen, ATapAddsOrRemovesThroughTheStoreFlipsTheMarkAndAnnouncesOnce) {
    HeadlessHost host;
    const auto a = tile(), b = tile();
    // Holds a but not b, so the first tap has something to add although one of the tiles is
    // already there.
    auto list = playlist("Half", {a});
    auto screen = present(host, {a, b});
    auto cell = row(*screen, 0);
    ASSERT_FALSE(cell->isInPlaylist) << "one of two items is not a mark";

    struct Step {
        bool holdsAfter;
    };
    // The playlist starts with a alone. The first tap completes it to a and b, the second finds
    // both and removes them, and the third adds them again to a playlist that has just lost them.
    for (const Step step : {Step{true}, Step{false}, Step{true}}) {
        // The count is compared with its value just before the tap, so a tap that announces twice
        // fails in its own step.
        const int before = announced;
        ASSERT_TRUE(host.tap(*cell));
        EXPECT_EQ(announced, before + 1);
        // The store and the cell are checked separately: a mark that flips without a stored
        // change, or the reverse, fails one of the two.
        EXPECT_EQ(holds(list.id, {a, b}), step.holdsAfter);
        EXPECT_EQ(cell->isInPlaylist, step.holdsAfter);
        EXPECT_TRUE(showsMark(*cell));
        EXPECT_EQ(row(*screen, 0), cell) << "the list is not reloaded";
        EXPECT_FALSE(screen->listTableView.lock()->indexPathForSelectedRow());
    }
    // After a removal and an add, the row's check reads the entries as stored.
    settle(*screen);
    // Reloading sets up the row again and starts a new check, so the mark read below comes from
    // the stored entries and not from the last tap.
    screen->listTableView.lock()->reloadData();
    host.drain();
    settle(*screen);
    EXPECT_TRUE(row(*screen, 0)->isInPlaylist);
}

TEST_F(AddToPlaylistScreen, AnAddThatStoresNothingLeavesTheRowUnmarkedAndPushesNothing) {
    HeadlessHost host;
    // A show tile whose show has no file in the library stands for no entry.
    DisplayMediaItem show;
    show.type = MediaType::TV;
    show.mediaItemID = UUID();
    show.tvID = UUID();
    show.seasonNumber = -1;
    auto list = playlist("Weekend");
    auto screen = present(host, {show});
    auto cell = row(*screen, 0);
    ASSERT_FALSE(cell->isInPlaylist);
    // The copy was read when the playlist was created. As the test clock moves on with each
    // reading, a new update date written by the tap would differ from this one.
    const auto before = list.updateDate;
    ASSERT_TRUE(host.tap(*cell));
    EXPECT_FALSE(cell->isInPlaylist) << "nothing was stored";
    EXPECT_TRUE(showsMark(*cell));
    auto stored = **LocalDBManager::shared().fetchPlaylist(list.id);
    // A list of entries that is absent and one that is empty both count as nothing stored.
    EXPECT_TRUE(stored.mediaItems.value_or(std::vector<PlaylistMediaItem>{}).empty());
    EXPECT_EQ(stored.updateDate, before) << "the playlist is not touched";
}

TEST_F(AddToPlaylistScreen, CreatingListsTheNewPlaylistFirstAndADuplicateNameCreatesNothing) {
    HeadlessHost host;
    playlist("Old");
    auto screen = present(host, {tile()});
    struct Case {
        std::string typed;
        std::vector<std::string> rows;
    };
    // The first name keeps its spaces exactly as typed, in the row and in the store. The second is
    // already taken, so the rows stay as they were.
    const Case cases[] = {
        {"  Evening ", {"  Evening ", "Old"}},
        {"Old", {"  Evening ", "Old"}},
    };
    // Goes up by one for both cases: a save with a duplicate name creates nothing but is still
    // announced once.
    int expectedAnnouncements = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(host.tap(*button(*screen->view(), "addtoplaylist.add")));
        host.advance(0.5);
        // The keys go to whatever has the focus, so the half second before lets the alert appear
        // and its field take it.
        host.type(c.typed);
        auto save =
            std::dynamic_pointer_cast<UIButton>(host.window()->viewWithIdentifier("newplaylist.primary"));
        ASSERT_TRUE(save) << c.typed;
        ASSERT_TRUE(host.tap(*save));
        host.advance(0.5);
        EXPECT_EQ(announced, ++expectedAnnouncements) << c.typed;
        EXPECT_EQ(rowNames(*screen), c.rows) << c.typed;
        EXPECT_EQ(storedNames(), c.rows) << c.typed;
        // Waits for the checks of the reloaded rows before the next name is typed or the test
        // ends.
        settle(*screen);
    }
}

TEST_F(AddToPlaylistScreen, RenamingFromTheRowMenuReloadsTheList) {
    HeadlessHost host;
    auto list = playlist("Road");
    auto screen = present(host, {tile()});
    ASSERT_TRUE(host.tap(*row(*screen, 0)->editBtn.lock()));
    ASSERT_TRUE(UIMenuView::current());
    // The menu row is found by its localized title, so the test does not depend on the app's
    // language.
    host.tap(*UIMenuView::current()->row(localized("Playlist.Edit")));
    host.advance(0.5);
    auto field =
        std::dynamic_pointer_cast<UITextField>(host.window()->viewWithIdentifier("renameplaylist.field"));
    ASSERT_TRUE(field);
    // The field opens with the present name and the cursor after it; typing " trip" therefore
    // gives "Road trip" and not a new name.
    EXPECT_EQ(field->text(), "Road");
    host.type(" trip");
    ASSERT_TRUE(host.tap(
        *std::dynamic_pointer_cast<UIButton>(host.window()->viewWithIdentifier("renameplaylist.primary"))));
    host.advance(0.5);
    EXPECT_EQ(rowNames(*screen), std::vector<std::string>{"Road trip"});
    EXPECT_EQ(row(*screen, 0)->nameLabel.lock()->text(), "Road trip");
    // Looked up by the old id, which shows that the same playlist got the new name and was not
    // replaced by another.
    EXPECT_EQ((*LocalDBManager::shared().fetchPlaylist(list.id))->name, "Road trip");
    EXPECT_EQ(announced, 1);
}

TEST_F(AddToPlaylistScreen, DeletingAsksFirstAndCancellingChangesNothing) {
    HeadlessHost host;
    playlist("Only");
    auto screen = present(host, {tile()});
    // Opens the row's menu, chooses delete and checks the question, but leaves the answer to the
    // caller. A failed ASSERT in here returns from the lambda alone.
    auto chooseDelete = [&] {
        ASSERT_TRUE(host.tap(*row(*screen, 0)->editBtn.lock()));
        host.tap(*UIMenuView::current()->row(localized("Playlist.Delete")));
        host.advance(0.3);
        EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("PlaylistEdit.DeleteAlert.Title"));
        EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("PlaylistEdit.DeleteAlert.Msg"));
    };
    // First round: after cancelling, the store, the screen's list and the count of announcements
    // must all be as before.
    chooseDelete();
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.3);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"Only"});
    EXPECT_EQ(rowNames(*screen), std::vector<std::string>{"Only"});

    // Second round on the same row, which also shows that the menu and the alert can be opened
    // again after a cancel.
    chooseDelete();
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.3);
    EXPECT_TRUE(storedNames().empty());
    EXPECT_TRUE(screen->playlists.empty());
    // The screen announces the change; the store announces its delete as well.
    EXPECT_EQ(announced, 2);
    auto table = screen->listTableView.lock();
    EXPECT_TRUE(table->isShowingEmptyState());
    EXPECT_FALSE(table->isScrollEnabled);
}

TEST_F(AddToPlaylistScreen, WithoutPlaylistsTheEmptyStateShowsAndTheListDoesNotScroll) {
    HeadlessHost host;
    auto screen = present(host, {tile()});
    auto table = screen->listTableView.lock();
    ASSERT_TRUE(table->isShowingEmptyState());
    auto empty = table->emptyStateView();
    EXPECT_EQ(empty->titleLabel()->text(), localized("Home.Title.Playlist.Empty"));
    EXPECT_EQ(empty->titleLabel()->font(), UIFont::boldSystemFont(16));
    EXPECT_EQ(empty->titleLabel()->textColor, *UIColor::named("TextColor"));
    EXPECT_EQ(empty->imageView()->image(), UIImage::named("ic_media_playlist_empty_ios"));
    EXPECT_EQ(empty->spacing(), 8);
    EXPECT_EQ(empty->verticalOffset(), -36);
    // Image above title, the block 36 above the list's middle.
    const CGRect image = empty->imageView()->frame(), title = empty->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.minY() - image.maxY(), 8);
    // The middle of the block from image top to title bottom is compared, with half a point
    // allowed for rounding.
    EXPECT_NEAR((image.minY() + title.maxY()) / 2, table->bounds().midY() - 36, 0.5);
    EXPECT_FALSE(table->isScrollEnabled);
    const CGPoint before = table->contentOffset();
    // A drag of 400 points upward would move a list that scrolls; here the offset has to stay the
    // same.
    host.drag({195, 600}, {195, 200});
    EXPECT_EQ(table->contentOffset(), before);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("add-to-playlist-empty-light")), std::nullopt);
    host.setDarkAppearance(true);
    host.drain();
    ASSERT_EQ(host.saveSnapshot(screenshotPath("add-to-playlist-empty-dark")), std::nullopt);

    // The first playlist takes the empty state away and lets the list scroll again.
    (void)LocalDBManager::shared().addPlaylist("First");
    // The playlist was added directly to the store and not through the screen's alert, so the test
    // asks the screen to read its list again.
    screen->loadPlaylists();
    host.drain();
    EXPECT_FALSE(table->isShowingEmptyState());
    EXPECT_TRUE(table->isScrollEnabled);
}

// Fast scrolling hands cells from rows that left to rows that came in. A reused cell must not
// carry its former row's mark (a tap would then remove the items from a playlist that does not
// hold them), and a late answer about the former row must not land on it.
TEST_F(AddToPlaylistScreen, MarksFollowTheirRowsOverReusedCellsWhileScrollingFast) {
    HeadlessHost host;
    const auto a = tile(), b = tile();
    // 120 rows of 50 points are about 6000 points. The assertion below needs the content to be
    // more than seven pages high, so fewer or lower rows could make it fail.
    constexpr int count = 120;
    // The mark each playlist should show, by name; a tap later in the test updates it.
    std::map<std::string, bool> truth;
    for (int i = 0; i < count; ++i) {
        const std::string name = "List " + std::to_string(i);
        // Even numbers hold both tiles and odd ones only a, so neighbouring rows differ and a mark
        // carried over to another row can be noticed.
        truth[name] = i % 2 == 0;
        playlist(name, truth[name] ? std::vector<DisplayMediaItem>{a, b} : std::vector<DisplayMediaItem>{a});
    }
    auto screen = present(host, {a, b});
    auto table = screen->listTableView.lock();
    const double page = table->bounds().height();
    // The largest offset, where the last row meets the bottom of the table.
    const double end = table->contentSize().height - page;
    ASSERT_GT(end, 6 * page);

    // Down and up again, a page per frame, without giving the checks time to answer.
    std::set<const UITableViewCell*> cellsSeen;
    for (int pass = 0; pass < 3; ++pass)
        for (double y = 0; y <= end; y += page * 0.9) {
            // Passes 0 and 2 go down and pass 1 goes up. A step of 0.9 page leaves a tenth of the
            // page in view, so some cells stay while the others are handed on.
            const double at = pass == 1 ? end - y : y;
            table->setContentOffset({0, at});
            table->layoutIfNeeded();
            for (const auto& cell : table->visibleCells()) {
                cellsSeen.insert(cell.get());
                auto addCell = std::dynamic_pointer_cast<PlaylistAddCell>(cell);
                ASSERT_TRUE(addCell);
                // Checked in one direction only: a mark may still be missing because its check has
                // not answered, but a mark on a row that lacks the items is wrong at any moment.
                EXPECT_FALSE(addCell->isInPlaylist && !truth[addCell->nameLabel.lock()->text()])
                    << "a reused cell shows a mark its row does not have";
            }
        }
    // Fewer than 40 different cells for 120 rows; with a cell of its own for each row, the checks
    // above would prove nothing about reuse.
    EXPECT_LT(cellsSeen.size(), size_t(count / 3)) << "cells are reused";
    settle(*screen);
    // With all answers in, the comparison is exact both ways: a missing mark now fails too.
    for (const auto& cell : table->visibleCells()) {
        auto addCell = std::dynamic_pointer_cast<PlaylistAddCell>(cell);
        EXPECT_EQ(addCell->isInPlaylist, truth[addCell->nameLabel.lock()->text()])
            << addCell->nameLabel.lock()->text();
        EXPECT_TRUE(showsMark(*addCell));
    }

    // Now a row or two at a time with every answer in: the cells that move over to the new
    // rows carry marks. A new row is unmarked until its own check answers, and a tap then adds
    // (a carried mark would remove from a playlist that lacks the items); the check asked
    // before the tap must not undo the tap's mark when it answers.
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    int movedFromMarked = 0, tapped = 0;
    for (int step = 0; step < 16; ++step) {
        // The marks have to be known before the move, or a cell could leave a marked row without
        // having shown its mark.
        settle(*screen);
        // What each cell showed before the move: its row and that row's mark.
        std::map<const UITableViewCell*, std::pair<std::string, bool>> before;
        // The cells' addresses serve only as keys to recognise a cell after the move and are not
        // followed.
        for (const auto& cell : table->visibleCells()) {
            auto addCell = std::dynamic_pointer_cast<PlaylistAddCell>(cell);
            before[cell.get()] = {addCell->nameLabel.lock()->text(), addCell->isInPlaylist};
        }
        // Moves by 50 and 100 points in turn, one or two rows, which makes 1200 points over the 16
        // steps.
        table->setContentOffset({0, table->contentOffset().y + 50.0 * (1 + step % 2)});
        table->layoutIfNeeded();
        std::shared_ptr<PlaylistAddCell> reused;
        for (const auto& cell : table->visibleCells()) {
            auto addCell = std::dynamic_pointer_cast<PlaylistAddCell>(cell);
            const auto name = addCell->nameLabel.lock()->text();
            auto was = before.find(cell.get());
            // Passes over cells that were not visible before, that still show the same row, or
            // whose former row had no mark; none of them could carry a mark over.
            if (was == before.end() || was->second.first == name || !was->second.second) continue;
            ++movedFromMarked;
            EXPECT_FALSE(addCell->isInPlaylist)
                << name << " shows the mark of the row its cell showed before";
            // Takes the first moved cell whose row lacks an item and which lies wholly inside the
            // table, so that its middle can be tapped. Frame and bounds are both in the table's
            // scrolled coordinates.
            if (!truth[name] && !reused && addCell->frame().maxY() <= table->bounds().maxY())
                reused = addCell;
        }
        if (!reused) continue;
        const std::string name = reused->nameLabel.lock()->text();
        // Converting to a null view gives window coordinates, which the tap needs. There is no
        // settle before the tap, so it can come while the row's own check is unanswered.
        const CGRect rect = reused->convert(reused->bounds(), nullptr);
        host.tap(CGPoint{rect.midX(), rect.midY()});
        ++tapped;
        truth[name] = true;
        // The names are unique in this test, so the name is enough to find the id.
        UUID id;
        for (const auto& p : screen->playlists)
            if (p.name == name) id = p.id;
        // The row held only a, so finding both in the store shows that the tap added and did not
        // remove.
        EXPECT_TRUE(holds(id, {a, b})) << "the tap added the items to " << name;
        // Lets the check asked before the tap answer as well; the mark must still be there
        // afterwards.
        settle(*screen);
        EXPECT_TRUE(reused->isInPlaylist) << name;
    }
    // The checks in the loop are skipped when no cell qualifies, so these two counts make sure
    // that some of them really ran.
    EXPECT_GT(movedFromMarked, 0);
    EXPECT_GT(tapped, 0);
}

TEST_F(AddToPlaylistScreen, ClosingDismissesTheScreen) {
    HeadlessHost host;
    auto screen = present(host, {tile()});
    // Makes sure that the screen is presented at first; otherwise the null expected at the end
    // would say nothing.
    EXPECT_EQ(library->presentedViewController(), screen);
    ASSERT_TRUE(host.tap(*button(*screen->view(), "addtoplaylist.close")));
    host.advance(0.6);
    EXPECT_EQ(library->presentedViewController(), nullptr);
}

} // namespace
