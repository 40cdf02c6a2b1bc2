// The playlist rename alert and the picker's row: the save rule, what is stored and announced,
// the keyboard, the row menu and its commands, and screenshots in both appearances.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

// Exercises the alert that renames a playlist and the picker's row with its menu. The fixture
// counts the change notifications, so a test can tell whether a save was announced. Playlists go
// into the shared database and are read back by id, so the checks see what was written and not the
// copy handed to the alert. A test loads the alert, sets its confirmAction if it needs one, and
// then shows it; typed text reaches the name field because showing makes it first responder.
class PlaylistWidgets : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // No queue is given, so the block runs inside the post itself. That lets a confirm action
        // already find the count raised. The block holds this, so the observer must be removed
        // before the fixture goes.
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kPlaylistItemChanged", nullptr, nullptr, [this](const Notification&) { ++announced; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(observer);
        // The keyboard height sits on the shared application and would otherwise carry over into
        // the next test.
        UIApplication::shared().softwareKeyboardHeight = 0;
    }
    // A stored playlist with a name unique to the test.
    Playlist storedPlaylist(const std::string& name) {
        auto added = LocalDBManager::shared().addPlaylist(
            name + " " + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // There are two layers to check: the call may fail, or succeed without giving a playlist.
        // A fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(added.ok() && added->has_value());
        return **added;
    }
    // Both layers are dereferenced unchecked, so call this only for a playlist known to be stored.
    Playlist stored(const UUID& id) { return **LocalDBManager::shared().fetchPlaylist(id); }
    void clearField(HeadlessHost& host, RenamePlaylistAlert& alert) {
        auto field = alert.nameTextfield.lock();
        field->setText(std::string());
        // Setting the text from code does not send editingChanged, as typing would. Without this
        // line the save button would keep its old state.
        field->sendActions(UIControlEvents::editingChanged);
        host.drain();
    }

    int announced = 0;
    NotificationToken observer;
};

