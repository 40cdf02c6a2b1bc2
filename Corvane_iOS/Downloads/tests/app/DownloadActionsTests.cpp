// What the downloads screen does to downloads: the delete alert, swipe actions, edit mode's
// menu and the list headers' bulk actions, over the real manager and downloads folder.
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"

using namespace downloadtests;

namespace {

// Seeds stored records, opens the screen on a headless host and then acts as the user would, by
// drags and taps or by calling the screen's delegate methods and menu handlers directly.
// Destructive choices pass through one of two questions: DownloadDeleteAlert, found among the
// window's subviews, or the shared CXAlert for cancelling. Results are read from three places that
// must agree: the manager's list, the table's rows and the files on disk. Deletions and
// cancellations finish later, so those tests wait with waitOnHost, which also moves the host's
// clock.
class DownloadActions : public DownloadScreenTest {
protected:
    // A finished download whose file is in the downloads folder.
    CXDownloadTaskInfo finishedWithFile(const std::string& name) {
        // The size of 5 matches the five characters written to the file below, and seededRecord
        // sets the written count to the same 5 for a finished record.
        auto info = seededRecord(name, DownloadTaskStatus::finished, 5);
        std::filesystem::create_directories(DirectoryConstants::downloadsDirectoryPath());
        info.downloadedPath = downloaded(name);
        std::ofstream(*info.downloadedPath) << "bytes";
        return info;
    }
    // Returns null when no delete alert is on the window, so the same helper proves both that one
    // appeared and that it went away.
    std::shared_ptr<DownloadDeleteAlert> deleteAlert() {
        for (auto& view : host->window()->subviews())
            if (auto alert = std::dynamic_pointer_cast<DownloadDeleteAlert>(view)) return alert;
        return nullptr;
    }
    // The alert is one shared object, so being attached is not enough: at alpha 0 it counts as not
    // shown.
    bool alertShown() { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() > 0; }
    // Asks the screen for the row's actions without any drag. A row with no configuration gives an
    // empty list, not a failure.
    std::vector<std::string> swipeTitles(int item) {
        std::vector<std::string> titles;
        if (auto configuration = screen->trailingSwipeActionsConfigurationForRowAt(table(), IndexPath{item, 0}))
            for (auto& action : configuration->actions) titles.push_back(action->title);
        return titles;
    }
    // Drags the row leftwards until its actions are open, and returns its buttons.
    std::vector<std::shared_ptr<UIButton>> openSwipe(int item, double distance = 120) {
        auto cell = row(item);
        // Converting to a null view gives window coordinates, which the host's drag takes.
        const CGRect r = cell->convert(cell->bounds(), nullptr);
        // Starts 20 points inside the right edge at mid-height. With the default distance of 120
        // the drag ends 140 points left of that edge.
        host->drag({r.maxX() - 20, r.midY()}, {r.maxX() - 20 - distance, r.midY()});
        return table().swipeActionButtons();
    }
    std::string text(const char* key) { return localized(key); }
    bool listed(const std::shared_ptr<CXDownloadTask>& task) { return manager->contains(task); }
};

TEST_F(DownloadActions, DeleteAlertReportsEachChoiceOnce) {
    open();
    struct Case {
        void (DownloadDeleteAlert::*press)();
        // Holds the argument of each confirm call in order: {false} is one call that keeps the
        // files, {true} one call that deletes them, and {} no call at all.
        std::vector<bool> confirmed;
        int cancelled;
    };
    const std::vector<Case> cases = {{&DownloadDeleteAlert::deleteTasksOnlyAction, {false}, 0},
                                     {&DownloadDeleteAlert::deleteTasksAndFilesAction, {true}, 0},
                                     {&DownloadDeleteAlert::cancelButtonAction, {}, 1}};
    for (const auto& c : cases) {
        // A new alert for each case, so that a second report or a leftover closure from the
        // previous case cannot mix into the counts.
        auto alert = loadFromNib<DownloadDeleteAlert>();
        std::vector<bool> confirmed;
        int cancelled = 0;
        alert->show("message");
        // The closures are set after show(), so the alert has to look them up when a button is
        // pressed and not when it appears.
        alert->confirmAction = [&](bool files) { confirmed.push_back(files); };
        alert->cancelAction = [&] { ++cancelled; };
        EXPECT_EQ(alert->msgLabel->text(), "message");
        ASSERT_EQ(deleteAlert(), alert);
        ((*alert).*(c.press))();
        // Lets the fade run to its end. The counts are read afterwards so that a second report
        // made while closing would be caught too.
        host->advance(0.5);
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_FALSE(deleteAlert()) << "faded out and removed";
    }
    // Without a confirm closure either delete choice just closes it.
    auto bare = loadFromNib<DownloadDeleteAlert>();
    bare->show("message");
    bare->deleteTasksAndFilesAction();
    host->advance(0.5);
    EXPECT_FALSE(deleteAlert());
}

TEST_F(DownloadActions, DeleteAlertNeedsAWindow) {
    auto alert = loadFromNib<DownloadDeleteAlert>();
    bool confirmed = false;
    alert->confirmAction = [&](bool) { confirmed = true; };
    // open() was not called, so there is no host window. The alert stays unattached, and the
    // missing window must not be taken for a confirmation.
    alert->show("message");
    EXPECT_FALSE(alert->superview());
    EXPECT_FALSE(confirmed);
}

TEST_F(DownloadActions, SwipeActionsFollowTheStatusAndAFullSwipeOnlyOpensThem) {
    seed({seededRecord("failed.mkv", DownloadTaskStatus::failed), seededRecord("paused.mkv", DownloadTaskStatus::suspended),
          seededRecord("prep.mkv", DownloadTaskStatus::preparing), seededRecord("done.mkv", DownloadTaskStatus::finished)});
    open();
    // Rows follow the seeding order and the finished record belongs to the other segment, so items
    // 0 to 2 are failed, paused and preparing. The removing action comes first; a preparing
    // download has no second action, since there is nothing to retry or resume.
    EXPECT_EQ(swipeTitles(0), (std::vector<std::string>{text("DownloadManager.UI.action.Delete"),
                                                        text("DownloadManager.UI.action.Retry")}));
    EXPECT_EQ(swipeTitles(1), (std::vector<std::string>{text("DownloadManager.UI.action.Cancel"),
                                                        text("DownloadManager.UI.action.Resume")}));
    EXPECT_EQ(swipeTitles(2), (std::vector<std::string>{text("DownloadManager.UI.action.Cancel")}));
    auto configuration = screen->trailingSwipeActionsConfigurationForRowAt(table(), IndexPath{1, 0});
    // With this set to true, a long drag would run the first action, here the destructive cancel,
    // without a tap.
    EXPECT_FALSE(configuration->performsFirstActionWithFullSwipe);
    EXPECT_EQ(configuration->actions[0]->style, UIContextualAction::Style::destructive);
    EXPECT_EQ(configuration->actions[1]->style, UIContextualAction::Style::normal);

    // A drag across the whole row: the actions open, nothing runs.
    auto buttons = openSwipe(1, 360);
    ASSERT_EQ(buttons.size(), 2u);
    // Neither action ran: cancel would have raised the shared alert, and resume would have moved
    // the task out of suspended.
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(manager->downloadTasks()[1]->status(), DownloadTaskStatus::suspended);

    showSegment(1);
    // The only finished record is item 0 of this segment, although it was seeded fourth.
    EXPECT_EQ(swipeTitles(0), (std::vector<std::string>{text("DownloadManager.UI.action.Delete")}));
}

TEST_F(DownloadActions, SwipeResumeQueuesTheDownloadAndClosesTheRow) {
    auto tasks = seed({seededRecord("paused.mkv", DownloadTaskStatus::suspended)});
    open();
    auto buttons = openSwipe(0);
    ASSERT_EQ(buttons.size(), 2u);
    // Buttons keep the order of the configuration's actions, so index 1 is resume and index 0 is
    // cancel.
    host->tap(*buttons[1]);
    // Read before the host's clock moves again. The start gate waits on that clock, so the task is
    // still preparing; once let through it would fail against the closed port. TearDown does that
    // later, so the gate is free for the next test.
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::preparing);
    EXPECT_FALSE(table().swipedRow());
}

