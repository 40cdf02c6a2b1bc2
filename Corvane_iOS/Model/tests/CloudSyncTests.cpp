// The cloud-sync projections of a media item.
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/ModelJSON.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

// Pads the number to twelve digits, so 1 ends in "000000000001". The text is 36 characters and its
// terminator, which fits the buffer.
UUID uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::fromString(text);
}

// Sets just the two fields that equality matches on besides the id. The id keeps its default, and
// the equality table counts on two records made here having different ids.
CloudSyncMediaItem record(std::optional<UUID> source, std::optional<std::string> path) {
    CloudSyncMediaItem r;
    r.fileSourceID = source;
    r.path = std::move(path);
    return r;
}

} // namespace

// An item going out to the cloud: an unset search year becomes -1, and the probe flag is sent as
// false even when the item has it set, while the duration next to it is kept.
TEST(CloudSync, FromMediaItem) {
    MediaItem item;
    item.contentHash = "hash";
    MediaItemLocalInfo info;
    info.hasFFmpegInfo = true;
    info.duration = 12;
    item.localInfo = info;
    item.movieInfo = MediaItemMovieInfo{};
    item.movieInfo->tmdbID = 603;
    auto r = CloudSyncMediaItem::fromMediaItem(item);
    EXPECT_EQ(r.tmdbSearchYear, -1);
    EXPECT_EQ(r.localInfo->hasFFmpegInfo, false);
    EXPECT_EQ(r.localInfo->duration, 12);
    EXPECT_EQ(r.tmdbMovieId, 603);
    EXPECT_FALSE(r.tmdbTVId);
    EXPECT_EQ(r.contentHash, "hash");
    EXPECT_EQ(r.isEnable, true);
    EXPECT_EQ(r.path, "");

    // Second pass on the same item: a set year goes over unchanged, and an item without local info
    // yields a record without it.
    item.tmdbSearchYear = 1999;
    item.localInfo.reset();
    r = CloudSyncMediaItem::fromMediaItem(item);
    EXPECT_EQ(r.tmdbSearchYear, 1999);
    EXPECT_FALSE(r.localInfo);
}

// Compares the direct road from a stored row with the one through a MediaItem.
TEST(CloudSync, FromStoredRowMatchesTheMediaItemRoad) {
    MediaItemRow row;
    row.type = "Documentary";
    row.contentHash = "hash";
    // The id is the one thing missing at this point, so the empty result is due to it; the same
    // row converts once the id is set.
    EXPECT_FALSE(CloudSyncMediaItem::fromEntity(row)) << "no id";
    row.id = uuid(1);
    row.tvInfo = TVInfoRow{};
    row.tvInfo->tmdbID = 1396;
    auto r = CloudSyncMediaItem::fromEntity(row);
    ASSERT_TRUE(r);
    // "Documentary" is no known type, so the record's type stays empty and the item made from it
    // at the end falls back to Video.
    EXPECT_FALSE(r->type);
    EXPECT_EQ(r->tmdbTVId, 1396);
    // The row's untouched year arrives as 0, whereas the item road above gives -1 for an unset
    // one.
    EXPECT_EQ(r->tmdbSearchYear, 0);
    // Both roads carry the content hash: a record uploaded from the store must not lose it.
    EXPECT_EQ(r->contentHash, "hash");
    auto viaItem = CloudSyncMediaItem::fromMediaItem(*MediaItem::fromEntity(row));
    EXPECT_EQ(viaItem.contentHash, r->contentHash);
    EXPECT_EQ(r->toMediaItem().type, MediaType::Video);
}

// A record with nothing filled in must still give a usable item: enabled, shown among recent
// items, unwatched and with empty paths rather than absent ones.
TEST(CloudSync, ToMediaItemDefaults) {
    CloudSyncMediaItem r;
    auto m = r.toMediaItem();
    EXPECT_EQ(m.id, r.id);
    EXPECT_EQ(m.path, "");
    EXPECT_EQ(m.realPath, "");
    EXPECT_EQ(m.type, MediaType::Video);
    EXPECT_EQ(m.progress, 0);
    EXPECT_TRUE(m.isEnable);
    EXPECT_TRUE(m.displayableInRecently);
    // One check covers both flags: it fails if either is true.
    EXPECT_FALSE(m.watched || m.isPrivacy);
    EXPECT_EQ(m.relatedTmdbTVID, -1);
    EXPECT_FALSE(m.tmdbSearchYear);
    EXPECT_TRUE(m.relatedMediaItemSources.empty());
    EXPECT_FALSE(m.movieInfo || m.tvInfoTmdbId);
}

