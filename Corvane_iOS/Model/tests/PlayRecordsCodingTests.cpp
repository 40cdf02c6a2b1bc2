// The keyed JSON forms of the play records, against objects written by hand: exact keys (their
// misspellings included), optional keys left out, old forms without optional keys, unknown
// keys ignored and missing required keys refused.
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using nlohmann::json;

// The optional is unwrapped without a check, so these texts have to stay valid UUIDs.
const UUID kItem = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kSource = *UUID::fromString("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kServer = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000003");

// Returns the top-level keys as a set, so a test can require an exact match, extra keys included,
// without depending on their order.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto& [key, value] : j.items())
        keys.insert(key);
    return keys;
}

// Uses EXPECT because a GoogleTest ASSERT cannot be used in a function that returns a value. On
// failure the caller gets a null JSON value and the test goes on, already marked as failed.
template <class T> json encoded(const T& value) {
    auto j = ModelJSON::encodeValue(value);
    EXPECT_TRUE(j.ok());
    return j.ok() ? *j : json();
}

// The 22 keys a playable item always carries.
const std::set<std::string> kPlayableRequiredKeys = {"url",
                                                     "isFromMediaServer",
                                                     "path",
                                                     "realPath",
                                                     "subtitleSearchName",
                                                     "title",
                                                     "fileName",
                                                     "fileExtension",
                                                     "seasonNumber",
                                                     "episodeNumber",
                                                     "progress",
                                                     "isDolbyVision",
                                                     "isHDR",
                                                     "isDolbyVisionP5",
                                                     "hasFFmpegInfo",
                                                     "videoIntentedRotate",
                                                     "needGetThumbnail",
                                                     "isBaiduStream",
                                                     "baiduDriveUserAgentHeader",
                                                     "isAliyunStream",
                                                     "relatedMediaItemSources",
                                                     "isFrom115"};