TEST_F(DownloadActions, SwipeDeleteWithFilesRemovesTheFileAndTheRow) {
    auto tasks = seed({finishedWithFile("gone.mkv"), finishedWithFile("kept.mkv")});
    open();
    showSegment(1);
    auto buttons = openSwipe(0);
    ASSERT_EQ(buttons.size(), 1u);
    host->tap(*buttons[0]);
    ASSERT_TRUE(deleteAlert());
    host->tap(*deleteAlert()->deleteTasksAndFilesBtn);
    // The record leaves the manager and the row leaves the table at separate moments, so the wait
    // covers both.
    ASSERT_TRUE(waitOnHost([&] { return !listed(tasks[0]) && table().numberOfRows() == 1; }));
    // The files are checked only once the progress display has gone.
    ASSERT_TRUE(waitOnHost([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }));
    EXPECT_FALSE(std::filesystem::exists(downloaded("gone.mkv")));
    EXPECT_TRUE(std::filesystem::exists(downloaded("kept.mkv")));
    // The surviving row moves up from item 1 to item 0 and must show its own name, not that of the
    // deleted one.
    EXPECT_EQ(row(0)->fileNameLabel->text(), "kept.mkv");
}

TEST_F(DownloadActions, SwipeDeleteCancelledClosesTheRowUnchanged) {
    auto tasks = seed({finishedWithFile("kept.mkv")});
    open();
    showSegment(1);
    host->tap(*openSwipe(0)[0]);
    ASSERT_TRUE(deleteAlert());
    host->tap(*deleteAlert()->cancelBtn);
    host->advance(0.5);
    // Declining has to close the swiped row as well as the alert, or its buttons would stay open
    // over an unchanged download.
    EXPECT_FALSE(table().swipedRow());
    EXPECT_TRUE(listed(tasks[0]));
    EXPECT_TRUE(std::filesystem::exists(downloaded("kept.mkv")));
}

