// The engine against the real cloud store (the file in the test's private folder, and a fresh
// database on the PostgreSQL peer), with the shared clock held by the test.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/OtherZoneProcessor.h"
#include "Corvane_iOS/Sync/ParentRelationProcessor.h"
#include "Corvane_iOS/Sync/RetryProcessor.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/RecordingDelegate.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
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
#include "tests/support/Peers.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>

namespace {

// The two zone names the tests use to address requests: the hooks match on them and fetchZone
// reads by them. With ".zoneToken" appended, a zone's name is also the defaults key its change
// token is stored under, which TokensSurviveArchivingAndForeignTokensExpire overwrites directly.
const std::string kMediaZone = "lumora.recordzone.mediaitem";
const std::string kOthersZone = "lumora.recordzone.others";

// The common fixture, run once for each backend. The engine, the defaults, the trusted-parent list
// and the recording delegate are process-wide, so a test starts from a known state only because
// SetUp clears each of them. The helpers come in two kinds: those that go through engine(), and
// those that talk to the database directly and so play another device or look at what really
// reached the cloud.
class SyncEngineTest : public testing::TestWithParam<Backend> {
protected:
    // Hooks are cleared first, so a failure or a hold armed by an earlier test cannot hit the
    // requests of this one. The engine is reset only after the new backend exists, and the
    // delegate is set after that reset.
    void SetUp() override {
        CKTestHooks::reset();
        auto d = UserDefaults::standard();
        forgetZoneDefaults();
        // While this flag is absent, handleNotification pulls nothing. A value left over from a
        // test that completed a first pull would open that gate for tests that expect it closed.
        d->removeObject("hasDoInitFetch");
        d->removeObject("subscriptionSavedKey");
        // Several tests compare the whole trusted list, so an id left by an earlier test would
        // break them.
        RelationTrustManager::shared().saveRecords({});
        backend_ = std::make_unique<CloudBackend>(GetParam());
        engine().resetForTesting();
        engine().setDelegate(RecordingDelegate::shared());
        // Besides forgetting the calls, this sets the answer back to true, so a refusal chosen by
        // one test does not keep tokens from moving in the next.
        RecordingDelegate::shared()->reset();
        // Sync must be switched on before anything is submitted or fetched: createZone, submitTask
        // and syncToLocal end with syncDisabled otherwise.
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    }
    // The reverse of SetUp: the engine is reset while its backend still exists, and the backend
    // goes last.
    void TearDown() override {
        CKTestHooks::reset();
        engine().resetForTesting();
        backend_.reset();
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
    // A media item that belongs to no file source. Submitting it therefore sends no parent first,
    // which keeps the others zone out of tests about saving. In a pull with a delegate set, the
    // same item would be taken for an orphan. A missing type is left out of the saved record
    // altogether.
    static SyncItem media(const UUID& id = UUID(), std::optional<std::string> fileName = std::nullopt,
                          std::optional<MediaType> type = std::nullopt) {
        CloudSyncMediaItem value;
        value.id = id;
        value.updateDate = Date(100);
        value.fileName = std::move(fileName);
        value.type = type;
        return std::make_shared<CloudSyncMediaItemRecord>(value);
    }

    // Saves a zone without the engine and blocks until the completion block has answered. Since
    // the engine's own flags and gates play no part, the result shows what the database, or an
    // armed hook, does with such a request.
    std::optional<CKError> saveZoneDirectly(const std::string& name) {
        return awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{name})},
                                                                     std::vector<CKRecordZoneID>{});
            op->modifyRecordZonesCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    }
    // Passes the engine's gates, so it needs an available account and sync switched on. The
    // assertions return from this helper alone and not from the calling test, which is how
    // GoogleTest treats fatal failures in subroutines; the first one guards the dereference in the
    // second.
    void makeZones() {
        auto created = engine().createZone();
        ASSERT_TRUE(created.ok());
        ASSERT_TRUE(*created.value);
    }

    // One synced value of the type, as another device would have saved it; `label` tells
    // repeats apart.
    static std::optional<Date> dateAt(std::optional<double> d) {
        // Seconds since 1970. A missing number gives a missing date, which the merge rules treat
        // differently from an early one: 0 would still be a date and could be compared.
        return d ? std::optional<Date>(Date::fromTimeIntervalSince1970(*d)) : std::nullopt;
    }
    // One synced value of the type, as another device would have saved it; `label` (a
    // provider's name) tells repeats apart. A file source belongs to `parent`, a privacy folder
    // to `parent`'s provider and `parent` as its source.
    static SyncItem record(CloudRecordType type, UUID id = UUID(), std::optional<double> date = 100.0,
                           const std::string& label = "", UUID parent = UUID(), UUID grandParent = UUID()) {
        using T = CloudRecordType;
        // Takes the sample by value and hands back the changed copy, so one lambda serves every
        // record type that has an updateDate. A missing date overwrites the sample's own, which
        // the undated cases rely on.
        auto dated = [&](auto v) {
            v.updateDate = dateAt(date);
            return v;
        };
        switch (type) {
        // The only type that uses the label. Two records with one id can then be told apart by
        // name after a merge, which is what labelOf reads.
        case T::FileSourceProvider: {
            auto v = dated(samples::provider(false));
            v.id = id;
            v.name = label.empty() ? "NAS" : label;
            return std::make_shared<FileSourceProviderRecord>(v);
        }
        // `parent` is the provider's id. Left out, it is a fresh UUID that matches no stored
        // provider, so a pull that can read the provider table judges the source an orphan.
        case T::FileSource: {
            auto v = dated(samples::fileSource(false));
            v.id = id;
            v.providerId = parent;
            return std::make_shared<FileSourceRecord>(v);
        }
        case T::MediaServer: {
            auto v = dated(samples::mediaServer(false));
            v.id = id;
            return std::make_shared<MediaServerRecord>(v);
        }
        case T::Playlist: {
            auto v = dated(samples::playlist(false));
            v.id = id;
            return std::make_shared<PlaylistRecord>(v);
        }
        case T::PlaylistMediaItem: {
            auto v = dated(samples::entry(false));
            v.id = id;
            return std::make_shared<PlaylistMediaItemRecord>(v);
        }
        case T::FavoriteMediaItem: {
            auto v = dated(samples::favorite(false));
            v.id = id;
            return std::make_shared<FavoriteMediaItemRecord>(v);
        }
        // The id, label and parents passed in have no effect here: the row keeps the identity its
        // sample has, and only the date is replaced.
        case T::HomeResource:
            return std::make_shared<HomeResourceRecord>(dated(samples::homeRow(false)));
        // `parent` is the file source and `grandParent` the provider. Both must be known for the
        // folder to survive a pull, so a caller that leaves either out gets an orphan.
        case T::PrivacyFolder: {
            auto v = dated(samples::privacyFolder(false));
            v.id = id;
            v.fileSourceID = parent;
            v.fileSourceProviderID = grandParent;
            return std::make_shared<PrivacyFolderRecord>(v);
        }
        case T::MediaItem: {
            auto v = dated(samples::mediaItem(false));
            v.id = id;
            return std::make_shared<CloudSyncMediaItemRecord>(v);
        }
        }
        // Reached only by a type without a case above, since every case returns.
        return nullptr;
    }
    static std::string idOf(const SyncItem& item) { return item->CKRecordId().recordName; }
    // Gives an empty string for any record other than a provider, so a comparison with an expected
    // label fails there instead of dereferencing a null cast.
    static std::string labelOf(const SyncItem& item) {
        auto* v = dynamic_cast<const FileSourceProviderRecord*>(item.get());
        return v ? v->value().name : std::string();
    }
    // Sends one request with both saves and deletions, straight to the private database, and
    // blocks until its result block has run. An error fails the test at once, because the records
    // sent here are the ground on which the test's later expectations stand.
    void modify(std::vector<CKRecord> save, std::vector<CKRecordID> remove) {
        auto error = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordsOperation>(save, remove);
            op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
        // The streamed message is evaluated only when the assertion fails, that is when the error
        // holds a value, so the dereference is reached only then.
        ASSERT_FALSE(error) << error->localizedDescription();
    }
    // Stores records as another device would: no submission gate, no parent sent first, no merge
    // queue. Types of both zones may be mixed in one call, for example a playlist and a media
    // item, which leave as two requests.
    void cloudSave(const std::vector<SyncItem>& items) {
        // One request per zone.
        for (auto zone : allRecordZones()) {
            std::vector<CKRecord> records;
            for (auto& item : items)
                if (recordZoneOf(item->cloudRecordType()) == zone) records.push_back(item->toCKRecord());
            if (!records.empty()) modify(records, {});
        }
    }
    // Deletes by id and type alone; the other fields of the items do not matter. Such a deletion
    // is seen only by a fetch that starts from an earlier token, so a test that expects one must
    // have pulled before.
    void cloudDelete(const std::vector<SyncItem>& items) {
        for (auto zone : allRecordZones()) {
            std::vector<CKRecordID> ids;
            for (auto& item : items)
                if (recordZoneOf(item->cloudRecordType()) == zone) ids.push_back(item->CKRecordId());
            if (!ids.empty()) modify({}, ids);
        }
    }
    // No cycle of the zone runs and none is waiting to start.
    bool cyclesOver(RecordZone zone) {
        // Both flags are needed: a cycle that ends with a request pending is followed by another
        // fetch, so a wait on the progress flag alone could stop between the two and miss the
        // records the second one brings.
        return zone == RecordZone::others
                   ? !engine().inFetchingOtherZoneProgress && !engine().pendingOtherZoneFetchAction
                   : !engine().inFetchingMediaItemProgress && !engine().pendingMediaItemFetchAction;
    }
    // Reads the shared recording delegate only. Tests that install a delegate of their own must
    // look at that one, or the list stays empty whatever the pull did.
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& call : RecordingDelegate::shared()->calls())
            out.push_back(call.text);
        return out;
    }
    // Replaces the logger's output with a captured one and gives it a new directory for each call.
    // A test that uses this ends with CXLogger::reset(), so that the next test does not write into
    // its log.
    std::shared_ptr<CapturedSystemLog> captureLog() {
        auto log = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({log, FileManager::defaultManager().temporaryDirectory() + "/sync-logs-" + UUID().uuidString()});
        return log;
    }
    // Flushes first, so lines written before this call are in the capture when it is searched. The
    // match is by substring: a short text also counts longer lines that contain it, which is why
    // some tests search for a whole phrase and others for a common beginning.
    static std::vector<std::string> linesWith(CapturedSystemLog& log, const std::string& text) {
        CXLogger::flush();
        std::vector<std::string> found;
        for (auto& line : log.lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    // The cloud store of the running test, made in SetUp and given up in TearDown; its kind comes
    // from the test's parameter.
    std::unique_ptr<CloudBackend> backend_;
};


// Walks through a first start, a repeated start and a start after the zone was lost. It shows that
// the stored flags save requests, and that losing the media-item zone alone makes the engine
// distrust everything it remembers about both zones.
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
    // A hook's failure is used up by the first request that matches it. That this direct save
    // still meets the failure proves the second createZone sent no zone save of its own.
    EXPECT_EQ(saveZoneDirectly("probe")->code, CKErrorCode::networkFailure) << "the hook was left for this request";
    CKTestHooks::reset();

    // The media-item zone deleted elsewhere: every flag and token is reset, the trusted parents
    // too, and both zones and subscriptions are made again.
    engine().saveChangeToken(CKServerChangeToken("x", 1, 5), RecordZone::mediaItem);
    UUID trusted;
    RelationTrustManager::shared().addRecord(trusted);
    // The call answers with an error if the deletion failed, so false means the zone is gone. The
    // engine is not told: it finds out from the zone fetch that createZone makes.
    ASSERT_FALSE(CKTestHooks::deleteZoneServerSide(kMediaZone));
    makeZones();
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_FALSE(engine().changeToken(RecordZone::others));
    EXPECT_TRUE(RelationTrustManager::shared().loadRecords().empty());
    // The subscription went with the zone, so its flag must be cleared as well. If it stayed set,
    // the next call would take the subscription for present and the device would miss pushes.
    EXPECT_FALSE(engine().subscriptionCreated(RecordZone::mediaItem));
    EXPECT_TRUE(*engine().tryCreateRecordZoneSubscription().value);
    EXPECT_FALSE(fetchZone(kMediaZone).error);
}

