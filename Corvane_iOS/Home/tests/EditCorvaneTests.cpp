// The home section editor on the app's real store, presented from the home screen's menu:
// rows and switches as stored (or the defaults), reordering by dragging the grip, toggles that
// write nothing, Done saving order and switches so that the home screen rebuilds, a refused
// save keeping the editor open with the error alert, and Cancel leaving store and screen alone.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Home/EditCorvaneCell.h"
#include "Corvane_iOS/Home/EditCorvaneVC.h"
#include "Corvane_iOS/SharedUI/CXAlertType.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <sqlite3.h>

namespace {

using T = MediaDisplayType;

// Counts the kHomeResourceChanged notifications posted while a test runs, and gives the tests
// helpers to fill the store, open the editor, read its rows and compare them with what is stored.
class EditCorvane : public HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        // The closure captures the fixture, so TearDown has to remove the observer before the
        // fixture is destroyed.
        token = NotificationCenter::defaultCenter()->addObserver(kHomeResourceChanged, nullptr, nullptr,
                                                                  [this](const Notification&) { ++changes; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(token);
        // The trigger lives in the store file, not in the test object. A test that stops before
        // its own DROP would otherwise leave later tests with a store that refuses updates; IF
        // EXISTS lets the same line run after tests that never made one.
        sql("DROP TRIGGER IF EXISTS refuse");
        HomeScreenTest::TearDown();
    }

    static void sql(const char* statement) {
        // Opens a second SQLite connection to the store's own file, so that a statement can change
        // the database underneath the running store.
        const std::string path =
            LocalDBManager::shared().coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Rows stored before the test proper; their own notification is not counted.
    static void storeRows(const HomeRowList& rows, int& changes) {
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), rows));
        // The notification of this save arrives through the main loop. It is drained first and the
        // counter cleared after; the other way round, it would be counted later as one of the
        // editor's.
        MainLoop::drain();
        changes = 0;
    }

    // The home screen's menu entry, tapped: the editor it presents, on screen.
    std::shared_ptr<EditCorvaneVC> openEditor() {
        // A test that needs the home screen before the editor calls show() itself; the others get
        // it here.
        if (!home) show();
        EXPECT_TRUE(host->tap(*home->actionMenuBtn));
        host->drain();
        auto menu = UIMenuView::current();
        EXPECT_TRUE(menu);
        if (!menu) return nullptr;
        auto row = menu->row(localized("Home.Action.EditCorvane"));
        EXPECT_TRUE(row && host->tap(*row));
        // Lets the presentation finish, so that the editor is on screen and can take taps.
        host->advance(1);
        host->drain();
        auto editor = std::dynamic_pointer_cast<EditCorvaneVC>(nav->presentedViewController());
        EXPECT_TRUE(editor);
        // Lays the table out at once, so that cell() finds the first rows without each test asking
        // for it.
        if (editor) editor->corvaneDisplayTypesTableView.lock()->layoutIfNeeded();
        return editor;
    }
    static std::shared_ptr<UITableView> table(EditCorvaneVC& editor) { return editor.corvaneDisplayTypesTableView.lock(); }
    // Gives null for a row that has no cell at the moment, such as one scrolled out of view. A
    // caller that wants a row further down scrolls to it first, as shown() does.
    static std::shared_ptr<EditCorvaneCell> cell(EditCorvaneVC& editor, int row) {
        return std::dynamic_pointer_cast<EditCorvaneCell>(table(editor)->cellForRow({row, 0}));
    }
    // What the rows show, top to bottom: kind title and switch.
    static std::vector<std::pair<std::string, bool>> shown(EditCorvaneVC& editor) {
        std::vector<std::pair<std::string, bool>> out;
        auto t = table(editor);
        t->layoutIfNeeded();
        for (int r = 0; r < t->numberOfRows(); ++r) {
            // Brings each row to 10 points below the top, so that it has a cell to read. A row
            // starting at 600 gives the offset 590; the first row would give -10 and is held at 0.
            t->setContentOffset({0, std::max(0.0, t->rectForRow({r, 0})->minY() - 10)});
            t->layoutIfNeeded();
            auto c = cell(editor, r);
            EXPECT_TRUE(c) << r;
            if (!c) continue;
            out.emplace_back(c->displayTypeLabel.lock()->text(), c->selectBtn.lock()->isSelected());
        }
        // Goes back to the top, because the drags and taps that follow in the tests work on the
        // first rows.
        t->setContentOffset({0, 0});
        t->layoutIfNeeded();
        return out;
    }
    static std::vector<std::pair<std::string, bool>> expected(const HomeRowList& rows) {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& [type, on] : rows) out.emplace_back(title(type), on);
        return out;
    }
    // The stored rows by ascending sequence, with their switches and sequences.
    static std::vector<std::tuple<T, bool, int64_t>> stored() {
        std::vector<std::tuple<T, bool, int64_t>> out;
        // With false the result holds the switched-off rows too, which the tests read back to see
        // that a switch was saved.
        auto rows = LocalDBManager::shared().fetchHomeResourceDisplayTypes(false);
        EXPECT_TRUE(rows);
        // A row without a sequence is listed with -1, a place no test expects, so it fails the
        // comparison instead of passing for the first row.
        if (rows)
            for (const auto& r : *rows) out.emplace_back(r.mediaDisplayType, r.isEnable, r.sequence.value_or(-1));
        return out;
    }
    // Drags row `from`'s grip until its middle is over row `over`'s middle.
    void dragGrip(EditCorvaneVC& editor, int from, int over) {
        auto t = table(editor);
        const CGRect a = *t->rectForRow({from, 0}), b = *t->rectForRow({over, 0});
        // The grip is at the row's right end, so the drag starts 20 points in from that edge.
        // Converting to nullptr gives window coordinates, which the host's touches use.
        const CGPoint start = t->convert({a.maxX() - 20, a.midY()}, nullptr);
        // Ends 4 points past the middle of the target row, in the direction of the drag: below it
        // when row 0 goes over row 3, above it when row 5 goes over row 1. Ending exactly on the
        // middle would leave it open which side the row falls.
        const CGPoint end = t->convert({a.maxX() - 20, b.midY() + (over > from ? 4 : -4)}, nullptr);
        host->drag(start, end, 12);
        host->drain();
        t->layoutIfNeeded();
    }
    void tapDone(EditCorvaneVC& editor) {
        ASSERT_TRUE(host->tap(*editor.view()->viewWithIdentifier("editcorvane.done")));
        host->advance(1);
        host->drain();
    }

    NotificationToken token;
    int changes = 0;
};

