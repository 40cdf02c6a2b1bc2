/*
 * Runs the application launch inside the test process and checks what it leaves in the defaults,
 * the documents folder, the library store, the sync channel and the log. A test first prepares
 * shared state, then usually calls launch(), which gives a new AppDelegate to UIApplicationLaunch
 * and drains the main loop before the checks. Where the first step alone matters, a test calls
 * willFinishLaunchingWithOptions itself. Singletons and user defaults outlive a single test, so
 * SetUp clears the keys and the marker file the launch decides on, and tests that plug in hooks or
 * scripted services take them out again.
 */
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Platform/UIKit/UIDeviceHardware.h"
#include "ArdoMPV/Logger.h"
#include "Corvane_iOS/SharedUI/ImageHandler.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/ServiceDiscovery.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

// Asks Trakt until the client sends the token of the last token answer.
void fakeSearchUntilRenewed(TraktFake& trakt) {
    // Gives the fake a result to return, so that a search can succeed as soon as its token is
    // accepted.
    trakt.addSearchResults(1, {TraktFake::movie(1, 1)});
    // Each evaluation of this condition sends one complete search and waits for its answer in a
    // nested run of the main loop. A refused search (2) makes the condition false and leads to
    // another attempt; the first accepted one (1) ends the loop.
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            // Shared ownership matters here: the inner wait can give up after 30 seconds, and a
            // late answer then still writes to a live counter instead of a finished stack frame.
            auto done = std::make_shared<std::atomic<int>>(0);
            TraktClient::shared().searchTMDB(1, "movie", "min",
                                             [done](auto result) { *done = result.ok() ? 1 : 2; });
            MainLoop::runUntil([&] { return *done != 0; }, 30);
            return *done == 1;
        },
        30));
}

// Gives each test the state of a device on which the app has not been launched yet, as far as the
// cleared keys and the marker file go. The store, the log files and the Trakt client are shared by
// all tests in the process, so tests using them look for their own rows or for the latest launch.
class LaunchSequenceTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this address the notification code is not pointed at a real desktop session bus
        // through the environment.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        UIApplication::shared().resetForTesting();
        UNUserNotificationCenter::current().resetForTesting();
        // Housekeeping an earlier launch queued on the store's context finishes first.
        LocalDBManager::shared().managedContext()->performAndWait([] {});
        // Reset after the wait above, so that count() sees calls made from here on and none from
        // the earlier launch's leftovers.
        LaunchStandInLog::reset();
        // With these keys absent the launch takes its first-install path. A test that needs an
        // upgrade or a stored choice writes the key itself before calling launch().
        for (auto key : {"firstInstallVersion", "subtitleAutoloadTypeMPV", "use2_0Core", "show20CoreIntroAlert",
                         "migrateJsonFileToDB"})
            CXDefaults::set(std::nullopt, key);
        marker = CXUtils::documentsDirectory().appendingPathComponent(".lumStart").path();
        FileManager::defaultManager().removeItem(marker);
    }
    void TearDown() override {
        // Blocks still queued run now, against this test's application state, and not in the
        // middle of the next test.
        MainLoop::drain();
        // Turned on again here and not at the end of the test that turns it off, because TearDown
        // also runs when a test stops early at a failed ASSERT.
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        UIApplication::shared().resetForTesting();
        UNUserNotificationCenter::current().resetForTesting();
    }
    // Draining covers just the main loop. Work that the launch hands to the store's context, the
    // network or another queue may still be running when this returns, so tests that depend on it
    // wait for it separately.
    std::shared_ptr<AppDelegate> launch() {
        auto delegate = std::make_shared<AppDelegate>();
        EXPECT_TRUE(UIApplicationLaunch(delegate));
        MainLoop::drain();
        return delegate;
    }
    // An absent key reads as false, so after SetUp this turns true only if something has set the
    // flag since.
    static bool migrated() { return UserDefaults::standard()->boolForKey("migrateJsonFileToDB"); }
    // Matches the whole text of a call and counts from the latest LaunchStandInLog::reset().
    size_t count(const std::string& call) {
        auto calls = LaunchStandInLog::calls();
        return std::count(calls.begin(), calls.end(), call);
    }
    std::string marker;
};

