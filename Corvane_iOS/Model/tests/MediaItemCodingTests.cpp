// The keyed JSON forms of the media item and its nested records, against hand-written fixtures.
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

// An item as an older build wrote it: only the required keys, ids in lower case.
const char* kMinimalItem = R"({
  "id": "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
  "isEnable": true, "isPrivacy": false, "watched": false, "displayableInRecently": true,
  "path": "/Movies/Heat (1995).mkv", "realPath": "/Movies/Heat (1995).mkv", "type": "Movie",
  "progress": 0.25, "episodeNumber": -1, "seasonNumber": -1, "relatedTmdbTVID": -1,
  "lastAudioIndex": -1, "lastMainSubtitleIndex": 2, "lastSecondSubtitleIndex": -1,
  "relatedMediaItemSources": [], "hasLocalScrapperInfo": false, "useLocalScrapperInfo": false
})";

// The list serves two tests: one compares the written key set with it exactly, the other drops
// each entry in turn from kMinimalItem. A key that becomes required has to be added both here and
// to the fixture, since a fixture without it would no longer decode and the tests built on it
// would stop at their first step.
const char* kRequiredKeys[] = {"id",
                               "isEnable",
                               "isPrivacy",
                               "watched",
                               "displayableInRecently",
                               "path",
                               "realPath",
                               "type",
                               "progress",
                               "episodeNumber",
                               "seasonNumber",
                               "relatedTmdbTVID",
                               "lastAudioIndex",
                               "lastMainSubtitleIndex",
                               "lastSecondSubtitleIndex",
                               "relatedMediaItemSources",
                               "hasLocalScrapperInfo",
                               "useLocalScrapperInfo"};

// Tests compare parsed values instead of text, so the order of keys does not matter to them.
// Malformed text makes json::parse throw, which gtest reports as a failure of the running test.
json parsed(const std::string& text) {
    return json::parse(text);
}

} // namespace