// Covers the conditions checked before a request leaves: an available account and the sync switch.
// Each refusal must carry its own error kind, and neither may leave a zone flag behind.
TEST_P(SyncEngineTest, GatesThrowBeforeAnyRequest) {
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    auto created = engine().createZone();
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error->kind, SyncEngineError::Kind::iCloudNotAvailable);
    EXPECT_FALSE(engine().zoneCreated(RecordZone::mediaItem));
    EXPECT_EQ(engine().submitTask({media()}, CloudAction::save, false, true, false).error->kind,
              SyncEngineError::Kind::iCloudNotAvailable);
    EXPECT_EQ(engine().enableCloudSync().error->kind, SyncEngineError::Kind::iCloudNotAvailable);
    // A status that cannot be read counts as an unavailable account, not as an available one.
    CKTestHooks::failAccountStatus(CKError(CKErrorCode::networkFailure));
    EXPECT_FALSE(engine().checkAccountStatus());
    CKTestHooks::reset();

    engine().disableCloudSync();
    EXPECT_FALSE(SharedSettings::isCloudSyncEnabled());
    EXPECT_EQ(engine().createZone().error->kind, SyncEngineError::Kind::syncDisabled);
    EXPECT_EQ(engine().submitTask({media()}, CloudAction::save, false, true, false).error->kind,
              SyncEngineError::Kind::syncDisabled);
    // Asked directly, the store does not know the zone, so none of the refused calls above created
    // it on the way.
    EXPECT_EQ(fetchZone(kMediaZone).error->code, CKErrorCode::zoneNotFound) << "nothing was sent";

    // An empty submission checks nothing.
    EXPECT_TRUE(*engine().submitTask({}, CloudAction::save, false, true, false).value);
    // Switching on stores the switch even while the zones are missing, and subscribes nothing.
    auto enabled = engine().enableCloudSync();
    ASSERT_TRUE(enabled.ok());
    EXPECT_FALSE(*enabled.value);
    EXPECT_TRUE(SharedSettings::isCloudSyncEnabled());
}

// A save writes only the keys a record carries. The second submission has a file name but no type,
// so "One" becomes "Two" while "Movie" remains from the first. A value that is merely absent on
// this device therefore does not wipe it in the cloud.
TEST_P(SyncEngineTest, SavesMergeKeysAndDeletionsLeaveTypedTombstones) {
    makeZones();
    UUID id;
    ASSERT_TRUE(*engine()
                     .submitTask({media(id, "One", MediaType::Movie)}, CloudAction::save, false, true, false)
                     .value);
    // "type" is not assigned when nil, so the store keeps it.
    ASSERT_TRUE(*engine().submitTask({media(id, "Two")}, CloudAction::update, false, true, false).value);
    auto zone = fetchZone(kMediaZone);
    ASSERT_EQ(zone.records.size(), 1u);
    auto& record = zone.records.at(id.uuidString());
    EXPECT_EQ(record.string("fileName"), "Two");
    EXPECT_EQ(record.string("type"), "Movie");

    auto before = engine().changeToken(RecordZone::mediaItem);
    // Deletions are reported from a token on: a whole fetch hands one.
    auto token = fetchZone(kMediaZone).token;
    ASSERT_TRUE(*engine().submitTask({media(id)}, CloudAction::delete_, false, true, false).value);
    auto after = fetchZone(kMediaZone, token);
    // A deletion arrives as a record name with its type, and nothing else of the record. The type
    // is what lets a pull hand it to the right handler.
    EXPECT_EQ(after.deletions, (std::map<std::string, std::string>{{id.uuidString(), "MediaItem"}}));
    // The engine has only sent so far, and sending stores no change token; only a pull does.
    EXPECT_FALSE(before);
}

// The third argument asks for merging: the submissions return true although nothing has left yet.
// Termination is what sends them here, and the test then waits for that flush with a limit of 30
// seconds.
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
    // The queue counts what was submitted, not distinct records: three updates and the repeated
    // save of the first item make 4. The cloud holds 3 records afterwards, because two of the
    // entries share one id.
    EXPECT_EQ(engine().mergeCloudSyncMediaItemTasks()->count(), 4u);
    EXPECT_TRUE(fetchZone(kMediaZone).records.empty()) << "merged saves wait for the flush";

    EXPECT_TRUE(engine().doTerminateSyncing());
    EXPECT_TRUE(engine().mergeCloudSyncMediaItemTasks()->isEmpty());
    EXPECT_TRUE(engine().waitForTerminationFlush(Clock::currentTime() + 30));
    EXPECT_EQ(fetchZone(kMediaZone).records.size(), 3u);
    // The return value says whether there was something to flush. A second call that answered true
    // would make its caller wait for a flush that is not coming.
    EXPECT_FALSE(engine().doTerminateSyncing()) << "nothing waits the second time";
}

// With 201 items and 200 to a batch, the second request carries a single record. The clock is held
// by the test, so the pause between the two cannot pass by itself and the state in between can be
// observed.
TEST_P(SyncEngineTest, LargeSubmissionsGoInSequentialBatchesWithPauses) {
    makeZones();
    ScopedManualClock clock(1000);
    std::vector<SyncItem> items;
    for (int i = 0; i < 201; ++i) items.push_back(media());
    // The submission blocks during its pauses, so it runs in a task while the test steps the
    // clock. The task refers to the local list, which must therefore outlive it.
    auto submission = Task<SyncOutcome<bool>>::detached([&] { return engine().submitTask(items, CloudAction::save, false, true, false); });
    auto stored = [&] { return fetchZone(kMediaZone).records.size(); };
    // The first batch goes at once; the second waits for the pause on the shared clock.
    ASSERT_TRUE(MainLoop::runUntil([&] { return stored() == 200; }, 60));
    // Looked at again without a clock step: the last record must not slip through before the pause
    // is over.
    EXPECT_EQ(stored(), 200u);
    EXPECT_FALSE(submission.isFinished());
    // Steps of a tenth of a second are repeated until the record is seen, because the pause counts
    // from the moment the task begins to sleep, which the test cannot know.
    ASSERT_TRUE(stepClockUntil(clock, 0.1, [&] { return stored() == 201; }));
    ASSERT_TRUE(stepClockUntil(clock, 0.1, [&] { return submission.isFinished(); })) << "a pause follows the last batch too";
    EXPECT_TRUE(*submission.value().value);
}

// One row of the table: the error the next modify request gets, whether that request is a save or
// a deletion, whether a retry is asked for, and what must follow. `retryTasks` is the expected
// length of the retry queue; `storageFull` stands for the delegate's notice, the engine's flag and
// the switch turned off together.
struct FailureCase {
    const char* name;
    CKError error;
    bool save;
    bool supportRetry;
    size_t retryTasks;
    bool storageFull;
};

// Adds nothing to the fixture, but gives the table a suite of its own, which has to be
// instantiated separately at the end.
class SyncEngineFailures : public SyncEngineTest {};

// The rows amount to these rules: network trouble and a busy zone are queued again if a retry was
// asked for; an unavailable or rate-limited service only when it names a delay; a missing zone, an
// expired token or another partial failure not at all. A full storage switches sync off, but only
// when a save meets it; a deletion that meets it just fails.
TEST_P(SyncEngineFailures, EveryCodeLeadsToItsOutcome) {
    makeZones();
    // A partial failure has to be opened to be judged: with a quota error inside it counts as a
    // full storage, with any other error here it is an ordinary failure without a retry.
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
        // Each row needs a new start: the retry queue and the storage flag live in the engine, and
        // a quota row leaves the switch off, which would change the result of the row after it.
        engine().resetForTesting();
        engine().setDelegate(RecordingDelegate::shared());
        RecordingDelegate::shared()->reset();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        // Armed after the reset and matched on the modify operation in the media-item zone, so the
        // failure is met by this row's own request.
        CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, c.error);
        bool result = c.save ? engine().saveRecords({media()}, CloudAction::save, c.supportRetry, true)
                             : engine().deleteRecords({media()}, c.supportRetry, true);
        EXPECT_FALSE(result);
        // The hand-over to the retry queue runs in a task of its own.
        if (c.retryTasks) {
            // Without this wait the size could be read before that task has run. Rows that expect
            // nothing are checked directly.
            ASSERT_TRUE(MainLoop::runUntil([&] { return engine().retryProcessor().retryTasks().size() == c.retryTasks; }, 30));
        }
        EXPECT_EQ(engine().retryProcessor().retryTasks().size(), c.retryTasks);
        if (c.retryTasks && c.error.retryAfterSeconds) {
            // The shared clock is running here, so time passes between the queueing and the check;
            // 5 seconds are allowed for it. With a retry-after of 30, the permitted date must lie
            // between 25 and 35 seconds from now.
            EXPECT_NEAR(*engine().retryProcessor().retryTasks()[0].allowRetryDate, Clock::currentTime() + *c.error.retryAfterSeconds, 5);
        }
        EXPECT_EQ(engine().hasiCloudStorageExceeded(), c.storageFull);
        EXPECT_EQ(SharedSettings::isCloudSyncEnabled(), !c.storageFull);
        auto calls = RecordingDelegate::shared()->calls();
        // The recorder sees one call, the storage notice, in the quota rows. No records are handed
        // over in any row, since nothing is pulled.
        EXPECT_EQ(calls.size(), c.storageFull ? 1u : 0u);
    }
    // A second quota failure tells nobody again and leaves the switch alone.
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::quotaExceeded));
    EXPECT_FALSE(engine().saveRecords({media()}, CloudAction::save, true, true));
    EXPECT_EQ(RecordingDelegate::shared()->calls().size(), 1u);
    EXPECT_TRUE(SharedSettings::isCloudSyncEnabled());
}

