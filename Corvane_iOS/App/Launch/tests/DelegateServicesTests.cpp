#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/VideoTrack.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudFolder.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <chrono>
#include <thread>

namespace {

using Status = DownloadTaskStatus;

// The stored list holds downloads of these statuses, and the shared manager is made from it as
// at a relaunch. None of them is queued: the manager queues only at restoreBackgroundTasks().
void relaunchDownloadsWith(const std::vector<Status>& statuses) {
    std::vector<CXDownloadTaskInfo> infos;
    for (auto status : statuses) {
        CXDownloadTaskInfo info;
        info.fileName = "video.mkv";
        info.driverType = CXBackgroundTaskDriverType::MediaServer;
        info.startTime = Date::now();
        info.status = status;
        info.taskIdentifier = makeDownloadTaskIdentifier();
        infos.push_back(info);
    }
    saveDownloadTaskInfos(infos);
    CXDataTaskManager::replaceShared(nullptr);
    CXDataTaskManager::shared();  // made now, from that list
}

class DelegateServicesTests : public ::testing::Test {
protected:
    void SetUp() override {
        UIApplication::shared().resetForTesting();
        LaunchStandInLog::reset();
        delegate = std::make_shared<AppDelegate>();
        scene = UIWindowScene::make({390, 844});
        delegate->connectedWindowScene = scene;
        CXDefaults::set(std::nullopt, "showDownloadFloatingWindow");
    }
    void TearDown() override {
        relaunchDownloadsWith({});
        UIApplication::shared().resetForTesting();
    }
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<UIWindowScene> scene;
};

TEST_F(DelegateServicesTests, FloatingWindowFollowsActiveDownloadsTheSettingAndThePlayer) {
    relaunchDownloadsWith({Status::finished, Status::failed});
    delegate->updateDownloadFloatingWindow();
    EXPECT_TRUE(delegate->downloadFloatingWindow->isHidden());

    relaunchDownloadsWith({Status::finished, Status::failed, Status::suspended});
    delegate->updateDownloadFloatingWindow();
    auto window = delegate->downloadFloatingWindow;
    ASSERT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame().origin.y, 160);
    EXPECT_EQ(window->windowLevel, UIWindowLevel::alert + 1);
    EXPECT_EQ(window->rootViewController(), delegate->downloadFloatingVC);
    EXPECT_EQ(window->windowScene(), scene);

    // Dragged, then the player opens and closes: it comes back where it started.
    window->setFrame({200, 500, 100, 40});
    delegate->updateDownloadFloatingWindow();
    EXPECT_EQ(delegate->downloadFloatingWindow->frame().origin.x, 200); // kept while shown
    delegate->inPlayerVC = true;
    delegate->updateDownloadFloatingWindow();
    EXPECT_TRUE(delegate->downloadFloatingWindow->isHidden());
    delegate->inPlayerVC = false;
    delegate->updateDownloadFloatingWindow();
    EXPECT_EQ(delegate->downloadFloatingWindow->frame(), downloadFloatingWindowStartFrame(scene->size()));
    EXPECT_EQ(delegate->downloadFloatingWindow->frame().origin.y, 160);

    CXDefaults::set(false, "showDownloadFloatingWindow");
    delegate->updateDownloadFloatingWindow();
    EXPECT_TRUE(delegate->downloadFloatingWindow->isHidden());
    // The main window is never the floating one.
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

TEST_F(DelegateServicesTests, OrientationRules) {
    auto& app = UIApplication::shared();
    auto window = UIWindow::make(scene);
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    const unsigned portrait = UIInterfaceOrientationMask::portrait, all = UIInterfaceOrientationMask::all;

    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(app, window.get()), portrait);
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(app, nullptr), portrait);
    // The rule reads whether the launcher's core player screen is up.
    auto model = std::make_shared<KZPlayerViewModel>();
    auto playerNav = std::make_shared<UINavigationController>(UIViewController::make());
    model->wrappedNavigationController = playerNav;
    PlayLauncher::shared().playViewModel = model;
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(app, window.get()), all);
    // The lock overlay wins on a phone, even with a player up.
    root->addChild(PasswordProtectionVC::fromInterfaceFile());
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(app, window.get()), portrait);
    PlayLauncher::shared().playViewModel.reset();
    scene->idiom = UIUserInterfaceIdiom::pad;
    app.connect(scene);
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(app, window.get()), all);
}

