// The merges of fetched values against a real library store: the date rule, the media item's
// re-key and file-source step, the parents of file sources and privacy folders, and store faults
// (a table renamed aside) that must never read as absence.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <mutex>

namespace {

// The info lines of the logger, as the system log would show them.
class InfoSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Returns a copy taken under the sink's own mutex, which spdlog also holds while it delivers a
    // message, so a test can search the lines while other threads still log.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    // spdlog's base_sink calls this with mutex_ already locked; locking it here again would
    // deadlock, as std::mutex is not recursive. The raw payload is kept, without a formatter's
    // pattern, so a test compares exactly the text handed to the logger.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (msg.level == spdlog::level::info) lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// Gives each test a store file named after it, with the samples' provider and file source already
// stored. A test seeds rows, merges fetched values and reads the outcome. Orphans land in a queue
// of the process-wide SyncEngine, so that queue's count is part of what the tests check and has to
// start empty.
class RecordMerges : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        ctx = manager->managedContext();
        // The context borrows the manager by raw pointer, so no merge may run once TearDown has
        // reset the manager.
        context.store = manager.get();
        // The parents of the samples, enabled.
        seed(samples::provider(false));
        seed(samples::fileSource(false));
    }
    void TearDown() override {
        // The merges' orphans must not stay queued for later tests.
        cleaner().takeDirtyRecords();
        manager.reset();
    }
    static DirtyCloudItemCleaner& cleaner() { return SyncEngine::shared().dirtyMediaItemCleaner(); }

    // A fatal assertion in a helper ends just the helper: a save that fails is recorded as a
    // failure, yet the calling test runs on.
    void saved() { ASSERT_TRUE(manager->coreDataStack().saveContext()); }
    template <class Entity, class V> void insert(const V& v) {
        // The block runs on the context's own queue and is finished when performAndWait returns,
        // so the save after it includes the new row.
        ctx->performAndWait([&] { ctx->insertNew<Entity>()->fill(v); });
        saved();
    }
    void seed(const FileSourceProvider& v) { insert<FileSourceProviderEntity>(v); }
    void seed(const FileSource& v) { insert<FileSourceEntity>(v); }
    void seed(const Playlist& v) { insert<PlaylistEntity>(v); }
    void seed(const PlaylistMediaItem& v) { insert<PlaylistMediaItemEntity>(v); }
    void seed(const FavoriteMediaItem& v) { insert<FavoriteMediaItemEntity>(v); }
    void seed(const MediaServer& v) { insert<MediaServerEntity>(v); }
    void seed(const PrivacyFolder& v) { insert<PrivacyFolderEntity>(v); }
    // The home row is filled field by field. A nil sequence is stored as 0, so the row no longer
    // tells the two apart.
    void seed(const HomeResourceDisplayType& v) {
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<HomeResourceEntity>();
            row->setDisplayType(static_cast<int16_t>(rawValue(v.mediaDisplayType)));
            row->setIsEnable(v.isEnable);
            row->setSequence(static_cast<int16_t>(v.sequence.value_or(0)));
            row->setCreateDate(v.createDate);
            row->setUpdateDate(v.updateDate);
        });
        saved();
    }
    void seed(const MediaItem& v) { insert<MediaItemEntity>(v); }

    // Wraps the value in the record type that merges its kind: media items and file sources have
    // record classes of their own, the other kinds share the SyncValue template. The choice is
    // made at compile time, so a test can pass a plain value of any of these kinds.
    template <class V> LocalMergeOutcome merge(const V& v) {
        if constexpr (std::is_same_v<V, CloudSyncMediaItem>)
            return CloudSyncMediaItemRecord(v).mergeLocalRecord(context);
        else if constexpr (std::is_same_v<V, FileSource>)
            return FileSourceRecord(v).mergeLocalRecord(context);
        else
            return SyncValue<V>(v).mergeLocalRecord(context);
    }
    // Makes every later read of the table fail while the rest of the store keeps working. The new
    // name is the same for each table, so one table at a time can be aside; a second one needs a
    // different name or the first one renamed back.
    void renameAside(const std::string& table) {
        ASSERT_TRUE(execOnStore(storePath, "ALTER TABLE \"" + table + "\" RENAME TO \"Aside\""));
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::shared_ptr<NSManagedObjectContext> ctx;
    // Shared by all merges of one test: parentsApplied and failedParents keep what was last set
    // until the test changes them.
    MergeContext context;
};

