// The library store's pushes against the real engine and cloud store (the file in the test's
// private folder, and a fresh database on the PostgreSQL peer): what each push makes of its
// values in the cloud, what stays here, the order of pushes from several threads, and the
// failure lines.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The zone reads below and the failures armed for kOthersZone go by these literals, so both must
// equal the names the engine writes to. With a wrong name a check for an empty zone could pass
// without proving anything.
const std::string kMediaZone = "lumora.recordzone.mediaitem";
const std::string kOthersZone = "lumora.recordzone.others";

// A test pushes through the fixture's own store, calls settle() until the push channel is idle,
// and then reads the cloud back with others() or media(). Reading without settle() would race with
// the push. The engine, the hooks, the logger, the trust list and the key-value store are shared
// by the whole process, so SetUp and TearDown put them back around each test.
class CloudPush : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        forgetZoneDefaults();
        // Two tests look for the file source's id in this list, one expecting it gone and one
        // expecting it exactly once, so no earlier test's ids may be left in it.
        RelationTrustManager::shared().saveRecords({});
        backend_ = std::make_unique<CloudBackend>(GetParam());
        // For a parameterized test this name ends in a slash and the parameter's suffix, so the
        // file run and the server run of one test ask for different paths.
        storePath = freshStorePath(testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        // Installed on this store before anything is pushed, because the tests call the push
        // methods of this instance and not of a shared one.
        SyncCloudPushes::installOn(*store);
        engine().resetForTesting();
        // Set after the reset, so that nothing the reset clears can include it. The engine gets a
        // plain pointer: the fixture keeps ownership and has to outlast the engine's use of the
        // store.
        engine().setPullStoreForTesting(store.get());
        // Set for each test because the value outlives a test:
        // AFullCloudStorageIsShownToTheUserOnce lets a refused save turn it off. With the switch
        // off, pushes end in the CloudSyncDisabled line.
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        auto created = engine().createZone();
        // Two things are checked, that the call gave no error and that it reported the zones as
        // made. A fatal failure in SetUp makes gtest skip the test body, so no test pushes into
        // missing zones.
        ASSERT_TRUE(created.ok() && *created.value);

        provider.name = "NAS";
        provider.type = FileSourceProviderType::SMB;
        provider.server = "127.0.0.1";
        source.name = "Films";
        source.path = "/films";
        source.share = "media";
        // The source refers to its provider by id, and item() copies both ids into a media item.
        // That chain is what lets the push of an item bring its source and provider along.
        source.providerId = provider.id;
        source.providerType = FileSourceProviderType::SMB;
        // These rows go into the store without a push.
        // LocalValuesStayHereAndPushesOfNothingReportNoSuccess relies on it: it finds the others
        // zone empty although the SMB provider and source are stored.
        insert<FileSourceProviderEntity>(provider);
        insert<FileSourceEntity>(source);
    }
    // The order matters. Pushes still in the channel may use the store, the engine and the cloud,
    // so the channel is emptied first, the engine is reset next, and the store and the backend go
    // last.
    void TearDown() override {
        CloudPushChannel::shared().waitUntilIdle();
        CKTestHooks::reset();
        CXLogger::reset();
        engine().resetForTesting();
        store.reset();
        backend_.reset();
    }
    static SyncEngine& engine() { return SyncEngine::shared(); }

    // Writes the row through the managed context and saves it, beside the store's own add methods.
    // performAndWait returns after the block has run, so taking v by reference is sound and the
    // row exists when saveContext() runs. A failed ASSERT leaves only this helper; the calling
    // test goes on with the failure recorded.
    template <class Entity, class V> void insert(const V& v) {
        auto ctx = store->managedContext();
        ctx->performAndWait([&] { ctx->insertNew<Entity>()->fill(v); });
        ASSERT_TRUE(store->coreDataStack().saveContext());
    }
    // Builds a value only; a test that needs the row stored passes it to insert(). For
    // "/films/a.mkv" the file name becomes "a.mkv", while the source id, provider id and provider
    // type come from `of`. An item of a Local source is therefore itself marked Local.
    MediaItem item(const std::string& path, const FileSource& of) {
        MediaItem m;
        m.path = path;
        m.realPath = path;
        m.fileName = std::filesystem::path(path).filename().string();
        m.fileSourceID = of.id;
        m.fileSourceProviderID = of.providerId;
        m.fileSourceProviderType = of.providerType;
        m.updateDate = Date::now();
        return m;
    }

    // The zone's records by name, read straight from the cloud store.
    std::map<std::string, CKRecord> zone(const std::string& name) {
        auto fetched = fetchZone(name);
        // The message is built only when the check has failed, so the error is dereferenced only
        // when there is one.
        EXPECT_FALSE(fetched.error) << fetched.error->localizedDescription();
        return std::move(fetched.records);
    }
    std::map<std::string, CKRecord> others() { return zone(kOthersZone); }
    std::map<std::string, CKRecord> media() { return zone(kMediaZone); }
    static void settle() { CloudPushChannel::shared().waitUntilIdle(); }

    // Has to be called before the first push whose lines are counted. Every call hands the logger
    // a new sink and a new folder, which keeps the counts of one test apart from another's.
    std::shared_ptr<CapturedSystemLog> captureLog() {
        auto log = std::make_shared<CapturedSystemLog>();
        CXLogger::configure(
            {log, FileManager::defaultManager().temporaryDirectory() + "/push-logs-" + UUID().uuidString()});
        return log;
    }
    // Matches the text anywhere in a line and with its case, so a short text can gather several
    // kinds of line and a full prefix picks out one.
    static std::vector<std::string> linesWith(CapturedSystemLog& log, const std::string& text) {
        // Lines the logger still holds have to reach the sink first, or a count could come out too
        // low and a check for no lines could pass too early.
        CXLogger::flush();
        std::vector<std::string> found;
        for (auto& line : log.lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    std::unique_ptr<CloudBackend> backend_;
    std::string storePath;
    std::unique_ptr<LocalDBManager> store;
    // SetUp stores these two as rows. A test that changes a member afterwards changes the value it
    // will push and not the stored row.
    FileSourceProvider provider;
    FileSource source;
};

// Every kind's add, update and delete lands in its zone under its record's name.
TEST_P(CloudPush, EachKindReachesItsZoneAndLeavesItOnDelete) {
    auto server = samples::mediaServer(false);
    auto folder = samples::privacyFolder(false);
    // The folder is tied to the SMB source, because a folder whose provider type is Local is not
    // sent at all, as the test of local values shows.
    folder.fileSourceID = source.id;
    folder.fileSourceProviderID = provider.id;
    folder.fileSourceProviderType = FileSourceProviderType::SMB;
    Playlist playlist;
    playlist.name = "Evening";
    auto entry = samples::entry(false);
    auto favorite = samples::favorite(false);
    HomeResourceDisplayType row(MediaDisplayType::watched, false, 3);

    store->addFileSourceProviderToCloud(provider);
    store->addFileSourceToCloud(source);
    store->addMediaServerToCloud(server);
    store->addPrivacyFolderToCloud(folder);
    // This push writes two records: the list of expected records holds the playlist as well as its
    // entry, and no separate push of the playlist is made.
    store->addPlaylistMediaItemsToCloud(playlist, {entry});
    store->addFavoriteMediaItemsToCloud({favorite});
    store->updateHomeResourceToCloud({row});
    // One wait covers all seven pushes above, since it returns only when the channel has nothing
    // left to do.
    settle();
    auto stored = others();
    // Pairs of record name and record type. Seven records are named by the UUID of their value,
    // while the home row is named by the number of its display type, so another push for the same
    // type would address the same record.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {provider.id.uuidString(), "FileSourceProvider"},
        {source.id.uuidString(), "FileSource"},
        {server.id.uuidString(), "MediaServer"},
        {folder.id.uuidString(), "PrivacyFolder"},
        {playlist.id.uuidString(), "Playlist"},
        {entry.id->uuidString(), "PlaylistMediaItem"},
        {favorite.id->uuidString(), "FavoriteMediaItem"},
        {std::to_string(rawValue(row.mediaDisplayType)), "HomeResource"}};
    for (const auto& [name, type] : expected) {
        // Fatal, because at() on the next line would throw for a name that is not in the map.
        ASSERT_TRUE(stored.count(name)) << type << " " << name;
        EXPECT_EQ(stored.at(name).recordType(), type);
    }

    // Only the values in memory change. The server and the playlist were never stored, and the
    // provider's row still says "NAS", so finding the new names in the cloud shows that these
    // pushes send what they are given.
    server.name = "Renamed";
    playlist.name = "Late";
    provider.name = "Attic";
    store->updateMediaServersToCloud({server});
    store->updatePlaylistToCloud({playlist});
    store->updateFileSourceProviderToCloud(provider);
    settle();
    // others() returns a copy taken at the time of the call, so it has to be read again after
    // every round of pushes.
    stored = others();
    EXPECT_EQ(stored.at(server.id.uuidString()).string("name"), "Renamed");
    EXPECT_EQ(stored.at(playlist.id.uuidString()).string("name"), "Late");
    EXPECT_EQ(stored.at(provider.id.uuidString()).string("name"), "Attic");

    store->deletePlaylistsToCloud({playlist});
    store->deletePlaylistMediaItemsToCloud({entry});
    store->deleteFavoriteMediaItemsToCloud({favorite});
    store->deleteMediaServersToCloud({server});
    store->deletePrivacyFoldersToCloud({folder});
    store->deleteFileSourceToCloud({source});
    store->deleteFileSourceProviderToCloud({provider});
    settle();
    stored = others();
    // The home row is left out of this check because the test pushes no delete for it; its record
    // is still expected to be there.
    for (const auto& [name, type] : expected)
        if (type != "HomeResource") EXPECT_FALSE(stored.count(name)) << type << " still in the cloud";
    // Deleting a source has a second effect on this device: besides its record in the cloud, its
    // id has to leave the local trust list.
    auto trusted = RelationTrustManager::shared().loadRecords();
    EXPECT_TRUE(std::find(trusted.begin(), trusted.end(), source.id) == trusted.end())
        << "a deleted parent is no longer trusted";
}