// The hook makes the store report progress for one of the two records more than once. Counting
// reports instead of records would give 3 finished of 2, a fraction above 1.
TEST_P(SyncEngineTest, ProgressCountsEachRecordOnce) {
    makeZones();
    auto a = media(), b = media();
    CKTestHooks::repeatProgress(a->CKRecordId().recordName);
    std::vector<double> fractions;
    // The progress block may run on another thread than the test, so the list is guarded while it
    // grows.
    std::mutex m;
    ASSERT_TRUE(engine().saveRecords({a, b}, CloudAction::save, true, true, [&](Progress& p) {
        std::lock_guard lock(m);
        fractions.push_back(p.fractionCompleted());
    }));
    ASSERT_FALSE(fractions.empty());
    for (double f : fractions) EXPECT_LE(f, 1.0);
    // Leaving out the repeat must not leave the bar short either: the last report is the full one.
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

// Passes are mostly run by hand, with the clock held at 5000 so that the timer stays out of the
// way until the end. The one queue is followed through the whole test, so each part depends on
// what the part before left in it.
TEST_P(SyncEngineTest, RetryPassesFollowTheNetworkTheSwitchAndTheCount) {
    makeZones();
    ScopedManualClock clock(5000);
    auto& retry = engine().retryProcessor();
    auto first = media(), second = media();
    // No delay is given, so this task may go in the first pass that finds the network and the
    // switch on. The second, with 10 seconds, becomes eligible at 5010.
    retry.appendRetryTask({first}, CloudAction::save, std::nullopt);
    // Due before the timer's first pass at 15 s, so that only this test's passes send it.
    retry.appendRetryTask({second}, CloudAction::save, 10.0);
    EXPECT_TRUE(retry.timerStarted());

    engine().isNetworkAvaliable = false;
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 2u);
    // A pass without network is no attempt. If it counted, a device that was offline for three
    // passes would lose its changes.
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 0);

    engine().isNetworkAvaliable = true;
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
    // The same holds while sync is switched off: the tasks stay queued and go out once it is on
    // again.
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 2u);
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");

    // One task per pass, the first eligible in queue order; the second waits its 10 s.
    retry.tryExecuteRetryTask();
    ASSERT_EQ(retry.retryTasks().size(), 1u);
    EXPECT_EQ(fetchZone(kMediaZone).records.count(first->CKRecordId().recordName), 1u);
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks().size(), 1u) << "not yet allowed";
    // The clock now shows 5011: past the 5010 at which the second task may go, and still before
    // 5015, the earliest time for the timer's own pass.
    clock.advance(11);

    // Three failures drop it, and no failed retry queues anything new.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Armed anew for each attempt, because one armed failure serves one request. Without it
        // the second attempt would succeed and empty the queue for the wrong reason.
        CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::networkFailure));
        retry.tryExecuteRetryTask();
        // After the first and second failure the task is still queued with 1 and 2 attempts; the
        // third removes it. An unchanged queue length also shows that a failed retry does not
        // queue a copy of itself, which would keep a hopeless task alive for ever.
        auto tasks = retry.retryTasks();
        if (attempt < 3) {
            ASSERT_EQ(tasks.size(), 1u);
            EXPECT_EQ(tasks[0].retryTimes, attempt);
        } else {
            EXPECT_TRUE(tasks.empty());
        }
    }
    // The queue is empty because the task was given up, not because it was sent.
    EXPECT_EQ(fetchZone(kMediaZone).records.count(second->CKRecordId().recordName), 0u);

    // A retried deletion that fails again counts against its own task only.
    retry.appendRetryTask({first}, CloudAction::delete_, std::nullopt);
    CKTestHooks::failNext({"CKModifyRecordsOperation", kMediaZone, ""}, CKError(CKErrorCode::networkFailure));
    retry.tryExecuteRetryTask();
    ASSERT_EQ(retry.retryTasks().size(), 1u);
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 1);

    // A submission refused by the account gate counts as a failed attempt.
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    // This attempt does not reach the store at all, but the count still goes from 1 to 2. One more
    // failure would drop the deletion.
    retry.tryExecuteRetryTask();
    EXPECT_EQ(retry.retryTasks()[0].retryTimes, 2);
    // Takes the forced status away, so that the timer's pass below can get through the gate.
    CKTestHooks::setAccountStatus(std::nullopt);

    // The timer runs a pass every 15 s on the shared clock.
    ASSERT_TRUE(stepClockUntil(clock, 5, [&] { return retry.retryTasks().empty(); }));
    // An empty queue would also follow from a third failure. That the record is gone from the
    // cloud shows the timer's pass really sent the deletion.
    EXPECT_EQ(fetchZone(kMediaZone).records.count(first->CKRecordId().recordName), 0u);
}

// Only the record handed to the cleaner is deleted; the other, saved in the same request and just
// as parentless, stays. The cleaner does not look for candidates itself, it deletes what it was
// given.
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

TEST_P(SyncEngineTest, PushesWaitForTheFirstCompletePull) {
    makeZones();
    auto log = captureLog();
    cloudSave({record(CloudRecordType::Playlist)});
    // The zone is ours and holds a record, but the first complete pull has not happened, so the
    // push is dropped rather than kept for later.
    engine().handleNotification(CKRecordZoneID{kOthersZone});
    EXPECT_FALSE(engine().inFetchingOtherZoneProgress) << "no pull before the first complete one";
    UserDefaults::standard()->set(true, "hasDoInitFetch");
    // A push for a foreign zone, sent after the gate is open. It must start nothing, which the
    // count of start lines at the end confirms.
    engine().handleNotification(CKRecordZoneID{"someone.else"});
    engine().handleNotification(CKRecordZoneID{kOthersZone});
    ASSERT_TRUE(MainLoop::runUntil([&] { return texts() == std::vector<std::string>{"recordsCreated Playlist 1"}; }, 30));
    // The pull runs in a task of its own and logs its success after the delegate was called, so
    // the records' arrival alone does not mean it is over.
    ASSERT_TRUE(MainLoop::runUntil([&] { return linesWith(*log, "handleNotification fetchZoneChanges success").size() == 1; }, 30));
    EXPECT_EQ(linesWith(*log, "[SyncEngine] start fetch").size(), 1u) << "only the pushed zone of ours is pulled";
    CXLogger::reset();
}

// Other devices' records reach the delegate in the fixed orders: the four judged types first,
// then every other type grouped by the creation order, deletions by the deletion order; the
// token moves after they are applied, so the next pull brings only newer changes.
TEST_P(SyncEngineTest, TheOthersZoneIsAppliedInItsOrdersAndTheTokenMovesAfter) {
    makeZones();
    using T = CloudRecordType;
    // The ids of the provider and the source are fixed here so that the records saved below can
    // name them. Without that chain the source and the privacy folder would be orphans and not
    // reach the delegate.
    auto entry = record(T::PlaylistMediaItem), playlist = record(T::Playlist), favourite = record(T::FavoriteMediaItem);
    UUID providerID, sourceID;
    auto provider = record(T::FileSourceProvider, providerID),
         source = record(T::FileSource, sourceID, 100.0, "", providerID);
    // Saved in an order that breaks the dependencies on purpose: the entry before its playlist,
    // and the source and its provider at the very end. The expected order can then come only from
    // the processor and not from the order of arrival.
    cloudSave({entry, favourite, record(T::HomeResource), playlist,
               record(T::PrivacyFolder, UUID(), 100.0, "", sourceID, providerID), record(T::MediaServer),
               source, provider});
    // Cleared so that the date found after the pull must have been set by it.
    SharedSettings::setLastCloudSyncDate(std::nullopt);
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    // Parents come before what refers to them: the provider, then its source, then the folder in
    // that source, and the playlist before its entry. Each type arrives in one call with its
    // count.
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "recordsCreated FileSourceProvider 1", "recordsCreated FileSource 1", "recordsCreated MediaServer 1",
                           "recordsCreated PrivacyFolder 1", "recordsCreated Playlist 1", "recordsCreated PlaylistMediaItem 1",
                           "recordsCreated FavoriteMediaItem 1", "recordsCreated HomeResource 1"}));
    EXPECT_FALSE(engine().inFetchingOtherZoneProgress);
    auto token = engine().changeToken(RecordZone::others);
    ASSERT_TRUE(token);
    EXPECT_TRUE(SharedSettings::lastCloudSyncDate());

    RecordingDelegate::shared()->reset();
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    EXPECT_TRUE(texts().empty()) << "nothing newer than the token";

    cloudDelete({entry, playlist, favourite, source, provider});
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    // Deletions have an order of their own: the entry goes before its playlist, the opposite of
    // creation, while the provider still comes before the file source.
    EXPECT_EQ(texts(), (std::vector<std::string>{"recordsDeleted FileSourceProvider 1", "recordsDeleted FileSource 1",
                                                 "recordsDeleted PlaylistMediaItem 1", "recordsDeleted Playlist 1",
                                                 "recordsDeleted FavoriteMediaItem 1"}));
    auto calls = RecordingDelegate::shared()->calls();
    ASSERT_EQ(calls.size(), 5u);
    // The third call is the one for playlist entries; a deletion carries the record name only.
    EXPECT_EQ(calls[2].deleted, std::vector<std::string>{idOf(entry)});
    EXPECT_NE(engine().changeToken(RecordZone::others), token);
}

// An empty pull still writes each step's count line with zeros and the last step's finished
// line, stores a token, and leaves the file-source cache alone.
TEST_P(SyncEngineTest, AnEmptyOthersPullCountsZerosAndStoresItsToken) {
    makeZones();
    auto log = captureLog();
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    // The texts are compared as the processor writes them, with their spelling, their spacing and
    // the differing order of the three counts. A change to one of these log lines has to be made
    // here too.
    for (auto lead :
         {"processFileSourceProviderRecordChanges, fount created record count 0, deleted record count 0, "
          "updated record count 0!",
          "processFileSourceRecordCreated, fount created record count 0, updated record count 0, deleted "
          "record count 0 !",
          "processMediaServerRecordChanges, fount created record count 0, updated record count 0, deleted "
          "record count 0!",
          "processPrivacyFolderRecordChanges, fount created record count 0, updated record count 0, "
          "deleted record count 0!",
          "processOthersRecordZoneOperationChanges, fount created record count 0, deleted record count 0, "
          "updated record count 0!",
          "processOthersRecordZoneOperationChanges finished"})
        EXPECT_EQ(linesWith(*log, std::string("[OtherZoneProcessor] ") + lead).size(), 1u) << lead;
    EXPECT_TRUE(linesWith(*log, "updateCachedFileSources").empty());
    EXPECT_TRUE(texts().empty());
    // An empty pull is a complete one. Without a token the next pull would start from the
    // beginning of the zone again.
    EXPECT_TRUE(engine().changeToken(RecordZone::others));
    CXLogger::reset();
}