// Opening the editor on an empty store only shows the defaults; they become stored rows when Done
// is tapped, even though nothing was edited.
TEST_F(EditCorvane, AnEmptyStoreListsTheThirteenDefaultsAndDoneStoresThemInThatOrder) {
    ASSERT_TRUE(stored().empty());
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(shown(*editor), expected(allHomeRows()));
    EXPECT_TRUE(stored().empty()) << "opening writes nothing";
    tapDone(*editor);
    EXPECT_FALSE(nav->presentedViewController());
    std::vector<std::tuple<T, bool, int64_t>> want;
    // Relies on the kinds being numbered 0 to 12 in their default order, so that T(i) is the kind
    // expected at place i, with i as its sequence.
    for (int64_t i = 0; i < 13; ++i) want.emplace_back(T(i), true, i);
    EXPECT_EQ(stored(), want);
    // One notification for the whole save, not one for each of the thirteen rows.
    EXPECT_EQ(changes, 1);
}

TEST_F(EditCorvane, EveryRowIsAlwaysReorderingWithoutEditingControlOrIndentation) {
    storeRows(kPartlyDisabledHomeRows, changes);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    auto t = table(*editor);
    EXPECT_TRUE(t->isEditing());
    EXPECT_EQ(shown(*editor), expected(kPartlyDisabledHomeRows));
    for (auto& c : t->visibleCells()) {
        ASSERT_TRUE(c->reorderControl());
        EXPECT_EQ(c->reorderControl()->superview(), c.get());
        EXPECT_EQ(c->editingIndentation(), 0);
        EXPECT_EQ(c->contentView()->frame().minX(), 0);
        // The content starts at the left edge and gives up only the width of the grip on the
        // right; no room is taken for a delete or insert control.
        EXPECT_DOUBLE_EQ(c->contentView()->frame().maxX(), c->bounds().width() - UITableView::reorderControlWidth);
        EXPECT_EQ(c->selectionStyle, UITableViewCell::SelectionStyle::none);
        EXPECT_TRUE(c->isEditing());
    }
    // A tap on the row (not its button) selects nothing and changes nothing.
    auto first = cell(*editor, 0);
    // Read before the tap and compared afterwards, since the stored rows include switched-off ones
    // and the first row's state is not what matters here.
    const bool wasOn = first->selectBtn.lock()->isSelected();
    ASSERT_TRUE(host->tap(*first->displayTypeLabel.lock()));
    host->drain();
    EXPECT_FALSE(t->indexPathForSelectedRow());
    EXPECT_EQ(first->selectBtn.lock()->isSelected(), wasOn);
}