// onFailed is left empty, so three of the four keys are written. When reading, urlString alone is
// enough and an unknown key is skipped, but a record without urlString is refused even if another
// key is present.
TEST(PlayRecordsCoding, OpenWithParamsKeepsItsKeysAndNeedsTheVideo) {
    OpenWithParams params{"https://h/a.mkv", "app://ok", std::nullopt, "https://h/a.srt"};
    auto j = encoded(params);
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"urlString", "onSuccess", "subtitleString"}));

    auto onlyURL = ModelJSON::decode<OpenWithParams>(R"({"urlString":"https://h/a.mkv","extra":1})");
    ASSERT_TRUE(onlyURL.ok());
    EXPECT_EQ(onlyURL->urlString, "https://h/a.mkv");
    EXPECT_FALSE(onlyURL->onSuccess || onlyURL->onFailed || onlyURL->subtitleString);
    EXPECT_FALSE(ModelJSON::decode<OpenWithParams>(R"({"onSuccess":"app://ok"})").ok());
}

// Both flags are required whatever else is there: the third case has neither url nor internalId
// and still reads. An internalId given as the text "3" fails the record although the key is
// optional.
TEST(PlayRecordsCoding, LastLoadSubtitleNeedsBothFlags) {
    struct Case {
        const char* text;
        bool decodes;
    } cases[] = {
        {R"({"url":"Subs/a.srt","isExternal":true,"isOnline":false})", true},
        {R"({"internalId":3,"isExternal":false,"isOnline":false})", true},
        {R"({"isExternal":false,"isOnline":true,"future":"x"})", true},
        {R"({"url":"a.srt","isExternal":true})", false},
        {R"({"internalId":3,"isOnline":false})", false},
        {R"({"internalId":"3","isExternal":false,"isOnline":false})", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(ModelJSON::decode<LastLoadSubtitle>(c.text).ok(), c.decodes) << c.text;
    EXPECT_EQ(keysOf(encoded(LastLoadSubtitle{std::nullopt, 2, false, false})),
              (std::set<std::string>{"internalId", "isExternal", "isOnline"}));
}

// Required fields are written even when they hold nothing useful: the season number appears as -1
// and the list of related sources as an empty array. The title falls back to the last part of the
// address with its extension, "Movie.mkv".
TEST(PlayRecordsCoding, ABlankPlayableItemWritesOnlyItsRequiredKeys) {
    auto item = PlayableMediaItem::fromURL(*URL::string("https://h/Movie.mkv"));
    auto j = encoded(item);
    EXPECT_EQ(keysOf(j), kPlayableRequiredKeys);
    EXPECT_EQ(j["seasonNumber"], -1);
    EXPECT_EQ(j["title"], "Movie.mkv");
    EXPECT_EQ(j["relatedMediaItemSources"], json::array());
}

// Sets optional fields of several kinds, such as enumerations, ids, a date and nested records,
// because a blank item would not show whether these survive the trip.
TEST(PlayRecordsCoding, AFullPlayableItemRoundTripsWithItsNestedRecords) {
    auto item = PlayableMediaItem::fromURL(*URL::string("https://h/a.mkv?t=1"));
    item.openWithInfo = OpenWithParams{"https://h/a.mkv", std::nullopt, "app://failed", std::nullopt};
    item.mediaItemId = kItem;
    item.mediaType = MediaType::TVEpisode;
    item.fileSourceId = kSource;
    item.fileSourceType = FileSourceProviderType::Drive115;
    item.videoIntentedRotate = 90;
    item.lastLoadMainSubtitle = LastLoadSubtitle{"Subs/a.srt", std::nullopt, true, false};
    item.createDate = Date::fromTimeIntervalSinceReferenceDate(700000000.5);
    item.relatedMediaItemSources = {MediaItemSource{kSource, "Part 2", 0.5, false}};
    item.episodeName = "Pilot";
    item.duration = 1200;

    auto j = encoded(item);
    EXPECT_EQ(j["mediaType"], "TVEpisode");
    EXPECT_EQ(j["fileSourceType"], "Drive115");
    EXPECT_EQ(j["mediaItemId"], kItem.uuidString());
    EXPECT_EQ(j["videoIntentedRotate"], 90);
    EXPECT_EQ(j["openWithInfo"]["onFailed"], "app://failed");
    EXPECT_EQ(j["lastLoadMainSubtitle"]["url"], "Subs/a.srt");
    EXPECT_EQ(j["createDate"], 700000000.5);

    // The item goes through text, not just a JSON value, so number formatting and string escaping
    // are part of the round trip.
    auto back = ModelJSON::decode<PlayableMediaItem>(j.dump());
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    // Encoding the decoded item again and comparing the JSON covers the fields without an
    // individual check below.
    EXPECT_EQ(encoded(*back), j);
    // The query has to survive, as the address is stored whole.
    EXPECT_EQ(back->url.absoluteString(), "https://h/a.mkv?t=1");
    EXPECT_EQ(back->episodeName, "Pilot");
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(back->relatedMediaItemSources.size(), 1u);
    EXPECT_EQ(back->relatedMediaItemSources[0].title, "Part 2");
}

TEST(PlayRecordsCoding, AStoredPlayableItemWithoutAnOptionalKeyReadsAndWithoutARequiredOneFails) {
    // Starts from a real encoding, so the required keys are present, and then adds one optional
    // key and one that the reader does not know.
    json stored = encoded(PlayableMediaItem::fromURL(*URL::string("https://h/a.mkv")));
    stored["episodeName"] = "Pilot";
    stored["aKeyOfALaterVersion"] = {{"x", 1}};
    auto read = ModelJSON::decode<PlayableMediaItem>(stored.dump());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->episodeName, "Pilot");

    // With the optional key gone the record must still read. This also shows that the base used by
    // the loop below is valid, so each failure there comes from the one key removed.
    stored.erase("episodeName");
    read = ModelJSON::decode<PlayableMediaItem>(stored.dump());
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->episodeName);

    // Works through the required keys one at a time on a fresh copy. A new required key makes
    // records written without it unreadable, so a new field normally has to be optional.
    for (const auto& key : kPlayableRequiredKeys) {
        json missing = stored;
        missing.erase(key);
        EXPECT_FALSE(ModelJSON::decode<PlayableMediaItem>(missing.dump()).ok()) << key;
    }
    json wrongEnum = stored;
    // mediaType may be absent, but a text outside the enumeration fails the whole item instead of
    // leaving the field empty.
    wrongEnum["mediaType"] = "Podcast";
    EXPECT_FALSE(ModelJSON::decode<PlayableMediaItem>(wrongEnum.dump()).ok());
}

TEST(PlayRecordsCoding, RememberedTrackRecordsByHand) {
    // The server id is in lower case here and still equals kServer, so ids are compared by value
    // and not by spelling. The nested subtitle carries both of its flags, which its own reader
    // requires.
    auto server = ModelJSON::decode<CachedPlayedMediaServerItem>(
        R"({"mediaServerItemKey":"https://emby/Videos/1/stream - src1",
            "mediaServerId":"cccccccc-0000-4000-8000-000000000003",
            "lastLoadAudioIndex":2,
            "lastLoadSecondSubtitle":{"internalId":4,"isExternal":false,"isOnline":false},
            "unknown":true})");
    ASSERT_TRUE(server.ok()) << server.error().localizedDescription();
    EXPECT_EQ(server->mediaServerId, kServer);
    EXPECT_EQ(server->lastLoadAudioIndex, 2);
    EXPECT_FALSE(server->lastLoadMainSubtitle);
    ASSERT_TRUE(server->lastLoadSecondSubtitle);
    EXPECT_EQ(server->lastLoadSecondSubtitle->internalId, 4);
    // The item key alone is not enough; without a server id the record is refused.
    EXPECT_FALSE(ModelJSON::decode<CachedPlayedMediaServerItem>(R"({"mediaServerItemKey":"k"})").ok());
    // The three empty braces stand for absent optionals, which leave no keys behind.
    EXPECT_EQ(keysOf(encoded(CachedPlayedMediaServerItem{"k", kServer, {}, {}, {}})),
              (std::set<std::string>{"mediaServerItemKey", "mediaServerId"}));

    // A season record here names either a file source or a media server, and the other id stays
    // empty.
    auto season = ModelJSON::decode<CachedPlayedTVItem>(
        R"({"fileSourceId":"BBBBBBBB-0000-4000-8000-000000000002","tvId":"show","seasonNumber":2,
            "lastLoadAudioTitle":"eng - Commentary"})");
    ASSERT_TRUE(season.ok());
    EXPECT_EQ(season->fileSourceId, kSource);
    EXPECT_FALSE(season->mediaServerId);
    EXPECT_EQ(season->lastLoadAudioTitle, "eng - Commentary");
    // One of tvId and seasonNumber without the other is refused, so both are needed to identify a
    // season.
    EXPECT_FALSE(ModelJSON::decode<CachedPlayedTVItem>(R"({"tvId":"show"})").ok());
    EXPECT_FALSE(ModelJSON::decode<CachedPlayedTVItem>(R"({"seasonNumber":1})").ok());
    EXPECT_EQ(keysOf(encoded(CachedPlayedTVItem{std::nullopt, kServer, "show", 1, {}, {}})),
              (std::set<std::string>{"mediaServerId", "tvId", "seasonNumber"}));
}

