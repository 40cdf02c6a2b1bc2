#pragma once
// The downloads screen over the real manager: downloads seeded in any status as a relaunch
// finds them in the stored list, the screen in a navigation controller of the headless host,
// and the plays it asks for recorded instead of opening a player.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Launch/AppSlots.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadItemCell.h"
#include "Corvane_iOS/Downloads/DownloadItemHeaderView.h"
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISegmentedControl.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace downloadtests {

inline CXDownloadTaskInfo seededRecord(const std::string& name, DownloadTaskStatus status, int64_t size = 2'000'000,
                                       int64_t written = 0,
                                       CXBackgroundTaskDriverType driver = CXBackgroundTaskDriverType::MediaServer) {
    CXDownloadTaskInfo info;
    info.fileName = name;
    info.sourcePath = "/" + name;
    info.downloadUrl = "http://127.0.0.1:9/" + name; // nothing listens: a queued one fails at once
    info.driverType = driver;
    info.startTime = Date::now();
    info.status = status;
    info.fileSize = size;
    info.totalBytesWritten = status == DownloadTaskStatus::finished ? size : written;
    info.taskIdentifier = makeDownloadTaskIdentifier();
    return info;
}

class DownloadScreenTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        registerAppInterfaceFiles();
        installAppSlots();
        PlayLauncher::urlStartHook = [this](const std::shared_ptr<UIViewController>& from, const URLPlayRequest& request) {
            plays.push_back(request.url.path());
            playedFrom = from;
        };
    }
    void TearDown() override {
        PlayLauncher::urlStartHook = nullptr;
        // A download queued by the test waits at the start gate on the host's clock: let it
        // through (it fails against the closed port) before that clock goes, or the gate stays
        // held for the next test of the process.
        if (host)
            waitOnHost(
                [&] {
                    for (auto& task : manager->downloadTasks())
                        if (task->status() == DownloadTaskStatus::preparing && task->relatedOperation()) return false;
                    return true;
                },
                30);
        host.reset();
        screen.reset();
        DownloadTest::TearDown();
    }
    // The manager as a relaunch makes it from these stored records.
    std::vector<std::shared_ptr<CXDownloadTask>> seed(const std::vector<CXDownloadTaskInfo>& infos) {
        saveDownloadTaskInfos(infos);
        manager = makeManager();
        CXDataTaskManager::replaceShared(manager);
        return manager->downloadTasks();
    }
    void open() {
        host = std::make_unique<HeadlessHost>();
        screen = std::dynamic_pointer_cast<DownloadCenterVC>(
            UIStoryboard::named("Settings")->instantiateViewController("DownloadCenterVC"));
        ASSERT_TRUE(screen);
        navigation = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(navigation);
        navigation->pushViewController(screen, false);
        host->drain();
    }
    UITableView& table() { return *screen->listTableView; }
    std::shared_ptr<DownloadItemCell> row(int item) {
        table().layoutIfNeeded();
        return std::dynamic_pointer_cast<DownloadItemCell>(table().cellForRow(IndexPath{item, 0}));
    }
    std::shared_ptr<DownloadItemHeaderView> header() {
        table().layoutIfNeeded();
        return std::dynamic_pointer_cast<DownloadItemHeaderView>(table().headerView(0));
    }
    void showSegment(int index) {
        host->tap(screen->segmentControl->convert(
            CGPoint{screen->segmentControl->frameForSegment(index).midX(), screen->segmentControl->bounds().midY()},
            nullptr));
    }
    bool waitOnHost(const std::function<bool()>& condition, double seconds = 60) {
        return MainLoop::runUntil(
            [&] {
                // Starts wait on the shared clock, which the host's manual clock stands for.
                host->advance(0.05);
                return condition();
            },
            seconds);
    }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<DownloadCenterVC> screen;
    std::shared_ptr<UINavigationController> navigation;
    std::vector<std::string> plays;
    std::shared_ptr<UIViewController> playedFrom;
};

} // namespace downloadtests