TEST_F(EditCorvane, DraggingTheGripMovesRowsAndDoneStoresTheNewPlaces) {
    storeRows(allHomeRows(), changes);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    // Row 0 down over row 3, then row 5 up over row 1.
    dragGrip(*editor, 0, 3);
    HomeRowList rows = allHomeRows();
    // Repeats the drag on the expected list: the first four entries 0, 1, 2, 3 become 1, 2, 3, 0,
    // and the rest stay.
    std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + 4);
    EXPECT_EQ(shown(*editor), expected(rows));
    dragGrip(*editor, 5, 1);
    // The entry at place 5 moves to place 1, and those at places 1 to 4 each go one further down.
    std::rotate(rows.begin() + 1, rows.begin() + 5, rows.begin() + 6);
    EXPECT_EQ(shown(*editor), expected(rows));
    // The editor's lists follow the table.
    ASSERT_EQ(editor->displayTypeList.size(), 13u);
    // The list has to match the visible rows after both moves, not just after the first; a move
    // applied with wrong places would show here even if the table looks right.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(editor->displayTypeList[i].mediaDisplayType, rows[i].first) << i;
    // A drag that starts off the grip scrolls or does nothing; it moves no row.
    auto t = table(*editor);
    const CGRect r0 = *t->rectForRow({0, 0});
    // At x = 60 the touch lands on the row's content, far from the grip at the right end.
    host->drag(t->convert({60, r0.midY()}, nullptr), t->convert({60, r0.midY() + 120}, nullptr), 12);
    host->drain();
    EXPECT_EQ(shown(*editor), expected(rows));
    EXPECT_EQ(changes, 0);
    auto before = stored();

    tapDone(*editor);
    EXPECT_FALSE(nav->presentedViewController());
    // The sequences are numbered afresh from 0 in the new order; a moved row does not keep the
    // number it had.
    std::vector<std::tuple<T, bool, int64_t>> want;
    for (size_t i = 0; i < rows.size(); ++i) want.emplace_back(rows[i].first, true, int64_t(i));
    EXPECT_EQ(stored(), want);
    EXPECT_NE(stored(), before);
    // The home screen rebuilds with the new order.
    ASSERT_TRUE(MainLoop::runUntil([&] { return changes == 1 && !home->isRefreshingData; }, kHomeWait));
    waitForRebuild();
}

TEST_F(EditCorvane, MovingTheFirstRowToTheEndGivesItTheLastPlace) {
    storeRows(allHomeRows(), changes);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    // Through the data source, as the table reports a drag to the end.
    editor->moveRowAt(*table(*editor), {0, 0}, {12, 0});
    tapDone(*editor);
    auto rows = stored();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.back(), std::make_tuple(T::recentlyPlayed, true, int64_t(12)));
    // The twelve others close the gap: kind 1 gets place 0, and so on up to kind 12 at place 11.
    for (int64_t i = 0; i < 12; ++i) EXPECT_EQ(rows[size_t(i)], std::make_tuple(T(i + 1), true, i));
}