// Repeats of one id apply once: a strictly later date wins, else the first to arrive stays.
TEST_P(SyncEngineTest, RepeatedProvidersCollapseToOneByTheirDates) {
    // The dates are seconds since 1970. Missing on either side, a date decides nothing and the
    // earlier arrival stays: none followed by 11 keeps "first", although 11 is the only date there
    // is. Equal dates do the same.
    struct Case {
        const char* name;
        std::optional<double> first, second;
        const char* kept;
    } cases[] = {
        {"later second", 10.0, 11.0, "second"},
        {"later first", 11.0, 10.0, "first"},
        {"equal dates", 10.0, 10.0, "first"},
        {"second without a date", 10.0, std::nullopt, "first"},
        {"first without a date", std::nullopt, 11.0, "first"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate::shared()->reset();
        UUID id;
        OtherZoneProcessor processor;
        // Both records go into one processor before it runs, so the choice is made among the
        // pulled records themselves and not against a stored row.
        for (auto [date, label] : {std::pair{c.first, "first"}, std::pair{c.second, "second"}})
            processor.appendCreatedRecordInfo({record(CloudRecordType::FileSourceProvider, id, date, label),
                                               CloudRecordType::FileSourceProvider},
                                              CloudRecordType::FileSourceProvider);
        ASSERT_TRUE(processor.processAllRecords(RecordingDelegate::shared()).applied);
        auto calls = RecordingDelegate::shared()->calls();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].values.size(), 1u);
        // One call with one value was checked above; the label then tells which of the two records
        // it is, since their ids are equal.
        EXPECT_EQ(labelOf(calls[0].values[0]), c.kept);
    }
}

// Separates two kinds of trouble: after a failure that passes, the stored token is still right and
// must stay; after an expired token or a lost zone it is useless and must go, or each later pull
// would fail in the same way.
TEST_P(SyncEngineTest, AFailedFetchKeepsTheTokenAndLostOnesReadFromTheStart) {
    makeZones();
    auto playlist = record(CloudRecordType::Playlist);
    cloudSave({playlist});
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    auto token = engine().changeToken(RecordZone::others);
    ASSERT_TRUE(token);
    const auto synced = Date::fromTimeIntervalSince1970(1000);
    // A recognisable old date: a failed pull that touched it would be seen at once.
    SharedSettings::setLastCloudSyncDate(synced);

    // A network failure: nothing applied, the token and the last sync date stay.
    cloudDelete({playlist});
    RecordingDelegate::shared()->reset();
    CKTestHooks::failNext({"CKFetchRecordZoneChangesOperation", kOthersZone, ""}, CKError(CKErrorCode::networkFailure));
    auto failed = engine().fetchOtherZoneChanges(false, false);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, CKErrorCode::networkFailure);
    EXPECT_EQ(engine().changeToken(RecordZone::others), token);
    ASSERT_TRUE(SharedSettings::lastCloudSyncDate());
    EXPECT_EQ(SharedSettings::lastCloudSyncDate()->timeIntervalSince1970(), 1000);
    EXPECT_FALSE(engine().inFetchingOtherZoneProgress);
    // So the next pull still carries the deletion made meanwhile.
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    EXPECT_EQ(texts(), std::vector<std::string>{"recordsDeleted Playlist 1"});

    // A token of another store has expired: cleared, and the next pull reads the whole zone.
    cloudSave({record(CloudRecordType::Playlist)});
    // Names another store, so this one refuses it. The pull that meets the refusal reports the
    // error and clears the token; it does not start over by itself.
    engine().saveChangeToken(CKServerChangeToken("another store", 1, 5), RecordZone::others);
    RecordingDelegate::shared()->reset();
    EXPECT_EQ(engine().fetchOtherZoneChanges(false, false).error->code, CKErrorCode::changeTokenExpired);
    EXPECT_FALSE(engine().changeToken(RecordZone::others));
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    // Only the playlist saved last is reported. The one deleted earlier does not appear, because a
    // read from the start hands over the records that exist and not the deletions of the past.
    EXPECT_EQ(texts(), std::vector<std::string>{"recordsCreated Playlist 1"});
    EXPECT_TRUE(engine().changeToken(RecordZone::others));

    // A lost zone clears the token too.
    ASSERT_FALSE(CKTestHooks::deleteZoneServerSide(kOthersZone));
    EXPECT_EQ(engine().fetchOtherZoneChanges(false, false).error->code, CKErrorCode::zoneNotFound);
    EXPECT_FALSE(engine().changeToken(RecordZone::others));
}

// A fresh start reads the zone from its beginning without throwing the stored token away: a
// failed one leaves it, a complete one replaces it.
TEST_P(SyncEngineTest, AFreshStartReadsTheWholeZoneAndKeepsTheTokenUntilItEnds) {
    // The second argument of fetchOtherZoneChanges asks for the fresh start. The token is set
    // aside for the fetch but not removed from the defaults, so an interrupted start can fall back
    // to ordinary pulls from where they were.
    makeZones();
    cloudSave({record(CloudRecordType::Playlist)});
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    auto token = engine().changeToken(RecordZone::others);
    ASSERT_TRUE(token);
    RecordingDelegate::shared()->reset();
    CKTestHooks::failNext({"CKFetchRecordZoneChangesOperation", kOthersZone, ""},
                          CKError(CKErrorCode::networkFailure));
    EXPECT_TRUE(engine().fetchOtherZoneChanges(false, true).error);
    EXPECT_EQ(engine().changeToken(RecordZone::others), token);
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, true).ok());
    EXPECT_EQ(texts(), std::vector<std::string>{"recordsCreated Playlist 1"}) << "the whole zone again";
    EXPECT_TRUE(engine().changeToken(RecordZone::others));
}

// A pull before sync has set its delegate (a push early in a launch) applies nothing and keeps
// the token, so that the records come again once there is a library to apply them to.
TEST_P(SyncEngineTest, WithoutADelegateNothingIsAppliedAndTheTokenStays) {
    makeZones();
    engine().setDelegate(nullptr);
    cloudSave({record(CloudRecordType::Playlist)});
    cloudSave({media(UUID())}); // no file source: would go to the cleaner
    // The fetch itself succeeds; that nothing could be applied shows only in the token, which is
    // not stored. A caller that looks at the result alone cannot tell the two apart.
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    EXPECT_FALSE(engine().inFetchingOtherZoneProgress);
    EXPECT_FALSE(engine().inFetchingMediaItemProgress);
    EXPECT_FALSE(engine().changeToken(RecordZone::others));
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
    // Without a delegate no orphan is judged either, so the parentless item must still be in the
    // cloud.
    EXPECT_EQ(fetchZone(kMediaZone).records.size(), 1u) << "nothing was deleted from the cloud";
    engine().setDelegate(RecordingDelegate::shared());
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    EXPECT_EQ(texts(), std::vector<std::string>{"recordsCreated Playlist 1"});
}

// Requests during a cycle only mark it pending; one later fetch follows, which brings what was
// saved meanwhile.
TEST_P(SyncEngineTest, RequestsDuringACycleLeadToOneLaterFetch) {
    makeZones();
    auto log = captureLog();
    cloudSave({record(CloudRecordType::Playlist)});
    // The first fetch is kept in flight by holding back its completion, so the requests below are
    // certain to fall inside its cycle.
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", kOthersZone, ""});
    auto first = std::async(std::launch::async, [&] { return engine().fetchOtherZoneChanges(false, false); });
    // Waiting for the start line matters: a request made earlier could itself become the running
    // cycle, and the test's thread would then block on the held completion.
    ASSERT_TRUE(MainLoop::runUntil([&] { return linesWith(*log, "start fetchOtherZoneChanges").size() == 1; }, 30));
    // Answers at once with success although nothing was fetched for it. However many such requests
    // come, they set one flag, and the arguments of this one differ from the next on purpose.
    EXPECT_TRUE(engine().fetchOtherZoneChanges(true, true).ok());
    EXPECT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    EXPECT_TRUE(engine().pendingOtherZoneFetchAction);
    EXPECT_EQ(linesWith(*log, "will pending due to a already processing other zone operation").size(), 2u);
    auto later = record(CloudRecordType::Playlist);
    cloudSave({later});
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(first.get().ok());
    // The first call returns when its own cycle ends; the fetch for the pending requests runs
    // after it, so its end has to be waited for separately.
    ASSERT_TRUE(MainLoop::runUntil([&] { return cyclesOver(RecordZone::others); }, 30));
    EXPECT_EQ(linesWith(*log, "start fetchOtherZoneChanges").size(), 2u) << "both requests made one fetch";
    // Collected by id into a set, so it does not matter which of the two fetches brought which
    // playlist.
    std::set<std::string> applied;
    for (auto& call : RecordingDelegate::shared()->calls())
        for (auto& value : call.values) applied.insert(idOf(value));
    EXPECT_TRUE(applied.count(idOf(later))) << "the later fetch brought what was saved meanwhile";
    EXPECT_EQ(applied.size(), 2u);
    CXLogger::reset();
}

// An operation that never completes ends its cycle at the limit on the shared clock, as a
// failed fetch that keeps the old token; its late callbacks reach nothing, and the zone pulls
// again at once.
TEST_P(SyncEngineTest, AFetchThatNeverCompletesEndsItsCycleAtTheLimit) {
    makeZones();
    // This pull of an empty zone gives a token, so there is something the stuck cycle could
    // wrongly change.
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    auto token = engine().changeToken(RecordZone::others);
    ASSERT_TRUE(token);
    auto log = captureLog();
    ScopedManualClock clock(1000);
    auto playlist = record(CloudRecordType::Playlist);
    cloudSave({playlist});
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", kOthersZone, ""});
    auto stuck = std::async(std::launch::async, [&] { return engine().fetchOtherZoneChanges(false, false); });
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return linesWith(*log, "start fetchOtherZoneChanges").size() == 1; }, 30));
    // With the 600 seconds the log line names, the clock goes from 1000 to 1599, one second short
    // of the limit, and by the later step to 1601, one second past it.
    clock.advance(SyncEngine::cycleTimeLimit - 1);
    EXPECT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    // The request was marked pending and not run, which is possible only while the stuck cycle
    // still holds the zone.
    EXPECT_TRUE(engine().pendingOtherZoneFetchAction) << "still running before the limit";
    clock.advance(2);
    // The 60 seconds here are real time and only keep a broken test from hanging; the limit itself
    // was passed on the shared clock.
    ASSERT_EQ(stuck.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto result = stuck.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(linesWith(*log, "fetchOtherZoneChanges did not complete within 600 s").size(), 1u);
    EXPECT_EQ(engine().changeToken(RecordZone::others), token);

    // The pending request runs as a new fetch, held as well; once released, every held
    // operation completes and the playlist arrives with a new token.
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(MainLoop::runUntil([&] { return cyclesOver(RecordZone::others); }, 60));
    // An ordinary pull after everything was released: it must run as usual, whatever the late
    // callbacks of the abandoned operation did.
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    std::set<std::string> applied;
    for (auto& call : RecordingDelegate::shared()->calls())
        for (auto& value : call.values)
            applied.insert(idOf(value));
    EXPECT_TRUE(applied.count(idOf(playlist)));
    EXPECT_TRUE(engine().changeToken(RecordZone::others));
    // The playlist saved after the first token is beyond it, so a zone that pulls normally again
    // must end with another token.
    EXPECT_NE(engine().changeToken(RecordZone::others), token);
    CXLogger::reset();
}