// A media item goes up with its source's switch, after its file source and provider, which go
// once for all its siblings; the merged add waits for the engine's flush.
TEST_P(CloudPush, MediaItemsCarryTheirSourceSwitchAndBringTheirParentsOnce) {
    auto enabled = item("/films/a.mkv", source);
    // The item's own switch is set against its source's. The source is on, so the cloud must get
    // true although the item says false; for the item of the source that is off, the cloud must
    // get false.
    enabled.isEnable = false;
    insert<MediaItemEntity>(enabled);
    FileSource off = source;
    off.id = UUID();
    off.path = "/off";
    off.isEnable = false;
    // The pushes below are given an item without its source, so the switch has to be found through
    // fileSourceID. The source is therefore stored before its item is pushed.
    insert<FileSourceEntity>(off);
    auto disabled = item("/off/b.mkv", off);
    insert<MediaItemEntity>(disabled);
    auto sibling = item("/films/c.mkv", source);
    insert<MediaItemEntity>(sibling);

    store->updateMediaItemToCloud(enabled, false);
    store->updateMediaItemToCloud(disabled, false);
    // Read from the store when it runs: the rows as they are, an unknown id gives nothing.
    store->updateMediaItemsToCloudBy({sibling.id, UUID()});
    settle();
    auto items = media();
    ASSERT_TRUE(items.count(enabled.id.uuidString()));
    EXPECT_EQ(items.at(enabled.id.uuidString()).boolean("isEnable"), true)
        << "the enabled source's switch wins";
    ASSERT_TRUE(items.count(disabled.id.uuidString()));
    EXPECT_EQ(items.at(disabled.id.uuidString()).boolean("isEnable"), false)
        << "the disabled source's switch wins";
    EXPECT_TRUE(items.count(sibling.id.uuidString()));
    // The test never pushes the source or the provider itself. Finding both here shows that the
    // media item pushes sent them.
    auto parents = others();
    EXPECT_TRUE(parents.count(source.id.uuidString())) << "the file source went first";
    EXPECT_TRUE(parents.count(provider.id.uuidString())) << "and its provider before it";
    auto trusted = RelationTrustManager::shared().loadRecords();
    // Two items of this source were pushed by different calls, `enabled` by value and `sibling` by
    // id, yet the source may be listed only once.
    EXPECT_EQ(std::count(trusted.begin(), trusted.end(), source.id), 1);

    auto added = item("/films/new.mkv", source);
    insert<MediaItemEntity>(added);
    store->addMediaItemToCloud(added);
    settle();
    EXPECT_FALSE(media().count(added.id.uuidString())) << "a merged save waits for the engine's flush";
    // settle() only waits for the channel, and the merged add has left the channel for the engine
    // by then. This call starts sending what the engine has gathered. The wait after it takes a
    // point in time, now plus 60 seconds, and not a duration.
    engine().tryDealMergeSubmissionTask();
    ASSERT_TRUE(engine().waitForTerminationFlush(Clock::currentTime() + 60));
    EXPECT_TRUE(media().count(added.id.uuidString()));

    // The id passed here is a file source's and not a media item's; the call for documents.id in
    // the next test does the same.
    store->updateMediaItemToCloudBy(off.id);
    store->deleteMediaItemsToCloud({CloudSyncMediaItem::fromMediaItem(sibling)});
    settle();
    EXPECT_FALSE(media().count(sibling.id.uuidString()));
}