// One row of the date rule. With stored false nothing is seeded and the local date is ignored; the
// dates are offsets for samples::at, and nullopt stands for a value without a date.
struct DateCase {
    const char* name;
    bool stored;
    std::optional<double> local, fetched;
    LocalMergeAction action;
};

// For a stored value, a date missing on either side means update, and with both present the
// fetched one must be strictly later. The pair 5 and 5.000001 is one microsecond apart: dates cut
// to milliseconds would compare equal there and give nothing instead of update.
const std::vector<DateCase> kDateCases{
    {"not stored", false, 0, 0, LocalMergeAction::save},
    {"no dates", true, std::nullopt, std::nullopt, LocalMergeAction::update},
    {"local has none", true, std::nullopt, 5, LocalMergeAction::update},
    {"fetched has none", true, 5, std::nullopt, LocalMergeAction::update},
    {"fetched later", true, 5, 5.000001, LocalMergeAction::update},
    {"same instant", true, 5, 5, LocalMergeAction::nothing},
    {"fetched earlier", true, 5, 4, LocalMergeAction::nothing},
};

// The generic rule, for each kind that follows it after its own lookups.
TEST_F(RecordMerges, TheDateRuleOfEveryKind) {
    auto run = [this](auto sample) {
        using V = decltype(sample);
        SCOPED_TRACE(SyncRecordKind<V>::typeName);
        // Home rows are told apart by display type, not by UUID. Each case therefore takes the
        // next raw value, 0 to 6 for the seven cases, and all of these must be valid types because
        // the optional is dereferenced.
        int64_t displayType = 0;
        for (auto& c : kDateCases) {
            SCOPED_TRACE(c.name);
            V fetched = sample;
            if constexpr (std::is_same_v<V, HomeResourceDisplayType>)
                fetched.mediaDisplayType = *MediaDisplayTypeFromRawValue(displayType++);
            else
                fetched.id = UUID();
            auto date = [](std::optional<double> s) {
                return s ? std::optional(samples::at(*s)) : std::nullopt;
            };
            if (c.stored) {
                // The stored value is a copy of the fetched one under the same id with another
                // date, so the dates alone decide the outcome.
                V local = fetched;
                local.updateDate = date(c.local);
                seed(local);
            }
            fetched.updateDate = date(c.fetched);
            auto outcome = merge(fetched);
            EXPECT_FALSE(outcome.failed);
            EXPECT_EQ(outcome.action, c.action);
            if (c.action == LocalMergeAction::nothing) {
                EXPECT_EQ(outcome.merged, nullptr);
            } else {
                // Leaves just this lambda when it fails: the remaining cases of the kind are
                // skipped and the next kind still runs. The field comparison below shows that the
                // merged record is the fetched value, a nil date included.
                ASSERT_TRUE(outcome.merged);
                EXPECT_EQ(outcome.merged->toCKRecord().fields(), SyncValue<V>(fetched).toCKRecord().fields());
            }
        }
    };
    // The file source and privacy folder samples name the provider and source that SetUp stored,
    // so their parent lookups succeed and the date rule is reached. That is also why the cleaner
    // must be empty at the end.
    run(samples::provider(true));
    run(samples::fileSource(true));
    run(samples::playlist(true));
    run(samples::entry(true));
    run(samples::favorite(true));
    run(samples::mediaServer(true));
    run(samples::homeRow(true));
    run(samples::privacyFolder(true));
    EXPECT_EQ(cleaner().dirtyRecordCount(), 0u);
}

