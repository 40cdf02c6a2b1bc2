// The engine against the real cloud store (the file in the test's private folder, and a fresh
// database on the PostgreSQL peer), with the shared clock held by the test.

#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/RetryProcessor.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/ClockSteps.h"
#include "Corvane_iOS/Sync/tests/ServerDatabase.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

const std::string kMediaZone = "lumora.recordzone.mediaitem";
const std::string kOthersZone = "lumora.recordzone.others";

enum class Backend { file, server };

class SyncEngineTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        auto d = UserDefaults::standard();
        for (auto& zone : {kMediaZone, kOthersZone})
            for (auto& suffix : {".created", ".subscriptionCreated", ".zoneToken"}) d->removeObject(zone + suffix);
        d->removeObject("hasDoInitFetch");
        d->removeObject("subscriptionSavedKey");
        RelationTrustManager::shared().saveRecords({});
        if (GetParam() == Backend::server) {
            server_ = std::make_unique<ServerDatabase>();
            d->set(server_->url(), "cloudStoreURL");
        } else {
            // A store file of its own per test.
            folder_ = FileManager::defaultManager().temporaryDirectory() + "/cloud-" + UUID().uuidString();
            std::filesystem::create_directories(folder_);
            setenv("LUMORA_CLOUD", folder_.c_str(), 1);
            d->removeObject("cloudStoreURL");
        }
        engine().resetForTesting();
        engine().setDelegate(RecordingSyncEngineDelegate::shared());
        RecordingSyncEngineDelegate::shared()->reset();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    }
    void TearDown() override {
        CKTestHooks::reset();
        engine().resetForTesting();
        UserDefaults::standard()->removeObject("cloudStoreURL");
        server_.reset();
    }
    SyncEngine& engine() { return SyncEngine::shared(); }

    static SyncItem source(const UUID& id = UUID()) {
        FileSource value;
        value.id = id;
        value.name = "NAS";
        value.path = "/volume1/media";
        value.providerType = FileSourceProviderType::SMB;
        value.updateDate = Date(100);
        return std::make_shared<FileSourceRecord>(value);
    }
    static SyncItem media(const UUID& id = UUID(), std::optional<std::string> fileName = std::nullopt,
                          std::optional<MediaType> type = std::nullopt) {
        CloudSyncMediaItem value;
        value.id = id;
        value.updateDate = Date(100);
        value.fileName = std::move(fileName);
        value.type = type;
        return std::make_shared<CloudSyncMediaItemRecord>(value);
    }

    struct Zone {
        std::map<std::string, CKRecord> records;
        std::map<std::string, std::string> deletions;
        std::optional<CKError> error;
    };
    Zone fetchZone(const std::string& name, std::optional<CKServerChangeToken> since = std::nullopt) {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{name}, since);
        auto out = std::make_shared<Zone>();
        op->recordWasChangedBlock = [out](const CKRecordID& id, const std::optional<CKRecord>& r, auto) { out->records.emplace(id.recordName, *r); };
        op->recordWithIDWasDeletedBlock = [out](const CKRecordID& id, const std::string& type) { out->deletions[id.recordName] = type; };
        return awaitCompletion<Zone>([&](std::function<void(Zone)> resume) {
            op->fetchRecordZoneChangesResultBlock = [out, resume](std::optional<CKError> e) {
                out->error = e;
                resume(*out);
            };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    }
    std::optional<CKError> saveZoneDirectly(const std::string& name) {
        return awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{name})},
                                                                     std::vector<CKRecordZoneID>{});
            op->modifyRecordZonesCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    }
    void makeZones() {
        auto created = engine().createZone();
        ASSERT_TRUE(created.ok());
        ASSERT_TRUE(*created.value);
    }

    std::unique_ptr<ServerDatabase> server_;
    std::string folder_;
};

std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param == Backend::file ? "File" : "Server"; }

