// The nine kinds' records: written and read back through the real cloud store (the file in a
// private folder, and a fresh database on the PostgreSQL peer), and read from records written
// by hand from the format's key tables.

#include "Corvane_iOS/Sync/RecordReaders.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace RecordKeys;

// Runs each TEST_P once for each backend. The helpers turn the callback-style CloudKit operations
// into blocking calls through awaitCompletion, and they all go through the default container's
// private database, so a test can save a record and then fetch it as plain sequential code.
class RecordRoundTrip : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        backend_ = std::make_unique<CloudBackend>(GetParam());
        // Custom zones have to exist before records can be saved into them, so all of them are
        // created first. saveZone returns an error or nothing, which is why success is asserted
        // with ASSERT_FALSE. A fatal failure here makes gtest skip the test body but still run
        // TearDown.
        for (auto zone : allRecordZones())
            ASSERT_FALSE(saveZone(recordZoneName(zone)));
    }
    void TearDown() override {
        // removeFolder is a call on the backend, so it has to come before the reset that destroys
        // it.
        backend_->removeFolder();
        backend_.reset();
    }

    // Gives an empty optional on success and the operation's error otherwise. The result arrives
    // only through resume, so awaitCompletion has to wait for the completion block.
    std::optional<CKError> saveZone(const std::string& name) {
        return awaitCompletion<std::optional<CKError>>(
            [&](std::function<void(std::optional<CKError>)> resume) {
                auto op = std::make_shared<CKModifyRecordZonesOperation>(
                    std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{name})},
                    std::vector<CKRecordZoneID>{});
                // resume is captured by copy because the block is kept by the operation and runs
                // after the lambda that set it up has returned.
                op->modifyRecordZonesCompletionBlock = [resume](auto, auto, std::optional<CKError> e) {
                    resume(e);
                };
                CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
            });
    }
    // Sends one record and gives back the operation-level error, or an empty optional when the
    // save succeeded.
    std::optional<CKError> save(const CKRecord& record) {
        return awaitCompletion<std::optional<CKError>>(
            [&](std::function<void(std::optional<CKError>)> resume) {
                auto op = std::make_shared<CKModifyRecordsOperation>(std::vector<CKRecord>{record},
                                                                     std::vector<CKRecordID>{});
                // With changedKeys only the keys assigned on this record object are sent, and the
                // others keep their stored values. It also does not compare change tags, so a
                // freshly built record with no tag can be saved over an existing one. roundTrip
                // depends on both: the default policy would refuse its second save as a conflict.
                op->savePolicy = CKRecordSavePolicy::changedKeys;
                op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
                CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
            });
    }
    // The record as the zone-changes fetch hands it to another device.
    std::optional<CKRecord> fetched(const CKRecordID& id) {
        // No previous change token means the fetch starts from the zone's beginning and reports
        // what the zone holds now, not just the last save. That is why the block below picks out
        // the wanted id.
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(id.zoneID, std::nullopt);
        // Shared between the two blocks, because one fills it in and the other reads it when the
        // fetch ends. If the id never turns up it stays empty, and callers see that as a missing
        // record.
        auto found = std::make_shared<std::optional<CKRecord>>();
        op->recordWasChangedBlock = [found, id](const CKRecordID& got, const std::optional<CKRecord>& r,
                                                auto) {
            if (got == id) *found = r;
        };
        return awaitCompletion<std::optional<CKRecord>>(
            [&](std::function<void(std::optional<CKRecord>)> resume) {
                // The operation's error is not passed on: a failed fetch that delivered no
                // matching record looks the same as an absent record. Callers therefore assert
                // that a value came back before looking into it.
                op->fetchRecordZoneChangesResultBlock = [found, resume](std::optional<CKError>) {
                    resume(*found);
                };
                CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
            });
    }

    // Writes the kind's sparse value, then its full value over it, then the sparse one again over
    // that, checking the stored record each time against the key table.
    template <class V> void roundTrip() {
        // The samples with true and false must have the same record id, since the sparse saves are
        // looked up under the full value's id. The trace names the kind in failure messages, as
        // one test runs this template for all of them.
        SCOPED_TRACE(SyncRecordKind<V>::typeName);
        auto full = SyncValue<V>(samples::of<V>(true));
        auto sparse = SyncValue<V>(samples::of<V>(false));
        // Saving the sparse value first makes the full save an update of an existing record and
        // not a creation, so it must also fill in keys that were absent or cleared before.
        ASSERT_FALSE(save(sparse.toCKRecord()));
        auto written = full.toCKRecord();
        ASSERT_FALSE(save(written));
        auto stored = fetched(full.CKRecordId());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->recordType(), cloudRecordTypeName(SyncRecordKind<V>::type));
        EXPECT_EQ(stored->fields(), written.fields()) << "the full value's keys, each in its kind";
        auto read = SyncValue<V>::read(*stored);
        ASSERT_TRUE(read);
        // The value that was read is compared by writing it out again, so a difference shows up in
        // whichever key carries it. A member that no key carries is not covered by this check.
        EXPECT_EQ(SyncValue<V>(*read).toCKRecord().fields(), written.fields())
            << "the reader gives the value back";
        EXPECT_EQ(SyncValue<V>(*read).CKRecordId(), full.CKRecordId());

        auto thin = sparse.toCKRecord();
        ASSERT_FALSE(save(thin));
        auto after = fetched(full.CKRecordId());
        ASSERT_TRUE(after);
        // Three outcomes are possible for a key after the sparse save. If the sparse record has a
        // value, the store holds it. If it is nil and skipped, the full value's content survives,
        // as with a media item's "type". If it is nil and cleared, the key is gone, as with
        // "fileName". value() returns null for both nil cases, so whenNil has to decide between
        // them.
        for (auto& k : SyncRecordKind<V>::keys()) {
            SCOPED_TRACE(k.key);
            auto* now = after->value(k.key);
            if (auto* value = thin.value(k.key)) {
                ASSERT_TRUE(now);
                EXPECT_EQ(*now, *value);
            } else if (k.whenNil == WhenNil::skipped) {
                ASSERT_TRUE(now) << "a key skipped when nil keeps what the store had";
                EXPECT_EQ(*now, *written.value(k.key));
            } else {
                EXPECT_EQ(now, nullptr) << "a cleared key is removed in the store";
            }
        }
    }

    std::unique_ptr<CloudBackend> backend_;
};

