// The first full upload of a library and the legacy migration, against the real cloud store (the
// file, and a fresh database on the PostgreSQL peer) and a library in a real store file. A second
// device process on the same store pulls what was uploaded.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncStartUpFlow.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/StoreFile.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace {

// Path prefix of the library's items in the share: makeLibrary turns "clip0.mkv" into
// "/films/clip0.mkv". The Local items get "/Documents/" in its place.
constexpr const char* kSMB = "/films/";

// Reading a type that is missing with [] gives 0 and adds it to the map. A test that wants to know
// whether a type is present at all uses count() instead.
std::map<std::string, int> countByType(const ZoneFetch& zone) {
    std::map<std::string, int> counts;
    for (auto& [name, record] : zone.records) ++counts[record.recordType()];
    return counts;
}

// Every progress report of an upload, as fractions.
struct ProgressLog {
    // Guards the list, since the reports may come from a thread other than the test's.
    std::mutex mutex;
    std::vector<double> fractions;
    std::function<void(Progress&)> handler() {
        // The handler keeps a pointer to this log, so the log must live until the upload has made
        // its last report. The tests declare it before calling initRecords, which returns with the
        // result.
        return [this](Progress& p) {
            std::lock_guard lock(mutex);
            fractions.push_back(p.fractionCompleted());
        };
    }
    // Equal neighbours count as growing, so 0.2, 0.2, 1.0 passes and 0.5, 0.4 fails. An empty list
    // passes too; last() gives -1 for it, and so a check for 1.0 also catches an upload that
    // reported nothing.
    bool onlyGrows() {
        std::lock_guard lock(mutex);
        return std::is_sorted(fractions.begin(), fractions.end());
    }
    double last() {
        std::lock_guard lock(mutex);
        return fractions.empty() ? -1 : fractions.back();
    }
};