// The start and finish notices drive what the user sees of a sync, so the counts are followed
// through the whole test: a refused run posts neither, and overlapping runs share one finish.
TEST_P(SyncEngineTest, SyncToLocalPostsItsNoticesAndAFirstFetchDropsDeletions) {
    makeZones();
    NotificationCounts notices({kCloudSyncStart, kCloudSyncFinished});
    engine().disableCloudSync();
    auto refused = engine().syncToLocal(false, false);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, SyncEngineError::Kind::syncDisabled);
    // The refusal comes before the start notice; otherwise a start without a finish would remain.
    EXPECT_EQ(notices.count(kCloudSyncStart), 0);
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");

    auto playlist = record(CloudRecordType::Playlist);
    cloudSave({playlist});
    ASSERT_TRUE(engine().syncToLocal(true, false).ok());
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("hasDoInitFetch"));
    EXPECT_EQ(notices.count(kCloudSyncStart), 1);
    EXPECT_EQ(notices.count(kCloudSyncFinished), 1);

    // A first fetch with a token still drops the deletions it meets.
    cloudDelete({playlist});
    RecordingDelegate::shared()->reset();
    ASSERT_TRUE(engine().syncToLocal(false, true).ok());
    // The zone does hold a newer deletion, but a first fetch only takes in records, so the
    // delegate hears nothing.
    EXPECT_TRUE(texts().empty());

    // Two overlapping runs: two starts, one finish when the later ends.
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", kMediaZone, ""});
    auto longer = std::async(std::launch::async, [&] { return engine().syncToLocal(false, false); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return engine().inFetchingMediaItemProgress.load(); }, 30));
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    // Two runs above and the two overlapping ones make 4 starts. Of the finishes, the first two
    // runs gave 2; the second overlapping run ends without one, because the longer is still
    // counted, and the longer then brings it to 3.
    EXPECT_EQ(notices.count(kCloudSyncStart), 4);
    EXPECT_EQ(notices.count(kCloudSyncFinished), 2) << "one run is still going";
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(longer.get().ok());
    EXPECT_EQ(notices.count(kCloudSyncFinished), 3);
    // The pending fetch left by the shorter run still follows; the count of syncing items is read
    // only after it, when it must be back at 0.
    ASSERT_TRUE(MainLoop::runUntil([&] { return cyclesOver(RecordZone::mediaItem); }, 30));
    EXPECT_EQ(engine().syncingItemCount(), 0);
}

TEST_P(SyncEngineTest, TheFormerSubscriptionIsRemovedOnce) {
    UserDefaults::standard()->set(true, "subscriptionSavedKey");
    CKTestHooks::failNext({"CKModifySubscriptionsOperation", "", ""}, CKError(CKErrorCode::networkFailure));
    EXPECT_EQ(engine().tryRemoveDeprecatedDatabaseSubscription().error->kind, SyncEngineError::Kind::operationFailed);
    // The flag means that the former subscription may still exist. It is cleared only by a request
    // that succeeded, so a launch without network does not end the attempts.
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("subscriptionSavedKey")) << "tried again next launch";
    // The store has no such subscription: removing an absent one is an error there, so the
    // flag stays until the request succeeds.
    makeZones();
    // Puts the former subscription into the store directly, so that the removal has something to
    // remove. It needs its zone, which is why the zones are made first.
    auto op = std::make_shared<CKModifySubscriptionsOperation>(
        std::vector<CKRecordZoneSubscription>{{CKRecordZoneID{kMediaZone}, SyncEngine::deprecatedSubscriptionID, {}}},
        std::vector<std::string>{});
    awaitCompletion<bool>([&](std::function<void(bool)> resume) {
        // The three arguments, an error among them, are ignored. If this save had failed, the
        // removal below would fail too and show it.
        op->modifySubscriptionsCompletionBlock = [resume](auto, auto, auto) { resume(true); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
    EXPECT_TRUE(engine().tryRemoveDeprecatedDatabaseSubscription().ok());
    EXPECT_FALSE(UserDefaults::standard()->boolForKey("subscriptionSavedKey"));
}

TEST_P(SyncEngineTest, TokensSurviveArchivingAndForeignTokensExpire) {
    makeZones();
    ASSERT_TRUE(*engine().submitTask({media()}, CloudAction::save, false, true, false).value);
    // Fetched without the engine and from the beginning, so the token is one that the store itself
    // has issued and that can be offered to it again.
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{kMediaZone}, std::nullopt);
    auto token = awaitCompletion<std::optional<CKServerChangeToken>>([&](std::function<void(std::optional<CKServerChangeToken>)> resume) {
        op->recordZoneFetchResultBlock = [resume](auto, const std::optional<CKServerChangeToken>& t, bool, auto) { resume(t); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
    ASSERT_TRUE(token);
    engine().saveChangeToken(token, RecordZone::mediaItem);
    // Written to the defaults and read back: the token must come out equal, and the next line
    // shows that the store still accepts it.
    EXPECT_EQ(engine().changeToken(RecordZone::mediaItem), token);
    EXPECT_FALSE(fetchZone(kMediaZone, engine().changeToken(RecordZone::mediaItem)).error);
    // The generation and the sequence are those of the accepted token; only the store's name
    // differs. The refusal can therefore come from nothing but the name.
    engine().saveChangeToken(CKServerChangeToken("another store", token->generation(), token->sequence()), RecordZone::mediaItem);
    EXPECT_EQ(fetchZone(kMediaZone, engine().changeToken(RecordZone::mediaItem)).error->code, CKErrorCode::changeTokenExpired);
    // A value that cannot be decoded reads as no token at all, so the next pull starts from the
    // beginning instead of failing each time.
    UserDefaults::standard()->set(std::string("not data"), kMediaZone + ".zoneToken");
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
}


// A file source of the test's store.
FileSource storedSource(const UUID& id, const UUID& provider, bool enabled = true) {
    FileSource s;
    s.id = id;
    s.name = "Films";
    // A folder of its own: the store takes a second source of one provider and folder for the
    // first.
    s.path = "/films/" + id.uuidString();
    s.isEnable = enabled;
    s.providerId = provider;
    s.providerType = FileSourceProviderType::SMB;
    return s;
}

// Adds a local library to the fixture, so that a pull can be followed to the rows it writes. The
// delegate is a recorder in front of the store's own handlers: each call is noted, handed on, and
// answered with the handler's answer, which decides whether the token moves. Tests read the calls
// from delegate_ and the result from store_.
class SyncPullToStore : public SyncEngineTest {
protected:
    // The base part must run first, because it resets the engine and sets the shared delegate that
    // is replaced here. The store and the delegate are in place before makeZones sends the first
    // request.
    void SetUp() override {
        SyncEngineTest::SetUp();
        storePath_ = freshStorePath(std::string("pull-") + backendTag(GetParam()));
        store_ = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath_));
        SyncCloudPushes::installOn(*store_);
        // The engine gets a plain pointer and does not own the store. It must be taken back before
        // store_ is destroyed.
        engine().setPullStoreForTesting(store_.get());
        // The store's own handlers apply what the pull hands over; the double records it.
        storeDelegate_ = std::make_shared<LocalDBManagerSyncDelegate>(*store_);
        delegate_ = std::make_shared<RecordingDelegate>(storeDelegate_);
        engine().setDelegate(delegate_);
        makeZones();
    }
    // The engine first lets go of the store, is then reset by the base class, and only after that
    // is the store closed. In another order the engine could still reach a store that no longer
    // exists.
    void TearDown() override {
        engine().setPullStoreForTesting(nullptr);
        SyncEngineTest::TearDown();
        store_.reset();
    }
    // Each item gets a fresh id and a path made from it, so no two are taken for the same file.
    // Without a source, or with the type Local, the item is one the pull must clean.
    static SyncItem item(std::optional<UUID> source, FileSourceProviderType type = FileSourceProviderType::SMB) {
        CloudSyncMediaItem value;
        value.id = UUID();
        value.fileSourceID = source;
        value.fileSourceProviderType = type;
        value.path = "/films/" + value.id.uuidString() + ".mkv";
        return std::make_shared<CloudSyncMediaItemRecord>(value);
    }
    // A file source that exists in the cloud only. Its provider must be stored or pulled along
    // with it for the source to be kept.
    static SyncItem cloudSource(const UUID& id, const UUID& provider) {
        return record(CloudRecordType::FileSource, id, 100.0, "", provider);
    }
    // The ids of the created items over all calls, since one pull may bring them in several
    // batches with differing counts; hence the match on the beginning of the text. Being a set, it
    // hides repeats, so a test about double application has to count for itself.
    std::set<std::string> createdItems() {
        std::set<std::string> ids;
        for (auto& call : delegate_->calls())
            if (call.text.rfind("recordsCreated MediaItem", 0) == 0)
                for (auto& v : call.values) ids.insert(idOf(v));
        return ids;
    }
    // Reads the whole zone from the store without the engine, and so shows what other devices
    // would find there.
    std::set<std::string> cloudItems() {
        std::set<std::string> ids;
        for (auto& [name, r] : fetchZone(kMediaZone).records) ids.insert(name);
        return ids;
    }
    // Kept because some tests change the database file directly, to make a table unreadable for a
    // while.
    std::string storePath_;
    std::unique_ptr<LocalDBManager> store_;
    std::shared_ptr<LocalDBManagerSyncDelegate> storeDelegate_;
    std::shared_ptr<RecordingDelegate> delegate_;
};

// Items of a Local source, without a file source, or of one still unknown once the others zone
// has been applied go to the cleaner and leave the cloud; items of a known source (disabled
// ones too) and of one that arrives in the same run, or only by a later pull, are kept.
TEST_P(SyncPullToStore, ItemsOfNoKnownFileSourceAreCleanedAndTheRestKept) {
    UUID provider, disabled;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(disabled, provider, false)});
    // The new provider and the arriving source exist in the cloud only, so items of that source
    // are known only if the others zone is applied before the media items are judged.
    UUID newProvider, arriving;
    cloudSave({record(CloudRecordType::FileSourceProvider, newProvider), cloudSource(arriving, newProvider)});
    // Five items, one for each outcome. The Local one names a known source and is cleaned all the
    // same, so the type decides before the source is looked up.
    auto ofDisabled = item(disabled), ofArriving = item(arriving), noSource = item(std::nullopt),
         local = item(disabled, FileSourceProviderType::Local), orphan = item(UUID());
    cloudSave({ofDisabled, ofArriving, noSource, local, orphan});

    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    EXPECT_EQ(createdItems(), (std::set<std::string>{idOf(ofDisabled), idOf(ofArriving)}));
    EXPECT_EQ(cloudItems(), (std::set<std::string>{idOf(ofDisabled), idOf(ofArriving)}));
    auto sources = store_->fetchAllFileSources();
    ASSERT_TRUE(sources.ok());
    // The two are the disabled source stored above and the one that arrived with the pull.
    EXPECT_EQ(sources->size(), 2u) << "the pulled file source is in the library";
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));

    // A media-item push that comes before its file source's push: the pull of the others zone
    // it makes brings the source, and the item is kept.
    UUID later;
    auto ofLater = item(later);
    cloudSave({cloudSource(later, newProvider), ofLater});
    // Only the media-item zone is asked for. The new source lies in the others zone, so the item
    // survives only because this pull fetches that zone as well before it judges.
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    EXPECT_TRUE(createdItems().count(idOf(ofLater)));
    EXPECT_TRUE(cloudItems().count(idOf(ofLater)));
}