TEST_P(RecordRoundTrip, EveryKindComesBackThroughTheStore) {
    // The AllKinds tuple is default-constructed only for its element types, and the fold calls
    // roundTrip once per type. A failed ASSERT returns from that one roundTrip call only, so the
    // remaining kinds are still checked.
    std::apply([this](auto... kinds) { (roundTrip<decltype(kinds)>(), ...); }, samples::AllKinds{});
}

TEST_P(RecordRoundTrip, DatesComeBackAsTheSameInstant) {
    auto item = samples::mediaItem(true);
    // Doubles of this size are 2^-22 s apart, about 0.24 microseconds, so this literal lies two
    // steps above the whole second. A store that rounded to whole microseconds would return
    // .000000 and the exact comparison below would fail.
    item.updateDate = Date(1735689600.000000477);
    ASSERT_FALSE(save(CloudSyncMediaItemRecord(item).toCKRecord()));
    auto stored = fetched(CloudSyncMediaItemRecord(item).CKRecordId());
    ASSERT_TRUE(stored);
    auto read = CloudSyncMediaItemRecord::fromRecord(*stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->item().updateDate, item.updateDate);
}

// Without this the TEST_P bodies would not run at all. A new Backend value must be added to the
// list to be tested, and backendName supplies the readable suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, RecordRoundTrip, testing::Values(Backend::file, Backend::server),
                         backendName);

// ---- writers -----------------------------------------------------------------------------------