// A failed read is no answer: saving would store a second row under an id already held.
TEST_F(RecordMerges, AFailedLookupNeverDecidesSave) {
    struct Case {
        const char* table;
        std::function<LocalMergeOutcome()> merge;
    };
    // Under a new id a working lookup finds nothing, so a merge that took the failed read for
    // absence would answer save and be caught. The home row has no such id, but none is stored in
    // this test either.
    auto fresh = [](auto v) {
        v.id = UUID();
        return v;
    };
    // A kind with parents is listed once for each table its merge reads: the privacy folder
    // appears for the provider, the file source and its own table, so each lookup fails on its own
    // while the others work.
    std::vector<Case> cases{
        {"FileSourceProviderEntity", [&] { return merge(fresh(samples::provider(true))); }},
        {"FileSourceProviderEntity", [&] { return merge(fresh(samples::fileSource(true))); }},
        {"FileSourceEntity", [&] { return merge(fresh(samples::fileSource(true))); }},
        {"PlaylistEntity", [&] { return merge(fresh(samples::playlist(true))); }},
        {"PlaylistMediaItemEntity", [&] { return merge(fresh(samples::entry(true))); }},
        {"FavoriteMediaItemEntity", [&] { return merge(fresh(samples::favorite(true))); }},
        {"MediaServerEntity", [&] { return merge(fresh(samples::mediaServer(true))); }},
        {"HomeResourceEntity", [&] { return merge(samples::homeRow(true)); }},
        {"FileSourceProviderEntity", [&] { return merge(fresh(samples::privacyFolder(true))); }},
        {"FileSourceEntity", [&] { return merge(fresh(samples::privacyFolder(true))); }},
        {"PrivacyFolderEntity", [&] { return merge(fresh(samples::privacyFolder(true))); }},
        {"MediaItemEntity", [&] { return merge(fresh(samples::mediaItem(true))); }},
    };
    // With this set, a parent that is absent sends its child to the cleaner. Without it the zero
    // count below would hold even for a merge that mistook the error for absence.
    context.parentsApplied = true;
    for (auto& c : cases) {
        SCOPED_TRACE(c.table);
        renameAside(c.table);
        auto outcome = c.merge();
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
        EXPECT_EQ(outcome.merged, nullptr);
        EXPECT_EQ(cleaner().dirtyRecordCount(), 0u) << "a store error deletes nothing in the cloud";
        // The table must be back before the next case, which needs both the name Aside and the
        // other tables.
        ASSERT_TRUE(
            execOnStore(storePath, std::string("ALTER TABLE \"Aside\" RENAME TO \"") + c.table + "\""));
    }
}

// Both tables are out of reach, so a lookup would have to report failure; an outcome that did not
// fail proves that the missing id was noticed first. The favourites use the name Aside2 because
// Aside is taken.
TEST_F(RecordMerges, EntriesAndFavouritesWithoutIdAreSkippedWithoutALookup) {
    renameAside("PlaylistMediaItemEntity");
    ASSERT_TRUE(execOnStore(storePath, R"(ALTER TABLE "FavoriteMediaItemEntity" RENAME TO "Aside2")"));
    auto entry = samples::entry(true);
    entry.id = std::nullopt;
    auto favorite = samples::favorite(true);
    favorite.id = std::nullopt;
    for (auto outcome : {merge(entry), merge(favorite)}) {
        EXPECT_FALSE(outcome.failed) << "no lookup was made";
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
    }
}

// A file source or privacy folder whose parent is not stored here.
TEST_F(RecordMerges, OrphansReachTheCleanerOnlyWhenTheirParentIsKnownAbsent) {
    FileSource source = samples::fileSource(true);
    source.id = UUID();
    source.providerId = UUID(); // no such provider
    seed(source);               // stored here all the same
    PrivacyFolder noProvider = samples::privacyFolder(true);
    noProvider.id = UUID();
    // Shares the missing provider with the source above but names a stored file source, while
    // noSource is the reverse: stored provider, missing source. Each parent is thus missing by
    // itself.
    noProvider.fileSourceProviderID = source.providerId;
    PrivacyFolder noSource = samples::privacyFolder(true);
    noSource.id = UUID();
    noSource.fileSourceID = UUID();

    // A braced list is evaluated from left to right, so the merges run in this order. The same
    // list further down relies on it when the cleaner's records are checked by position.
    for (auto outcome : {merge(source), merge(noProvider), merge(noSource)}) {
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
        EXPECT_TRUE(outcome.parentMissing);
        EXPECT_FALSE(outcome.failed);
    }
    EXPECT_EQ(cleaner().dirtyRecordCount(), 0u) << "the parents' kinds may still be on their way";

    // Two ids cover all three values, as source and noProvider name the same provider. A failed
    // parent wins over parentsApplied: the outcome is failed and nothing is queued.
    context.failedParents = {source.providerId, noSource.fileSourceID};
    context.parentsApplied = true;
    for (auto outcome : {merge(source), merge(noProvider), merge(noSource)}) {
        EXPECT_TRUE(outcome.failed) << "a parent whose apply failed is judged again at the next pull";
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
    }
    EXPECT_EQ(cleaner().dirtyRecordCount(), 0u);

    // parentsApplied is still true, so absence is now final and the three go to the cleaner.
    context.failedParents.clear();
    for (auto outcome : {merge(source), merge(noProvider), merge(noSource)}) {
        EXPECT_TRUE(outcome.sentToCleaner);
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
        EXPECT_EQ(outcome.merged, nullptr);
    }
    // Taking the records also empties the queue, which the zero count after the last merge depends
    // on.
    auto taken = cleaner().takeDirtyRecords();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0]->CKRecordId().recordName, source.id.uuidString());
    EXPECT_EQ(taken[0]->cloudRecordType(), CloudRecordType::FileSource);
    EXPECT_EQ(taken[2]->CKRecordId().recordName, noSource.id.uuidString());

    // Under a stored provider and source, a new folder is saved and nobody is cleaned.
    PrivacyFolder kept = samples::privacyFolder(true);
    kept.id = UUID();
    auto outcome = merge(kept);
    EXPECT_EQ(outcome.action, LocalMergeAction::save);
    EXPECT_FALSE(outcome.sentToCleaner);
    EXPECT_EQ(cleaner().dirtyRecordCount(), 0u);
}