// A test fills the store with makeLibrary(), runs the upload, and compares the cloud's zones with
// the ids noted while filling. For the way down, a separate process with its own home folder pulls
// from the same cloud. StartUpFlow builds on this fixture and adds a window.
class InitialUpload : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        auto d = UserDefaults::standard();
        forgetZoneDefaults();
        // These flags mark work done once per installation and outlast a test. With
        // "migrateJsonFileToDB" still set, for example, the legacy migration would return at once.
        for (auto key : {"hasDoInitFetch", "migrateJsonFileToDB", "subscriptionSavedKey"}) d->removeObject(key);
        RelationTrustManager::shared().saveRecords({});
        backend_ = std::make_unique<CloudBackend>(GetParam());
        // The second device needs a home of its own, so that its library holds only what it
        // pulled. The new UUID keeps the homes of different tests apart.
        otherHome_ = FileManager::defaultManager().temporaryDirectory() + "/second-device-" + UUID().uuidString();
        std::filesystem::create_directories(otherHome_);
        CXLogger::configure({systemLog_, otherHome_ + "/logs"});
        engine().resetForTesting();
        engine().setDelegate(LocalDBManagerSyncDelegate::shared());
        auto kv = NSUbiquitousKeyValueStore::defaultStore();
        kv->set(true, "isCloudSyncEnabled");
        // With this flag set the start-up flow takes the upload as done and shows no screen, as
        // the test of the switch and the finished upload relies on.
        kv->set(false, "hasInitNewRecords");
        // Upgraded since the first install: the direct path, unless a test says otherwise.
        CXDefaults::set(std::optional<std::string>("0.1"), "firstInstallVersion");
        // The documents folder is shared by the tests of the process, so files that an earlier
        // migration left under it are removed.
        std::filesystem::remove_all(FileManager::defaultManager().documentsDirectory() + "/SyncEngine");

        store_ = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(
            "Corvane", freshStorePath(std::string("upload-") + backendTag(GetParam()))));
        SyncCloudPushes::installOn(*store_);
        // The pull store is set after the engine's reset, and TearDown takes it away before the
        // store is destroyed, because the engine is given only a plain pointer to it.
        engine().setPullStoreForTesting(store_.get());
        auto created = engine().createZone();
        // Fatal in SetUp, so gtest skips the test body when the zones could not be made.
        ASSERT_TRUE(created.ok() && *created.value);
    }
    void TearDown() override {
        // A pull the upload started runs to its end before the next test resets the engine.
        MainLoop::runUntil([&] { return !engine().isInitingCloudRecords.load(); }, 60);
        // Has to come before store_.reset(), or the engine would be left with a pointer to a
        // destroyed store.
        engine().setPullStoreForTesting(nullptr);
        CKTestHooks::reset();
        engine().resetForTesting();
        CXDefaults::set(std::nullopt, "firstInstallVersion");
        CXLogger::reset();
        store_.reset();
        backend_.reset();
    }
    SyncEngine& engine() { return SyncEngine::shared(); }

    // A library of `items` media items in a share, two in a Local folder, two playlists (one
    // with entries), favourites, a media server, the home rows and a privacy folder.
    void makeLibrary(int items) {
        // Laid with sync off: the store's own pushes of the seeding reach nothing, so the cloud
        // holds only what the upload sends.
        auto kv = NSUbiquitousKeyValueStore::defaultStore();
        // The guard below turns the switch on again, so a caller must not count on it staying off
        // after makeLibrary.
        kv->set(false, "isCloudSyncEnabled");
        // The destructor runs however the function is left, also when a failed ASSERT returns
        // early. It waits for the channel before it turns the switch on, as a seeding push still
        // queued could otherwise find sync on and reach the cloud ahead of the upload.
        struct SyncBackOn {
            ~SyncBackOn() {
                CloudPushChannel::shared().waitUntilIdle();
                NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
            }
        } backOn;
        FileSourceProvider nas(UUID(), "NAS", FileSourceProviderType::SMB);
        nas.server = "nas.local";
        FileSourceProvider device(UUID(), "This device", FileSourceProviderType::Local);
        store_->batchInsertFileSourceProviders({nas, device});
        shareSource_ = source(nas.id, FileSourceProviderType::SMB, "/films");
        auto localSource = source(device.id, FileSourceProviderType::Local, "/Documents");
        store_->batchInsertFileSources({shareSource_, localSource});
        // The last two items go into the Local folder. With items = 3, clip0 to clip2 belong to
        // the share and clip3 and clip4 to the Local source. Their ids are kept in shareItems_ and
        // localItems_ for the later comparison with the cloud.
        for (int i = 0; i < items + 2; ++i) {
            bool local = i >= items;
            const auto& s = local ? localSource : shareSource_;
            MediaItem item;
            item.id = UUID();
            item.fileSourceID = s.id;
            item.fileSourceProviderID = s.providerId;
            item.fileSourceProviderType = s.providerType;
            item.fileName = "clip" + std::to_string(i) + ".mkv";
            item.path = std::string(local ? "/Documents/" : kSMB) + *item.fileName;
            item.realPath = item.path;
            item.type = MediaType::Video;
            item.isEnable = true;
            item.createDate = item.updateDate = Date(1000 + i);
            ASSERT_TRUE(store_->saveNewMediaItem(item, std::nullopt, std::nullopt, false));
            (local ? localItems_ : shareItems_).insert(item.id.uuidString());
        }
        auto first = store_->addPlaylist("Weekend");
        auto second = store_->addPlaylist("Empty");
        ASSERT_TRUE(first && *first && second && *second);
        auto favorite = samples::favorite(true);
        favorite.id = UUID();
        ASSERT_TRUE(store_->insertFavorites({favorite}));
        auto server = samples::mediaServer(true);
        server.id = UUID();
        store_->insertMediaServers({server});
        store_->insertDefaultHomeResourcesIfNeeded();
        // The folder belongs to the share, so it is expected in the cloud with the rest; tied to
        // the Local provider it would stay on the device.
        ASSERT_TRUE(store_->addPrivacyFolder("/films/private", std::nullopt, shareSource_.id, nas.id,
                                             FileSourceProviderType::SMB, std::nullopt));
    }
    static FileSource source(const UUID& provider, FileSourceProviderType type, const std::string& path) {
        FileSource s;
        s.id = UUID();
        s.name = path;
        s.path = path;
        s.isEnable = true;
        s.providerId = provider;
        s.providerType = type;
        return s;
    }

    // Record names in this zone are the items' UUID strings, so the set can be compared directly
    // with the ids that makeLibrary noted.
    std::set<std::string> mediaZoneNames() {
        std::set<std::string> names;
        for (auto& [name, record] : fetchZone(recordZoneName(RecordZone::mediaItem)).records) names.insert(name);
        return names;
    }
    // The count covers the whole test from SetUp on, since gtest builds a new fixture, and with it
    // a new systemLog_, for each test. Lines still held by the logger are flushed before counting.
    int logged(const std::string& text) {
        CXLogger::flush();
        int n = 0;
        for (auto& line : systemLog_->lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // The second device's pull, by record type of what it applied.
    std::map<std::string, int> secondDevicePull() {
        // The process works on the same cloud but in its own home folder. A non-zero exit is
        // recorded with the process's output, and whatever it printed is still counted.
        auto argv = secondDeviceCommand(otherHome_, backend_->cloud(), backend_->serverURL());
        argv.push_back("pull");
        auto run = Subprocess::run(argv);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::map<std::string, int> counts;
        std::istringstream lines(run.out);
        std::string verb, type, id;
        // Words are taken three at a time without regard to line ends, so the output must be made
        // of three-word entries. An entry such as "created Playlist" followed by an id adds one to
        // Playlist, and other verbs are passed over.
        while (lines >> verb >> type >> id)
            if (verb == "created") ++counts[type];
        return counts;
    }
    // The media items the second device's library holds.
    std::set<std::string> secondDeviceMediaItems() {
        // Lists what the second device has already stored and is not told to pull, so
        // secondDevicePull() has to run first in the same test.
        auto argv = secondDeviceCommand(otherHome_, backend_->cloud(), backend_->serverURL());
        argv.push_back("mediaItems");
        auto run = Subprocess::run(argv);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::set<std::string> ids;
        std::istringstream lines(run.out);
        // Only lines that begin with "mediaItem " count. Those are ten characters with the space,
        // so substr(10) leaves the id alone.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("mediaItem ", 0) == 0) ids.insert(line.substr(10));
        return ids;
    }
    // A former-scheme file in the cloud: a "SyncFile" record of the default zone with the file
    // as its asset.
    void putLegacyCloudFile(const std::string& name, const std::string& contents) {
        std::string path = otherHome_ + "/" + name;
        // Returns an error on failure, hence the check for false. The record's asset only names
        // this path, so the file has to be there when the record is saved.
        ASSERT_FALSE(FileManager::defaultManager().writeAtomically(path, Data(contents)));
        // The record can be saved only into a zone that exists, so the zone is saved first and its
        // completion awaited. The legacy test calls this function three times, which makes it save
        // the same zone again.
        CKRecordZoneID zone{CKQueryOperation::defaultZoneName};
        auto zoneSaved = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(zone)},
                                                                     std::vector<CKRecordZoneID>{});
            op->modifyRecordZonesCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
        ASSERT_FALSE(zoneSaved);
        // The record's name is a new UUID and says nothing about the file. Which legacy file it
        // stands for can be read only from its "name" field.
        CKRecord record(SyncEngine::deprecatedRecordName, CKRecordID{UUID().uuidString(), zone});
        record.set("name", name);
        record.set("fileAsset", CKAsset{path});
        // Waits for the completion, so the file is in the cloud when the function returns and an
        // upload started next can find it.
        auto saved = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordsOperation>(std::vector<CKRecord>{record}, std::vector<CKRecordID>{});
            op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
        ASSERT_FALSE(saved);
    }

    std::shared_ptr<CapturedSystemLog> systemLog_ = std::make_shared<CapturedSystemLog>();
    std::unique_ptr<CloudBackend> backend_;
    std::string otherHome_;
    std::unique_ptr<LocalDBManager> store_;
    // Filled by makeLibrary and empty before it. One test aims a failure at this source's record
    // through its id.
    FileSource shareSource_;
    std::set<std::string> shareItems_, localItems_;
};