// Values of the device's own folders stay here; deletes of providers and sources still go.
TEST_P(CloudPush, LocalValuesStayHereAndPushesOfNothingReportNoSuccess) {
    FileSourceProvider local;
    local.name = "On this device";
    // This provider is never stored, so the pushes can tell that it is Local only from the type
    // carried in the values. The source, the item and the folder below each carry that type too.
    local.type = FileSourceProviderType::Local;
    FileSource documents;
    documents.name = "Documents";
    documents.path = FileManager::defaultManager().documentsDirectory();
    documents.providerId = local.id;
    documents.providerType = FileSourceProviderType::Local;
    insert<FileSourceEntity>(documents);
    auto folder = samples::privacyFolder(false);
    // Only the type of the sample folder is changed and its ids stay as they were, so the type
    // alone has to keep it out of the cloud.
    folder.fileSourceProviderType = FileSourceProviderType::Local;
    auto localItem = item(documents.path + "/clip.mp4", documents);
    insert<MediaItemEntity>(localItem);

    auto log = captureLog();
    store->addFileSourceProviderToCloud(local);
    store->updateFileSourceProviderToCloud(local);
    store->addFileSourceToCloud(documents);
    // Read before settle(), because afterwards the check could not tell a cache filled within the
    // push call from one filled later by the channel.
    auto cached = engine().cachedFileSources();
    EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [&](const FileSource& s) {
        return s.id == documents.id;
    })) << "the cache knows the Local source when the push returns";
    store->addPrivacyFolderToCloud(folder);
    store->addMediaItemToCloud(localItem);
    store->updateMediaItemToCloud(localItem, false);
    store->updateMediaItemToCloudBy(documents.id);
    store->updatePrivacyFoldersToCloud({folder});
    store->updateMediaItemsToCloudBy({localItem.id});
    settle();
    EXPECT_TRUE(others().empty());
    EXPECT_TRUE(media().empty());
    // Failure lines have a colon straight after "to cloud", result lines have "to cloud result: ",
    // and the lines about nothing to send say "to the cloud". This text therefore finds failures
    // alone, and the checks below look for the other two forms.
    EXPECT_TRUE(linesWith(*log, "to cloud: ").empty()) << "no failure";
    EXPECT_TRUE(linesWith(*log, "provider to cloud").empty()) << "a Local provider logs nothing";
    // Pushes left with nothing to send report no success and reach no submission.
    EXPECT_TRUE(linesWith(*log, "to cloud result: ").empty());
    EXPECT_TRUE(linesWith(*log, "submitTask with a empty items array").empty());
    EXPECT_EQ(linesWith(*log, "[CloudPush] updatePrivacyFoldersToCloud: nothing to send to the cloud").size(), 1u);
    EXPECT_EQ(linesWith(*log, "[CloudPush] updateMediaItemsToCloudBy: nothing to send to the cloud").size(), 1u);
    EXPECT_TRUE(linesWith(*log, "Sync local media item to cloud").empty());

    store->addFileSourceProviderToCloud(provider);
    settle();
    ASSERT_TRUE(others().count(provider.id.uuidString()));
    // The record went up as SMB and the value turns Local only afterwards. Were deletes held back
    // by type as adds are, the record would stay in the cloud with nothing left here to remove it.
    provider.type = FileSourceProviderType::Local;
    store->deleteFileSourceProviderToCloud({provider});
    settle();
    EXPECT_FALSE(others().count(provider.id.uuidString())) << "a delete goes whatever the kind";
}