TEST_F(LaunchSequenceTests, FreshInstallStoresTheVersionOnceAndDoesNotMigrate) {
    // A fresh install migrates in its first full upload (the start-up flow's own tests), which
    // the first network path starts while this test runs: with sync off, only the launch's own
    // step could set the flag.
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
    launch();
    EXPECT_EQ(CXDefaults::string("firstInstallVersion"), AppVersion::current());
    EXPECT_FALSE(migrated());
    EXPECT_EQ(count("first-install event off"), 1u); // no token configured: the reporter stays off

    // The second launch keeps the defaults of the first. The log is cleared so that the zero below
    // speaks for the second launch alone.
    LaunchStandInLog::reset();
    launch();
    EXPECT_EQ(count("first-install event off"), 0u);
    EXPECT_FALSE(migrated()); // same version: not an upgrade
}

TEST_F(LaunchSequenceTests, UpgradeFromAnOlderFirstVersionMigrates) {
    // Acts as the version of an earlier install. It has to stay below AppVersion::current(), as
    // the migration depends on the current version being newer.
    CXDefaults::set(std::optional<std::string>("0.1"), "firstInstallVersion");
    launch();
    EXPECT_TRUE(migrated());
    EXPECT_EQ(CXDefaults::string("firstInstallVersion"), "0.1"); // never overwritten
}

TEST_F(LaunchSequenceTests, VersionsCompareNumerically) {
    // Parts are compared as numbers from the left: 1.10 is newer than 1.2 because 10 > 2, although
    // it sorts first as text. A missing part counts as zero, so 1.2 and 1.2.0 are equal and
    // neither is newer, while 2 beats 1.99.99 at the first part.
    struct Case {
        const char *a, *b;
        bool newer;
    } cases[] = {{"1.10", "1.2", true}, {"1.2", "1.10", false}, {"1.2", "1.2", false},
                 {"1.2.1", "1.2", true}, {"1.2", "1.2.0", false}, {"2", "1.99.99", true}};
    for (auto& c : cases) EXPECT_EQ(AppVersion::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST_F(LaunchSequenceTests, SubtitleAutoloadIsSetOnlyWhenNoIntegerIsStored) {
    launch();
    EXPECT_EQ(CXDefaults::optionalInteger("subtitleAutoloadTypeMPV"), 1);
    CXDefaults::set(2, "subtitleAutoloadTypeMPV");
    launch();
    EXPECT_EQ(CXDefaults::optionalInteger("subtitleAutoloadTypeMPV"), 2);
    // Text that is not a number counts as no integer at all, so the launch replaces "two" with 1,
    // whereas the stored 2 above survived.
    CXDefaults::set(std::optional<std::string>("two"), "subtitleAutoloadTypeMPV");
    launch();
    EXPECT_EQ(CXDefaults::optionalInteger("subtitleAutoloadTypeMPV"), 1);
}

TEST_F(LaunchSequenceTests, MarkerFileIsWrittenWhenMissingAndLeftAloneOtherwise) {
    launch();
    // Stops here if the file is absent; reading it anyway would just give an empty text and a less
    // clear failure.
    ASSERT_TRUE(FileManager::defaultManager().fileExists(marker));
    std::ifstream in(marker);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "place file in here to save to lumora.");

    { std::ofstream(marker) << "mine"; }
    // The file now exists with other content. That it stays "mine" shows that the launch goes by
    // the file's existence and not by its text.
    launch();
    std::ifstream again(marker);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "mine");
}

// The cloud asset cache is emptied before anything else of the launch runs, and the app is
// registered with the cloud store's push service.
TEST_F(LaunchSequenceTests, LaunchEmptiesTheCloudAssetCacheAndRegistersForPushes) {
    std::string cache = FileManager::defaultManager().cachesDirectory() + "/CloudKit";
    FileManager::defaultManager().createDirectory(cache, true);
    { std::ofstream(cache + "/asset-left-by-last-run") << "x"; }
    // Calls the one delegate step directly, so that no later part of the launch can be what
    // emptied the folder.
    auto delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(delegate->willFinishLaunchingWithOptions(UIApplication::shared(), {}));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(cache + "/asset-left-by-last-run"));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(cache)) << "the folder itself stays";

    // Notes the token and then passes it on to AppDelegate, so the normal handling of a
    // registration still takes place.
    struct Registration : AppDelegate {
        std::optional<std::string> token;
        void didRegisterForRemoteNotifications(UIApplication& app, const std::string& deviceToken) override {
            token = deviceToken;
            AppDelegate::didRegisterForRemoteNotifications(app, deviceToken);
        }
    };
    auto registered = std::make_shared<Registration>();
    ASSERT_TRUE(UIApplicationLaunch(registered));
    // The token may arrive after the launch has returned, so the main loop keeps running until it
    // is there.
    ASSERT_TRUE(MainLoop::runUntil([&] { return registered->token.has_value(); }, 30));
    EXPECT_EQ(registered->token, CKContainer::defaultContainer()->deviceIdentifier());
}