// Keys in the order the format lists them, written out by hand.
TEST(RecordWriters, AssignKeysInTheFormatsOrder) {
    struct Case {
        SyncItem value;
        std::vector<std::string> keys;
    };
    // A key misspelt the same way in writer and reader would still survive a round trip. These
    // literal lists do not come from SyncRecordKind::keys(), so they catch that, and a change to a
    // key or its position has to be made here on purpose. Full samples are used so that no skipped
    // key is missing from the list.
    std::vector<Case> cases{
        {std::make_shared<CloudSyncMediaItemRecord>(samples::mediaItem(true)),
         {"fileSourceID",
          "fileSourceProviderID",
          "fileSourceProviderType",
          "createDate",
          "updateDate",
          "metadataUpdateDate",
          "fileCreateDate",
          "fileUpdateDate",
          "isEnable",
          "isPrivacy",
          "displayableInRecently",
          "watched",
          "fileName",
          "fileParent",
          "cloudDriveFileID",
          "contentHash",
          "tmdbSearchTitle",
          "tmdbSearchYear",
          "isScrapedFailed",
          "path",
          "realPath",
          "type",
          "progress",
          "episodeNumber",
          "seasonNumber",
          "relatedTmdbTVID",
          "localInfo",
          "tmdbMovieId",
          "tmdbTVId",
          "lastAudioIndex",
          "lastMainSubtitleIndex",
          "lastSecondSubtitleIndex"}},
        {std::make_shared<FileSourceProviderRecord>(samples::provider(true)),
         {"name",
          "path",
          "type",
          "server",
          "username",
          "userId",
          "password",
          "email",
          "domain",
          "sharedFolder",
          "httpScheme",
          "httpPort",
          "token",
          "refreshToken",
          "tokenExpireDate",
          "relativePathForDocumentsSandBox",
          "isEnable",
          "createDate",
          "updateDate",
          "deviceId"}},
        {std::make_shared<FileSourceRecord>(samples::fileSource(true)),
         {"name", "path", "isEnable", "share", "createDate", "updateDate", "providerId", "providerType",
          "relativePathForDocumentsSandBox"}},
        {std::make_shared<PlaylistRecord>(samples::playlist(true)), {"name", "createDate", "updateDate"}},
        {std::make_shared<PlaylistMediaItemRecord>(samples::entry(true)),
         {"mediaItemId", "tvTmdbId", "movieCollectionTmdbId", "type", "backdropImage", "mediaItemPath",
          "cloudDriveFileID", "thumbnailImage", "createDate", "updateDate", "relatedPlaylists"}},
        {std::make_shared<FavoriteMediaItemRecord>(samples::favorite(true)),
         {"mediaItemId", "tvTmdbId", "movieCollectionTmdbId", "type", "backdropImage", "mediaItemPath",
          "cloudDriveFileID", "thumbnailImage", "createDate", "updateDate"}},
        {std::make_shared<MediaServerRecord>(samples::mediaServer(true)),
         {"sequence", "name", "server", "httpScheme", "httpPort", "username", "password", "userId", "token",
          "plexServerId", "plexAccessToken", "path", "showHiddenFiles", "type", "primaryImage", "createDate",
          "updateDate"}},
        {std::make_shared<HomeResourceRecord>(samples::homeRow(true)),
         {"isEnable", "sequence", "createDate", "updateDate"}},
        {std::make_shared<PrivacyFolderRecord>(samples::privacyFolder(true)),
         {"fileSourceID", "fileSourceProviderID", "fileSourceProviderType", "path", "cloudDriveFileID",
          "createDate", "updateDate"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value->recordTypeName());
        auto record = c.value->toCKRecord();
        // Compares vectors, so a swapped pair fails just as a missing or additional key does.
        EXPECT_EQ(record.changedKeys(), c.keys);
        // changedKeys() also lists keys that were assigned nil, so the check above would accept a
        // cleared key. The number of fields shows that none of them is nil.
        EXPECT_EQ(record.fields().size(), c.keys.size()) << "every key of a full value holds a value";
    }
}

TEST(RecordWriters, NilRulesAndNames) {
    auto item = CloudSyncMediaItemRecord(samples::mediaItem(false)).toCKRecord();
    EXPECT_EQ(item.recordType(), "MediaItem");
    EXPECT_EQ(item.recordID().recordName, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(item.recordID().zoneID.zoneName, "lumora.recordzone.mediaitem");
    EXPECT_EQ(item.recordID().zoneID.ownerName, CKCurrentUserDefaultName);
    // value() is null both for a key that was never assigned and for one assigned nil, but the two
    // act differently on save: the first leaves the stored value alone and the second removes it.
    // Only changedKeys() tells them apart, so the nil checks below look at both.
    auto assigned = [](const CKRecord& r, const std::string& key) {
        auto& keys = r.changedKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    EXPECT_FALSE(assigned(item, "type"));
    EXPECT_FALSE(assigned(item, "localInfo"));
    EXPECT_FALSE(assigned(item, "fileSourceProviderType"));
    EXPECT_TRUE(assigned(item, "fileName"));
    EXPECT_EQ(item.value("fileName"), nullptr) << "an explicit nil";
    // A missing episode number is written as the integer -1 and not as nil, which matches the -1
    // the reader gives when the key is absent.
    EXPECT_EQ(item.integer("episodeNumber"), -1);

    auto provider = FileSourceProviderRecord(samples::provider(false)).toCKRecord();
    // The two rules meet in one record here: a nil httpScheme is left out, so the store keeps its
    // old one, while a nil httpPort is assigned as nil and so clears the stored port.
    EXPECT_FALSE(assigned(provider, "httpScheme"));
    EXPECT_TRUE(assigned(provider, "httpPort"));
    EXPECT_EQ(provider.value("httpPort"), nullptr);
    EXPECT_EQ(provider.recordID().zoneID.zoneName, "lumora.recordzone.others");
    EXPECT_EQ(provider.integer("isEnable"), 0) << "a Boolean is the integer 0 or 1";

    auto entry = PlaylistMediaItemRecord(samples::entry(false)).toCKRecord();
    // A sparse entry still writes the key, as an empty list and not as nil. Favourites have nearly
    // the same keys but never get this one, even when full.
    EXPECT_EQ(entry.strings("relatedPlaylists"), std::vector<std::string>{});
    EXPECT_FALSE(assigned(FavoriteMediaItemRecord(samples::favorite(true)).toCKRecord(), "relatedPlaylists"));

    auto home = HomeResourceRecord(samples::homeRow(true)).toCKRecord();
    // A home row has no UUID: its record name is the display type's number in decimal, 7 for
    // favorite. The reader turns that name back into the type, so renumbering the enum would
    // change which stored row belongs to which type.
    EXPECT_EQ(home.recordID().recordName, "7");
    EXPECT_EQ(home.recordType(), "HomeResource");
    // This kind has two names. The record carries "HomeResource", while recordTypeName() gives a
    // different text, which readRecord does not accept as a record type.
    EXPECT_EQ(HomeResourceRecord(samples::homeRow(true)).recordTypeName(), "HomeResourceDisplayType");

    // Credentials go out exactly as stored.
    auto server = samples::mediaServer(true);
    EXPECT_EQ(MediaServerRecord(server).toCKRecord().string("password"), server.password);
    auto account = samples::provider(true);
    auto accountRecord = FileSourceProviderRecord(account).toCKRecord();
    EXPECT_EQ(accountRecord.string("password"), account.password);
    EXPECT_EQ(accountRecord.string("refreshToken"), account.refreshToken);
}

// The JSON texts inside records: compact, absent optionals left out, upper-case ids, dates as
// seconds since 2001.
TEST(RecordWriters, NestedJSONTexts) {
    // Emptying updateDate on the second playlist only lets one list show both forms: the first
    // text has the date and the second must lack the key.
    auto entry = samples::entry(true);
    (*entry.relatedPlaylists)[1].updateDate = std::nullopt;
    auto texts = PlaylistMediaItemRecord(entry).toCKRecord().strings("relatedPlaylists");
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 2u);
    // The search also sees characters inside the values, so it works as a test for compact output
    // only while the sample playlists' texts contain no space or line break themselves.
    for (auto& text : *texts)
        EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
    auto first = nlohmann::json::parse((*texts)[0]);
    // The exact count makes any additional member fail, including one written as null for an
    // absent optional.
    EXPECT_EQ(first.size(), 4u) << first.dump();
    EXPECT_EQ(first["id"], samples::playlist(true).id.uuidString());
    EXPECT_DOUBLE_EQ(first["createDate"].get<double>(), samples::at(1).timeIntervalSinceReferenceDate());
    auto second = nlohmann::json::parse((*texts)[1]);
    EXPECT_FALSE(second.contains("updateDate"));
    EXPECT_FALSE(second.contains("mediaItems"));

    auto item = samples::mediaItem(true);
    auto text = CloudSyncMediaItemRecord(item).toCKRecord().string("localInfo");
    ASSERT_TRUE(text);
    auto info = nlohmann::json::parse(*text);
    EXPECT_EQ(info["id"], item.localInfo->id.uuidString());
    // contains() would be true for a key holding null, so this demands that an absent optional
    // leaves no key behind at all.
    EXPECT_FALSE(info.contains("resolution"));
    EXPECT_EQ(info["width"], 1920);
}

TEST(RecordWriters, EntriesAndFavouritesWithoutIdGetNoRecord) {
    // These lower-case functions are factories that return null when there is no id to name the
    // record by. The last check passes a favourite with its id, showing that the null comes from
    // the missing id and not from the factory refusing everything.
    auto entry = samples::entry(true);
    entry.id = std::nullopt;
    EXPECT_EQ(playlistMediaItemRecord(entry), nullptr);
    auto favorite = samples::favorite(true);
    favorite.id = std::nullopt;
    EXPECT_EQ(favoriteMediaItemRecord(favorite), nullptr);
    EXPECT_NE(favoriteMediaItemRecord(samples::favorite(true)), nullptr);
}

// ---- readers -----------------------------------------------------------------------------------

CKRecord handWritten(const std::string& type, const std::string& name,
                     std::map<std::string, CKFieldValue> fields) {
    // Puts the record in one fixed zone whatever its type. Media items are written to a different
    // zone, yet the ones built here are read, so reading does not depend on the zone. No writer is
    // involved, which lets a test supply keys and value kinds that a writer would not produce.
    CKRecord record(type, CKRecordID{name, CKRecordZoneID{"lumora.recordzone.others"}});
    for (auto& [k, v] : fields)
        record.set(k, v);
    return record;
}

// Valid upper-case UUID text, used both as a record name and as the value of id fields such as
// providerId and mediaItemId.
const std::string kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TEST(RecordReaders, MediaItemEdgeCases) {
    // A media item has no required keys: a record with a valid UUID name and no fields is still
    // read. Absent optionals come back empty, while the episode, season and track numbers come
    // back as -1.
    auto none = CloudSyncMediaItemRecord::fromRecord(handWritten("MediaItem", kId, {}));
    ASSERT_TRUE(none);
    auto& empty = none->item();
    // Each operand is an optional, so the condition tests whether a value is present, not what it
    // is. An isEnable that held false would still fail here.
    EXPECT_FALSE(empty.fileSourceID || empty.updateDate || empty.isEnable || empty.type || empty.localInfo ||
                 empty.progress || empty.tmdbMovieId);
    for (auto v : {empty.episodeNumber, empty.seasonNumber, empty.lastAudioIndex, empty.lastMainSubtitleIndex,
                   empty.lastSecondSubtitleIndex})
        EXPECT_EQ(v, -1);
    // The record name becomes the item's id, so a name that is not a UUID rejects the whole
    // record, unlike a bad field, which costs only itself.
    EXPECT_EQ(CloudSyncMediaItemRecord::fromRecord(handWritten("MediaItem", "not-a-uuid", {})), nullptr);
    // Lower-case UUID text is a UUID.
    auto lower = std::string("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(CloudSyncMediaItemRecord::fromRecord(handWritten("MediaItem", lower, {})));

    // One record carries many bad fields next to good ones, to show that each is dropped alone.
    // The faults are a type in the wrong letter case, an id of the wrong kind, an id that is not a
    // UUID, truncated JSON, a Boolean of 2, an integer for a Double, text for a date, a Double for
    // an integer, and a key in the wrong case.
    auto read = CloudSyncMediaItemRecord::fromRecord(handWritten("MediaItem", kId,
                                                                 {{"type", std::string("tvepisode")},
                                                                  {"fileSourceID", int64_t(5)},
                                                                  {"fileSourceProviderID", std::string("x")},
                                                                  {"localInfo", std::string("{\"id\": ")},
                                                                  {"fileName", std::string("a.mkv")},
                                                                  {"watched", int64_t(2)},
                                                                  {"isEnable", int64_t(1)},
                                                                  {"progress", int64_t(1)},
                                                                  {"updateDate", std::string("2024-01-01")},
                                                                  {"seasonNumber", double(2)},
                                                                  {"Path", std::string("/wrong/case")}}));
    ASSERT_TRUE(read);
    auto& item = read->item();
    EXPECT_EQ(item.type, std::nullopt);
    EXPECT_EQ(item.fileSourceID, std::nullopt);
    EXPECT_EQ(item.fileSourceProviderID, std::nullopt);
    EXPECT_EQ(item.localInfo, std::nullopt);
    EXPECT_EQ(item.fileName, "a.mkv") << "the other keys are read as usual";
    EXPECT_EQ(item.watched, std::nullopt) << "a Boolean is only 0 or 1";
    EXPECT_EQ(item.isEnable, true);
    EXPECT_EQ(item.progress, std::nullopt) << "an integer is not a Double";
    EXPECT_EQ(item.updateDate, std::nullopt);
    // A Double is not accepted for an integer key even when it is whole, so 2.0 ends up as -1, the
    // same as a missing key.
    EXPECT_EQ(item.seasonNumber, -1);
    EXPECT_EQ(item.path, std::nullopt) << "keys are case-sensitive";
    auto episode = CloudSyncMediaItemRecord::fromRecord(
        handWritten("MediaItem", kId, {{"type", std::string("TVEpisode")}}));
    EXPECT_EQ(episode->item().type, MediaType::TVEpisode);
}

// Whether the kind's reader gives a value for a record with these keys, and what it holds.
template <class V>
std::optional<V> readAs(const std::string& name, std::map<std::string, CKFieldValue> fields) {
    // The record type is taken from the kind itself and is therefore right in these tests, so an
    // empty result comes from the name or the fields.
    return SyncValue<V>::read(
        handWritten(cloudRecordTypeName(SyncRecordKind<V>::type), name, std::move(fields)));
}

TEST(RecordReaders, ProviderAndFileSource) {
    // The least a provider needs: a name and an isEnable. The with lambda copies this map and lets
    // its argument replace or add keys, so each check changes one thing.
    auto base = std::map<std::string, CKFieldValue>{{"name", std::string("NAS")}, {"isEnable", int64_t(1)}};
    auto with = [&](std::map<std::string, CKFieldValue> more) {
        auto all = base;
        for (auto& [k, v] : more)
            all[k] = v;
        return all;
    };
    // An unknown provider type falls back to otherDrives, as does a missing one, and the provider
    // is kept. A file source's providerType, tested further down, has no such fallback and rejects
    // the record.
    EXPECT_EQ(readAs<FileSourceProvider>(kId, with({{"type", std::string("FTP")}}))->type,
              FileSourceProviderType::otherDrives);
    EXPECT_EQ(readAs<FileSourceProvider>(kId, base)->type, FileSourceProviderType::otherDrives);
    EXPECT_EQ(readAs<FileSourceProvider>(kId, with({{"type", std::string("WebDAV")}}))->type,
              FileSourceProviderType::WebDAV);
    EXPECT_FALSE(readAs<FileSourceProvider>(kId, {{"name", std::string("NAS")}}));
    EXPECT_FALSE(readAs<FileSourceProvider>(kId, {{"isEnable", int64_t(1)}}));
    EXPECT_FALSE(readAs<FileSourceProvider>(kId, with({{"isEnable", std::string("true")}})));
    // Scheme names are matched exactly: "HTTP" leaves httpScheme empty but the provider is still
    // read, while "https" is recognised.
    EXPECT_EQ(readAs<FileSourceProvider>(kId, with({{"httpScheme", std::string("HTTP")}}))->httpScheme,
              std::nullopt);
    EXPECT_EQ(readAs<FileSourceProvider>(kId, with({{"httpScheme", std::string("https")}}))->httpScheme,
              SchemaType::https);
    // A folder below Documents stays below it.
    struct Sandbox {
        std::string text;
        std::optional<std::string> read;
    };
    // The rule looks at whole path components. A leading slash or a ".." component anywhere gives
    // nil, even for "Movies/..", which would lead back to Documents itself, while "a..b/c" is kept
    // because its dots are part of a name. Empty text stays empty text and does not become nil. A
    // refused path costs only this field, not the provider.
    for (auto& c : std::vector<Sandbox>{{"Movies/2024", "Movies/2024"},
                                        {"", ""},
                                        {"../Library", std::nullopt},
                                        {"Movies/../../etc", std::nullopt},
                                        {"/etc", std::nullopt},
                                        {"Movies/..", std::nullopt},
                                        {"a..b/c", "a..b/c"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readAs<FileSourceProvider>(kId, with({{"relativePathForDocumentsSandBox", c.text}}))
                      ->relativePathForDocumentsSandBox,
                  c.read);
    }

    // All five keys are required for a file source. isEnable is 0 here, so the check after reading
    // also shows that a stored false is a value and not an absence.
    auto source = std::map<std::string, CKFieldValue>{{"name", std::string("Movies")},
                                                      {"path", std::string("/share/Movies")},
                                                      {"isEnable", int64_t(0)},
                                                      {"providerId", kId},
                                                      {"providerType", std::string("SMB")}};
    auto read = readAs<FileSource>(kId, source);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isEnable);
    EXPECT_EQ(read->providerType, FileSourceProviderType::SMB);
    for (auto& [key, bad] :
         std::vector<std::pair<std::string, CKFieldValue>>{{"providerType", std::string("smb")},
                                                           {"providerId", std::string("nope")},
                                                           {"providerId", int64_t(1)},
                                                           {"name", int64_t(1)},
                                                           {"path", CKDateValue{0}},
                                                           {"isEnable", int64_t(-1)}}) {
        SCOPED_TRACE(key);
        // Each row starts from a new copy of the good record and breaks it twice: first the key
        // holds a wrong value, then it is missing. Both must reject the whole source. The -1 for
        // isEnable fails because only 0 and 1 count as Booleans.
        auto broken = source;
        broken[key] = bad;
        EXPECT_FALSE(readAs<FileSource>(kId, broken));
        broken.erase(key);
        EXPECT_FALSE(readAs<FileSource>(kId, broken));
    }
}

TEST(RecordReaders, PlaylistsEntriesAndFavourites) {
    // Playlist records have no key for their items, so mediaItems is nil after reading and not an
    // empty list. The name is the one required key, and it must be text.
    EXPECT_EQ(readAs<Playlist>(kId, {{"name", std::string("Weekend")}})->mediaItems, std::nullopt);
    EXPECT_FALSE(readAs<Playlist>(kId, {}));
    EXPECT_FALSE(readAs<Playlist>(kId, {{"name", int64_t(3)}}));

    auto first = samples::playlist(true), third = samples::playlist(false);
    // The sample playlists share an id, so the third gets a new one to be a separate playlist in
    // the list below.
    third.id = UUID();
    third.name = "Third";
    // Four texts go in: a good playlist, truncated JSON, well-formed JSON whose name is a number,
    // and another good playlist. The two bad ones are dropped without losing the entry, and the
    // order of the others is kept, so "Third" moves from index 3 to index 1.
    auto entry = std::map<std::string, CKFieldValue>{
        {"mediaItemId", kId},
        {"type", std::string("TVEpisode")},
        {"relatedPlaylists",
         std::vector<std::string>{*first.toJSONString(), "{\"id\":\"x\"",
                                  "{\"id\":\"" + kId + "\",\"name\":5}", *third.toJSONString()}}};
    auto read = readAs<PlaylistMediaItem>(kId, entry);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->relatedPlaylists);
    ASSERT_EQ(read->relatedPlaylists->size(), 2u);
    EXPECT_EQ((*read->relatedPlaylists)[0].id, first.id);
    EXPECT_EQ((*read->relatedPlaylists)[0].updateDate, first.updateDate);
    EXPECT_EQ((*read->relatedPlaylists)[1].name, "Third");
    entry.erase("relatedPlaylists");
    // A missing list and a value of the wrong kind both read as an empty list, not nil, in line
    // with the writer, which sends an empty list for an entry without playlists.
    EXPECT_EQ(readAs<PlaylistMediaItem>(kId, entry)->relatedPlaylists, std::vector<Playlist>{});
    entry["relatedPlaylists"] = std::string("not a list");
    EXPECT_EQ(readAs<PlaylistMediaItem>(kId, entry)->relatedPlaylists, std::vector<Playlist>{});

    struct Case {
        std::map<std::string, CKFieldValue> fields;
        bool reads;
    };
    // Both mediaItemId and type are required, for entries and favourites alike. "Episode" is no
    // known type and "tvEpisode" differs only in letter case, and both reject the record. The last
    // row differs from the first two only in its type, which ties their refusal to that text.
    std::vector<Case> cases{
        {{{"mediaItemId", kId}, {"type", std::string("Episode")}}, false},
        {{{"mediaItemId", kId}, {"type", std::string("tvEpisode")}}, false},
        {{{"mediaItemId", std::string("x")}, {"type", std::string("Movie")}}, false},
        {{{"type", std::string("Movie")}}, false},
        {{{"mediaItemId", kId}}, false},
        {{{"mediaItemId", kId}, {"type", std::string("TVEpisode")}}, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(readAs<PlaylistMediaItem>(kId, c.fields).has_value(), c.reads);
        EXPECT_EQ(readAs<FavoriteMediaItem>(kId, c.fields).has_value(), c.reads);
    }
    // Image addresses: only web addresses are kept; the rest of the record is read.
    struct Image {
        std::string text;
        bool kept;
    };
    for (auto& c : std::vector<Image>{{"https://img.example.org/a.jpg", true},
                                      {"http://img.example.org/a.jpg", true},
                                      {"file:///etc/passwd", false},
                                      {"javascript:alert(1)", false},
                                      {"not a url", false},
                                      {"", false}}) {
        SCOPED_TRACE(c.text);
        // Both image keys get the same text, so one row checks both fields. A refused address
        // empties its own field, while the path next to it must still come through.
        auto fav = readAs<FavoriteMediaItem>(kId, {{"mediaItemId", kId},
                                                   {"type", std::string("Movie")},
                                                   {"backdropImage", c.text},
                                                   {"thumbnailImage", c.text},
                                                   {"mediaItemPath", std::string("/a.mkv")}});
        ASSERT_TRUE(fav);
        EXPECT_EQ(fav->backdropImage.has_value(), c.kept);
        EXPECT_EQ(fav->thumbnailImage.has_value(), c.kept);
        EXPECT_EQ(fav->mediaItemPath, "/a.mkv");
    }
}

TEST(RecordReaders, ServersHomeRowsAndPrivacyFolders) {
    // The scheme "ftp" is unknown and is dropped, and a missing showHiddenFiles reads as false.
    // The type is stricter: "fnOS" for "FNOS" rejects the server, as does a missing name.
    auto server = std::map<std::string, CKFieldValue>{
        {"name", std::string("Den")}, {"type", std::string("FNOS")}, {"httpScheme", std::string("ftp")}};
    auto read = readAs<MediaServer>(kId, server);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, MediaServerType::FNOS);
    EXPECT_EQ(read->httpScheme, std::nullopt);
    EXPECT_FALSE(read->showHiddenFiles);
    server["type"] = std::string("fnOS");
    EXPECT_FALSE(readAs<MediaServer>(kId, server));
    EXPECT_FALSE(readAs<MediaServer>(kId, {{"type", std::string("Plex")}}));

    struct Name {
        std::string text;
        std::optional<MediaDisplayType> reads;
    };
    // The whole name has to parse as a decimal number from 0 to 12. A plus sign and leading zeros
    // are accepted, so "+7" and "07" give the same type as the "7" the writer produces. A space,
    // trailing letters or a bare sign are refused, and a number too large for 64 bits gives
    // nothing and does not wrap round into the range.
    for (auto& c : std::vector<Name>{{"7", MediaDisplayType::favorite},
                                     {"+7", MediaDisplayType::favorite},
                                     {"07", MediaDisplayType::favorite},
                                     {"0", MediaDisplayType::recentlyPlayed},
                                     {"12", MediaDisplayType::byCertification},
                                     {"13", std::nullopt},
                                     {"-1", std::nullopt},
                                     {"7a", std::nullopt},
                                     {"", std::nullopt},
                                     {"+", std::nullopt},
                                     {" 7", std::nullopt},
                                     {"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        auto row = readAs<HomeResourceDisplayType>(c.text, {{"isEnable", int64_t(1)}});
        EXPECT_EQ(row ? std::optional(row->mediaDisplayType) : std::nullopt, c.reads);
    }
    // A valid name is not enough: without isEnable there is no row, even when other keys are
    // present.
    EXPECT_FALSE(
        readAs<HomeResourceDisplayType>("7", {{"sequence", int64_t(1)}, {"createDate", CKDateValue{1}}}));

    auto folder = std::map<std::string, CKFieldValue>{{"fileSourceID", kId},
                                                      {"fileSourceProviderID", kId},
                                                      {"fileSourceProviderType", std::string("WebDAV")},
                                                      {"path", std::string("/p")}};
    EXPECT_TRUE(readAs<PrivacyFolder>(kId, folder));
    for (auto& key : {"fileSourceID", "fileSourceProviderID", "fileSourceProviderType", "path"}) {
        SCOPED_TRACE(key);
        auto broken = folder;
        broken.erase(key);
        EXPECT_FALSE(readAs<PrivacyFolder>(kId, broken));
        // The wrong value is chosen to be wrong for its key. "webdav" is neither a UUID nor the
        // exact "WebDAV", but it would be acceptable text for path, so path gets an integer
        // instead.
        broken[key] =
            std::string(key) == "path" ? CKFieldValue(int64_t(1)) : CKFieldValue(std::string("webdav"));
        EXPECT_FALSE(readAs<PrivacyFolder>(kId, broken));
    }
    // The same fields that were read above fail under the name "7", because a privacy folder needs
    // a UUID name. Numeric names belong to home rows.
    EXPECT_FALSE(readAs<PrivacyFolder>("7", folder));
}

// ---- readers table ------------------------------------------------------------------------------

TEST(RecordReadersTable, ReadsEachTypeByItsExactName) {
    // The order matters: the file source is picked out by index 2 and the home row by index 7
    // further down.
    std::vector<SyncItem> written{std::make_shared<CloudSyncMediaItemRecord>(samples::mediaItem(true)),
                                  std::make_shared<FileSourceProviderRecord>(samples::provider(true)),
                                  std::make_shared<FileSourceRecord>(samples::fileSource(true)),
                                  std::make_shared<PlaylistRecord>(samples::playlist(true)),
                                  std::make_shared<PlaylistMediaItemRecord>(samples::entry(true)),
                                  std::make_shared<FavoriteMediaItemRecord>(samples::favorite(true)),
                                  std::make_shared<MediaServerRecord>(samples::mediaServer(true)),
                                  std::make_shared<HomeResourceRecord>(samples::homeRow(true)),
                                  std::make_shared<PrivacyFolderRecord>(samples::privacyFolder(true))};
    // Pins the number of readers, so adding a kind means updating this count and should also mean
    // adding its sample to the list above.
    EXPECT_EQ(recordReadersByType().size(), 9u);
    for (auto& value : written) {
        SCOPED_TRACE(value->recordTypeName());
        auto record = value->toCKRecord();
        // readRecord finds the reader by the record's type and returns the common item type.
        // Writing the result out again and comparing the fields shows that the right reader was
        // chosen, without a cast to each class.
        auto read = readRecord(record);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->cloudRecordType(), value->cloudRecordType());
        EXPECT_EQ(read->toCKRecord().fields(), record.fields());
    }
    auto readSource = readRecord(written[2]->toCKRecord());
    // readRecord's result does not expose the parent, so the cast checks that the object behind it
    // still implements that interface. The pointer refers into readSource, which has to stay alive
    // while it is used. The parent is the provider's id, so the two samples must agree on it.
    auto* source = dynamic_cast<const ParentRelationRequired*>(readSource.get());
    ASSERT_TRUE(source) << "a read file source still names its provider as parent";
    EXPECT_EQ(source->parentID(), samples::provider(true).id);

    auto home = written[7]->toCKRecord();
    for (auto& type : {"HomeResourceDisplayType", "mediaitem", "homeresource", "CloudSyncMediaItem", ""}) {
        SCOPED_TRACE(type);
        // Keeps a good home row's id and fields and changes only the type, so a null result can
        // come only from the type name. The names tried include the kind's own recordTypeName(),
        // lower-case spellings and an empty text, and none of them may match.
        CKRecord renamed(type, home.recordID());
        for (auto& [k, v] : home.fields())
            renamed.set(k, v);
        EXPECT_EQ(readRecord(renamed), nullptr);
    }
}

TEST(RecordReadersTable, BuiltOnceUnderConcurrentFirstUse) {
    // Each thread writes only its own slot, and the slots are read after the joins, so the vector
    // needs no lock. The addresses are compared because equal contents could also come from
    // separate tables: one distinct address means that all eight calls returned the same object.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &recordReadersByType(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
}

} // namespace