TEST_F(DownloadActions, SwipeCancelKeepsADownloadThatFinishedWhileAsked) {
    auto tasks = seed({seededRecord("racing.mkv", DownloadTaskStatus::suspended), seededRecord("other.mkv", DownloadTaskStatus::suspended)});
    open();
    host->tap(*openSwipe(0)[0]);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), text("DownloadManager.UI.alert.CancelMsg"));
    // It finishes while the question is open.
    auto done = finishedWithFile("racing.mkv");
    tasks[0]->updateTaskInfo([&](CXDownloadTaskInfo& info) {
        info.status = DownloadTaskStatus::finished;
        info.downloadedPath = done.downloadedPath;
    });
    // The status at this moment decides, not the one at the time of the swipe. The task has
    // finished by now, so it is kept and only moves to the other segment, which takes this table
    // from two rows to one.
    CXAlert::shared()->confirmAction();
    host->advance(0.5);
    ASSERT_TRUE(waitOnHost([&] { return table().numberOfRows() == 1; }));
    EXPECT_TRUE(listed(tasks[0]));
    EXPECT_TRUE(std::filesystem::exists(downloaded("racing.mkv")));

    // The other one is cancelled and removed.
    host->tap(*openSwipe(0)[0]);
    CXAlert::shared()->confirmAction();
    // The table is empty while the manager still holds racing.mkv, because finished downloads are
    // not listed in this segment.
    ASSERT_TRUE(waitOnHost([&] { return !listed(tasks[1]) && table().numberOfRows() == 0; }));
    table().layoutIfNeeded();
    EXPECT_TRUE(table().isShowingEmptyState());
}

TEST_F(DownloadActions, MenuCancelRemovesOnlyWhatItStopped) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::failed),
                       seededRecord("c.mkv", DownloadTaskStatus::suspended)});
    open();
    // Edit mode comes first, then the selection: the bottom item's menu acts on the rows selected
    // while editing.
    screen->startEditingAction();
    screen->handleSelectAllAction();
    auto cancel = screen->bottomActionItem()->menu->children.at(0);
    EXPECT_EQ(cancel->title, text("Menu.Cancel"));
    // The handler is called with its own action, as a tap on the menu entry would do, so no menu
    // has to be opened.
    cancel->handler(*cancel);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), text("DownloadManager.UI.alert.CancelAllMsg"));
    auto done = finishedWithFile("c.mkv");
    tasks[2]->updateTaskInfo([&](CXDownloadTaskInfo& info) {
        info.status = DownloadTaskStatus::finished;
        info.downloadedPath = done.downloadedPath;
    });
    // All three rows are still selected, but c.mkv finished after the question appeared. The
    // cancel has to judge each task anew: a.mkv and b.mkv go, c.mkv stays.
    CXAlert::shared()->confirmAction();
    ASSERT_TRUE(waitOnHost([&] { return !listed(tasks[0]) && !listed(tasks[1]); }));
    // Leaving edit mode is waited for on its own, since it need not coincide with the removals.
    ASSERT_TRUE(waitOnHost([&] { return !table().isEditing(); }));
    EXPECT_TRUE(listed(tasks[2])) << "finished while the question was open: kept";
    EXPECT_TRUE(std::filesystem::exists(downloaded("c.mkv")));
    // Three records were stored and two removed. Reading the list back shows that a relaunch would
    // find only the finished one.
    EXPECT_EQ(loadDownloadTaskInfos().size(), 1u) << "the saved list follows";
}