// 400 items exactly: two saves of 200 and an empty third page; the Local ones stay home.
TEST_P(InitialUpload, ALibraryGoesUpInPagesWithAGrowingProgressAndAnotherDevicePullsIt) {
    makeLibrary(400);
    ProgressLog progress;
    auto result = engine().initRecords(progress.handler(), store_.get());
    // Outcomes come in three forms: no error and true for a finished upload, no error and false
    // for one that was stopped, and an error when it could not start. That is why the error and
    // the value are checked apart.
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(*result.value);
    EXPECT_TRUE(progress.onlyGrows());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // The other types have far fewer records, the largest being 13 home rows, so only pages of
    // media items can produce this line.
    EXPECT_EQ(logged("[SyncEngine] saveRecords saved records total count 200"), 2) << "two pages of media items";
    EXPECT_EQ(logged("[SyncEngine] upload record type PlaylistMediaItem is finished, and result is true"), 1);

    // Comparing whole sets catches a missing item of the share as well as an extra one from the
    // Local folder.
    EXPECT_EQ(mediaZoneNames(), shareItems_) << "every item of the share, none of the Local folder";
    auto others = countByType(fetchZone(recordZoneName(RecordZone::others)));
    EXPECT_EQ(others["FileSourceProvider"], 1) << "the Local provider stays home";
    EXPECT_EQ(others["FileSource"], 1);
    EXPECT_EQ(others["Playlist"], 2);
    EXPECT_EQ(others["FavoriteMediaItem"], 1);
    EXPECT_EQ(others["MediaServer"], 1);
    // One record for each home row that insertDefaultHomeResourcesIfNeeded() adds; the number has
    // to follow any change to that set.
    EXPECT_EQ(others["HomeResource"], 13);
    EXPECT_EQ(others["PrivacyFolder"], 1);

    EXPECT_TRUE(NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords"));
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("hasDoInitFetch"));
    // Checked right after the return without running the main loop. On the legacy path the flag is
    // still up at this point, because a pull follows there.
    EXPECT_FALSE(engine().isInitingCloudRecords) << "no pull follows a direct-path upload";
    EXPECT_FALSE(UserDefaults::standard()->boolForKey("migrateJsonFileToDB")) << "the upgraded path migrates nothing";

    // The second device's records as it reads them (its media items are then judged against
    // the file sources its own store holds).
    auto pulled = secondDevicePull();
    EXPECT_EQ(pulled["FileSourceProvider"], 1);
    EXPECT_EQ(pulled["Playlist"], 2);
    EXPECT_EQ(pulled["FavoriteMediaItem"], 1);
    EXPECT_EQ(pulled["PrivacyFolder"], 1);
    EXPECT_EQ(pulled["FileSource"], 1);
    EXPECT_EQ(pulled["MediaServer"], 1);
    // Counts what the pull reported, while the next check reads what ended up in the second
    // device's library; a record could be reported and still not be kept.
    EXPECT_EQ(pulled["MediaItem"], static_cast<int>(shareItems_.size()));
    // And its library holds every item of the share.
    EXPECT_EQ(secondDeviceMediaItems(), shareItems_);
}