TEST_F(EditCorvane, TogglesWriteNothingUntilDoneAndTheHomeScreenRebuildsWithThem) {
    seedHomeLibrary(LocalDBManager::shared());
    // Seeding may post notifications of its own. They are drained and the counter cleared before
    // the test starts counting.
    MainLoop::drain();
    changes = 0;
    storeRows(allHomeRows(), changes);
    show();
    const auto rowsBefore = shownRows();
    // The movies row has to be on screen beforehand, or its absence at the end would prove
    // nothing.
    ASSERT_NE(std::find(rowsBefore.begin(), rowsBefore.end(), T::allMovies), rowsBefore.end());
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    auto tapButton = [&](int row) {
        // The cell is looked up anew for each tap, so the closure holds on to no cell the table
        // may have replaced.
        auto c = cell(*editor, row);
        ASSERT_TRUE(c);
        ASSERT_TRUE(host->tap(*c->selectBtn.lock()));
        host->drain();
    };
    // All movies off; recently added off and on again (stays on).
    tapButton(2);
    tapButton(1);
    tapButton(1);
    EXPECT_FALSE(cell(*editor, 2)->selectBtn.lock()->isSelected());
    EXPECT_TRUE(cell(*editor, 1)->selectBtn.lock()->isSelected());
    // No row has been dragged here, so the row number is also the index in the editor's list and
    // in the stored rows.
    EXPECT_FALSE(editor->displayTypeList[2].isEnable);
    EXPECT_TRUE(std::get<1>(stored()[2])) << "nothing is written before Done";
    EXPECT_EQ(changes, 0);

    tapDone(*editor);
    EXPECT_FALSE(nav->presentedViewController());
    auto rows = stored();
    EXPECT_FALSE(std::get<1>(rows[2]));
    EXPECT_TRUE(std::get<1>(rows[1]));
    ASSERT_TRUE(MainLoop::runUntil([&] { return changes == 1; }, kHomeWait));
    // The notification comes first and the rebuild follows later. Checking isRefreshingData alone
    // could succeed before the rebuild has begun, so the wait also requires the movies row to be
    // gone.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto now = shownRows();
            return !home->isRefreshingData && std::find(now.begin(), now.end(), T::allMovies) == now.end();
        },
        kHomeWait));
    // The row tapped twice ended switched on and must have survived the rebuild that removed its
    // neighbour.
    auto after = shownRows();
    EXPECT_NE(std::find(after.begin(), after.end(), T::recentlyAdd), after.end());
}

TEST_F(EditCorvane, SwitchingEveryRowOffLeavesTheHomeScreenWithoutLibraryRows) {
    seedHomeLibrary(LocalDBManager::shared());
    MainLoop::drain();
    changes = 0;
    show();
    ASSERT_FALSE(shownRows().empty());
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    auto t = table(*editor);
    // No rows were stored in this test, so the editor starts from its thirteen switched-on
    // defaults and one tap on each turns them all off. Each row is scrolled into view first, since
    // a row out of view has no button to tap.
    for (int r = 0; r < 13; ++r) {
        t->setContentOffset({0, std::max(0.0, t->rectForRow({r, 0})->minY() - 10)});
        t->layoutIfNeeded();
        auto c = cell(*editor, r);
        ASSERT_TRUE(c) << r;
        ASSERT_TRUE(host->tap(*c->selectBtn.lock()));
        host->drain();
    }
    tapDone(*editor);
    for (const auto& row : stored()) EXPECT_FALSE(std::get<1>(row));
    ASSERT_TRUE(MainLoop::runUntil([&] { return changes == 1 && !home->isRefreshingData && shownRows().empty(); },
                                   kHomeWait));
}

TEST_F(EditCorvane, CancelLeavesStoreAndHomeScreenAsTheyWere) {
    seedHomeLibrary(LocalDBManager::shared());
    MainLoop::drain();
    changes = 0;
    storeRows(kPartlyDisabledHomeRows, changes);
    show();
    const auto rowsBefore = shownRows();
    const auto storedBefore = stored();
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    // One move and one switch, so that Cancel has both kinds of edit to drop.
    dragGrip(*editor, 0, 2);
    ASSERT_TRUE(host->tap(*cell(*editor, 1)->selectBtn.lock()));
    host->drain();
    ASSERT_TRUE(host->tap(*editor->view()->viewWithIdentifier("editcorvane.cancel")));
    host->advance(1);
    host->drain();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(shownRows(), rowsBefore);
    // The next presentation reads the store again: none of the dropped edits.
    auto again = openEditor();
    ASSERT_TRUE(again);
    // The first editor is still held by this test, so its address cannot be reused and the
    // comparison really tells two objects apart.
    EXPECT_NE(again, editor);
    EXPECT_EQ(shown(*again), expected(kPartlyDisabledHomeRows));
}