// Records with different ids are equal when source and path match, and a path must be present. Two
// absent sources match each other, but two absent paths do not.
TEST(CloudSync, EqualityNeedsAPathToMatchOn) {
    struct Case {
        // In the accent row, C3 A9 is one composed character and "e" with CC 81 is the same letter
        // in two, so the bytes differ and the paths must still compare equal.
        const char* name;
        CloudSyncMediaItem a, b;
        bool equal;
    } cases[] = {
        {"same source and path", record(uuid(9), "/a.mkv"), record(uuid(9), "/a.mkv"), true},
        {"no source, same path", record(std::nullopt, "/a.mkv"), record(std::nullopt, "/a.mkv"), true},
        {"neither has source nor path", record(std::nullopt, std::nullopt),
         record(std::nullopt, std::nullopt), false},
        {"same source, neither has a path", record(uuid(9), std::nullopt), record(uuid(9), std::nullopt),
         false},
        {"one without path", record(uuid(9), "/a.mkv"), record(uuid(9), std::nullopt), false},
        {"decomposed accent", record(uuid(9), "/Am\xC3\xA9lie.mkv"), record(uuid(9), "/Ame\xCC\x81lie.mkv"),
         true},
        {"other source", record(uuid(9), "/a.mkv"), record(uuid(8), "/a.mkv"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // A copy shares the id, which makes it equal even with no path to match on.
    auto a = record(std::nullopt, std::nullopt);
    auto b = a;
    EXPECT_TRUE(a == b) << "same id";
}

// Old data has to stay readable: a null progress and an absent path both read as empty, and the
// unknown key is ignored.
TEST(CloudSync, LegacyFileRecordForm) {
    // An element of the legacy "MediaItem.json", as written by an old build.
    const char* legacy = R"({"id":"8d5ab1c2-3e4f-4a5b-9c6d-7e8f9a0b1c2d","episodeNumber":3,"seasonNumber":1,
        "lastAudioIndex":-1,"lastMainSubtitleIndex":-1,"lastSecondSubtitleIndex":-1,
        "fileSourceProviderType":"SMB","type":"TV","updateDate":757382400.25,"progress":null,
        "localInfo":{"id":"8D5AB1C2-3E4F-4A5B-9C6D-7E8F9A0B1C2E","width":1920},"somethingElse":true})";
    auto r = ModelJSON::decode<CloudSyncMediaItem>(legacy);
    ASSERT_TRUE(r.ok()) << r.error().localizedDescription();
    EXPECT_EQ(r->fileSourceProviderType, FileSourceProviderType::SMB);
    EXPECT_EQ(r->type, MediaType::TV);
    EXPECT_FALSE(r->progress);
    EXPECT_FALSE(r->path);
    // The date is stored as seconds since the reference date, 1 January 2001 UTC, with the
    // fraction kept.
    EXPECT_DOUBLE_EQ(r->updateDate->timeIntervalSinceReferenceDate(), 757382400.25);
    EXPECT_EQ(r->localInfo->width, 1920);
    auto j = nlohmann::json::parse(*ModelJSON::encode(*r));
    // The id was read in lower case and is written in upper case.
    EXPECT_EQ(j["id"], "8D5AB1C2-3E4F-4A5B-9C6D-7E8F9A0B1C2D");
    EXPECT_FALSE(j.contains("path"));

    // Absence is tolerated for some keys only: without lastAudioIndex the whole record is refused.
    auto missing = nlohmann::json::parse(legacy);
    missing.erase("lastAudioIndex");
    EXPECT_FALSE(ModelJSON::decodeValue<CloudSyncMediaItem>(missing).ok());
    // The first text lacks "watched" and fails; the second has it, lacks just the progress, and
    // decodes.
    EXPECT_FALSE(ModelJSON::decode<MediaItemForCloudSyncValidate>(
                     R"({"id":"8D5AB1C2-3E4F-4A5B-9C6D-7E8F9A0B1C2D","isEnable":true})")
                     .ok());
    auto validate = ModelJSON::decode<MediaItemForCloudSyncValidate>(
        R"({"id":"8D5AB1C2-3E4F-4A5B-9C6D-7E8F9A0B1C2D","isEnable":true,"watched":false})");
    ASSERT_TRUE(validate.ok());
    EXPECT_FALSE(validate->progress);
}

// Rows whose values already have their own types: UUIDs, 16-bit integers and booleans.
TEST(CloudSync, PathRowsFromDictionaries) {
    MediaItemRowDictionary full{{"id", uuid(1)},
                                {"fileSourceID", uuid(2)},
                                {"path", std::string("/a.mkv")},
                                {"realPath", std::string("/r/a.mkv")},
                                {"seasonNumber", int16_t(3)},
                                {"isEnable", true}};
    auto v = MediaItemWithPath::fromDictionary(full);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->seasonNumber, 3);
    EXPECT_EQ(v->isEnable, true);

    auto noSeason = full;
    noSeason.erase("seasonNumber");
    // A wrongly typed optional value is dropped and the row survives; a wrongly typed path,
    // further down, rejects the row.
    noSeason["isEnable"] = std::string("yes");
    v = MediaItemWithPath::fromDictionary(noSeason);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->seasonNumber);
    EXPECT_FALSE(v->isEnable);

    auto numberPath = full;
    numberPath["path"] = int64_t(5);
    EXPECT_FALSE(MediaItemWithPath::fromDictionary(numberPath));
    EXPECT_FALSE(MediaItemWithPath::fromDictionary(MediaItemRowDictionary{}));

    auto a = *MediaItemWithPath::fromDictionary(full);
    auto b = a;
    b.path = "/other.mkv";
    // The two differ in path but share an id, and the set keeps one: neither hash nor equality may
    // let the path tell them apart.
    std::unordered_set<MediaItemWithPath> set{a, b};
    EXPECT_EQ(set.size(), 1u);

    auto j = nlohmann::json::parse(*ModelJSON::encode(a));
    // The keys are removed one after the other from the same object: it still decodes without
    // isEnable, then fails once realPath is gone as well.
    j.erase("isEnable");
    EXPECT_TRUE(ModelJSON::decodeValue<MediaItemWithPath>(j).ok());
    j.erase("realPath");
    EXPECT_FALSE(ModelJSON::decodeValue<MediaItemWithPath>(j).ok());
}