// The storage runs full at the third type: the fourth on are not sent, the progress jumps to
// complete and the upload is not marked done.
TEST_P(InitialUpload, AFullStorageStopsTheRemainingTypes) {
    makeLibrary(3);
    // The failure is aimed at a single record, the share's file source, so it must be armed after
    // makeLibrary has made the id. The provider's save passes, the source's fails, and the
    // playlists and the types after them must not be tried.
    CKTestHooks::failNext({"CKModifyRecordsOperation", recordZoneName(RecordZone::others), shareSource_.id.uuidString()},
                          CKError(CKErrorCode::quotaExceeded));
    ProgressLog progress;
    auto result = engine().initRecords(progress.handler(), store_.get());
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result.value);
    EXPECT_TRUE(progress.onlyGrows());
    // The progress reaches 1.0 although the upload was stopped, so a full progress must not be
    // read as success; the result and "hasInitNewRecords" tell the two apart.
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    auto others = countByType(fetchZone(recordZoneName(RecordZone::others)));
    EXPECT_EQ(others["FileSourceProvider"], 1);
    // Uses count() and not [], since the question is whether any such record exists.
    EXPECT_EQ(others.count("Playlist"), 0u);
    EXPECT_EQ(others.count("MediaServer"), 0u);
    // makeLibrary left the switch on, so finding it off here is the work of the refused save.
    EXPECT_FALSE(SharedSettings::isCloudSyncEnabled()) << "a full storage switches sync off";
    EXPECT_FALSE(NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords"));
    EXPECT_EQ(logged("[SyncEngine] upload record type Playlist is finished"), 0);
}