// A zone of many records comes in pages (a small page size here, so that a few dozen records
// need several): every item is applied once, a pull from the token stored applies nothing
// again, and the orphans among them leave the cloud after the pull.
TEST_P(SyncPullToStore, ManyRecordsComeInPagesAndEachIsAppliedOnce) {
    UUID provider, source;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(source, provider)});
    std::vector<SyncItem> items;
    std::set<std::string> kept;
    for (int i = 0; i < 57; ++i) {
        // The numbers 3, 13, 23, 33, 43 and 53 get an unknown source, so 6 of the 57 items are
        // orphans and 51 are kept. They are spread out so that orphans and kept items come mixed
        // in the pages.
        items.push_back(item(i % 10 == 3 ? UUID() : source));
        if (i % 10 != 3) kept.insert(idOf(items.back()));
    }
    cloudSave(items);
    // At 8 records to a page, 57 records take eight pages: seven full ones and one with a single
    // record.
    engine().setPullPageSizeForTesting(8);

    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    // A multiset, because a set would hide a record that was delivered by two pages. The
    // comparison of sizes below catches it.
    std::multiset<std::string> applied;
    for (auto& call : delegate_->calls())
        if (call.text.rfind("recordsCreated MediaItem", 0) == 0)
            for (auto& v : call.values) applied.insert(idOf(v));
    EXPECT_EQ(std::set<std::string>(applied.begin(), applied.end()), kept);
    EXPECT_EQ(applied.size(), kept.size()) << "an item was applied twice";
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_EQ(cloudItems(), kept);

    // Forgets the calls of the first pull, so that anything found afterwards was delivered again
    // from the stored token.
    delegate_->reset();
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    EXPECT_TRUE(createdItems().empty());
}

// Orphans are deleted after the pull, not inside it: with the deletion's answer held back, the
// pull still ends, its items applied and its token stored; once the answer comes the orphans
// have left the cloud.
TEST_P(SyncPullToStore, OrphansAreDeletedAfterThePullOffItsPath) {
    UUID provider, source;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(source, provider)});
    auto kept = item(source);
    std::vector<SyncItem> orphans{item(UUID()), item(UUID()), item(std::nullopt)};
    std::vector<SyncItem> all = orphans;
    all.push_back(kept);
    cloudSave(all);

    // Armed only after cloudSave, which uses the same operation on the same zone and waits for its
    // answer; held earlier, the test would block on its own save.
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", kMediaZone, ""});
    auto pulled = std::async(std::launch::async, [&] { return engine().fetchMediaItemZoneChanges(false, false, false); });
    const bool ended = pulled.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released before the assertion. A failed assertion leaves the function, and the future from
    // std::async waits in its destructor for its task, so a pull that is stuck on the held answer
    // would then hang the test instead of failing it.
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(ended) << "the pull waited for the orphans' deletion";
    EXPECT_TRUE(pulled.get().ok());
    EXPECT_EQ(createdItems(), (std::set<std::string>{idOf(kept)}));
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));

    // The deletion has its own path, so the cloud can be compared only once the cleaner reports
    // that it is done.
    engine().dirtyMediaItemCleaner().waitUntilCleaned();
    EXPECT_EQ(engine().dirtyMediaItemCleaner().dirtyRecordCount(), 0u);
    EXPECT_EQ(cloudItems(), (std::set<std::string>{idOf(kept)}));
}

// File sources and privacy folders whose parent is neither stored nor pulled with them go to the
// cleaner and leave the cloud at the end of the pull; a parent pulled in the same pass counts as
// there even while the delegate has not stored it; an unreadable parent table cleans nothing and
// keeps the token.
TEST_P(SyncPullToStore, OrphanedSourcesAndPrivacyFoldersGoToTheCleaner) {
    using T = CloudRecordType;
    UUID provider, source;
    store_->batchInsertFileSourceProviders(
        {FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(source, provider)});
    // In `values` the three numbers index the id list: the record's own id, its parent and its
    // grandparent. So {2, 1, 3} on a privacy folder means a new folder in the stored source whose
    // provider, 3, is unknown; it must be cleaned, and `cleaned` holds 2.
    struct Case {
        const char* name;
        bool storing;                                         // the delegate stores what it is handed
        std::vector<std::pair<T, std::array<int, 3>>> values; // type, then id, parent, grand parent
        std::vector<std::string> calls;
        std::set<int> cleaned;
    };
    // Ids: 0 the stored provider, 1 the stored source, 2.. new ones.
    const Case cases[] = {
        {"a file source of no provider", true, {{T::FileSource, {2, 3, 0}}}, {}, {2}},
        {"a file source of the stored provider",
         true,
         {{T::FileSource, {2, 0, 0}}},
         {"recordsCreated FileSource 1"},
         {}},
        {"a privacy folder of no file source", true, {{T::PrivacyFolder, {2, 3, 0}}}, {}, {2}},
        {"a privacy folder of no provider", true, {{T::PrivacyFolder, {2, 1, 3}}}, {}, {2}},
        {"a privacy folder of both stored",
         true,
         {{T::PrivacyFolder, {2, 1, 0}}},
         {"recordsCreated PrivacyFolder 1"},
         {}},
        {"parents pulled with it, not yet stored",
         false,
         {{T::FileSourceProvider, {2, 0, 0}}, {T::FileSource, {3, 2, 0}}, {T::PrivacyFolder, {4, 3, 2}}},
         {"recordsCreated FileSourceProvider 1", "recordsCreated FileSource 1",
          "recordsCreated PrivacyFolder 1"},
         {}},
        {"one parent pulled with it, the other absent",
         false,
         {{T::FileSourceProvider, {2, 0, 0}}, {T::PrivacyFolder, {4, 3, 2}}},
         {"recordsCreated FileSourceProvider 1"},
         {4}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ids 2 to 4 are new for each case, so a record stored by one case cannot serve as a
        // parent in a later one.
        std::vector<UUID> ids{provider, source, UUID(), UUID(), UUID()};
        std::shared_ptr<RecordingDelegate> target = delegate_;
        // The shared recorder has no target: it answers true and stores nothing. A parent handed
        // to it is therefore not in the store when its child is judged, and only the record pulled
        // in the same pass can vouch for it.
        if (!c.storing) target = RecordingDelegate::shared();
        target->reset();
        // Empties the cleaner of what the case before may have left; the result is not needed.
        engine().dirtyMediaItemCleaner().takeDirtyRecords();
        OtherZoneProcessor processor;
        for (auto& [type, at] : c.values)
            processor.appendCreatedRecordInfo(
                {record(type, ids[at[0]], 100.0, "", ids[at[1]], ids[at[2]]), type}, type);
        // Applied is true for the orphans too: judging a record and giving it to the cleaner is a
        // complete treatment, and the token may move past it.
        EXPECT_TRUE(processor.processAllRecords(target, store_.get()).applied);
        std::vector<std::string> got;
        for (auto& call : target->calls())
            got.push_back(call.text);
        EXPECT_EQ(got, c.calls);
        std::set<std::string> cleaned, expected;
        for (auto& item : engine().dirtyMediaItemCleaner().takeDirtyRecords())
            cleaned.insert(idOf(item));
        for (int i : c.cleaned)
            expected.insert(ids[i].uuidString());
        // Compared as whole sets, so a parent that was cleaned along with its child would be
        // noticed as well.
        EXPECT_EQ(cleaned, expected);
    }

    // Through a whole pull: the orphan leaves the cloud, the kept source stays.
    UUID orphanID, keptID;
    auto orphan = record(T::FileSource, orphanID, 100.0, "", UUID()),
         kept = record(T::FileSource, keptID, 100.0, "", provider);
    cloudSave({orphan, kept});
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    auto others = fetchZone(kOthersZone).records;
    EXPECT_FALSE(others.count(idOf(orphan)));
    EXPECT_TRUE(others.count(idOf(kept)));
    EXPECT_TRUE(engine().changeToken(RecordZone::others));

    // An unreadable provider table: no verdict, so nothing is cleaned and the token stays.
    auto token = engine().changeToken(RecordZone::others);
    auto unjudged = record(T::FileSource, UUID(), 100.0, "", UUID());
    cloudSave({unjudged});
    // With the table renamed, reading the providers fails, which must be told apart from reading
    // them and finding none. The second would condemn this source, the first must not.
    ASSERT_TRUE(execOnStore(storePath_, R"(ALTER TABLE "FileSourceProviderEntity" RENAME TO "Aside")"));
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    EXPECT_TRUE(fetchZone(kOthersZone).records.count(idOf(unjudged)));
    // The pull reports success but leaves the token, so the same source is delivered and judged
    // again by a later pull.
    EXPECT_EQ(engine().changeToken(RecordZone::others), token);
    ASSERT_TRUE(execOnStore(storePath_, R"(ALTER TABLE "Aside" RENAME TO "FileSourceProviderEntity")"));
}

// With an unreadable file-source table nothing is judged to belong to nothing: no item leaves
// the cloud, and the token stays so the next pull judges them again.
TEST_P(SyncPullToStore, AnUnreadableFileSourceTableDeletesNothing) {
    auto orphan = item(UUID());
    cloudSave({orphan});
    ASSERT_TRUE(execOnStore(storePath_, R"(ALTER TABLE "FileSourceEntity" RENAME TO "Aside")"));
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    // This is the test's first pull of the zone, so a token kept where it was means that there is
    // still none.
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_TRUE(cloudItems().count(idOf(orphan)));
    EXPECT_FALSE(engine().inFetchingMediaItemProgress);

    ASSERT_TRUE(execOnStore(storePath_, R"(ALTER TABLE "Aside" RENAME TO "FileSourceEntity")"));
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    // The same record meets a readable table now. It came again only because the first pull stored
    // no token; had it moved, the orphan would have stayed in the cloud.
    EXPECT_FALSE(cloudItems().count(idOf(orphan))) << "judged again once readable";
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));
}