// The library store's changes reach the sync engine's hand-over from the launch's first step on;
// until then the store has nowhere to send them.
TEST_F(LaunchSequenceTests, TheLaunchHandsTheStoresPushesToSyncFirst) {
    auto& store = LocalDBManager::shared();
    // An earlier test's launch may have connected the store already. Disconnecting it restores the
    // state before a launch, and waiting for the channel keeps older submissions out of the list
    // below.
    store.setCloudPushes(nullptr);
    CloudPushChannel::shared().waitUntilIdle();
    // The playlists' pushes only: the launch's own housekeeping may push other records.
    std::mutex mutex;
    // Filled by the observer, which may run on another thread; hence the mutex around every
    // access.
    std::vector<std::string> handed;
    auto watch = CloudPushChannel::shared().observe([&](const CloudPushSubmission& s) {
        std::lock_guard lock(mutex);
        if (s.operation == "addPlaylistToCloud")
            for (const auto& item : s.items) handed.push_back(item->CKRecordId().recordName);
    });
    Playlist before, after;
    store.addPlaylistToCloud(before);
    CloudPushChannel::shared().waitUntilIdle();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(handed, std::vector<std::string>{}) << "nothing is sent before the launch";
    }
    auto delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(delegate->willFinishLaunchingWithOptions(UIApplication::shared(), {}));
    // The store is connected by now, so this push gets through. The final list holds this playlist
    // alone, which also shows that the push made while disconnected was dropped and not kept for
    // later delivery.
    store.addPlaylistToCloud(after);
    CloudPushChannel::shared().waitUntilIdle();
    std::lock_guard lock(mutex);
    EXPECT_EQ(handed, std::vector<std::string>{PlaylistRecord(after).CKRecordId().recordName});
}

// The downloads screen sits below the play launcher: only the launch connects a tap on a
// downloaded file to the player.
TEST_F(LaunchSequenceTests, LaunchConnectsTheDownloadsScreenToThePlayLauncher) {
    // The handler is static and may be left from an earlier launch. Clearing it makes the check
    // below depend on this launch.
    DownloadCenterVC::playFile = nullptr;
    auto delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(delegate->willFinishLaunchingWithOptions(UIApplication::shared(), {}));
    ASSERT_TRUE(DownloadCenterVC::playFile);
    std::vector<std::string> plays;
    std::weak_ptr<UIViewController> playedFrom;
    // Records the request and the screen it came from. The screen is held weakly, so the record
    // does not keep it alive.
    PlayLauncher::urlStartHook = [&](const std::shared_ptr<UIViewController>& from, const URLPlayRequest& request) {
        plays.push_back(request.url.path());
        playedFrom = from;
    };
    auto screen = std::make_shared<UIViewController>();
    DownloadCenterVC::playFile(screen, URL::fileURLWithPath("/downloads/film.mkv"));
    // The hook refers to local variables of this test and must not outlive them.
    PlayLauncher::urlStartHook = nullptr;
    EXPECT_EQ(plays, std::vector<std::string>{"/downloads/film.mkv"});
    EXPECT_EQ(playedFrom.lock(), screen);
}