// The fault: a thrown upload left the in-progress flag set for the rest of the process.
TEST_P(InitialUpload, ZonesNotCreatedFailTheUploadAndClearTheInProgressFlag) {
    // Changes only the engine's own mark; SetUp did make the zone in the cloud. One unmarked zone
    // is enough to stop the upload, even with the other zone still marked as made.
    engine().setZoneCreated(false, RecordZone::others);
    auto result = engine().initRecords(nullptr, store_.get());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, SyncEngineError::Kind::zoneNotCreated);
    EXPECT_FALSE(engine().isInitingCloudRecords);
    EXPECT_FALSE(NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords"));
    EXPECT_EQ(logged("[SyncEngine] RecordZone not ready for upload full records to cloudkit"), 1);
}

// An installation that never stored "firstInstallVersion" takes the legacy path: the former
// scheme's files come down from the cloud, move into the store once, the legacy media items
// (not the Local one) go up, and the forced first pull follows. A broken legacy file only logs.
TEST_P(InitialUpload, AnOlderInstallationMigratesThroughTheLegacyPath) {
    // Takes back the "0.1" that SetUp wrote. The check on the next line makes sure that the legacy
    // path is the one under test, since the direct path would also return true.
    CXDefaults::set(std::nullopt, "firstInstallVersion");
    ASSERT_FALSE(AppVersion::isUpgradedSinceFirstInstall());
    // These items belong to the library and not to the legacy files. The later comparison of the
    // media zone shows that neither of the two was uploaded.
    makeLibrary(2);

    // Gives the sample a new id each time, because the three items would otherwise share one
    // record name. Without a type an item is treated like one of a share and goes up; only the
    // type Local keeps it here.
    auto legacy = [](std::optional<FileSourceProviderType> type) {
        auto item = samples::mediaItem(true);
        item.id = UUID();
        item.fileSourceProviderType = type;
        return item;
    };
    auto share = legacy(FileSourceProviderType::SMB), local = legacy(FileSourceProviderType::Local),
         untyped = legacy(std::nullopt);
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : {share, local, untyped}) items.push_back(item);
    putLegacyCloudFile("MediaItem.json", items.dump());
    const std::string serverID = "0A000000-0000-4000-8000-00000000000A";
    putLegacyCloudFile("MediaServer.json", std::string(R"([{"id":")") + serverID +
                                               R"(","name":"Den","showHiddenFiles":false,"type":"Emby","server":"den.local","httpScheme":"http","httpPort":8096}])");
    // Two imperfect cases are covered along with the good files: this one is not valid JSON, and
    // FileSource.json is not put in the cloud at all. Both may only leave log lines, and the
    // result must still be true.
    putLegacyCloudFile("Playlist.json", "{ not json");

    auto result = engine().initRecords(nullptr, store_.get());
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(*result.value);
    EXPECT_TRUE(FileManager::defaultManager().fileExists(SyncEngine::legacyFileURL("MediaItem.json").path()))
        << "the cloud copy is written into the legacy folder";
    EXPECT_EQ(mediaZoneNames(), (std::set<std::string>{share.id.uuidString(), untyped.id.uuidString()}))
        << "the legacy items go up in place of the library's, without the Local one";
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("migrateJsonFileToDB"));
    auto servers = store_->listAllMediaServers();
    ASSERT_TRUE(servers);
    // The server is in none of the data that makeLibrary wrote, so finding its id in the store
    // shows that the legacy file was moved over.
    EXPECT_TRUE(std::any_of(servers->begin(), servers->end(),
                            [&](const MediaServer& s) { return s.id.uuidString() == serverID; }));
    EXPECT_EQ(logged("[SyncEngine] syncOldCloudJsonToLocal not found record for FileSource.json"), 1);

    // The forced first pull runs in a task; the flag stays up until it has ended.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !engine().isInitingCloudRecords.load(); }, 60));
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("hasDoInitFetch"));
    EXPECT_GE(logged("[SyncEngine] start fetchMediaItemZoneChanges"), 1);

    // Once per installation: a second migration returns at once.
    const int migrations = logged("[SyncEngine] start migrate media servers json file");
    EXPECT_EQ(migrations, 1);
    // Called directly and with the flag already set. An unchanged count of the start line shows
    // that it returned before touching the files.
    engine().migrateJsonFileToDB(store_.get());
    EXPECT_EQ(logged("[SyncEngine] start migrate media servers json file"), migrations);
}