TEST(MediaItemCoding, MinimalOldFormReadsWithOptionalsAbsent) {
    auto item = ModelJSON::decode<MediaItem>(kMinimalItem);
    // Stops the test here on a failed decode, because the checks below reach through the result
    // with -> and need an item in it.
    ASSERT_TRUE(item.ok()) << item.error().localizedDescription();
    // The fixture holds the id in lower case. It is parsed into a UUID and printed again, so the
    // text comes back in upper case.
    EXPECT_EQ(item->id.uuidString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(item->type, MediaType::Movie);
    // The fixture gives 2 here and -1 to the other two last-used indexes, so reading the wrong one
    // of the three keys would show.
    EXPECT_EQ(item->lastMainSubtitleIndex, 2);
    EXPECT_DOUBLE_EQ(item->progress, 0.25);
    // The fixture has no key for this or the next two fields. A missing optional key must give an
    // empty optional, neither a zero value nor an error.
    EXPECT_FALSE(item->fileSourceID);
    EXPECT_FALSE(item->tmdbSearchYear);
    EXPECT_FALSE(item->movieInfo);
    EXPECT_TRUE(item->relatedMediaItemSources.empty());
}

TEST(MediaItemCoding, AllAbsentItemWritesExactlyTheRequiredKeysWithUpperCaseId) {
    auto item = *ModelJSON::decode<MediaItem>(kMinimalItem);
    auto j = parsed(*ModelJSON::encode(item));
    std::set<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.insert(k);
    // Comparing whole sets catches both directions: a required key left out, and an absent
    // optional written anyway, for example as null.
    EXPECT_EQ(keys, std::set<std::string>(std::begin(kRequiredKeys), std::end(kRequiredKeys)));
    EXPECT_EQ(j["id"], "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    // An empty list is still written as [], because the reader demands the key and would refuse
    // the item without it.
    EXPECT_TRUE(j["relatedMediaItemSources"].is_array());
}

TEST(MediaItemCoding, EveryRequiredKeyIsRequired) {
    for (const char* key : kRequiredKeys) {
        // Each pass starts from a fresh copy, so exactly one key is broken at a time and the
        // message names the culprit.
        auto j = parsed(kMinimalItem);
        j.erase(key);
        EXPECT_FALSE(ModelJSON::decodeValue<MediaItem>(j).ok()) << "without " << key;
        j = parsed(kMinimalItem);
        // For a required key, null is as bad as a missing key. Optional keys differ: there null
        // reads as absent.
        j[key] = nullptr;
        EXPECT_FALSE(ModelJSON::decodeValue<MediaItem>(j).ok()) << key << " null";
    }
}

TEST(MediaItemCoding, NullOptionalsReadAbsentUnknownKeysIgnoredWrongKindsFail) {
    auto j = parsed(kMinimalItem);
    j["tmdbSearchYear"] = nullptr;
    j["movieInfo"] = nullptr;
    // A key the record does not know, here holding an object, must not stop the read, so text with
    // additional fields still opens.
    j["somethingNew"] = {{"x", 1}};
    auto item = ModelJSON::decodeValue<MediaItem>(j);
    ASSERT_TRUE(item.ok()) << item.error().localizedDescription();
    EXPECT_FALSE(item->tmdbSearchYear);

    // Each entry overwrites one key of an otherwise good item. Names of enum values must match
    // exactly: "movie" fails where "Movie" reads, and "Video " fails for its trailing space.
    // Several of these keys are optional, yet a wrong kind of value still fails the item and is
    // not quietly turned into absent.
    struct Bad {
        const char* key;
        json value;
    } bad[] = {
        {"type", "movie"},
        {"type", "Video "},
        {"scrapperInfoType", "Local"},
        {"fileSourceProviderType", "smb"},
        {"tmdbSearchYear", "1999"},
        {"episodeNumber", 1.5},
        {"isEnable", 1},
        {"fileSourceID", "not-a-uuid"},
        {"createDate", "2024-01-01"},
        {"relatedMediaItemSources", json::object()},
    };
    for (const auto& b : bad) {
        auto broken = parsed(kMinimalItem);
        broken[b.key] = b.value;
        EXPECT_FALSE(ModelJSON::decodeValue<MediaItem>(broken).ok()) << b.key << " = " << b.value.dump();
    }
}

TEST(MediaItemCoding, DatesAreSecondsSinceTwoThousandOneAndUuidsReadInAnyCase) {
    auto j = parsed(kMinimalItem);
    // The number counts from the start of 2001 in UTC, which lies 978307200 seconds after the 1970
    // epoch, so 0.5 becomes 978307200.5 in Unix time. The half second also shows that fractions
    // survive.
    j["createDate"] = 0.5;
    j["fileSourceID"] = "a1b2c3d4-0000-4000-8000-00000000abcd";
    auto item = *ModelJSON::decodeValue<MediaItem>(j);
    // 2001-01-01 00:00:00.5 UTC
    EXPECT_DOUBLE_EQ(item.createDate->timeIntervalSince1970(), 978307200.5);
    // Writing goes back to the 2001 base, giving 0.5 again, while the id that was read in lower
    // case leaves in upper case.
    auto out = parsed(*ModelJSON::encode(item));
    EXPECT_DOUBLE_EQ(out["createDate"].get<double>(), 0.5);
    EXPECT_EQ(out["fileSourceID"], "A1B2C3D4-0000-4000-8000-00000000ABCD");
}

TEST(MediaItemCoding, FullItemRoundTripsThroughNestedRecords) {
    auto item = *ModelJSON::decode<MediaItem>(kMinimalItem);
    item.fileSourceProviderType = FileSourceProviderType::WebDAV;
    item.scrapperInfoType = ScrapperInfoType::local;
    item.tmdbSearchYear = 1995;
    item.localTVEpisodeThumb = URL::fileURLWithPath("/tmp/thumb.jpg", false);
    item.tvInfoPosterImage = URL::string("/poster.jpg");
    MediaItemLocalInfo info;
    info.name = "Heat (1995).mkv";
    info.duration = 10260.5;
    info.width = 1920;
    info.isHDR = false;
    item.localInfo = info;
    MediaItemMovieInfo movie;
    movie.tmdbID = 949;
    movie.name = "Heat";
    movie.posterImage = URL::string("/poster.jpg");
    // A list that is present but empty differs from an absent one: it must be written as [], where
    // an absent list leaves no key.
    movie.genresInfoList = std::vector<MediaItemGenresInfo>{};
    MediaItemCreditInfo credit;
    credit.job = CreditJob::GuestStar;
    credit.personInfo = MediaItemPersonInfo{};
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so the id survives only if
    // each step keeps it in a wider integer.
    credit.personInfo->tmdbID = 4000000000LL;
    movie.creditInfoList = std::vector{credit};
    MediaItemMovieCollectionInfo collection;
    collection.movieCount = 2;
    // The types are recursive here: an item holds a movie, the movie a collection, and the
    // collection items again. Reader and writer both have to follow that loop.
    collection.mediaItems = std::vector<MediaItem>{*ModelJSON::decode<MediaItem>(kMinimalItem)};
    movie.collectionInfo = collection;
    item.movieInfo = movie;
    MediaItemSource version;
    version.title = "4K.mkv";
    item.relatedMediaItemSources.push_back(version);

    auto text = ModelJSON::encode(item);
    ASSERT_TRUE(text.ok()) << text.error().localizedDescription();
    auto j = parsed(*text);
    EXPECT_EQ(j["fileSourceProviderType"], "WebDAV");
    EXPECT_EQ(j["scrapperInfoType"], "local");
    // The written form is the lower-case "guest star" with a space, not the enumerator's spelling.
    EXPECT_EQ(j["movieInfo"]["creditInfoList"][0]["job"], "guest star");
    EXPECT_EQ(j["movieInfo"]["genresInfoList"], json::array());
    EXPECT_EQ(j["movieInfo"]["collectionInfo"]["mediaItems"][0]["path"], "/Movies/Heat (1995).mkv");
    EXPECT_EQ(j["tvInfoPosterImage"], "/poster.jpg");
    EXPECT_EQ(j["localTVEpisodeThumb"], "file:///tmp/thumb.jpg");

    auto back = ModelJSON::decode<MediaItem>(*text);
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    // The second encoding is compared as text because == on two items looks at identity or
    // location only, and would pass even if nested fields were lost. The check relies on the
    // writer giving the same order of keys both times.
    EXPECT_EQ(*ModelJSON::encode(*back), *text);
    EXPECT_EQ(back->movieInfo->creditInfoList->at(0).personInfo->tmdbID, 4000000000LL);
    EXPECT_EQ(back->movieInfo->collectionInfo->mediaItems->size(), 1u);
    EXPECT_EQ(back->relatedMediaItemSources.at(0).title, "4K.mkv");
}

TEST(MediaItemCoding, NonFiniteDoubleFailsTheWholeRecord) {
    auto item = *ModelJSON::decode<MediaItem>(kMinimalItem);
    // JSON has no form for NaN. The json library would print it as null, and since progress is
    // required, that text could not be read back. The writer therefore returns an error for the
    // whole item.
    item.progress = std::nan("");
    auto result = ModelJSON::encode(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ModelJSONCannotWrite);
}

TEST(MediaItemCoding, LocalInfoJsonString) {
    MediaItemLocalInfo info;
    auto text = info.jsonString();
    ASSERT_TRUE(text);
    auto j = parsed(*text);
    // A fresh record has a value for its id alone, and its unset optionals leave no key, so the
    // object has a single entry.
    EXPECT_EQ(j.size(), 1u);
    EXPECT_EQ(j["id"], info.id.uuidString());

    info.duration = std::numeric_limits<double>::infinity();
    // Capture has to start before the call, because the failure shows in two places: an empty
    // result and a line on standard output. GetCapturedStdout ends the capture and hands over the
    // text.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(info.jsonString());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error encoding MediaItemLocalInfo to JSON: "),
              std::string::npos);
}

TEST(MediaItemCoding, NestedRecordsRequireTheirOwnKeys) {
    // A failing nested record fails everything around it.
    struct Case {
        const char* name;
        const char* text;
        // The two texts differ only in voteAverage. The first lacks it and fails; the second has
        // it and reads, although both lack collectionInfo, which shows that the collection is
        // optional.
        bool ok;
    } cases[] = {
        {"movie without voteAverage",
         R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","adult":false,"popularity":1,"tmdbID":1})", false},
        {"movie without collectionInfo",
         R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","adult":false,"popularity":1,"tmdbID":1,"voteAverage":7})",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelJSON::decode<MediaItemMovieInfo>(c.text).ok(), c.ok) << c.name;

    // An id and a tmdbID are enough for a person, but not for a collection.
    EXPECT_FALSE(ModelJSON::decode<MediaItemMovieCollectionInfo>(
                     R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","tmdbID":1})")
                     .ok());
    // This credit has no job, and the next has one in the wrong case, "Cast". Neither falls back
    // to a default job.
    EXPECT_FALSE(
        ModelJSON::decode<MediaItemCreditInfo>(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","gender":0})")
            .ok());
    EXPECT_FALSE(ModelJSON::decode<MediaItemCreditInfo>(
                     R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","gender":0,"job":"Cast"})")
                     .ok());
    // With a known job the same shape reads, so the job was the cause of the two failures above.
    // The null personInfo simply comes back absent.
    auto credit = ModelJSON::decode<MediaItemCreditInfo>(
        R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","gender":2,"job":"director","personInfo":null})");
    ASSERT_TRUE(credit.ok());
    EXPECT_FALSE(credit->personInfo);
    // A person needs a tmdbID. The next text adds only that key and reads, with the name left
    // absent.
    EXPECT_FALSE(
        ModelJSON::decode<MediaItemPersonInfo>(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","gender":0})")
            .ok());
    auto person = ModelJSON::decode<MediaItemPersonInfo>(
        R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","gender":0,"tmdbID":5})");
    ASSERT_TRUE(person.ok());
    EXPECT_FALSE(person->name);

    auto item = parsed(kMinimalItem);
    // The one bad value, "CAST", sits in a credit inside a movie inside the item. Although
    // movieInfo is itself optional, the error is passed up and not hidden by treating the movie as
    // absent.
    item["movieInfo"] = {
        {"id", "3F2504E0-4F89-41D3-9A0C-0305E82C3301"},
        {"adult", false},
        {"popularity", 1},
        {"tmdbID", 1},
        {"voteAverage", 1},
        {"creditInfoList",
         json::array({{{"id", "3F2504E0-4F89-41D3-9A0C-0305E82C3301"}, {"gender", 0}, {"job", "CAST"}}})}};
    EXPECT_FALSE(ModelJSON::decodeValue<MediaItem>(item).ok());
}

TEST(MediaItemCoding, SeasonAndShowForms) {
    auto season = MediaItemTVSeasonInfo::fromSeasonNumber(3);
    auto j = parsed(*ModelJSON::encode(season));
    std::set<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.insert(k);
    // Only the season number was given, yet tmdbID and voteAverage are written too. They are plain
    // values with defaults, not optionals, and the reader wants tmdbID back.
    EXPECT_EQ(keys, (std::set<std::string>{"id", "seasonNumber", "tmdbID", "voteAverage"}));

    auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(4);
    // Builds a chain of season, episode and media item, so that one decode passes through all
    // three kinds of record.
    episode.mediaItem = *ModelJSON::decode<MediaItem>(kMinimalItem);
    episode.creditInfoList = std::vector<MediaItemCreditInfo>{MediaItemCreditInfo{}};
    season.episodeInfoList = std::vector{episode};
    auto text = *ModelJSON::encode(season);
    auto back = ModelJSON::decode<MediaItemTVSeasonInfo>(text);
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    EXPECT_EQ(back->episodeInfoList->at(0).mediaItem->path, "/Movies/Heat (1995).mkv");
    EXPECT_EQ(back->episodeInfoList->at(0).creditInfoList->size(), 1u);
    // Credits exist at both levels. The list set on the episode must not turn up on the season,
    // where none was set.
    EXPECT_FALSE(back->creditInfoList);

    // Starts from the text that has just decoded, so the erased tmdbID is the only possible reason
    // for the failure.
    auto noTmdb = parsed(text);
    noTmdb.erase("tmdbID");
    EXPECT_FALSE(ModelJSON::decodeValue<MediaItemTVSeasonInfo>(noTmdb).ok());

    MediaItemTVInfo show;
    // An untouched show has to write all that its own reader requires. The absent season list is
    // left out and the text still reads; taking away seasonsCount then breaks it.
    auto showJSON = parsed(*ModelJSON::encode(show));
    EXPECT_FALSE(showJSON.contains("seasonInfoList"));
    EXPECT_TRUE(ModelJSON::decodeValue<MediaItemTVInfo>(showJSON).ok());
    showJSON.erase("seasonsCount");
    EXPECT_FALSE(ModelJSON::decodeValue<MediaItemTVInfo>(showJSON).ok());
}