// The key "eposideInfo" has to keep this spelling: it is what stored entries contain, and
// correcting it would make the reader miss the season and episode numbers in them.
TEST(PlayRecordsCoding, UpNextEntryByHand) {
    auto entry = ModelJSON::decode<PlaylistPlayableMediaItem>(
        R"({"thumbnail":"https://img/t/p/w400/b.jpg","eposideInfo":{"seasonNumber":1,"episodeNumber":2},
            "mediaItemId":"AAAAAAAA-0000-4000-8000-000000000001","title":"Show S1 E2","isLocal":false,
            "later":[1,2]})");
    ASSERT_TRUE(entry.ok()) << entry.error().localizedDescription();
    EXPECT_EQ(entry->mediaItemId, kItem);
    ASSERT_TRUE(entry->eposideInfo);
    EXPECT_EQ(entry->eposideInfo->episodeNumber, 2);
    EXPECT_EQ(entry->thumbnail->absoluteString(), "https://img/t/p/w400/b.jpg");
    EXPECT_FALSE(entry->storedCachedMediaItem);
    // Writing the entry again drops the unknown "later" key and adds none for the absent cached
    // item, leaving the five keys that were understood.
    EXPECT_EQ(keysOf(encoded(*entry)),
              (std::set<std::string>{"thumbnail", "eposideInfo", "mediaItemId", "title", "isLocal"}));

    // The first case is the smallest entry that reads. The next three each leave out one of its
    // keys, and the last gives isLocal as text, which is not converted to a flag.
    struct Case {
        const char* text;
        bool decodes;
    } cases[] = {
        {R"({"mediaItemId":"AAAAAAAA-0000-4000-8000-000000000001","title":"t","isLocal":true})", true},
        {R"({"mediaItemId":"AAAAAAAA-0000-4000-8000-000000000001","title":"t"})", false},
        {R"({"mediaItemId":"AAAAAAAA-0000-4000-8000-000000000001","isLocal":true})", false},
        {R"({"title":"t","isLocal":true})", false},
        {R"({"mediaItemId":"AAAAAAAA-0000-4000-8000-000000000001","title":"t","isLocal":"yes"})", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(ModelJSON::decode<PlaylistPlayableMediaItem>(c.text).ok(), c.decodes) << c.text;

    // An entry built from a library item carries that item along, and it has to come back from the
    // JSON; the entry written by hand above had none.
    MediaItem item;
    item.id = kItem;
    item.fileName = "a.mkv";
    auto built = PlaylistPlayableMediaItem::fromMediaItem(item);
    auto back = ModelJSON::decode<PlaylistPlayableMediaItem>(encoded(built).dump());
    ASSERT_TRUE(back.ok());
    // Checked before the next line follows the optional, which would be undefined if it were
    // empty.
    ASSERT_TRUE(back->storedCachedMediaItem);
    EXPECT_EQ(back->storedCachedMediaItem->fileName, "a.mkv");
}

} // namespace