TEST_F(EditCorvane, ARefusedSaveKeepsTheEditorOpenWithItsEditsAndShowsTheError) {
    storeRows(allHomeRows(), changes);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    dragGrip(*editor, 0, 3);
    ASSERT_TRUE(host->tap(*cell(*editor, 0)->selectBtn.lock()));
    host->drain();
    // Both states are taken before the save is tried: what the editor must go on showing, and what
    // the store must go on holding.
    const auto edited = shown(*editor);
    const auto storedBefore = stored();
    // The thirteen rows are already stored, so saving them again updates them and meets the
    // trigger; on an empty store the save would insert and pass it by. RAISE(ABORT) undoes the
    // statement and returns an error to the store.
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON \"HomeResourceEntity\" BEGIN SELECT RAISE(ABORT, 'refused'); END");

    tapDone(*editor);
    EXPECT_EQ(nav->presentedViewController(), editor) << "a refused save must not close the editor";
    auto alert = CXAlert::shared();
    EXPECT_TRUE(alert->superview());
    EXPECT_EQ(alert->titleLabel->text(), title(CXAlertType::error));
    EXPECT_EQ(alert->messageLabel->text(), localized("Home.EditCorvane.SaveFailed"));
    EXPECT_EQ(shown(*editor), edited);
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(changes, 0);

    // Once the store takes writes again, Done saves the same edits and closes.
    alert->confirmAction();
    host->advance(1);
    host->drain();
    // Only the trigger is removed; the editor is the same one with its edits untouched, so the
    // second Done shows that they outlived the failure.
    sql("DROP TRIGGER refuse");
    tapDone(*editor);
    EXPECT_FALSE(nav->presentedViewController());
    auto rows = stored();
    ASSERT_EQ(rows.size(), 13u);
    // The switch was tapped after the drag, when recentlyAdd had moved up to row 0. So recentlyAdd
    // is the one stored as off, while recentlyPlayed lies at place 3.
    EXPECT_EQ(std::get<0>(rows[0]), T::recentlyAdd);
    EXPECT_FALSE(std::get<1>(rows[0]));
    EXPECT_EQ(std::get<0>(rows[3]), T::recentlyPlayed);
    // The refused attempt posted nothing, so the count is 1 and not 2.
    EXPECT_EQ(changes, 1);
}

TEST_F(EditCorvane, ACellOutlivingItsEditorOrWithoutAKindOnlyFlipsItsButton) {
    storeRows(allHomeRows(), changes);
    std::shared_ptr<EditCorvaneCell> kept;
    {
        // The block ends the test's own hold on the editor while kept keeps the cell alive beyond
        // it.
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        kept = cell(*editor, 0);
        ASSERT_TRUE(kept);
        // Without a kind: the button flips, the lists stay.
        kept->displayType.reset();
        auto button = kept->selectBtn.lock();
        const bool was = button->isSelected();
        // Calls the action directly instead of tapping, as the test does again below when the cell
        // is no longer on screen.
        kept->selectDisplayTypeAction(button.get());
        EXPECT_NE(button->isSelected(), was);
        EXPECT_TRUE(editor->displayTypeList[0].isEnable);
        ASSERT_TRUE(host->tap(*editor->view()->viewWithIdentifier("editcorvane.cancel")));
        host->advance(1);
        host->drain();
    }
    // The editor is gone; the cell's closure calls into nothing.
    kept->displayType = T::recentlyPlayed;
    auto button = kept->selectBtn.lock();
    // The outlet is weak, but the kept cell still owns its views, so the button is there to be
    // locked.
    ASSERT_TRUE(button);
    kept->selectDisplayTypeAction(button.get());
    EXPECT_EQ(changes, 0);
    // The kind is set again this time, yet neither the store nor the counter changes: with no
    // editor to receive it, the flip stays in the button.
    EXPECT_TRUE(std::get<1>(stored()[0]));
}

} // namespace