// Without an account, or with the switch off, every push ends in its failure line and nothing
// reaches the cloud; an add that succeeds logs nothing, an update logs its result.
TEST_P(CloudPush, WithoutAccountOrSwitchNothingIsSentAndFailuresAreLogged) {
    Playlist playlist;
    playlist.name = "Kept here";
    auto log = captureLog();
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
    store->addPlaylistToCloud(playlist);
    store->addFileSourceToCloud(source);
    // Both pushes must have ended before the switch goes back on, as one still waiting in the
    // channel could find it on and be sent.
    settle();
    EXPECT_EQ(
        linesWith(*log, "[Save] add playlist to cloud: " + localized("CloudError.CloudSyncDisabled")).size(),
        1u);
    EXPECT_EQ(linesWith(*log, "[Save] add file source to cloud: " + localized("CloudError.CloudSyncDisabled"))
                  .size(),
              1u);

    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    // The switch is on again, so the pushes now fail for the other reason. The lines below must
    // name CloudNotAvailable and no longer CloudSyncDisabled.
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    auto m = item("/films/a.mkv", source);
    insert<MediaItemEntity>(m);
    store->updateMediaItemToCloud(m, false);
    store->deleteFavoriteMediaItemsToCloud({samples::favorite(false)});
    // Waits here so that the two pushes meet the missing account, which is taken away again
    // further down.
    settle();
    EXPECT_EQ(linesWith(*log, "[Update] Failed to sync local media item to cloud: " +
                                  localized("CloudError.CloudNotAvailable"))
                  .size(),
              1u);
    EXPECT_EQ(linesWith(*log, "[Delete] delete favorite media item list to cloud: " +
                                  localized("CloudError.CloudNotAvailable"))
                  .size(),
              1u);
    EXPECT_TRUE(others().empty());
    EXPECT_TRUE(media().empty());

    // An empty value lifts the override set above, so the pushes that follow no longer see a
    // missing account.
    CKTestHooks::setAccountStatus(std::nullopt);
    store->updateMediaItemToCloud(m, false);
    store->addMediaItemToCloud(m);
    settle();
    EXPECT_EQ(linesWith(*log, "[Update] Sync local media item to cloud result: true").size(), 1u);
    // The search starts at "local" because the failure line has "sync" and the result line has
    // "Sync" before it, and the match heeds case. The text thus finds both lines and would also
    // find a line from the add.
    EXPECT_EQ(linesWith(*log, "local media item to cloud").size(), 2u)
        << "the failed and the good update; the add logs no success line";
    // The update put this record there. The add of the same item is a merged save that still waits
    // for the engine's flush, which this test does not start.
    EXPECT_TRUE(media().count(m.id.uuidString()));
}