TEST_P(SyncEngineTest, ZonesAndSubscriptionsAreMadeOnceAndRemadeWhenTheZoneIsGone) {
    makeZones();
    EXPECT_TRUE(engine().zoneCreated(RecordZone::mediaItem) && engine().zoneCreated(RecordZone::others));
    auto subscribed = engine().tryCreateRecordZoneSubscription();
    ASSERT_TRUE(subscribed.ok());
    EXPECT_TRUE(*subscribed.value);

    // Later starts cost only the zone fetch: a zone save would take this failure.
    CKTestHooks::failNext({"CKModifyRecordZonesOperation", "", ""}, CKError(CKErrorCode::networkFailure));
    CKTestHooks::failNext({"CKModifySubscriptionsOperation", "", ""}, CKError(CKErrorCode::networkFailure));
    EXPECT_TRUE(*engine().createZone().value);
    EXPECT_TRUE(*engine().tryCreateRecordZoneSubscription().value);
    EXPECT_EQ(saveZoneDirectly("probe")->code, CKErrorCode::networkFailure) << "the hook was left for this request";
    CKTestHooks::reset();

    // The media-item zone deleted elsewhere: every flag and token is reset, the trusted parents
    // too, and both zones and subscriptions are made again.
    engine().saveChangeToken(CKServerChangeToken("x", 1, 5), RecordZone::mediaItem);
    UUID trusted;
    RelationTrustManager::shared().addRecord(trusted);
    ASSERT_FALSE(CKTestHooks::deleteZoneServerSide(kMediaZone));
    makeZones();
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_FALSE(engine().changeToken(RecordZone::others));
    EXPECT_TRUE(RelationTrustManager::shared().loadRecords().empty());
    EXPECT_FALSE(engine().subscriptionCreated(RecordZone::mediaItem));
    EXPECT_TRUE(*engine().tryCreateRecordZoneSubscription().value);
    EXPECT_FALSE(fetchZone(kMediaZone).error);
}

TEST_P(SyncEngineTest, GatesThrowBeforeAnyRequest) {
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    auto created = engine().createZone();
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error->kind, SyncEngineError::Kind::iCloudNotAvailable);
    EXPECT_FALSE(engine().zoneCreated(RecordZone::mediaItem));
    EXPECT_EQ(engine().submitTask({media()}, CloudAction::save, false, true, false).error->kind,
              SyncEngineError::Kind::iCloudNotAvailable);
    EXPECT_EQ(engine().enableCloudSync().error->kind, SyncEngineError::Kind::iCloudNotAvailable);
    CKTestHooks::failAccountStatus(CKError(CKErrorCode::networkFailure));
    EXPECT_FALSE(engine().checkAccountStatus());
    CKTestHooks::reset();

    engine().disableCloudSync();
    EXPECT_FALSE(SharedSettings::isCloudSyncEnabled());
    EXPECT_EQ(engine().createZone().error->kind, SyncEngineError::Kind::syncDisabled);
    EXPECT_EQ(engine().submitTask({media()}, CloudAction::save, false, true, false).error->kind,
              SyncEngineError::Kind::syncDisabled);
    EXPECT_EQ(fetchZone(kMediaZone).error->code, CKErrorCode::zoneNotFound) << "nothing was sent";

    // An empty submission checks nothing.
    EXPECT_TRUE(*engine().submitTask({}, CloudAction::save, false, true, false).value);
    // Switching on stores the switch even while the zones are missing, and subscribes nothing.
    auto enabled = engine().enableCloudSync();
    ASSERT_TRUE(enabled.ok());
    EXPECT_FALSE(*enabled.value);
    EXPECT_TRUE(SharedSettings::isCloudSyncEnabled());
}