// Providers and media servers are decided against the stored row of their id: new ones are
// created, stored ones updated when either date is missing or the cloud's is strictly later;
// an unreadable table applies nothing and keeps the token.
TEST_P(SyncPullToStore, ProvidersAndServersAreDecidedAgainstTheStore) {
    // The comparison is strict: 100 against 100 applies nothing, so a device does not rewrite its
    // own changes when they come back to it. A missing date on either side gives no order, and the
    // cloud's version is then taken.
    struct Case {
        const char* name;
        bool stored;
        std::optional<double> storedDate, cloudDate;
        const char* call; // "" when nothing is applied
    } cases[] = {
        {"not stored", false, std::nullopt, 100.0, "recordsCreated"},
        {"stored older", true, 50.0, 100.0, "recordsUpdated"},
        {"same date", true, 100.0, 100.0, ""},
        {"stored newer", true, 150.0, 100.0, ""},
        {"stored without a date", true, std::nullopt, 100.0, "recordsUpdated"},
        {"cloud without a date", true, 100.0, std::nullopt, "recordsUpdated"},
    };
    auto date = [](std::optional<double> d) {
        return d ? std::optional<Date>(Date::fromTimeIntervalSince1970(*d)) : std::nullopt;
    };
    for (auto type : {CloudRecordType::FileSourceProvider, CloudRecordType::MediaServer})
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(cloudRecordTypeName(type)) + ": " + c.name);
            // A new id for each case lets one store serve the whole table without the rows of one
            // case touching another.
            UUID id;
            if (c.stored && type == CloudRecordType::FileSourceProvider) {
                // An address of its own: the store takes a provider of one server for another.
                FileSourceProvider stored(id, id.uuidString(), FileSourceProviderType::SMB);
                stored.server = id.uuidString() + ".local";
                stored.updateDate = date(c.storedDate);
                store_->batchInsertFileSourceProviders({stored});
            } else if (c.stored) {
                MediaServer stored(id, id.uuidString(), MediaServerType::Jellyfin);
                stored.server = id.uuidString() + ".local";
                stored.updateDate = date(c.storedDate);
                store_->insertMediaServers({stored});
            }
            delegate_->reset();
            OtherZoneProcessor processor;
            processor.appendCreatedRecordInfo({record(type, id, c.cloudDate), type}, type);
            // Also true in the cases that apply nothing: deciding that the stored row is current
            // is a result, and the token may move.
            EXPECT_TRUE(processor.processAllRecords(delegate_, store_.get()).applied);
            std::vector<std::string> expected;
            if (*c.call) expected.push_back(std::string(c.call) + " " + cloudRecordTypeName(type) + " 1");
            std::vector<std::string> got;
            for (auto& call : delegate_->calls())
                got.push_back(call.text);
            EXPECT_EQ(got, expected);
        }

    // The server's row cannot be looked up now. Treating that as absent would create it again over
    // a stored one, so the processor reports the pass as not applied and calls no handler.
    ASSERT_TRUE(execOnStore(storePath_, R"(ALTER TABLE "MediaServerEntity" RENAME TO "Aside")"));
    delegate_->reset();
    OtherZoneProcessor processor;
    processor.appendCreatedRecordInfo({record(CloudRecordType::MediaServer), CloudRecordType::MediaServer},
                                      CloudRecordType::MediaServer);
    EXPECT_FALSE(processor.processAllRecords(delegate_, store_.get()).applied)
        << "a failed read is no absence";
    EXPECT_TRUE(delegate_->calls().empty());
}

// A batch that the delegate answers as not applied keeps each zone's token where it was, so the
// next pull brings the same records again; once applied, the token moves.
TEST_P(SyncPullToStore, AnUnappliedBatchKeepsTheTokenAndComesAgain) {
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    // A first sync, so that both zones have a token which the refused pulls below could wrongly
    // replace.
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    const auto mediaToken = engine().changeToken(RecordZone::mediaItem),
               othersToken = engine().changeToken(RecordZone::others);
    ASSERT_TRUE(mediaToken && othersToken);

    auto playlist = record(CloudRecordType::Playlist);
    auto media = item(sourceID);
    cloudSave({playlist, media});
    // Without a target this recorder answers for itself, and the answer is no. It notes what it
    // was handed before it answers, so the repeated deliveries can be counted.
    auto refusing = std::make_shared<RecordingDelegate>();
    refusing->answer = false;
    engine().setDelegate(refusing);
    // Counts how often one value came in calls with the given text. The recorder is not reset
    // between the pulls, so the count must be 1 after the first and 2 after the second.
    auto handedOver = [](const RecordingDelegate& d, const std::string& call, const SyncItem& value) {
        int n = 0;
        for (auto& c : d.calls())
            if (c.text == call)
                for (auto& v : c.values) n += idOf(v) == idOf(value);
        return n;
    };
    for (int pull = 0; pull < 2; ++pull) {
        SCOPED_TRACE(pull);
        // The refusal does not turn into an error of the fetch; it shows in the unmoved tokens
        // alone.
        ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
        ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
        EXPECT_EQ(handedOver(*refusing, "recordsCreated Playlist 1", playlist), pull + 1);
        EXPECT_EQ(handedOver(*refusing, "recordsCreated MediaItem 1", media), pull + 1);
        EXPECT_EQ(engine().changeToken(RecordZone::others), othersToken);
        EXPECT_EQ(engine().changeToken(RecordZone::mediaItem), mediaToken);
    }

    // The store's handlers apply them: both reach the library and the tokens move.
    engine().setDelegate(delegate_);
    ASSERT_TRUE(engine().fetchOtherZoneChanges(false, false).ok());
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    EXPECT_TRUE(store_->fetchPlaylist(*UUID::fromString(idOf(playlist)))->has_value());
    EXPECT_TRUE(store_->fetchCloudSyncMediaItem(*UUID::fromString(idOf(media)))->has_value());
    EXPECT_NE(engine().changeToken(RecordZone::others), othersToken);
    EXPECT_NE(engine().changeToken(RecordZone::mediaItem), mediaToken);
}

// Pushes of both zones at once, again while both cycles are held back, with media items whose
// file source comes through the others zone: every record is applied and none leaves the cloud.
TEST_P(SyncPullToStore, PushesOfBothZonesAtOnceLoseNoRecord) {
    // Stands in for a completed first pull, without which the pushes below would be ignored.
    UserDefaults::standard()->set(true, "hasDoInitFetch");
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders(
        {FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    auto firstItem = item(sourceID), firstPlaylist = record(CloudRecordType::Playlist);
    cloudSave({cloudSource(sourceID, provider), firstPlaylist, firstItem});
    // The media-item push goes first on purpose: its items need the file source that only the
    // others zone holds.
    auto pushBoth = [&] {
        engine().handleNotification(CKRecordZoneID{kMediaZone});
        engine().handleNotification(CKRecordZoneID{kOthersZone});
    };
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", "", ""});
    pushBoth();
    // Both cycles must be running before anything more is saved or pushed, so that the second pair
    // of pushes meets two busy zones.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return engine().inFetchingMediaItemProgress && engine().inFetchingOtherZoneProgress; }, 30));
    auto laterItem = item(sourceID), laterPlaylist = record(CloudRecordType::Playlist);
    cloudSave({laterPlaylist, laterItem});
    pushBoth();
    // Both later pushes have been noted as pending by now. Releasing the completions earlier could
    // let them start cycles of their own, and the case would not be tested.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return engine().pendingMediaItemFetchAction && engine().pendingOtherZoneFetchAction; }, 30));
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return cyclesOver(RecordZone::mediaItem) && cyclesOver(RecordZone::others); }, 60));

    EXPECT_EQ(createdItems(), (std::set<std::string>{idOf(firstItem), idOf(laterItem)}));
    // Checks the loss that would be worst: an item judged before its source had arrived would be
    // deleted from the cloud, for every device.
    EXPECT_EQ(cloudItems(), (std::set<std::string>{idOf(firstItem), idOf(laterItem)}));
    std::set<std::string> playlists;
    for (auto& call : delegate_->calls())
        if (call.text.rfind("recordsCreated Playlist", 0) == 0)
            for (auto& v : call.values)
                playlists.insert(idOf(v));
    EXPECT_EQ(playlists, (std::set<std::string>{idOf(firstPlaylist), idOf(laterPlaylist)}));
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_TRUE(engine().changeToken(RecordZone::others));
}

// A pull started at launch has the scraper retry its failed videos, then clears the items whose
// file source is gone; any other pull leaves them.
TEST_P(SyncPullToStore, ALaunchPullRetriesFailedScrapesAndThenClearsDirtyItems) {
    auto log = captureLog();
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    // Writes a media item whose source is either the stored one or an unknown id, everything else
    // being equal, so the source alone decides which of the two is cleared.
    auto stored = [&](bool ofKnownSource) {
        MediaItem item;
        item.id = UUID();
        item.fileSourceID = ofKnownSource ? sourceID : UUID();
        item.fileSourceProviderID = provider;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.fileName = item.id.uuidString() + ".mkv";
        item.path = item.realPath = "/films/" + *item.fileName;
        item.type = MediaType::Video;
        item.isEnable = true;
        // Straight into the rows: the store's own save takes no item of an unknown source.
        auto& context = store_->managedContext();
        // The rows are made and saved on the context's own queue, and the call waits, so the item
        // can be fetched as soon as this returns.
        context->performAndWait([&] {
            context->insertNew<MediaItemEntity>()->fill(item);
            context->save();
        });
        return item.id;
    };
    auto kept = stored(true), dirty = stored(false);
    auto present = [&](const UUID& id) { return store_->fetchMediaItem(id, false)->has_value(); };
    auto pulled = item(sourceID);
    cloudSave({pulled});

    // The third argument tells a launch pull from any other. This ordinary one runs first and must
    // leave the dirty item alone, although it applies the pulled one.
    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, false).ok());
    EXPECT_EQ(linesWith(*log, "[MediaItemProcessor] Scrape Failed Video File and Clear Dirty Media Items").size(), 0u);
    EXPECT_TRUE(present(dirty));

    ASSERT_TRUE(engine().fetchMediaItemZoneChanges(false, false, true).ok());
    // The clearing follows the scraper's retry and may end after the pull has returned, so it is
    // waited for.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !present(dirty); }, 30));
    // Neither the stored item of the known source nor the one pulled before may go with the dirty
    // one.
    EXPECT_TRUE(present(kept));
    EXPECT_TRUE(present(*UUID::fromString(idOf(pulled))));
    EXPECT_EQ(linesWith(*log, "[MediaItemProcessor] Scrape Failed Video File and Clear Dirty Media Items").size(), 1u);
    EXPECT_EQ(linesWith(*log, "[MediaItemProcessor] Scrape Failed Video File Finished").size(), 1u);
    CXLogger::reset();
}