TEST_F(DelegateServicesTests, TerminationWaitsForTheQueuedLibrarySaveNotAFixedTime) {
    relaunchDownloadsWith({Status::suspended, Status::finished});
    saveDownloadTaskInfos({});  // the stored list is behind the manager's
    auto capture = CXUtils::documentsDirectory().appendingPathComponent("Capture").path();
    FileManager::defaultManager().createDirectory(capture, true);
    auto& context = *LocalDBManager::shared().managedContext();
    // Work already queued on the store must finish before termination returns.
    std::atomic<bool> earlierWorkDone{false};
    context.perform([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        earlierWorkDone = true;
    });
    auto started = std::chrono::steady_clock::now();
    delegate->applicationWillTerminate(UIApplication::shared());
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(earlierWorkDone);
    EXPECT_LT(took, std::chrono::milliseconds(2500)); // not the old fixed 3 s
    EXPECT_FALSE(FileManager::defaultManager().fileExists(capture));
    auto saved = loadDownloadTaskInfos();
    ASSERT_EQ(saved.size(), 2u) << "the manager's list is saved at termination";
    EXPECT_EQ(saved[0].status, Status::suspended);
    EXPECT_EQ(saved[1].status, Status::finished);
}

// The names of the records the cloud store holds in `zone`.
std::vector<std::string> cloudRecordNames(RecordZone zone) {
    std::promise<std::vector<std::string>> names;
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(recordZoneID(zone), std::nullopt);
    auto seen = std::make_shared<std::vector<std::string>>();
    op->recordWasChangedBlock = [seen](const CKRecordID& id, auto, auto) { seen->push_back(id.recordName); };
    op->fetchRecordZoneChangesResultBlock = [seen, &names](std::optional<CKError>) { names.set_value(*seen); };
    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    return names.get_future().get();
}

// A media-item save merged just before quitting is in the cloud once termination returns.
TEST_F(DelegateServicesTests, TerminationWaitsForTheSyncEnginesFlushOfMergedSaves) {
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    ASSERT_TRUE(engine.createZone().ok());
    CloudSyncMediaItem item;
    item.id = UUID();
    ASSERT_TRUE(engine.submitTask({std::make_shared<CloudSyncMediaItemRecord>(item)}, CloudAction::save, true, true, false).ok());
    ASSERT_FALSE(engine.mergeCloudSyncMediaItemTasks()->isEmpty());
    delegate->applicationWillTerminate(UIApplication::shared());

    auto stored = cloudRecordNames(RecordZone::mediaItem);
    EXPECT_NE(std::find(stored.begin(), stored.end(), item.id.uuidString()), stored.end());
    engine.resetForTesting();
}

// The sync engine on a cloud store of the test's own, with its zones; what the test pushes is
// read by no later launch of this program.
class OwnCloud {
public:
    OwnCloud() {
        SyncCloudPushes::installOn(LocalDBManager::shared());
        forgetZoneDefaults();
        SyncEngine::shared().resetForTesting();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        auto created = SyncEngine::shared().createZone();
        zoned = created.ok() && *created.value;
    }
    ~OwnCloud() {
        forgetZoneDefaults();
        SyncEngine::shared().resetForTesting();
    }
    bool zoned = false;

private:
    ScopedCloudFolder folder_;
};