TEST_P(SyncEngineTest, SavesMergeKeysAndDeletionsLeaveTypedTombstones) {
    makeZones();
    UUID id;
    ASSERT_TRUE(*engine().submitTask({media(id, "One", MediaType::Movie)}, CloudAction::save, false, true, false).value);
    // "type" is not assigned when nil, so the store keeps it.
    ASSERT_TRUE(*engine().submitTask({media(id, "Two")}, CloudAction::update, false, true, false).value);
    auto zone = fetchZone(kMediaZone);
    ASSERT_EQ(zone.records.size(), 1u);
    auto& record = zone.records.at(id.uuidString());
    EXPECT_EQ(record.string("fileName"), "Two");
    EXPECT_EQ(record.string("type"), "Movie");

    auto before = engine().changeToken(RecordZone::mediaItem);
    auto first = fetchZone(kMediaZone);
    // Deletions are reported from a token on: take one by fetching through the operation.
    std::optional<CKServerChangeToken> token;
    {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{kMediaZone}, std::nullopt);
        token = awaitCompletion<std::optional<CKServerChangeToken>>([&](std::function<void(std::optional<CKServerChangeToken>)> resume) {
            op->recordZoneFetchResultBlock = [resume](auto, const std::optional<CKServerChangeToken>& t, bool, auto) { resume(t); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    }
    ASSERT_TRUE(*engine().submitTask({media(id)}, CloudAction::delete_, false, true, false).value);
    auto after = fetchZone(kMediaZone, token);
    EXPECT_EQ(after.deletions, (std::map<std::string, std::string>{{id.uuidString(), "MediaItem"}}));
    EXPECT_FALSE(before);
}

TEST_P(SyncEngineTest, MergedSavesLeaveInOneFlushAndTerminationWaitsForIt) {
    makeZones();
    std::vector<SyncItem> items;
    for (int i = 0; i < 3; ++i) {
        CloudSyncMediaItem m;
        m.id = UUID();
        items.push_back(std::make_shared<CloudSyncMediaItemRecord>(m));
    }
    ASSERT_TRUE(*engine().submitTask(items, CloudAction::update, true, true, false).value);
    ASSERT_TRUE(*engine().submitTask({items[0]}, CloudAction::save, true, true, false).value);
    EXPECT_EQ(engine().mergeCloudSyncMediaItemTasks()->count(), 4u);
    EXPECT_TRUE(fetchZone(kMediaZone).records.empty()) << "merged saves wait for the flush";

    EXPECT_TRUE(engine().doTerminateSyncing());
    EXPECT_TRUE(engine().mergeCloudSyncMediaItemTasks()->isEmpty());
    EXPECT_TRUE(engine().waitForTerminationFlush(Clock::currentTime() + 30));
    EXPECT_EQ(fetchZone(kMediaZone).records.size(), 3u);
    EXPECT_FALSE(engine().doTerminateSyncing()) << "nothing waits the second time";
}

TEST_P(SyncEngineTest, LargeSubmissionsGoInSequentialBatchesWithPauses) {
    makeZones();
    ScopedManualClock clock(1000);
    std::vector<SyncItem> items;
    for (int i = 0; i < 201; ++i) items.push_back(media());
    auto submission = Task<SyncOutcome<bool>>::detached([&] { return engine().submitTask(items, CloudAction::save, false, true, false); });
    auto stored = [&] { return fetchZone(kMediaZone).records.size(); };
    // The first batch goes at once; the second waits for the pause on the shared clock.
    ASSERT_TRUE(MainLoop::runUntil([&] { return stored() == 200; }, 60));
    EXPECT_EQ(stored(), 200u);
    EXPECT_FALSE(submission.isFinished());
    ASSERT_TRUE(stepClockUntil(clock, 0.1, [&] { return stored() == 201; }));
    ASSERT_TRUE(stepClockUntil(clock, 0.1, [&] { return submission.isFinished(); })) << "a pause follows the last batch too";
    EXPECT_TRUE(*submission.value().value);
}

struct FailureCase {
    const char* name;
    CKError error;
    bool save;
    bool supportRetry;
    size_t retryTasks;
    bool storageFull;
};

class SyncEngineFailures : public SyncEngineTest {};

TEST_P(SyncEngineFailures, EveryCodeLeadsToItsOutcome) {
    makeZones();
    CKError partialFull(CKErrorCode::partialFailure);
    partialFull.partialErrorsByItemID["x"] = CKError(CKErrorCode::quotaExceeded);
    CKError partialOther(CKErrorCode::partialFailure);
    partialOther.partialErrorsByItemID["x"] = CKError(CKErrorCode::invalidArguments);
    FailureCase cases[] = {
        {"no network", CKError(CKErrorCode::networkUnavailable), true, true, 1, false},
        {"network failure", CKError(CKErrorCode::networkFailure), true, true, 1, false},
        {"zone busy", CKError(CKErrorCode::zoneBusy), true, true, 1, false},
        {"no retry asked", CKError(CKErrorCode::networkFailure), true, false, 0, false},
        {"unavailable with retry-after", CKError(CKErrorCode::serviceUnavailable, "", 30.0), true, true, 1, false},
        {"unavailable without", CKError(CKErrorCode::serviceUnavailable), true, true, 0, false},
        {"rate limited with retry-after", CKError(CKErrorCode::requestRateLimited, "", 5.0), true, true, 1, false},
        {"rate limited without", CKError(CKErrorCode::requestRateLimited), true, true, 0, false},
        {"zone missing", CKError(CKErrorCode::zoneNotFound), true, true, 0, false},
        {"expired token", CKError(CKErrorCode::changeTokenExpired), true, true, 0, false},
        {"partial, other", partialOther, true, true, 0, false},
        {"deletion, no network", CKError(CKErrorCode::networkUnavailable), false, true, 1, false},
        {"retried deletion, no network", CKError(CKErrorCode::networkUnavailable), false, false, 0, false},
        {"deletion, quota", CKError(CKErrorCode::quotaExceeded), false, true, 0, false},
        {"partial with a full storage", partialFull, true, true, 0, true},
        {"quota", CKError(CKErrorCode::quotaExceeded), true, true, 0, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        engine().setDelegate(RecordingSyncEngineDelegate::shared());
        RecordingSyncEngineDelegate::shared()->reset();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, c.error);
        bool result = c.save ? engine().saveRecords({media()}, CloudAction::save, c.supportRetry, true)
                             : engine().deleteRecords({media()}, c.supportRetry, true);
        EXPECT_FALSE(result);
        // The hand-over to the retry queue runs in a task of its own.
        if (c.retryTasks) {
            ASSERT_TRUE(MainLoop::runUntil([&] { return engine().retryProcessor().retryTasks().size() == c.retryTasks; }, 30));
        }
        EXPECT_EQ(engine().retryProcessor().retryTasks().size(), c.retryTasks);
        if (c.retryTasks && c.error.retryAfterSeconds) {
            EXPECT_NEAR(*engine().retryProcessor().retryTasks()[0].allowRetryDate, Clock::currentTime() + *c.error.retryAfterSeconds, 5);
        }
        EXPECT_EQ(engine().hasiCloudStorageExceeded(), c.storageFull);
        EXPECT_EQ(SharedSettings::isCloudSyncEnabled(), !c.storageFull);
        auto calls = RecordingSyncEngineDelegate::shared()->calls();
        EXPECT_EQ(calls.size(), c.storageFull ? 1u : 0u);
    }
    // A second quota failure tells nobody again and leaves the switch alone.
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::quotaExceeded));
    EXPECT_FALSE(engine().saveRecords({media()}, CloudAction::save, true, true));
    EXPECT_EQ(RecordingSyncEngineDelegate::shared()->calls().size(), 1u);
    EXPECT_TRUE(SharedSettings::isCloudSyncEnabled());
}

