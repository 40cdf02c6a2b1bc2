// Screenshots of the downloads screen and its alerts for reviewers, in the build folder's
// screenshots/ (downloads_*.png).
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <filesystem>

using namespace downloadtests;

namespace {

// Every picture comes from one run over the same tasks, screen and app state, so the order of the
// steps matters: a dialog is dismissed and a changed status or default is put back before the next
// state is set up. A picture lands in LUMORA_BUILD_DIR, or in the current directory when that is
// unset, and the screenshots folder is made on demand.
std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    std::filesystem::create_directories(std::string(build ? build : ".") + "/screenshots");
    return std::string(build ? build : ".") + "/screenshots/downloads_" + name + ".png";
}

class DownloadScreenshots : public DownloadScreenTest {
protected:
    // Half a second of host time passes before the picture is saved, so animations started by the
    // step before can move on. A failed save ends only this helper: the ASSERT returns from snap,
    // and the test goes on to its next picture.
    void snap(const std::string& name) {
        host->advance(0.5);
        ASSERT_EQ(host->saveSnapshot(screenshotPath(name)), std::nullopt) << name;
    }
};

TEST_F(DownloadScreenshots, ListsEditModeSwipeAlertsAndTheFloatingButton) {
    auto failed = seededRecord("Broken Episode.mkv", DownloadTaskStatus::failed, 734'000'000, 120'000'000);
    auto tasks = seed({seededRecord("Holiday 2024.mp4", DownloadTaskStatus::suspended, 1'200'000'000, 480'000'000),
                       failed, seededRecord("Concert.mkv", DownloadTaskStatus::preparing, 2'100'000'000),
                       seededRecord("Show.S01E01.mkv", DownloadTaskStatus::finished, 612'000'000),
                       seededRecord("Show.S01E01.srt", DownloadTaskStatus::finished, 48'000),
                       seededRecord("share.mkv", DownloadTaskStatus::failed, 10'000'000, 0, CXBackgroundTaskDriverType::SMB)});
    tasks[1]->setTaskFailedError(TaskFailedError::diskNoSpace);
    open();
    snap("running");
    // The sixth record is the one seeded with the SMB driver. It is suspended for a single picture
    // and set back to failed, with a reload after each change so that the list shows the new
    // status.
    tasks[5]->setStatus(DownloadTaskStatus::suspended);
    screen->reloadList();
    snap("smb_notice");
    tasks[5]->setStatus(DownloadTaskStatus::failed);
    screen->reloadList();

    screen->startEditingAction();
    screen->handleSelectAllAction();
    snap("edit_mode");
    screen->exitEditMode();

    // The drag takes window coordinates, hence the conversion. It runs 140 points to the left:
    // with the row's right edge at 390, from 370 to 230.
    auto r = row(0)->convert(row(0)->bounds(), nullptr);
    host->drag({r.maxX() - 20, r.midY()}, {r.maxX() - 160, r.midY()});
    snap("swipe_actions");
    host->tap(*table().swipeActionButtons()[0]);
    snap("cancel_alert");
    CXAlert::shared()->cancelAction();

    showSegment(1);
    snap("finished");
    // Shown directly instead of through a deletion, and cancelled, so the tasks stay as they are
    // for the floating button below.
    auto alert = loadFromNib<DownloadDeleteAlert>();
    alert->show("Remove the selected downloads?");
    snap("delete_alert");
    alert->cancelButtonAction();

    // The stored flag is set before each alert is loaded: absent for the first picture, true for
    // the second. It is removed again at the end so that later tests don't find it accepted.
    CXDefaults::set(std::nullopt, "hasShowMediaServerDownloadDisclaimer");
    auto disclaimer = DownloadDisclaimerAlert::loadFromNib();
    disclaimer->show();
    snap("disclaimer");
    disclaimer->cancelAction();
    CXDefaults::set(true, "hasShowMediaServerDownloadDisclaimer");
    auto readOnly = DownloadDisclaimerAlert::loadFromNib();
    readOnly->show();
    snap("disclaimer_accepted");
    readOnly->agreeAction();
    CXDefaults::set(std::nullopt, "hasShowMediaServerDownloadDisclaimer");

    // The floating button resting at either side, over the screen below the downloads screen
    // (over the downloads screen itself it is not shown).
    auto delegate = std::make_shared<AppDelegate>();
    delegate->connectedWindowScene = host->scene();
    UIApplication::shared().delegate = delegate;
    // Changing a status or popping the screen is followed by an explicit update, because the
    // checks on the window's visibility read the result of that call.
    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& i) { i.status = DownloadTaskStatus::downloading; });
    delegate->updateDownloadFloatingWindow();
    EXPECT_TRUE(delegate->downloadFloatingWindow->isHidden()) << "over the downloads screen";
    navigation->popViewController(false);
    host->drain();
    delegate->updateDownloadFloatingWindow();
    ASSERT_FALSE(delegate->downloadFloatingWindow->isHidden());
    host->advance(1.2);
    snap("floating_right");
    EXPECT_DOUBLE_EQ(delegate->downloadFloatingWindow->frame().maxX(), host->scene()->size().width);
    const CGRect f = delegate->downloadFloatingWindow->frame();
    // The drop at x 40 is nearer the left edge. The frame is checked after snap because its half
    // second also gives the button time to reach that edge.
    host->drag({f.midX(), f.midY()}, {40, 420});
    snap("floating_left");
    EXPECT_DOUBLE_EQ(delegate->downloadFloatingWindow->frame().minX(), 0);
    delegate->downloadFloatingWindow->setHidden(true);
    UIApplication::shared().delegate = nullptr;
    navigation->pushViewController(screen, false);
    host->drain();

    // With the downloads screen back on the stack, all tasks are removed and the list reloaded,
    // which leaves the empty state for the last picture.
    manager->deleteTasks(manager->downloadTasks(), false);
    screen->reloadList();
    snap("empty");
}

} // namespace