// The same rules for rows as the store delivers them: ids are texts, and numbers and booleans are
// 64-bit integers, so 1 must read as true.
TEST(CloudSync, PathRowsFromStoreDictionaries) {
    NSDictionaryRow row{{"id", std::string("00000000-0000-4000-8000-000000000001")},
                        {"fileSourceID", std::string("00000000-0000-4000-8000-000000000002")},
                        {"path", std::string("/a.mkv")},
                        {"realPath", std::string("/r/a.mkv")},
                        {"isEnable", int64_t(1)}};
    auto v = MediaItemWithPath::fromDictionary(row);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->id, uuid(1));
    EXPECT_EQ(v->isEnable, true);
    EXPECT_FALSE(v->seasonNumber);
    row["seasonNumber"] = int64_t(2);
    row["isEnable"] = std::string("yes");
    v = MediaItemWithPath::fromDictionary(row);
    EXPECT_EQ(v->seasonNumber, 2);
    EXPECT_FALSE(v->isEnable);
    row["path"] = int64_t(5);
    EXPECT_FALSE(MediaItemWithPath::fromDictionary(row));
    row["path"] = std::string("/a.mkv");
    // A monostate stands for a null column. With the path restored just before, the null id alone
    // makes the row fail.
    row["id"] = std::monostate{};
    EXPECT_FALSE(MediaItemWithPath::fromDictionary(row));
    EXPECT_FALSE(MediaItemWithPath::fromDictionary(NSDictionaryRow{}));
}