TEST_P(SyncEngineTest, ProgressCountsEachRecordOnce) {
    makeZones();
    auto a = media(), b = media();
    CKTestHooks::repeatProgress(a->CKRecordId().recordName);
    std::vector<double> fractions;
    std::mutex m;
    ASSERT_TRUE(engine().saveRecords({a, b}, CloudAction::save, true, true, [&](Progress& p) {
        std::lock_guard lock(m);
        fractions.push_back(p.fractionCompleted());
    }));
    ASSERT_FALSE(fractions.empty());
    for (double f : fractions) EXPECT_LE(f, 1.0);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_P(SyncEngineTest, RetryPassesFollowTheNetworkTheSwitchAndTheCount) {
    makeZones();
    ScopedManualClock clock(5000);
    auto& retry = engine().retryProcessor();
    auto first = media(), second = media();
    retry.appendRetryTask({first}, CloudAction::save, std::nullopt);
    // Due before the timer's first pass at 15 s, so that only this test's passes send it.
    retry.appendRetryTask({second}, CloudAction::save, 10.0);
    EXPECT_TRUE(retry.timerStarted());

    engine().isNetworkAvaliable = false;
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 2u);
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 0);

    engine().isNetworkAvaliable = true;
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 2u);
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");

    // One task per pass, the first eligible in queue order; the second waits its 10 s.
    retry.tryExecuteRetryTask();
    ASSERT_EQ(retry.retryTasks().size(), 1u);
    EXPECT_EQ(fetchZone(kMediaZone).records.count(first->CKRecordId().recordName), 1u);
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 1u) << "not yet allowed";
    clock.advance(11);

    // Three failures drop it, and no failed retry queues anything new.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::networkFailure));
        retry.tryExecuteRetryTask();
        auto tasks = retry.retryTasks();
        if (attempt < 3) {
            ASSERT_EQ(tasks.size(), 1u);
            EXPECT_EQ(tasks[0].retryTimes, attempt);
        } else {
            EXPECT_TRUE(tasks.empty());
        }
    }
    EXPECT_EQ(fetchZone(kMediaZone).records.count(second->CKRecordId().recordName), 0u);

    // A retried deletion that fails again counts against its own task only.
    retry.appendRetryTask({first}, CloudAction::delete_, std::nullopt);
    CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::networkFailure));
    retry.tryExecuteRetryTask();
    ASSERT_EQ(retry.retryTasks().size(), 1u);
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 1);

    // A submission refused by the account gate counts as a failed attempt.
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 2);
    CKTestHooks::setAccountStatus(std::nullopt);

    // The timer runs a pass every 15 s on the shared clock.
    ASSERT_TRUE(stepClockUntil(clock, 5, [&] { return retry.retryTasks().empty(); }));
    EXPECT_EQ(fetchZone(kMediaZone).records.count(first->CKRecordId().recordName), 0u);
}