// The store's write returns while the cloud still holds the save back; the last value wins.
TEST_P(CloudPush, AStoreWriteNeverWaitsForTheCloud) {
    auto m = item("/films/a.mkv", source);
    insert<MediaItemEntity>(m);
    // From here on, saves of records do not complete until releaseCompletions(). That call comes
    // later on this same thread, so a store write that waited for the cloud would block the test
    // at the first line below.
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", "", ""});
    ASSERT_TRUE(store->updateMediaItemsProgress({m.id}, 0.25));
    ASSERT_TRUE(store->updateMediaItemsProgress({m.id}, 0.75));
    // Read while the save is still held, so 0.75 here comes from the store alone and owes nothing
    // to the cloud.
    auto stored = store->fetchMediaItem(m.id, false);
    ASSERT_TRUE(stored.ok() && *stored);
    EXPECT_EQ((*stored)->progress, 0.75);
    // Has to come before settle(): the channel could not become idle while a save it waits for is
    // held back.
    CKTestHooks::releaseCompletions();
    settle();
    auto items = media();
    ASSERT_TRUE(items.count(m.id.uuidString()));
    EXPECT_EQ(items.at(m.id.uuidString()).doubleValue("progress"), 0.75);
}

// A merged add waits for the engine's flush; a later update or delete of the item must not be
// overtaken by it, or the flush would bring the older values, or the deleted record, back.
TEST_P(CloudPush, AMergedAddDoesNotOvertakeALaterChangeOfItsItem) {
    auto changed = item("/films/changed.mkv", source);
    auto removed = item("/films/removed.mkv", source);
    insert<MediaItemEntity>(changed);
    insert<MediaItemEntity>(removed);
    store->addMediaItemToCloud(changed);
    store->addMediaItemToCloud(removed);
    // Makes sure both adds have reached the engine and wait there before the later changes are
    // pushed; otherwise the test would not set up the order it is about.
    settle();
    // Changes the value only, so the waiting add and the stored row still hold the older progress.
    // The update sends 0.5, and the flush must not write the older progress over it.
    changed.progress = 0.5;
    store->updateMediaItemToCloud(changed, false);
    store->deleteMediaItemsToCloud({CloudSyncMediaItem::fromMediaItem(removed)});
    settle();
    // The flush is the step that could undo the two changes, so it runs after them. The checks
    // mean something only once it has ended, hence the wait.
    engine().tryDealMergeSubmissionTask();
    ASSERT_TRUE(engine().waitForTerminationFlush(Clock::currentTime() + 60));
    auto items = media();
    ASSERT_TRUE(items.count(changed.id.uuidString()));
    EXPECT_EQ(items.at(changed.id.uuidString()).doubleValue("progress"), 0.5) << "the update's value stays";
    EXPECT_FALSE(items.count(removed.id.uuidString())) << "the deleted item stays deleted";
}