// A pull of more items than one batch reaches the library whole, and the token moves after it.
TEST_P(SyncPullToStore, ALongPullReachesTheLibraryWholeBeforeTheTokenMoves) {
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    std::vector<SyncItem> items;
    for (int i = 0; i < 450; ++i) items.push_back(item(sourceID));
    // Saved in portions of 200: items 0 to 199, 200 to 399 and 400 to 449. The min keeps the last
    // portion from running past the end, since 400 + 200 is more than 450.
    for (size_t at = 0; at < items.size(); at += 200)
        cloudSave({items.begin() + at, items.begin() + std::min(items.size(), at + 200)});
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    // The rows in the library are counted as well as the calls, because a call that was recorded
    // says nothing about what was stored.
    EXPECT_EQ(*store_->getAllCouldSyncMediaItemsCount(), 450);
    EXPECT_EQ(createdItems().size(), 450u);
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));
    EXPECT_FALSE(engine().inFetchingMediaItemProgress);
}

// A media item's file source and that source's provider are in the cloud before the item, each
// sent once and then trusted; deleting a parent here takes it off the trusted list.
TEST_P(SyncPullToStore, ParentsGoUpFirstOnceAndStayTrustedUntilDeleted) {
    auto log = captureLog();
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    auto first = item(sourceID), second = item(sourceID);
    // One item is submitted, yet three records go up: its provider, its source and itself. The
    // source is a child too, so the same rule applies to it before it is sent.
    ASSERT_TRUE(*engine().submitTask({first}, CloudAction::save, false, true, false).value);
    std::set<std::string> others;
    for (auto& [name, r] : fetchZone(kOthersZone).records) others.insert(name);
    EXPECT_EQ(others, (std::set<std::string>{provider.uuidString(), sourceID.uuidString()}));
    auto trusted = RelationTrustManager::shared().loadRecords();
    EXPECT_EQ(std::set<UUID>(trusted.begin(), trusted.end()), (std::set<UUID>{provider, sourceID}));
    // Two lines: one for the source as the item's parent, one for the provider as the source's
    // parent.
    EXPECT_EQ(linesWith(*log, "dealParentRelationIfNeed with result true").size(), 2u);

    ASSERT_TRUE(*engine().submitTask({second}, CloudAction::save, false, true, false).value);
    // The second item finds its source on the trusted list and sends it no more; the count is
    // still that of the first submission.
    EXPECT_EQ(linesWith(*log, "[SyncEngine] submitTask with type: : FileSource,").size(), 1u) << "sent once";
    EXPECT_EQ(cloudItems(), (std::set<std::string>{idOf(first), idOf(second)}));

    // A deleted parent leaves the trusted list; other deleted kinds change nothing there.
    auto source = std::make_shared<FileSourceRecord>(storedSource(sourceID, provider));
    // The source is gone from the cloud after this. If it stayed trusted, the next item of that
    // source would go up without it and be an orphan for the other devices.
    ASSERT_TRUE(*engine().submitTask({source}, CloudAction::delete_, false, true, false).value);
    engine().parentRelationProcessor().removeParentRelationRecordIfNeed({record(CloudRecordType::Playlist)});
    EXPECT_EQ(RelationTrustManager::shared().loadRecords(), std::vector<UUID>{provider});
    EXPECT_EQ(linesWith(*log, "removeParentRelationRecordIfNeed with id " + sourceID.uuidString()).size(), 1u);
    // The search without an id finds the same single line, so the playlist passed in above was
    // ignored.
    EXPECT_EQ(linesWith(*log, "removeParentRelationRecordIfNeed with id").size(), 1u);
    CXLogger::reset();
}

// Two children of one parent at once: the parent goes up once, and the second child waits for
// it instead of reaching the cloud first.
TEST_P(SyncPullToStore, ASecondChildWaitsForItsParentsSubmission) {
    auto log = captureLog();
    // All four levels are let through, so that the line about waiting is captured whatever level
    // it has.
    CXLogger::setDynamicLogLevel(CXLogger::errorFlag | CXLogger::warningFlag | CXLogger::infoFlag | CXLogger::debugFlag);
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    // The provider is trusted beforehand, so the source is the only parent to go up and the held
    // request is the source's.
    RelationTrustManager::shared().addRecord(provider);
    auto first = item(sourceID), second = item(sourceID);
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", kOthersZone, ""});
    // The child is captured by value, because the thread still needs it after this lambda's
    // parameter is gone.
    auto submit = [&](SyncItem child) {
        return std::async(std::launch::async, [this, child] {
            return *engine().submitTask({child}, CloudAction::save, false, true, false).value;
        });
    };
    auto one = submit(first);
    // The second child is sent only once the first has marked the source as being processed;
    // otherwise either of the two could be the one that sends it.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !engine().parentRelationProcessor().processingParentItemIds().empty(); }, 30));
    auto two = submit(second);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return linesWith(*log, "dealParentRelationIfNeed waits for the submission of " + sourceID.uuidString()).size() == 1; },
        30));
    EXPECT_TRUE(cloudItems().empty()) << "no child before its parent";
    // A wait of zero only asks for the state: the second submission is still blocked and has not
    // simply finished without its child reaching the cloud.
    EXPECT_EQ(two.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    CKTestHooks::releaseCompletions();
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
    EXPECT_EQ(linesWith(*log, "[SyncEngine] submitTask with type: : FileSource,").size(), 1u);
    EXPECT_EQ(cloudItems(), (std::set<std::string>{idOf(first), idOf(second)}));
    // The mark is taken off when the parent's submission ends. Left behind, it would make each
    // later child of that source wait.
    EXPECT_TRUE(engine().parentRelationProcessor().processingParentItemIds().empty());
    CXLogger::reset();
}

// A parent that could not be sent is neither trusted nor processing, and the next child sends
// it again; a child without a parent id, or whose parent is not in the library, goes up alone.
TEST_P(SyncPullToStore, AFailedOrMissingParentLeavesTheChildToGoOnAlone) {
    auto log = captureLog();
    UUID provider, sourceID;
    store_->batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    store_->batchInsertFileSources({storedSource(sourceID, provider)});
    RelationTrustManager::shared().addRecord(provider);
    // Names the record as well as the zone, so the failure belongs to the source's own save. Its
    // code is one that is not queued for a retry, so nothing sends the source behind the test's
    // back.
    CKTestHooks::failNext({"CKModifyRecordsOperation", kOthersZone, sourceID.uuidString()},
                          CKError(CKErrorCode::invalidArguments));
    auto first = item(sourceID);
    ASSERT_TRUE(engine().submitTask({first}, CloudAction::save, false, false, false).ok());
    EXPECT_EQ(linesWith(*log, "dealParentRelationIfNeed with result false").size(), 1u);
    EXPECT_EQ(RelationTrustManager::shared().loadRecords(), std::vector<UUID>{provider});
    // The entry must go on failure too, or the second child would wait for a submission that has
    // already ended.
    EXPECT_TRUE(engine().parentRelationProcessor().processingParentItemIds().empty());
    auto second = item(sourceID);
    ASSERT_TRUE(*engine().submitTask({second}, CloudAction::save, false, true, false).value);
    EXPECT_EQ(linesWith(*log, "[SyncEngine] submitTask with type: : FileSource,").size(), 2u) << "tried again";
    // Two attempts at the source, one failed and one succeeded. The provider adds no line, since
    // it was trusted from the start.
    EXPECT_EQ(linesWith(*log, "dealParentRelationIfNeed with result true").size(), 1u);

    // A refused submission (sync switched off) leaves the parent untrusted and not processing.
    UUID refusedID;
    store_->batchInsertFileSources({storedSource(refusedID, provider)});
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
    auto ofRefused = std::dynamic_pointer_cast<const CloudSyncMediaItemRecord>(item(refusedID));
    // Called directly, because submitTask would stop at the switched-off gate with the child
    // itself and never come to the parent.
    engine().parentRelationProcessor().dealParentRelationIfNeed(*ofRefused, CloudAction::save);
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    EXPECT_EQ(linesWith(*log, "dealParentRelationIfNeed occur error ").size(), 1u);
    EXPECT_TRUE(engine().parentRelationProcessor().processingParentItemIds().empty());
    // The refused source is not among them: trust is given only after a submission that succeeded.
    EXPECT_EQ(RelationTrustManager::shared().loadRecords().size(), 2u) << "the provider and the first source only";

    // Its provider is an id the library does not know, so there is nothing to send first and the
    // source goes up by itself.
    auto orphanSource = std::make_shared<FileSourceRecord>(storedSource(UUID(), UUID()));
    ASSERT_TRUE(*engine().submitTask({orphanSource}, CloudAction::save, false, true, false).value);
    EXPECT_EQ(fetchZone(kOthersZone).records.count(idOf(orphanSource)), 1u);
    auto noParent = item(std::nullopt);
    ASSERT_TRUE(*engine().submitTask({noParent}, CloudAction::save, false, true, false).value);
    EXPECT_EQ(linesWith(*log, "dealParentRelationIfNeed no parent record id CloudSyncMediaItem " + idOf(noParent)).size(), 1u);
    // The first source was submitted twice and this orphan once, which makes 3. The attempt
    // refused by the switch left no such line.
    EXPECT_EQ(linesWith(*log, "[SyncEngine] submitTask with type: : FileSource,").size(), 3u)
        << "only the orphan's own save";
    EXPECT_TRUE(cloudItems().count(idOf(noParent)));
    CXLogger::reset();
}

// Each test in these suites runs once with the file store and once with the server. A derived
// fixture does not take over the instantiation of its base, so a new one needs a line of its own
// here or its tests do not run.
INSTANTIATE_TEST_SUITE_P(Backends, SyncEngineTest, testing::Values(Backend::file, Backend::server), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, SyncPullToStore, testing::Values(Backend::file, Backend::server), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, SyncEngineFailures, testing::Values(Backend::file, Backend::server), backendName);

// Needs neither the engine's state nor a backend, so it is a plain test. It works on the real
// caches path and leaves no link behind at the end.
TEST(SyncEngineAssetCache, EmptiesTheFolderWithoutFollowingLinks) {
    namespace fs = std::filesystem;
    std::string caches = FileManager::defaultManager().cachesDirectory() + "/CloudKit";
    std::string outside = FileManager::defaultManager().temporaryDirectory() + "/outside-" + UUID().uuidString();
    fs::create_directories(caches + "/nested");
    fs::create_directories(outside);
    // A file at the top, one in a nested folder, and below them a link to a folder elsewhere:
    // three kinds of entry that are emptied in different ways.
    std::ofstream(caches + "/asset") << "a";
    std::ofstream(caches + "/nested/asset") << "b";
    std::ofstream(outside + "/keep") << "k";
    fs::create_directory_symlink(outside, caches + "/link-to-outside");
    SyncEngine::clearCloudKitAssetCache();
    // The folder itself must still be there: is_empty throws for a path that does not exist.
    EXPECT_TRUE(fs::is_empty(caches));
    EXPECT_TRUE(fs::exists(outside + "/keep")) << "a link is removed as a link";

    // The folder itself a link: nothing is removed through it.
    fs::remove_all(caches);
    fs::create_directory_symlink(outside, caches);
    SyncEngine::clearCloudKitAssetCache();
    EXPECT_TRUE(fs::exists(outside + "/keep"));
    // Removes the link and not the folder it points to, so that later users of the caches path do
    // not write through it.
    fs::remove(caches);
}

} // namespace