// Adds a disabled file source and the engine's cache of sources, from which a media item's merge
// takes the enabled state. The cache is loaded after the disabled source is stored; otherwise its
// items would count as items of an unknown source and be left alone.
class MediaItemMerge : public RecordMerges {
protected:
    void SetUp() override {
        RecordMerges::SetUp();
        disabled = samples::fileSource(true);
        disabled.id = UUID();
        disabled.isEnable = false;
        seed(disabled);
        // The engine's real cache, loaded from this store.
        SyncEngine::shared().refreshCachedFileSources(manager.get());
    }
    // Each call makes a new id but keeps the sample's path, so two items of one source are the
    // same file to the merge unless the test changes the path.
    CloudSyncMediaItem cloudItem(const FileSource& source, double updated) {
        auto v = samples::mediaItem(true);
        v.id = UUID();
        v.fileSourceID = source.id;
        v.updateDate = samples::at(updated);
        return v;
    }
    // Builds the stored counterpart with the cloud item's id, source and paths. Both paths are
    // dereferenced, so the cloud item must have them, as the full sample does.
    MediaItem localItem(const CloudSyncMediaItem& cloud, std::optional<double> updated) {
        MediaItem item;
        item.id = cloud.id;
        item.fileSourceID = cloud.fileSourceID;
        item.path = *cloud.path;
        item.realPath = *cloud.realPath;
        item.updateDate = updated ? std::optional(samples::at(*updated)) : std::nullopt;
        return item;
    }
    FileSource disabled;
};

TEST_F(MediaItemMerge, NewerAndNewItemsTakeTheirSourcesState) {
    auto enabled = samples::fileSource(false);
    struct Case {
        const char* name;
        const FileSource& source;
        // The outer optional tells whether a row is stored, the inner one whether that row has a
        // date.
        std::optional<std::optional<double>> local; // stored, with its date
        double fetched;
        std::optional<bool> cloudEnabled;
        LocalMergeAction action;
    };
    // The new item comes first on purpose: later cases leave rows with the same source and path,
    // and a new id would then match one of them by path and be re-keyed. The cloud's flag
    // contradicts the source in the newer and disabled cases and is nil in another, so copying it
    // would show.
    std::vector<Case> cases{
        {"new", enabled, std::nullopt, 5, true, LocalMergeAction::save},
        {"newer", enabled, std::optional<double>(4), 5, false, LocalMergeAction::update},
        {"same instant", enabled, std::optional<double>(5), 5, true, LocalMergeAction::nothing},
        {"older", enabled, std::optional<double>(6), 5, true, LocalMergeAction::nothing},
        {"local without date", enabled, std::optional<double>(), 5, std::nullopt, LocalMergeAction::update},
        {"disabled source", disabled, std::nullopt, 5, true, LocalMergeAction::save},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cloud = cloudItem(c.source, c.fetched);
        cloud.isEnable = c.cloudEnabled;
        if (c.local) seed(localItem(cloud, *c.local));
        auto outcome = merge(cloud);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.action, c.action);
        if (c.action == LocalMergeAction::nothing) continue;
        auto* merged = dynamic_cast<const CloudSyncMediaItemRecord*>(outcome.merged.get());
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->item().isEnable, c.source.isEnable)
            << "the file source's state, whatever the cloud said";
        EXPECT_EQ(merged->item().id, cloud.id);
    }
}