TEST_F(LaunchSequenceTests, ServicesStartInTheirOrderAndTheNotificationDelegateIsSet) {
    // A download saved while it waited for its turn, with no transfer left in the session.
    CXDownloadTaskInfo waiting;
    waiting.fileName = "video.mkv";
    waiting.driverType = CXBackgroundTaskDriverType::MediaServer;
    waiting.startTime = Date::now();
    waiting.taskIdentifier = makeDownloadTaskIdentifier();
    // Written before the launch, because the launch reads the saved list to find downloads it has
    // to take up again.
    saveDownloadTaskInfos({waiting});
    // Drops the manager in use together with the tasks it holds in memory, so the task found after
    // the launch can come only from the saved list.
    CXDataTaskManager::replaceShared(nullptr);
    launch();
    // The background-downloads step queued it again.
    auto restored = CXDataTaskManager::shared()->taskWithIdentifier(waiting.taskIdentifier);
    ASSERT_TRUE(restored);
    // The task is known at once, but its operation may be attached later, so this waits for it.
    EXPECT_TRUE(MainLoop::runUntil([&] { return restored->relatedOperation() != nullptr; }, 30));
    auto calls = LaunchStandInLog::calls();
    // Gives the position of a call, or calls.size() when it was not logged. That is why a position
    // below the size proves that the call took place.
    auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    std::vector<std::string> order = {"keyboard avoidance"};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(at(order[i]), (long)calls.size()) << order[i];
        // The first entry has no predecessor, so the comparison of neighbours begins with the
        // second. A name added to the list is checked for presence and for its place.
        if (i) {
            EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
        }
    }
    EXPECT_TRUE(UIDeviceHardware::current().isBatteryMonitoringEnabled()) << "the display settings read the battery";
    EXPECT_EQ(UNUserNotificationCenter::current().delegate(), LocalNotificationCenter::shared());
    EXPECT_EQ(ImageDownloader::shared().authenticationChallengeResponder(), ImageHandler::shared());
    // The engine's banner went to the module's log of this launch.
    std::ifstream moduleLog(Logger::logFilePath());
    std::string logText((std::istreambuf_iterator<char>(moduleLog)), {});
    // Built from the bundle's own version and build, so the expected banner follows a version
    // change by itself.
    EXPECT_NE(logText.find("[tavrel][d] Tavrel " + Bundle::main().shortVersionString() + " Build " +
                           Bundle::main().bundleVersion()),
              std::string::npos);
    EXPECT_EQ(TraktClient::shared().configuration().redirectURI, "lumora://trakt-oauth");
}

TEST_F(LaunchSequenceTests, LaunchRunsTheLocalNetworkProbe) {
    // Takes the place of the real service discovery and records each browse and publish, so the
    // probe can be examined without touching the network.
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    ServiceDiscovery::setShared(discovery);
    launch();
    // The local pointer keeps the scripted object alive after it is taken out, which allows its
    // records to be read and its publish to be answered below.
    ServiceDiscovery::setShared(nullptr);
    EXPECT_EQ(count("local network authorization"), 0u);
    ASSERT_EQ(discovery->browses().size(), 1u);
    EXPECT_EQ(discovery->browses()[0].type, "_bonjour._tcp");
    ASSERT_EQ(discovery->publishes().size(), 1u);
    EXPECT_EQ(discovery->publishes()[0].service.name, "LocalNetworkPrivacy");
    EXPECT_EQ(discovery->publishes()[0].port, 1100);
    // Nobody waits for its answer; it ends by itself once granted.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(discovery->answerPublish(0, 0));
    MainLoop::drain();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Local network permission has been granted"), std::string::npos);
    EXPECT_FALSE(discovery->browses()[0].active);
}

TEST_F(LaunchSequenceTests, ASignedInTraktClientRenewsItsTokenWhenItIsAboutToExpire) {
    TraktFake trakt;
    // Set before signing in, because the lifetime comes with the token answer. A token of this
    // lifetime already counts as about to expire at the launch, which triggers the renewal.
    trakt.setTokenLifetime(3600);
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    // The launch configures the client anew from the defaults. Without this entry the client would
    // not be pointed at the fake server any more.
    CXDefaults::set(std::optional<std::string>(trakt.baseURL()), "TraktAPIBaseURL");
    launch();
    EXPECT_EQ(TraktClient::shared().configuration().baseURL, trakt.baseURL());
    // The first token request belongs to the sign-in and the second to the renewal, so the last
    // one holds the refresh grant.
    ASSERT_TRUE(trakt.http().waitForRequests("/oauth/token", 2, std::chrono::seconds(30)));
    auto grant = nlohmann::json::parse(trakt.http().requests("/oauth/token").back().body);
    EXPECT_EQ(grant["grant_type"], "refresh_token");
    // The answer is stored before the next call: wait until the client sends the new token.
    fakeSearchUntilRenewed(trakt);
    // The client is shared. Signing out and removing the address keep later launches from renewing
    // against a fake server that has ended.
    TraktClient::shared().signOut();
    CXDefaults::set(std::nullopt, "TraktAPIBaseURL");
}