// A save the cloud refuses ends in the push's result line with false; the engine keeps it for
// its retry, and the push itself is not repeated.
TEST_P(CloudPush, ARefusedSaveIsLoggedAsFalse) {
    auto server = samples::mediaServer(false);
    auto log = captureLog();
    // Armed after SetUp has made the zones and just before the push, and limited to saves of
    // records in the others zone, so that the push of the server is the save that fails.
    CKTestHooks::failNext({"CKModifyRecordsOperation", kOthersZone, ""},
                          CKError(CKErrorCode::networkFailure));
    store->addMediaServerToCloud(server);
    settle();
    // A refused save ends in a result line with false. Pushes stopped by the switch or the account
    // end in a line that names the reason after "to cloud: ", so the two outcomes can be told
    // apart in the log.
    EXPECT_EQ(linesWith(*log, "[Save] add media server to cloud result: false").size(), 1u);
    EXPECT_FALSE(others().count(server.id.uuidString()));
}

// A push that the cloud refuses because the user's storage is full reaches the user as the
// storage-full alert, from the main queue, once: sync is off after it, and the same refusal
// later in the process shows nothing more.
TEST_P(CloudPush, AFullCloudStorageIsShownToTheUserOnce) {
    registerKitInterfaceFiles();
    HeadlessHost host;
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    app->connectedWindowScene = host.scene();
    host.setRoot(UIViewController::make());
    auto delegate = std::make_shared<LocalDBManagerSyncDelegate>(*store);
    // The engine reports a full storage through its delegate, and no other test of this fixture
    // sets one. It is set before the refusal so that the report is not missed.
    engine().setDelegate(delegate);
    auto log = captureLog();
    auto alert = CXAlert::shared();
    // The alert is one object for the whole process and may still be on a view from before. It is
    // taken off so that the first check starts from no superview.
    alert->removeFromSuperview();
    auto kv = NSUbiquitousKeyValueStore::defaultStore();

    auto server = samples::mediaServer(false);
    CKTestHooks::failNext({"CKModifyRecordsOperation", kOthersZone, ""}, CKError(CKErrorCode::quotaExceeded));
    store->addMediaServerToCloud(server);
    settle();
    EXPECT_EQ(alert->superview(), nullptr) << "shown from the main queue, not from the push";
    // The test runs on the main thread, so work queued for the main queue waits until the host is
    // advanced. That is why the alert is absent just before this line and present after it.
    host.advance(0.4);
    ASSERT_EQ(alert->superview(), host.window().get());
    EXPECT_EQ(alert->messageLabel->text(), NSLocalizedString("CloudError.CloudStorageFull"));
    EXPECT_EQ(linesWith(*log, "[Save] add media server to cloud result: false").size(), 1u);
    EXPECT_FALSE(kv->boolForKey("isCloudSyncEnabled")) << "sync is switched off";
    EXPECT_FALSE(others().count(server.id.uuidString()));

    // Switched on again: a second refusal in this process is not shown again.
    alert->removeFromSuperview();
    // Needed because the first refusal switched sync off. Left off, the second push would end
    // before it reached the cloud, and the missing alert would prove nothing.
    kv->set(true, "isCloudSyncEnabled");
    CKTestHooks::failNext({"CKModifyRecordsOperation", kOthersZone, ""}, CKError(CKErrorCode::quotaExceeded));
    store->addMediaServerToCloud(samples::mediaServer(true));
    settle();
    host.advance(0.4);
    EXPECT_EQ(alert->superview(), nullptr);
    // The capture covers both refusals, so a count of one shows that the second did not log the
    // event again, beyond the alert merely staying hidden.
    EXPECT_EQ(linesWith(*log, "got SyncEngine iCloudStorageExceeded event").size(), 1u);
    // The application object outlives this test, so the next one must not find this AppDelegate
    // still set.
    UIApplication::shared().delegate = nullptr;
}