TEST_P(SyncEngineTest, CleanerDeletionsReachTheStore) {
    makeZones();
    auto orphan = media(), kept = media();
    ASSERT_TRUE(*engine().submitTask({orphan, kept}, CloudAction::save, false, true, false).value);
    engine().dirtyMediaItemCleaner().appendDirtyRecord(orphan);
    engine().dirtyMediaItemCleaner().cleanDirtyRecords();
    EXPECT_EQ(engine().dirtyMediaItemCleaner().dirtyRecordCount(), 0u);
    auto zone = fetchZone(kMediaZone);
    EXPECT_EQ(zone.records.size(), 1u);
    EXPECT_TRUE(zone.records.count(kept->CKRecordId().recordName));
}

TEST_P(SyncEngineTest, ParentsGoUpFirstAndOnce) {
    makeZones();
    UUID sourceID;
    auto parent = source(sourceID);
    CloudSyncMediaItem item;
    item.fileSourceID = sourceID;
    item.updateDate = Date(1);
    auto child = std::make_shared<CloudSyncMediaItemRecord>(item, parent);
    ASSERT_TRUE(*engine().submitTask({child}, CloudAction::save, false, true, false).value);
    EXPECT_EQ(fetchZone(kOthersZone).records.count(sourceID.uuidString()), 1u);
    auto trusted = RelationTrustManager::shared().loadRecords();
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(trusted[0], sourceID);
    // Deleting the parent takes it off the trusted list.
    ASSERT_TRUE(*engine().submitTask({parent}, CloudAction::delete_, false, true, false).value);
    EXPECT_TRUE(RelationTrustManager::shared().loadRecords().empty());
}

TEST_P(SyncEngineTest, PushesWaitForTheFirstCompletePull) {
    engine().handleNotification(CKRecordZoneID{kMediaZone});
    EXPECT_TRUE(engine().recordedPulls().empty());
    UserDefaults::standard()->set(true, "hasDoInitFetch");
    engine().handleNotification(CKRecordZoneID{kMediaZone});
    engine().handleNotification(CKRecordZoneID{"someone.else"});
    engine().handleNotification(CKRecordZoneID{kOthersZone});
    EXPECT_EQ(engine().recordedPulls(), (std::vector<std::string>{"fetchMediaItemZoneChanges", "fetchOtherZoneChanges"}));
}