TEST_F(LaunchSequenceTests, LaunchStepsAreLoggedInOrder) {
    launch();
    // Brings pending lines into the files before they are read.
    CXLogger::flush();
    std::string all;
    for (auto& file : CXLogger::sortedLogFileInfos()) {
        std::ifstream in(file.path());
        all += std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // The files also hold earlier launches. Searching backwards finds the start of the latest one,
    // and the searches below go forward from there.
    auto start = all.rfind("[AppDelegate] application start, current env ");
    ASSERT_NE(start, std::string::npos);
    auto mpv = all.find("launch: mpv subtitle setting", start);
    auto notifications = all.find("launch: notifications", start);
    auto done = all.find("launch: done", start);
    // A missing line gives npos, the largest possible position. The three checks together
    // therefore prove that all the lines exist: done is not npos, and the other two lie before it.
    EXPECT_LT(mpv, notifications);
    EXPECT_LT(notifications, done);
    EXPECT_NE(done, std::string::npos);
}

TEST_F(LaunchSequenceTests, TestChannelClearsTheIntroFlagOnlyWhenTheCoreIsOff) {
    // An unset core choice differs from one stored as false: unset keeps the intro flag, false
    // clears it, and true keeps it.
    struct Case {
        std::optional<bool> use20;
        bool show;
        bool expectShow;
    } cases[] = {{std::nullopt, true, true}, {false, true, false}, {true, true, true}};
    // LUMORA_HOME must be set, since a string cannot be built from a null pointer. The receipt
    // placed there is what puts the launch in the test channel.
    auto receipt = std::string(std::getenv("LUMORA_HOME")) + "/sandboxReceipt";
    { std::ofstream(receipt) << "r"; }
    setenv("LUMORA_STORE_RECEIPT", receipt.c_str(), 1);
    for (auto& c : cases) {
        if (c.use20) CXDefaults::set(*c.use20, "use2_0Core");
        else CXDefaults::set(std::nullopt, "use2_0Core");
        CXDefaults::set(c.show, "show20CoreIntroAlert");
        launch();
        EXPECT_EQ(CXDefaults::boolForKey("show20CoreIntroAlert", false), c.expectShow);
    }
    unsetenv("LUMORA_STORE_RECEIPT");
    // Outside the test channel nothing changes.
    CXDefaults::set(false, "use2_0Core");
    CXDefaults::set(true, "show20CoreIntroAlert");
    // Same stored values as in the second case, which cleared the flag. Without the receipt
    // variable the flag stays.
    launch();
    EXPECT_TRUE(CXDefaults::boolForKey("show20CoreIntroAlert", false));
}

TEST_F(LaunchSequenceTests, LaunchReRootsLocalSourcesAndDropsSideFilesThatAreGone) {
    auto& store = LocalDBManager::shared();
    auto context = store.managedContext();
    // The store is shared with other tests, so the two rows are found again by these identifiers
    // and not by their position or number.
    UUID sourceId, recordId;
    context->performAndWait([&] {
        auto source = context->insertNew<FileSourceEntity>();
        source->setId(sourceId);
        source->setProviderId(UUID());
        source->setProviderType(rawValue(FileSourceProviderType::Local));
        // The new path is derived from this relative part: the current documents folder plus
        // "/Films". The stored path below belongs to an older home and is replaced.
        source->setRelativePathForDocumentsSandBox(std::string("/Films"));
        source->setPath(std::string("/an/old/home/Documents/Films"));
        auto record = context->insertNew<LocalScrapperFileInfoEntity>();
        record->setId(recordId);
        record->setLocalPath(std::string("/LocalScrapper/never-there.nfo"));
        // A failed ASSERT leaves just this lambda, not the test, which then goes on to the launch.
        ASSERT_EQ(context->save(), std::nullopt);
    });
    launch();
    context->performAndWait([] {}); // the housekeeping queued on the store has run
    std::optional<std::string> path;
    // Starts at 1, and the path above starts empty, so a fetch that fails cannot satisfy the
    // checks at the end.
    size_t records = 1;
    context->performAndWait([&] {
        auto sources = context->fetchAs<FileSourceEntity>(FileSourceEntity::fetchRequest());
        ASSERT_TRUE(sources);
        for (auto& source : *sources)
            if (source->id() == sourceId) path = source->path();
        auto sideFiles =
            context->fetchAs<LocalScrapperFileInfoEntity>(LocalScrapperFileInfoEntity::fetchRequest());
        ASSERT_TRUE(sideFiles);
        records = 0;
        for (auto& record : *sideFiles)
            records += record->id() == recordId;
    });
    EXPECT_EQ(path, FileManager::defaultManager().documentsDirectory() + "/Films");
    EXPECT_EQ(records, 0u);
}

} // namespace