TEST_F(DownloadActions, MenuContinueQueuesPausedAndFailedAndLeavesEditMode) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::failed)});
    open();
    screen->startEditingAction();
    table().selectRow(IndexPath{0, 0}, false, UITableView::ScrollPosition::none);
    // As in UIKit, selecting a row in code does not tell the delegate, so the call is made by
    // hand. The screen then refreshes its bottom item for the new selection.
    screen->didSelectRowAt(table(), IndexPath{0, 0});
    auto menu = screen->bottomActionItem()->menu;
    ASSERT_EQ(menu->children.size(), 3u);
    EXPECT_EQ(menu->children[2]->title, text("Menu.Continue"));
    // Index 2 is the continue entry of the three offered for unfinished downloads; index 0 is
    // cancel.
    menu->children[2]->handler(*menu->children[2]);
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::preparing);
    EXPECT_EQ(tasks[1]->status(), DownloadTaskStatus::failed) << "not selected";
    EXPECT_FALSE(table().isEditing());
}

TEST_F(DownloadActions, MenuDeleteOnTheFinishedListKeepsFilesForTasksOnly) {
    auto tasks = seed({finishedWithFile("a.mkv"), finishedWithFile("b.mkv")});
    open();
    showSegment(1);
    screen->startEditingAction();
    screen->handleSelectAllAction();
    auto menu = screen->bottomActionItem()->menu;
    // The finished list offers a single entry, the destructive delete, where the unfinished list
    // offers three.
    ASSERT_EQ(menu->children.size(), 1u);
    EXPECT_TRUE(menu->children[0]->isDestructive());
    menu->children[0]->handler(*menu->children[0]);
    ASSERT_TRUE(deleteAlert());
    // Tasks only: the records go and the files stay, which the two existence checks at the end
    // confirm.
    deleteAlert()->deleteTasksOnlyAction();
    ASSERT_TRUE(waitOnHost([&] { return manager->downloadTasks().empty() && !table().isEditing(); }));
    EXPECT_TRUE(std::filesystem::exists(downloaded("a.mkv")));
    EXPECT_TRUE(std::filesystem::exists(downloaded("b.mkv")));
}

TEST_F(DownloadActions, HeaderFollowsTheDownloadingListAndItsBulkActions) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::failed),
                       finishedWithFile("done.mkv")});
    open();
    ASSERT_TRUE(header());
    // One download is paused and one failed, so none is running: the shared button offers to
    // continue, and cancel-all is available.
    EXPECT_EQ(header()->pauseBtn->titleLabel()->text(), text("DownloadCenter.ContinueAll.Title"));
    EXPECT_FALSE(header()->cancelBtn->isHidden());
    // One reports downloading: pause all, and no cancel-all.
    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::downloading; });
    // The report is made by hand after the status change. The header is updated by work queued on
    // the main loop, which the drain below runs.
    screen->downloadTaskDidUpdate(tasks[0]);
    host->drain();
    EXPECT_EQ(screen->downloadingHeaderView->pauseBtn->titleLabel()->text(), text("DownloadCenter.PauseAll.Title"));
    EXPECT_TRUE(screen->downloadingHeaderView->cancelBtn->isHidden());
    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::suspended; });

    // Cancel all removes every unfinished download with its partial file, and keeps the finished.
    screen->reloadList();
    // The header still hid its cancel button from the downloading state; the reload above brought
    // it back, so the tap has something to hit.
    host->tap(*header()->cancelBtn);
    ASSERT_TRUE(alertShown());
    CXAlert::shared()->confirmAction();
    ASSERT_TRUE(waitOnHost([&] { return !listed(tasks[0]) && !listed(tasks[1]); }));
    // Cancel-all works on the unfinished list only, so the finished record survives to be used by
    // the second half of the test.
    EXPECT_TRUE(listed(tasks[2]));

    // Delete all with files.
    showSegment(1);
    ASSERT_TRUE(header());
    host->tap(*header()->deleteBtn);
    ASSERT_TRUE(deleteAlert());
    EXPECT_EQ(deleteAlert()->msgLabel->text(), text("DownloadManager.UI.alert.DeleteAllMsg"));
    deleteAlert()->deleteTasksAndFilesAction();
    // The last record was done.mkv, so both the manager and the table must end up empty.
    ASSERT_TRUE(waitOnHost([&] { return manager->downloadTasks().empty() && table().numberOfRows() == 0; }));
    EXPECT_FALSE(std::filesystem::exists(downloaded("done.mkv")));
}

TEST_F(DownloadActions, ContinueAllQueuesPausedAndFailedDownloads) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::failed)});
    open();
    // The same button pauses or continues. With nothing downloading it takes the continue path,
    // and both tasks must be queued, the failed one included.
    header()->pauseOrContinueAction();
    // Queued again: preparing until the start gate lets them start.
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::preparing);
    EXPECT_EQ(tasks[1]->status(), DownloadTaskStatus::preparing);
}

} // namespace
