// The downloads screen over the real manager: its two lists, the storage labels, the SMB
// notice, redraws on the manager's updates, edit mode and plays of finished videos.
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/VolumeCapacity.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/Peers.h"

#include <limits>
#include <thread>

using namespace downloadtests;

namespace {

// Opens the screen on a manager rebuilt from seeded records and compares rows, header and labels
// with them. Updates take one path: a task is changed, downloadTaskDidUpdate is called, often from
// another thread, and the screen queues a pass on the main loop that redraws the rows concerned.
// Tests therefore join the thread first and then drain the host before reading anything. One test
// runs a real transfer from a slow local server instead of calling the reports by hand, and the
// last ones cover selection and the plays caught by the fixture's hook.
class DownloadScreen : public DownloadScreenTest {};

TEST_F(DownloadScreen, ListsRunningAndFinishedDownloadsInTheirSegments) {
    seed({seededRecord("prep.mkv", DownloadTaskStatus::preparing), seededRecord("done1.mkv", DownloadTaskStatus::finished),
          seededRecord("paused.mkv", DownloadTaskStatus::suspended, 2'000'000, 400'000),
          seededRecord("failed.mkv", DownloadTaskStatus::failed, 2'000'000, 100'000),
          seededRecord("done2.srt", DownloadTaskStatus::finished, 1'000)});
    open();
    EXPECT_EQ(screen->segmentControl->titleForSegment(0), localized("DownloadManager.UI.status.Downloading"));
    // The three unfinished records keep their seeding order, with the two finished ones left out
    // and not shown as gaps.
    ASSERT_EQ(table().numberOfRows(), 3);
    EXPECT_EQ(row(0)->fileNameLabel->text(), "prep.mkv");
    EXPECT_EQ(row(1)->fileNameLabel->text(), "paused.mkv");
    EXPECT_EQ(row(2)->fileNameLabel->text(), "failed.mkv");
    // The expected share is computed in float and then widened. The float nearest to 0.2 differs
    // from the double 0.2 by more than EXPECT_DOUBLE_EQ allows, so a plain 0.2 would not match.
    EXPECT_DOUBLE_EQ(row(1)->circleProgress->progress(), double(400'000.f / 2'000'000.f));
    ASSERT_TRUE(header());
    EXPECT_FALSE(header()->pauseBtn->isHidden());

    showSegment(1);
    EXPECT_EQ(screen->displayType, DownloadCenterVC::DownloadDisplayType::downloaded);
    ASSERT_EQ(table().numberOfRows(), 2);
    EXPECT_EQ(row(0)->fileNameLabel->text(), "done1.mkv");
    EXPECT_EQ(row(0)->detailInfoLabel->text(), byteCountString(2'000'000));
    EXPECT_TRUE(row(0)->statusBtn->isHidden());
    ASSERT_TRUE(header());
    EXPECT_FALSE(header()->deleteBtn->isHidden());
    EXPECT_TRUE(header()->pauseBtn->isHidden());
}

// The list header is built once and handed out again by the table, on every reload and in
// both segments, showing the buttons of the list it heads.
TEST_F(DownloadScreen, ReloadsAndSegmentSwitchesReuseTheOneListHeader) {
    auto tasks = seed({seededRecord("paused.mkv", DownloadTaskStatus::suspended, 2'000'000, 400'000),
                       seededRecord("done.mkv", DownloadTaskStatus::finished)});
    open();
    // Kept as a pointer, so the later comparisons are about the same object and not an
    // equal-looking new one.
    const auto first = header();
    ASSERT_TRUE(first);
    screen->reloadList();
    EXPECT_EQ(header(), first);
    // A finished report reloads the list and the storage labels.
    std::thread([&] { screen->downloadTaskDidUpdate(tasks[1]); }).join();
    host->drain();
    EXPECT_EQ(header(), first);
    showSegment(1);
    EXPECT_EQ(header(), first);
    // Since the header is reused, each switch has to show one set of buttons and hide the other;
    // otherwise the previous segment's buttons would stay.
    EXPECT_FALSE(first->deleteBtn->isHidden());
    EXPECT_TRUE(first->pauseBtn->isHidden());
    showSegment(0);
    EXPECT_EQ(header(), first);
    EXPECT_FALSE(first->pauseBtn->isHidden());
}

TEST_F(DownloadScreen, AnEmptyListShowsTheEmptyStateWithNoHeaderInBothSegments) {
    open();
    for (int segment : {0, 1}) {
        showSegment(segment);
        table().layoutIfNeeded();
        EXPECT_TRUE(table().isShowingEmptyState()) << segment;
        // numeric_limits<double>::min() is the smallest positive normal value, not a negative
        // number: a height too small to see, yet not 0.
        EXPECT_EQ(screen->heightForHeaderInSection(table(), 0), std::numeric_limits<double>::min());
        EXPECT_EQ(screen->heightForFooterInSection(table(), 0), std::numeric_limits<double>::min());
        EXPECT_FALSE(header());
    }
    EXPECT_EQ(table().emptyStateView()->titleLabel()->text(), localized("DownloadCenter.Empty.Title"));
}

TEST_F(DownloadScreen, StorageLabelsShowTheHomeVolume) {
    open();
    auto capacity = VolumeCapacity::ofHomeVolume();
    ASSERT_TRUE(capacity);
    // Only the first two characters are compared. Free space can change between the screen's
    // reading and this one, which would alter the later digits.
    EXPECT_NE(screen->availableStorageLabel->text().find(byteCountString(capacity->availableForImportantUsage).substr(0, 2)),
              std::string::npos)
        << screen->availableStorageLabel->text();
    // Used share is total minus available, over total: with 100 units in all and 25 available it
    // is 0.75. The tolerance of 0.01 leaves room for space that changes between the two readings.
    const float used = float(capacity->total - capacity->availableForImportantUsage) / float(capacity->total);
    EXPECT_NEAR(screen->storageProgressBar->progress(), used, 0.01);
    EXPECT_FALSE(screen->usedStorageLabel->text().empty());
}

TEST_F(DownloadScreen, AppearingClearsTheBadge) {
    // Set before the screen opens, so only its appearing can bring the number back to 0.
    UIApplication::shared().applicationIconBadgeNumber = 3;
    open();
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber, 0);
}

TEST_F(DownloadScreen, SMBNoticeShowsWhileAnSMBDownloadIsActive) {
    auto tasks = seed({seededRecord("share.mkv", DownloadTaskStatus::finished, 10, 10, CXBackgroundTaskDriverType::SMB),
                       seededRecord("copy.mkv", DownloadTaskStatus::failed, 10, 0, CXBackgroundTaskDriverType::SMB)});
    open();
    EXPECT_FALSE(table().tableHeaderView()) << "finished and failed SMB downloads do not count";
    // A paused SMB download counts as active, so this one change is enough to bring the notice up
    // at the next reload.
    tasks[1]->setStatus(DownloadTaskStatus::suspended);
    screen->reloadList();
    ASSERT_TRUE(table().tableHeaderView());
    // The notice's frame is settled by layout, so it is measured only after one has run.
    table().layoutIfNeeded();
    EXPECT_EQ(table().tableHeaderView()->frame().height(), 40);
    EXPECT_EQ(table().tableHeaderView()->frame().width(), table().bounds().width());
    tasks[1]->setStatus(DownloadTaskStatus::failed);
    // Here the notice is refreshed without a reload; the call must also take it away, not just put
    // it up.
    screen->refreshSMBTransferNotice();
    EXPECT_FALSE(table().tableHeaderView());
}

TEST_F(DownloadScreen, AnUpdateRedrawsOnlyItsOwnRow) {
    auto tasks = seed({seededRecord("one.mkv", DownloadTaskStatus::suspended, 2'000'000, 100'000),
                       seededRecord("two.mkv", DownloadTaskStatus::suspended, 2'000'000, 100'000)});
    open();
    const std::string before = row(1)->detailInfoLabel->text();
    // Both tasks change but only the first is reported below. If the second row showed the new
    // count, the whole list would have been reloaded.
    for (auto& task : tasks) task->updateTaskInfo([](CXDownloadTaskInfo& info) { info.totalBytesWritten = 1'000'000; });
    // From another thread, as the session's delegate queue calls it.
    std::thread([&] { screen->downloadTaskDidUpdate(tasks[0]); }).join();
    host->drain();
    // The detail line begins with the written bytes, so only a prefix of that length is compared;
    // the total and status text follow it.
    EXPECT_EQ(row(0)->detailInfoLabel->text().substr(0, byteCountString(1'000'000).size()), byteCountString(1'000'000));
    // 1,000,000 of 2,000,000 bytes.
    EXPECT_DOUBLE_EQ(row(0)->circleProgress->progress(), 0.5);
    EXPECT_EQ(row(1)->detailInfoLabel->text(), before) << "no reload: the other row keeps what it drew";

    // Shown the finished list, an unfinished task's update changes nothing there.
    showSegment(1);
    std::thread([&] { screen->downloadTaskDidUpdate(tasks[1]); }).join();
    host->drain();
    // Both seeded tasks are unfinished, so the report must not insert a row into the finished
    // list.
    EXPECT_EQ(table().numberOfRows(), 0);
}

TEST_F(DownloadScreen, ABurstOfReportsRedrawsEachRowOnceWithItsLastValues) {
    auto tasks = seed({seededRecord("one.mkv", DownloadTaskStatus::suspended, 2'000'000, 100'000),
                       seededRecord("two.mkv", DownloadTaskStatus::suspended, 2'000'000, 100'000)});
    open();
    auto report = [&](const std::shared_ptr<CXDownloadTask>& task, int64_t written) {
        // The record is changed before the screen is told, so whichever report triggers the
        // redraw, the pass reads values at least that new.
        task->updateTaskInfo([&](CXDownloadTaskInfo& info) { info.totalBytesWritten = written; });
        screen->downloadTaskDidUpdate(task);
    };
    // Faster than the main queue takes them, from the session's queue.
    std::thread([&] {
        // The last of the 50 reports writes 50 x 20,000 = 1,000,000 bytes, half of the total. The
        // other row's single report gives 1,500,000 of 2,000,000, or 0.75.
        for (int64_t i = 1; i <= 50; ++i) report(tasks[0], i * 20'000);
        report(tasks[1], 1'500'000);
    }).join();
    // The 51 reports must have queued one block between them. This drain comes before the host's
    // own, which would otherwise run the block without its being counted.
    EXPECT_EQ(MainLoop::drain(), 1u) << "one pass for the whole burst";
    host->drain();
    EXPECT_EQ(row(0)->detailInfoLabel->text().substr(0, byteCountString(1'000'000).size()), byteCountString(1'000'000));
    EXPECT_DOUBLE_EQ(row(0)->circleProgress->progress(), 0.5);
    EXPECT_DOUBLE_EQ(row(1)->circleProgress->progress(), 0.75);

    // A report after the pass took its list gets a pass of its own.
    std::thread([&] { report(tasks[0], 2'000'000); }).join();
    // If the screen still believed a pass was pending, this report would queue nothing: the count
    // would be 0 and the ring would stay at 0.5.
    EXPECT_EQ(MainLoop::drain(), 1u);
    host->drain();
    EXPECT_DOUBLE_EQ(row(0)->circleProgress->progress(), 1.0);
}

TEST_F(DownloadScreen, AnUpdateThatChangesNothingShownAsksTheHostForNoFrame) {
    auto tasks = seed({seededRecord("one.mkv", DownloadTaskStatus::suspended, 2'000'000, 100'000),
                       seededRecord("two.srt", DownloadTaskStatus::failed, 2'000'000, 100'000)});
    open();
    auto& scene = *host->scene();
    // The digest is taken first because it also lays the scene out; the generation read after it
    // then does not include changes made by that layout.
    const uint64_t digest = scene.layoutAndDigest(), generation = CALayer::displayGeneration();
    for (auto& task : tasks) screen->downloadTaskDidUpdate(task);
    host->drain();
    // An unchanged generation means that no layer was marked for display, so rewriting the same
    // text or progress must not count as a change.
    EXPECT_EQ(CALayer::displayGeneration(), generation);
    EXPECT_EQ(scene.layoutAndDigest(), digest);

    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.totalBytesWritten = 1'000'000; });
    screen->downloadTaskDidUpdate(tasks[0]);
    host->drain();
    EXPECT_NE(scene.layoutAndDigest(), digest) << "the row's bytes and ring moved";
}

TEST_F(DownloadScreen, ARunningTransferAdvancesItsRowAndMovesToTheFinishedListWhenDone) {
    open();
    // 1 MiB, which the slow server sends gradually enough for the row to be seen part-way.
    const auto bytes = randomBytes(1 << 20);
    auto published = Peers::publish(writeTemp("slow-screen.mkv", bytes));
    // Added while the screen shows: its first report gives it its row.
    auto task = add(Peers::nginxSlowURL() + published.substr(Peers::nginxURL().size()), "slow-screen.mkv");
    // The screen opened with no rows, so row(0) is null until the first report arrives; the cell
    // is tested before its ring is read.
    ASSERT_TRUE(waitOnHost([&] {
        auto cell = row(0);
        return cell && cell->circleProgress->progress() > 0 && task->status() == DownloadTaskStatus::downloading;
    })) << int(task->status());
    const double early = row(0)->circleProgress->progress();
    // Finishing also counts as an advance: the transfer can end between two polls, and the row
    // then leaves this list before a larger value is seen.
    ASSERT_TRUE(waitOnHost([&] {
        return task->status() == DownloadTaskStatus::finished || (row(0) && row(0)->circleProgress->progress() > early);
    }));
    // The status changes before the screen has handled the report, so the row's departure is
    // awaited along with it.
    ASSERT_TRUE(waitOnHost([&] { return task->status() == DownloadTaskStatus::finished && table().numberOfRows() == 0; }));
    showSegment(1);
    ASSERT_EQ(table().numberOfRows(), 1);
    EXPECT_EQ(row(0)->detailInfoLabel->text(), byteCountString(int64_t(bytes.size())));
}

TEST_F(DownloadScreen, EditModeSelectsAllAndLeavesOnDisappearing) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::failed)});
    open();
    screen->startEditingAction();
    EXPECT_TRUE(table().isEditing());
    EXPECT_FALSE(navigation->isToolbarHidden());
    // The back swipe is off while editing, when horizontal drags would otherwise be able to leave
    // the screen.
    EXPECT_FALSE(navigation->interactivePopGestureEnabled);
    ASSERT_EQ(screen->navigationItem.rightBarButtonItems.size(), 1u);
    EXPECT_EQ(screen->navigationItem.rightBarButtonItems[0], screen->doneBtnItem());
    EXPECT_FALSE(screen->bottomActionItem()->isEnabled) << "nothing selected";

    screen->handleSelectAllAction();
    EXPECT_EQ(table().indexPathsForSelectedRows().size(), 2u);
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
    EXPECT_TRUE(screen->bottomActionItem()->isEnabled);
    ASSERT_EQ(screen->bottomActionItem()->menu->children.size(), 3u);
    // The selected index paths are mapped back to tasks; two rows must give two tasks.
    EXPECT_EQ(screen->selectedTasks().size(), 2u);
    // The same call works as a toggle: with everything selected it clears the selection, and the
    // item's title goes back with it.
    screen->handleSelectAllAction();
    EXPECT_TRUE(table().indexPathsForSelectedRows().empty());
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.SelectAll"));

    // The toolbar and the back swipe belong to the navigation controller, not to this screen.
    // Leaving without resetting them would carry edit mode's state over to the screen beneath.
    navigation->popViewController(false);
    host->drain();
    EXPECT_FALSE(table().isEditing());
    EXPECT_TRUE(navigation->isToolbarHidden());
    EXPECT_TRUE(navigation->interactivePopGestureEnabled);
    EXPECT_EQ(screen->navigationItem.rightBarButtonItems[0], screen->editBtnItem());
}

TEST_F(DownloadScreen, AStaleSelectionIsIgnored) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::suspended)});
    open();
    screen->startEditingAction();
    table().selectRow(IndexPath{1, 0}, false, UITableView::ScrollPosition::none);
    // The list shrank under the selection.
    tasks[1]->setStatus(DownloadTaskStatus::finished);
    // The status changed without a reload, so the table still has item 1 selected while the list
    // now holds only item 0. Both this lookup and the swipe request must check the index against
    // the current list and return nothing.
    EXPECT_TRUE(screen->selectedTasks().empty());
    EXPECT_FALSE(screen->trailingSwipeActionsConfigurationForRowAt(table(), IndexPath{1, 0}));
}

TEST_F(DownloadScreen, ATapOnAFinishedVideoPlaysItFromTheCurrentContainer) {
    // Recorded by an earlier install whose container had another path.
    auto moved = seededRecord("Film.MKV", DownloadTaskStatus::finished);
    // Only the file name of this path is still of use; the play must look for it in the current
    // downloads folder.
    moved.downloadedPath = "/old/container/Documents/Lumora_Downloads/Film.MKV";
    auto subtitle = seededRecord("subs.srt", DownloadTaskStatus::finished);
    subtitle.downloadedPath = DirectoryConstants::downloadsDirectoryPath() + "/subs.srt";
    auto pathless = seededRecord("nowhere.mp4", DownloadTaskStatus::finished);
    // In the finished segment the items are the film at 0, the subtitle at 1 and the video without
    // a path at 2.
    seed({moved, subtitle, pathless, seededRecord("running.mkv", DownloadTaskStatus::suspended)});
    open();
    host->tap(*row(0)); // a running row: nothing
    showSegment(1);
    // Neither tap may start a play: item 1 is not a video, and item 2 has no path to play from.
    for (int item : {1, 2}) host->tap(*row(item));
    host->drain();
    EXPECT_TRUE(plays.empty()) << "a subtitle, a video without a path and a running row do not play";
    host->tap(*row(0));
    // The play request may arrive after the tap returns, so it is waited for.
    ASSERT_TRUE(waitOnHost([&] { return !plays.empty(); }));
    // The whole list is compared, so a second play from the single tap would fail as well as a
    // wrong path.
    EXPECT_EQ(plays, std::vector<std::string>{DirectoryConstants::downloadsDirectoryPath() + "/Film.MKV"});
    EXPECT_EQ(playedFrom, screen);
    EXPECT_TRUE(table().indexPathsForSelectedRows().empty()) << "the row is deselected";
}

} // namespace