namespace {

// Saves the editor in light and dark, then in the middle of a drag.
TEST_F(EditCorvane, Screenshots) {
    storeRows(kPartlyDisabledHomeRows, changes);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(host->saveSnapshot(screenshotPath("home-editor-light")), std::nullopt);
    host->setDarkAppearance(true);
    ASSERT_EQ(host->saveSnapshot(screenshotPath("home-editor-dark")), std::nullopt);
    // A row held by its grip halfway down, the others making room.
    auto t = table(*editor);
    const CGRect r = *t->rectForRow({1, 0});
    const CGPoint start = t->convert(CGPoint{r.maxX() - 20, r.midY()}, nullptr);
    auto window = host->window();
    // The touches are sent one by one because the picture needs the row still held; dragGrip
    // carries its drag through to the end.
    window->sendTouch(UITouch::Phase::began, start);
    for (int step = 1; step <= 8; ++step) {
        // Eight moves of 10 points, 16 ms apart, take the finger 80 points down in the pace of a
        // real drag.
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y + 10.0 * step});
        host->advance(0.016);
    }
    host->drain();
    // Makes sure that the table has really picked the row up before the picture is taken.
    ASSERT_TRUE(t->reorderingRow());
    ASSERT_EQ(host->saveSnapshot(screenshotPath("home-editor-dragging-dark")), std::nullopt);
    // Cancels at the point the last move reached, 80 points below the start, so that no touch is
    // left open when the test ends.
    window->sendTouch(UITouch::Phase::cancelled, {start.x, start.y + 80});
    host->drain();
}

} // namespace

#include "tests/support/DesktopWindow.h"

namespace {

using namespace desktop;

// The editor in the real window, used with the mouse: a click on a row's button, a drag on a
// row's grip, a click on Done.
TEST(EditCorvaneWindow, TheMouseTogglesReordersAndSaves) {
    // This test stands outside the fixture, so it empties the store and stores the default rows
    // itself.
    ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    Window desktop(10);
    auto editor = std::make_shared<EditCorvaneVC>();
    ASSERT_EQ(desktop.open({375, 667}, editor), std::nullopt);
    desktop.host.runOnce(0.01);
    auto table = editor->corvaneDisplayTypesTableView.lock();
    ASSERT_TRUE(table);
    table->layoutIfNeeded();
    auto toggle = std::dynamic_pointer_cast<EditCorvaneCell>(table->cellForRow({1, 0}))->selectBtn.lock();
    click(desktop.centre(*toggle));
    // The click travels through the window's event loop, so the test pumps until the editor's list
    // shows the change instead of reading it at once.
    ASSERT_TRUE(desktop.pump([&] { return !editor->displayTypeList[1].isEnable; }));

    const CGRect r0 = *table->rectForRow({0, 0}), r3 = *table->rectForRow({3, 0});
    const CGPoint from = table->convert(CGPoint{r0.maxX() - 20, r0.midY()}, nullptr);
    const CGPoint to = table->convert(CGPoint{r0.maxX() - 20, r3.midY() + 4}, nullptr);
    button(SDL_MOUSEBUTTONDOWN, from);
    // Twelve equal steps: the first covers a twelfth of the way and the last lands exactly on the
    // end point, where the button is then released.
    for (int step = 1; step <= 12; ++step)
        drag({from.x, from.y + (to.y - from.y) * step / 12});
    button(SDL_MOUSEBUTTONUP, to);
    ASSERT_TRUE(desktop.pump([&] { return editor->displayTypeList[3].mediaDisplayType == MediaDisplayType::recentlyPlayed; }));

    auto done = editor->view()->viewWithIdentifier("editcorvane.done");
    click(desktop.centre(*done));
    // Reads the store afresh at each call, so the wait below sees the rows as soon as Done has
    // written them.
    auto stored = [] { return *LocalDBManager::shared().fetchHomeResourceDisplayTypes(false); };
    ASSERT_TRUE(desktop.pump([&] { return stored()[3].mediaDisplayType == MediaDisplayType::recentlyPlayed; }));
    const auto rows = stored();
    EXPECT_EQ(rows[0].mediaDisplayType, MediaDisplayType::recentlyAdd);
    // recentlyAdd was switched off at row 1 and moved up to row 0 when the first row was dragged
    // past it; its switch has to travel with it.
    EXPECT_FALSE(rows[0].isEnable);
    EXPECT_EQ(rows[3].sequence, 3);
}

} // namespace