// The start-up flow on the first network path, in a real window.
class StartUpFlow : public InitialUpload {
protected:
    // The base fixture comes first, so the cloud, the store and the engine are ready before there
    // is a window for the flow to use.
    void SetUp() override {
        InitialUpload::SetUp();
        UIApplication::shared().resetForTesting();
        delegate_ = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = delegate_;
        scene_ = UIWindowScene::make({390, 844});
        UIApplication::shared().connect(scene_);
        window_ = UIWindow::make(scene_);
        root_ = std::make_shared<UIViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    // Held completions are released first, because a test that failed early may have left an
    // upload waiting, and the flow could then not finish. The base TearDown, which destroys the
    // store, runs only after the flow has ended or the 60 seconds are over.
    void TearDown() override {
        CKTestHooks::releaseCompletions();
        MainLoop::runUntil([&] { return finished_->load(); }, 60);
        MainLoop::drain();
        UIApplication::shared().resetForTesting();
        InitialUpload::TearDown();
    }
    void start() {
        // The callback holds its own reference to the flag and none to the fixture, so it can
        // still run after a test has given up waiting.
        SyncStartUpFlow::start([done = finished_] { *done = true; });
    }
    std::shared_ptr<BlockUIViewController> screen() {
        // Gives null when no screen was made. The delegate keeps the screen after it has been
        // dismissed, so a test can still read its state then.
        return std::dynamic_pointer_cast<BlockUIViewController>(delegate_->migrateBlockVC);
    }
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<AppDelegate> delegate_;
    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
};

TEST_P(StartUpFlow, AnUpgradedDeviceUploadsBehindTheBlockingScreenWhichThenGoes) {
    makeLibrary(3);
    // The upload waits in its first save while the screen is looked at.
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", "", ""});
    start();
    // Read before the main loop has run, so the flow must have made the screen within the call to
    // start(); the loop is needed only for putting it up.
    auto shown = screen();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->modalPresentationStyle, UIModalPresentationStyle::overFullScreen);
    EXPECT_EQ(shown->modalTransitionStyle, UIModalTransitionStyle::crossDissolve);
    // All three have to hold before the picture is taken: the screen is presented on the root, it
    // has noted that it is up, and it is visible.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return root_->presentedViewController() == shown && shown->hasShown && shown->isVisible(); }, 60));
    EXPECT_EQ(shown->titleLabel ? shown->titleLabel->text() : "", "Preparing Cloud Sync");
    // Screenshots go to build/<dir>/screenshots (LUMORA_BUILD_DIR from CTest).
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    // When the variable is not set, the pictures go to a screenshots folder under the working
    // directory.
    std::string folder = std::string(build ? build : ".") + "/screenshots";
    std::filesystem::create_directories(folder);
    auto image = window_->renderImage(1);
    ASSERT_TRUE(image);
    // An error comes back when the file could not be written, hence the check for false. The
    // backend's tag keeps the second run from writing over the first one's picture.
    EXPECT_FALSE(image->writePNG(folder + "/initial-upload-screen-" + backendTag(GetParam()) + ".png"));

    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished_->load(); }, 120)) << "the token sweep ends every path";
    ASSERT_TRUE(MainLoop::runUntil([&] { return root_->presentedViewController() == nullptr; }, 60))
        << "the screen never stays up after the upload";
    EXPECT_FALSE(shown->hasShown);
    // The label's last text may still be queued for the main queue when the screen goes, so the
    // queue is emptied before the label is read.
    MainLoop::drain();
    EXPECT_EQ(shown->progressLabel->text(), percentString(1.0));
    EXPECT_EQ(mediaZoneNames(), shareItems_);
    EXPECT_TRUE(NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords"));
    EXPECT_EQ(logged("[SyncEngine] SyncEngine uploadAllRecordsToCloudKit result: true"), 1);
}