// Pushes the library store queued just before quitting are in the cloud store once termination
// returns, not lost with the process.
TEST_F(DelegateServicesTests, TerminationDeliversThePushesQueuedBeforeIt) {
    OwnCloud cloud;
    ASSERT_TRUE(cloud.zoned);
    // The channel is held until termination starts, so every push below is still queued then.
    auto gate = std::make_shared<DispatchSemaphore>(0);
    CloudPushChannel::shared().push([gate]() -> std::optional<CloudPushSubmission> {
        gate->wait();
        return std::nullopt;
    }, {nullptr, ""});
    std::vector<std::string> pushed;
    for (int i = 0; i < 20; ++i) {
        Playlist playlist;
        playlist.name = "Queued " + std::to_string(i);
        LocalDBManager::shared().addPlaylistToCloud(playlist);
        pushed.push_back(playlist.id.uuidString());
    }
    gate->signal();
    delegate->applicationWillTerminate(UIApplication::shared());

    auto stored = cloudRecordNames(RecordZone::others);
    for (auto& name : pushed) EXPECT_NE(std::find(stored.begin(), stored.end(), name), stored.end()) << name;
}

// A cloud that never answers keeps a quitting app only until the termination limit; the push
// still waiting is said in the log.
TEST_F(DelegateServicesTests, TerminationGivesUpOnAHangingCloudAfterItsLimit) {
    OwnCloud cloud;
    ASSERT_TRUE(cloud.zoned);
    auto log = std::make_shared<CapturedSystemLog>();
    CXLogger::configure({log, FileManager::defaultManager().temporaryDirectory() + "/termination-logs-" +
                                  UUID().uuidString()});
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", recordZoneName(RecordZone::others), ""});
    delegate->terminationWaitLimit = 0.2;
    Playlist playlist;
    playlist.name = "Held";
    LocalDBManager::shared().addPlaylistToCloud(playlist);
    delegate->applicationWillTerminate(UIApplication::shared());
    EXPECT_NE(log->text().find("[AppDelegate] cloud pushes still running at exit"), std::string::npos);

    CKTestHooks::releaseCompletions();
    CloudPushChannel::shared().waitUntilIdle();
    CKTestHooks::reset();
    CXLogger::reset();
}

TEST_F(DelegateServicesTests, TerminationGivesUpOnAStuckStoreAfterItsLimit) {
    delegate->terminationWaitLimit = 0.2;
    auto& context = *LocalDBManager::shared().managedContext();
    std::atomic<bool> release{false};
    context.perform([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto started = std::chrono::steady_clock::now();
    delegate->applicationWillTerminate(UIApplication::shared());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    release = true;
    context.performAndWait([] {});
}

} // namespace

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKNotification.h"
#include "Platform/CloudKit/CKPushRegistration.h"
#include "Platform/Foundation/UserDefaults.h"

#include <future>

namespace {

TEST_F(DelegateServicesTests, CloudPushesReachTheSyncEngineOnlyForARecordZoneChange) {
    UIApplication::shared().delegate = delegate;
    auto& engine = SyncEngine::shared();
    UserDefaults::standard()->set(true, "hasDoInitFetch");
    const std::string media = recordZoneName(RecordZone::mediaItem);
    struct Case {
        const char* name;
        nlohmann::json userInfo;
        UIBackgroundFetchResult answer;
        std::vector<std::string> pulls;
    } cases[] = {
        {"another type",
         {{"subscriptionID", "q"}, {"notificationType", "query"}, {"recordZoneID", {{"zoneName", media}}}},
         UIBackgroundFetchResult::newData,
         {}},
        {"zone change without its zone",
         {{"subscriptionID", "zones"}, {"notificationType", "recordZone"}},
         UIBackgroundFetchResult::newData,
         {}},
        {"no subscription",
         {{"notificationType", "recordZone"}, {"recordZoneID", {{"zoneName", media}}}},
         UIBackgroundFetchResult::noData,
         {}},
        {"not a cloud push", {{"subscriptionID", "zones"}, {"aps", {{"alert", "hi"}}}}, UIBackgroundFetchResult::noData, {}},
        {"not a dictionary",
         nlohmann::json::array({"subscriptionID", "zones"}),
         UIBackgroundFetchResult::noData,
         {}},
        // Last, so that a pull started by any push above would have shown before its own ended.
        {"zone change", CKNotification::recordZonePayload("m.subcription", CKRecordZoneID{media}),
         UIBackgroundFetchResult::newData, {"fetchMediaItemZoneChanges"}},
    };
    // The pulls are seen by the engine's own lines; each ends with its result line.
    auto systemLog = std::make_shared<CapturedSystemLog>();
    CXLogger::configure({systemLog, FileManager::defaultManager().temporaryDirectory() + "/push-logs"});
    auto linesWith = [&](const std::string& text) {
        CXLogger::flush();
        std::vector<std::string> found;
        for (auto& line : systemLog->lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    };
    size_t pullsExpected = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.resetForTesting();
        std::vector<UIBackgroundFetchResult> answers;
        UIApplication::shared().deliverRemoteNotification(
            c.userInfo, [&](UIBackgroundFetchResult r) { answers.push_back(r); });
        ASSERT_TRUE(MainLoop::runUntil([&] { return !answers.empty(); }, 10));
        EXPECT_EQ(answers, std::vector<UIBackgroundFetchResult>{c.answer}); // answered exactly once
        pullsExpected += c.pulls.size();
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return linesWith("[SyncEngine] handleNotification fetchZoneChanges").size() >= pullsExpected; }, 30));
    }
    // The pushes that name no zone of ours started no pull before the last one ended.
    auto started = linesWith("[SyncEngine] start fetch");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("fetchMediaItemZoneChanges"), std::string::npos);
    CXLogger::reset();
    UserDefaults::standard()->removeObject("hasDoInitFetch");
}