TEST_F(MediaItemMerge, ItemsOfSourcesNotCachedAreLeftToThePull) {
    FileSource elsewhere = samples::fileSource(true);
    elsewhere.id = UUID();
    auto fresh = cloudItem(elsewhere, 5);
    auto newer = cloudItem(elsewhere, 5);
    // Stored with date 1 against the fetched 5, this would be an update if its source were cached.
    seed(localItem(newer, 1));
    auto noSource = cloudItem(elsewhere, 5);
    noSource.fileSourceID = std::nullopt;
    for (auto& v : {fresh, newer, noSource}) {
        auto outcome = merge(v);
        EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
        EXPECT_EQ(outcome.merged, nullptr);
        EXPECT_FALSE(outcome.failed);
    }
}

// The same file stored under another id takes the cloud's id, and its entries and favourites go
// with it in the same save.
TEST_F(MediaItemMerge, TheSameFileUnderAnotherIdIsReKeyed) {
    auto source = samples::fileSource(false);
    auto cloud = cloudItem(source, 5);
    auto local = localItem(cloud, 1);
    local.id = UUID();
    seed(local);
    auto entry = samples::entry(false);
    // Both rows refer to the file by its old id, so they would point at nothing if the re-key
    // moved the item alone.
    entry.mediaItemId = local.id;
    seed(entry);
    auto favorite = samples::favorite(false);
    favorite.mediaItemId = local.id;
    seed(favorite);

    auto sink = std::make_shared<InfoSink>();
    auto logs = std::filesystem::path(std::getenv("LUMORA_HOME")) / "merge-test-logs";
    std::filesystem::create_directories(logs);
    CXLogger::configure({sink, logs.string()});
    auto outcome = merge(cloud);
    // The lines are read after the flush, so a message still on its way is counted, and before the
    // reset takes the sink away.
    CXLogger::flush();
    auto lines = sink->lines();
    CXLogger::reset();
    EXPECT_EQ(
        std::count(
            lines.begin(), lines.end(),
            "[I] [SyncEngine] local item id and cloud item id is different, but with same file source id: " +
                source.id.uuidString() + ", path: " + *cloud.path),
        1);
    EXPECT_EQ(outcome.action, LocalMergeAction::update);
    ASSERT_TRUE(outcome.merged);
    // Read back from the store, which shows that the merge itself wrote the new id. The old id
    // must then find nothing: the row was moved, not copied.
    auto rekeyed = manager->fetchMediaItem(cloud.id, false);
    ASSERT_TRUE(rekeyed.ok());
    ASSERT_TRUE(*rekeyed);
    EXPECT_EQ((*rekeyed)->path, cloud.path);
    EXPECT_FALSE(*manager->fetchMediaItem(local.id, false));
    EXPECT_EQ((*manager->fetchPlaylistMediaItem(*entry.id))->mediaItemId, cloud.id);
    EXPECT_EQ((*manager->fetchFavoriteMediaItem(*favorite.id))->mediaItemId, cloud.id);

    // Another path of the same source is a new item.
    auto other = cloudItem(source, 5);
    other.path = "/Movies/Other.mkv";
    EXPECT_EQ(merge(other).action, LocalMergeAction::save);
}

TEST_F(MediaItemMerge, AFailedReKeyReadIsNoNewItem) {
    auto cloud = cloudItem(samples::fileSource(false), 5);
    // The item is found by path, but its entries cannot be read to follow it: the re-key fails
    // as a whole.
    renameAside("PlaylistMediaItemEntity");
    auto local = localItem(cloud, 1);
    local.id = UUID();
    seed(local);
    auto outcome = merge(cloud);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.action, LocalMergeAction::nothing);
    EXPECT_TRUE(*manager->fetchMediaItem(local.id, false)) << "the re-key was undone with its save";
    ASSERT_TRUE(execOnStore(storePath, R"(ALTER TABLE "Aside" RENAME TO "PlaylistMediaItemEntity")"));
}

} // namespace