TEST_F(PlaylistWidgets, SaveIsEnabledOnlyForANameWithMoreThanWhiteSpace) {
    HeadlessHost host;
    auto playlist = storedPlaylist("Road");
    auto alert = loadFromNib<RenamePlaylistAlert>();
    EXPECT_FALSE(alert->playlist);
    EXPECT_FALSE(alert->confirmAction);
    alert->show(playlist.name, playlist);
    auto field = alert->nameTextfield.lock();
    auto save = alert->saveBtn.lock();
    EXPECT_EQ(field->text(), playlist.name);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(alert->superview(), host.window().get());

    clearField(host, *alert);
    EXPECT_FALSE(save->isEnabled());
    host.type("  \n ");
    EXPECT_FALSE(save->isEnabled());
    // The field now holds "  \n x": one visible character among the white space is enough.
    host.type("x");
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(PlaylistWidgets, SavingStoresTheNameAsTypedAnnouncesItAndThenRunsTheConfirmAction) {
    HeadlessHost host;
    auto playlist = storedPlaylist("Road");
    auto alert = loadFromNib<RenamePlaylistAlert>();
    bool ranAfterFadeBegan = false;
    int confirmed = 0;
    alert->confirmAction = [&] {
        ++confirmed;
        // The three conditions fix the order: the announcement has been made, the fade has set its
        // final alpha, and the alert is not yet removed from its superview.
        ranAfterFadeBegan = alert->alpha() < 0.01 && alert->superview() != nullptr && announced == 1;
    };
    alert->show(playlist.name, playlist);
    host.advance(0.5);
    clearField(host, *alert);
    // The leading spaces and the trailing newline must reach the database, since the name is not
    // trimmed on saving.
    const std::string typed = "  Summer trip \n";
    host.type(typed);
    ASSERT_TRUE(host.tap(*alert->saveBtn.lock()));
    // No time has passed since the tap: the action runs with the tap and does not wait for the
    // fade to end.
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(ranAfterFadeBegan);
    EXPECT_EQ(stored(playlist.id).name, typed);
    host.advance(0.25);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(PlaylistWidgets, CancelWritesNothingAndRunsNothing) {
    HeadlessHost host;
    auto playlist = storedPlaylist("Keep");
    // Keeping the old row allows its update date to be compared too, which would reveal a write
    // even if the name were the same.
    const auto before = stored(playlist.id);
    auto alert = loadFromNib<RenamePlaylistAlert>();
    bool confirmed = false;
    alert->confirmAction = [&] { confirmed = true; };
    alert->show(playlist.name, playlist);
    host.type("changed");
    host.advance(0.5);
    ASSERT_TRUE(host.tap(*button(*alert, "renameplaylist.cancel")));
    host.advance(0.25);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(stored(playlist.id).name, before.name);
    EXPECT_EQ(stored(playlist.id).updateDate, before.updateDate);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(PlaylistWidgets, ARenameOfAGonePlaylistStoresNothingButStillFinishes) {
    HeadlessHost host;
    // This playlist is never added to the database, so its id matches no row.
    Playlist gone;
    gone.name = "Gone";
    auto alert = loadFromNib<RenamePlaylistAlert>();
    bool confirmed = false;
    alert->confirmAction = [&] { confirmed = true; };
    alert->show(gone.name, gone);
    host.type("!");
    host.advance(0.5);
    ASSERT_TRUE(host.tap(*alert->saveBtn.lock()));
    EXPECT_TRUE(confirmed);
    // Neither the announcement nor the confirm action depends on a row having been changed, and
    // the rename does not create the missing row.
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(LocalDBManager::shared().fetchPlaylist(gone.id)->has_value());
}

TEST_F(PlaylistWidgets, TheCardFollowsTheKeyboard) {
    HeadlessHost host;
    // The alert over the screen that opens it.
    auto behind = std::make_shared<AddToPlaylistVC>();
    host.setRoot(behind);
    // The height must be set before the alert is shown, because showing focuses the field and
    // brings up the keyboard.
    UIApplication::shared().softwareKeyboardHeight = 300;
    auto playlist = storedPlaylist("Keys");
    auto alert = loadFromNib<RenamePlaylistAlert>();
    const double centred = alert->bottomConstraint->constant();
    // The constant is the gap below the card. On a screen 844 points high, a card of 200 points
    // would be centred by 422 - 100 = 322.
    EXPECT_DOUBLE_EQ(centred, 844 / 2.0 - alert->alertView->bounds().height() / 2);
    alert->show(playlist.name, playlist);
    host.advance(0.5);
    // The card rests 12 points above the keyboard, at 312, whatever its own height.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), 300 + 12);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("rename-playlist-alert-light")), std::nullopt);
    host.setDarkAppearance(true);
    host.drain();
    ASSERT_EQ(host.saveSnapshot(screenshotPath("rename-playlist-alert-dark")), std::nullopt);
    alert->nameTextfield.lock()->resignFirstResponder();
    host.drain();
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), centred);
}

TEST_F(PlaylistWidgets, TheRowButtonOpensItsMenuAtOnceWithRenameAndADestructiveDelete) {
    HeadlessHost host;
    auto cell = loadFromNib<PlaylistAddCell>();
    EXPECT_FALSE(cell->isInPlaylist);
    EXPECT_FALSE(cell->editAction);
    EXPECT_FALSE(cell->deleteAction);
    auto button = cell->editBtn.lock();
    ASSERT_TRUE(button && button->menu);
    // The menu opens on a plain tap and needs no long press.
    EXPECT_TRUE(button->showsMenuAsPrimaryAction);
    const auto& commands = button->menu->children;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->title, localized("Playlist.Edit"));
    EXPECT_EQ(commands[0]->imageName, "pencil");
    EXPECT_FALSE(commands[0]->isDestructive());
    EXPECT_EQ(commands[1]->title, localized("Playlist.Delete"));
    EXPECT_EQ(commands[1]->imageName, "trash");
    EXPECT_TRUE(commands[1]->isDestructive());
    EXPECT_TRUE(commands[0]->image && commands[1]->image);

    cell->setFrame({0, 100, 390, 60});
    // The row needs a frame and a window before a tap can reach its button.
    host.window()->addSubview(cell);
    host.drain();
    ASSERT_TRUE(host.tap(*button));
    auto menu = UIMenuView::current();
    ASSERT_TRUE(menu);
    menu->choose(localized("Playlist.Delete")); // no delete action set: nothing happens
    EXPECT_FALSE(UIMenuView::current());

    // Set after the menu was built, replaced for the next row: the latest ones run.
    std::vector<std::string> calls;
    cell->editAction = [&] { calls.push_back("edit row 1"); };
    // The second assignment stands for a row being reused. The menu looks up the row's action when
    // a command is chosen, so "edit row 1" must never appear in the calls.
    cell->editAction = [&] { calls.push_back("edit row 2"); };
    cell->deleteAction = [&] { calls.push_back("delete row 2"); };
    host.tap(*button);
    host.tap(*UIMenuView::current()->row(localized("Playlist.Edit")));
    host.tap(*button);
    host.tap(*UIMenuView::current()->row(localized("Playlist.Delete")));
    EXPECT_EQ(calls, (std::vector<std::string>{"edit row 2", "delete row 2"}));
}

} // namespace