TEST_P(SyncEngineTest, TheFormerSubscriptionIsRemovedOnce) {
    UserDefaults::standard()->set(true, "subscriptionSavedKey");
    CKTestHooks::failNext({"CKModifySubscriptionsOperation", "", ""}, CKError(CKErrorCode::networkFailure));
    EXPECT_EQ(engine().tryRemoveDeprecatedDatabaseSubscription().error->kind, SyncEngineError::Kind::operationFailed);
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("subscriptionSavedKey")) << "tried again next launch";
    // The store has no such subscription: removing an absent one is an error there, so the
    // flag stays until the request succeeds.
    makeZones();
    auto op = std::make_shared<CKModifySubscriptionsOperation>(
        std::vector<CKRecordZoneSubscription>{{CKRecordZoneID{kMediaZone}, SyncEngine::deprecatedSubscriptionID, {}}},
        std::vector<std::string>{});
    awaitCompletion<bool>([&](std::function<void(bool)> resume) {
        op->modifySubscriptionsCompletionBlock = [resume](auto, auto, auto) { resume(true); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
    EXPECT_TRUE(engine().tryRemoveDeprecatedDatabaseSubscription().ok());
    EXPECT_FALSE(UserDefaults::standard()->boolForKey("subscriptionSavedKey"));
}

TEST_P(SyncEngineTest, TokensSurviveArchivingAndForeignTokensExpire) {
    makeZones();
    ASSERT_TRUE(*engine().submitTask({media()}, CloudAction::save, false, true, false).value);
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{kMediaZone}, std::nullopt);
    auto token = awaitCompletion<std::optional<CKServerChangeToken>>([&](std::function<void(std::optional<CKServerChangeToken>)> resume) {
        op->recordZoneFetchResultBlock = [resume](auto, const std::optional<CKServerChangeToken>& t, bool, auto) { resume(t); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
    ASSERT_TRUE(token);
    engine().saveChangeToken(token, RecordZone::mediaItem);
    EXPECT_EQ(engine().changeToken(RecordZone::mediaItem), token);
    EXPECT_FALSE(fetchZone(kMediaZone, engine().changeToken(RecordZone::mediaItem)).error);
    engine().saveChangeToken(CKServerChangeToken("another store", token->generation(), token->sequence()), RecordZone::mediaItem);
    EXPECT_EQ(fetchZone(kMediaZone, engine().changeToken(RecordZone::mediaItem)).error->code, CKErrorCode::changeTokenExpired);
    UserDefaults::standard()->set(std::string("not data"), kMediaZone + ".zoneToken");
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncEngineTest, testing::Values(Backend::file, Backend::server), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, SyncEngineFailures, testing::Values(Backend::file, Backend::server), backendName);

TEST(SyncEngineAssetCache, EmptiesTheFolderWithoutFollowingLinks) {
    namespace fs = std::filesystem;
    std::string caches = FileManager::defaultManager().cachesDirectory() + "/CloudKit";
    std::string outside = FileManager::defaultManager().temporaryDirectory() + "/outside-" + UUID().uuidString();
    fs::create_directories(caches + "/nested");
    fs::create_directories(outside);
    std::ofstream(caches + "/asset") << "a";
    std::ofstream(caches + "/nested/asset") << "b";
    std::ofstream(outside + "/keep") << "k";
    fs::create_directory_symlink(outside, caches + "/link-to-outside");
    SyncEngine::clearCloudKitAssetCache();
    EXPECT_TRUE(fs::is_empty(caches));
    EXPECT_TRUE(fs::exists(outside + "/keep")) << "a link is removed as a link";

    // The folder itself a link: nothing is removed through it.
    fs::remove_all(caches);
    fs::create_directory_symlink(outside, caches);
    SyncEngine::clearCloudKitAssetCache();
    EXPECT_TRUE(fs::exists(outside + "/keep"));
    fs::remove(caches);
}

} // namespace