// Pushes made from several threads reach the engine in the order they were made, so the cloud
// ends with the value of the last push of a record.
TEST_P(CloudPush, PushesFromSeveralThreadsKeepTheirOrder) {
    Playlist playlist;
    playlist.name = "0";
    std::mutex order;
    int made = 0;
    std::vector<int> handedOver;
    // A second lock for the vector alone, since the observer may run on a thread other than the
    // writers'. `order` is held by a writer while it pushes, so the observer must not need it.
    std::mutex seen;
    auto watching = CloudPushChannel::shared().observe([&](const CloudPushSubmission& s) {
        // Other kinds of submission are passed over. Looking at the first item is enough, because
        // each push below carries a single playlist.
        auto* record = dynamic_cast<const PlaylistRecord*>(s.items.front().get());
        if (!record) return;
        std::lock_guard lock(seen);
        handedOver.push_back(std::stoi(record->value().name));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // Taking the number and making the push happen under one lock. Without it a thread
                // could take 7, be paused, and push after another thread's 8, and the sorted check
                // would then fail with the channel working correctly.
                std::lock_guard lock(order);
                // The copy keeps the id, so all the pushes write to one record and only the name
                // changes.
                Playlist next = playlist;
                next.name = std::to_string(++made);
                store->updatePlaylistToCloud({next});
            }
        });
    for (auto& w : writers)
        w.join();
    settle();
    // Ends the observation while the captured variables still exist. The channel is idle by then,
    // so the vector can be read below without the lock.
    watching.reset();
    // Four threads make ten pushes each. The count is checked first because an empty or shortened
    // list would also pass as sorted.
    ASSERT_EQ(handedOver.size(), 40u);
    EXPECT_TRUE(std::is_sorted(handedOver.begin(), handedOver.end())) << "handed over in the order made";
    EXPECT_EQ(others().at(playlist.id.uuidString()).string("name"), "40");
}

// Each test above runs once for every value listed here, so what it checks has to hold for the
// cloud kept in a file and for the one kept on the server.
INSTANTIATE_TEST_SUITE_P(Backends, CloudPush, testing::Values(Backend::file, Backend::server), backendName);

} // namespace