// A zone that could not be made: the upload throws, the screen that went up comes down, the
// in-progress flag is cleared and the rescrape fallback runs.
TEST_P(StartUpFlow, AThrownUploadTakesTheScreenDownAndFallsBack) {
    makeLibrary(2);
    // Works together with the failure armed below. With the marks gone the flow has to make the
    // zones again, and that attempt is the one that fails; with the marks left in place the upload
    // would find its zones ready.
    for (auto zone : allRecordZones()) engine().setZoneCreated(false, zone);
    CKTestHooks::failNext({"CKModifyRecordZonesOperation", "", ""}, CKError(CKErrorCode::networkFailure));
    start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished_->load(); }, 60));
    // The flow ends with the screen's presentation and dismissal both queued on the main
    // queue; run them before waiting for the screen to go, or the wait sees it not yet up.
    MainLoop::drain();
    ASSERT_TRUE(screen());
    // The presented controller and the screen's own flag are awaited together, since the one could
    // change before the other.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return root_->presentedViewController() == nullptr && !screen()->hasShown; }, 60));
    MainLoop::drain();
    EXPECT_FALSE(screen()->hasShown);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_FALSE(engine().isInitingCloudRecords);
    EXPECT_EQ(logged("[SyncEngine] RecordZone not ready for upload full records to cloudkit"), 1);
    // The fallback is seen here only by its starting line; the test without an account also waits
    // for its end.
    EXPECT_EQ(logged("[SyncEngine] Scrape Failed Video File and Clear Dirty Media Items"), 1);
    EXPECT_FALSE(NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords"));
}

TEST_P(StartUpFlow, WithTheSwitchOffOrTheUploadDoneThereIsNoScreenAndNoUpload) {
    makeLibrary(2);
    // Each round leaves one condition to stop the upload. In the first the switch is off and the
    // upload is not done; in the second the switch is on and the upload counts as done.
    for (bool switchOff : {true, false}) {
        SCOPED_TRACE(switchOff ? "switch off" : "upload done");
        auto kv = NSUbiquitousKeyValueStore::defaultStore();
        kv->set(!switchOff, "isCloudSyncEnabled");
        kv->set(!switchOff, "hasInitNewRecords");
        *finished_ = false;
        start();
        ASSERT_TRUE(MainLoop::runUntil([&] { return finished_->load(); }, 60));
        MainLoop::drain();
        EXPECT_EQ(root_->presentedViewController(), nullptr);
        EXPECT_TRUE(mediaZoneNames().empty());
        // The log is not cleared between the rounds, so a zero after the second round holds for
        // both.
        EXPECT_EQ(logged("[SyncEngine] initRecords start"), 0);
        EXPECT_EQ(logged("[SyncEngine] Scrape Failed Video File and Clear Dirty Media Items"), 0);
        // The second round must not start from the engine state of the first. The delegate is set
        // again after the reset, in the same order as in SetUp.
        engine().resetForTesting();
        engine().setDelegate(LocalDBManagerSyncDelegate::shared());
    }
}

TEST_P(StartUpFlow, WithoutAnAccountTheFailedFilesAreRescrapedAndTheDirtyItemsCleared) {
    // Set after SetUp, which has already made the zones, and before the flow starts. No library is
    // laid, so the fallback runs on an empty store.
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished_->load(); }, 60));
    // Awaited separately because the rescrape may go on after the flow has reported its end; a
    // check made straight away could come too early.
    ASSERT_TRUE(MainLoop::runUntil([&] { return logged("[SyncEngine] Scrape Failed Video File Finished") == 1; }, 60));
    EXPECT_EQ(logged("[SyncEngine] Scrape Failed Video File and Clear Dirty Media Items"), 1);
    EXPECT_EQ(logged("[SyncEngine] initRecords start"), 0);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// Parameters belong to a suite and are not inherited, so this fixture needs its own values
// although it derives from InitialUpload. The tests of InitialUpload are not run a second time
// through it.
INSTANTIATE_TEST_SUITE_P(Backends, StartUpFlow, testing::Values(Backend::file, Backend::server),
                         [](const auto& info) { return std::string(backendTag(info.param)); });

// The returned tag becomes part of the test's name, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, InitialUpload, testing::Values(Backend::file, Backend::server),
                         [](const auto& info) { return std::string(backendTag(info.param)); });

} // namespace