// The application's registration reaches the cloud store's push service: the delegate hears
// of it on the main queue, and the engine then makes its zones and their subscriptions.
TEST_F(DelegateServicesTests, PushRegistrationMakesTheZonesAndTheirSubscriptions) {
    UIApplication::shared().delegate = delegate;
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    auto d = UserDefaults::standard();
    for (auto zone : allRecordZones())
        for (auto suffix : {".created", ".subscriptionCreated"}) d->removeObject(recordZoneName(zone) + std::string(suffix));
    AppDelegate::installRemoteNotificationRegistrar();
    UIApplication::shared().registerForRemoteNotifications();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return engine.subscriptionCreated(RecordZone::mediaItem) && engine.subscriptionCreated(RecordZone::others); }, 30));
    EXPECT_TRUE(engine.zoneCreated(RecordZone::mediaItem) && engine.zoneCreated(RecordZone::others));
    CKPushRegistration::unregisterForRemoteNotifications();
    UIApplication::setRemoteNotificationRegistrar(nullptr);
}

TEST_F(DelegateServicesTests, BackgroundSessionEventsKeepOnlyTheLatestCompletion) {
    UIApplication::shared().delegate = delegate;
    int first = 0, second = 0;
    UIApplication::shared().deliverBackgroundURLSessionEvents("downloads", [&] { ++first; });
    UIApplication::shared().deliverBackgroundURLSessionEvents("downloads", [&] { ++second; });
    auto downloads = CXDataTaskManager::shared();
    // Both wake-ups were handled once the main queue ran them.
    auto marker = std::make_shared<bool>(false);
    DispatchQueue::main()->async([marker] { *marker = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return *marker; }, 10));
    ASSERT_TRUE(downloads->hasBackgroundCompletionHandler());
    EXPECT_EQ(first + second, 0); // held until the session has delivered its events
    downloads->urlSessionDidFinishEvents(*downloads->backgroundSession());
    ASSERT_TRUE(MainLoop::runUntil([&] { return second == 1; }, 10));
    EXPECT_EQ(first, 0);
    // Kept: the next wake-up replaces it.
    EXPECT_TRUE(downloads->hasBackgroundCompletionHandler());
    downloads->setBackgroundCompletionHandler(nullptr);
}

} // namespace
