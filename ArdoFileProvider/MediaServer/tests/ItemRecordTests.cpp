/*
 * Pins the JSON form of the media item records by encoding values, checking the keys written and
 * decoding them again. written() encodes a value, and read() decodes one and turns a failure into
 * an empty optional. The item round trips also pass through dump() and parse(), so a value has to
 * survive as text. The failure cases start from a valid record, change one member and expect
 * either a successful read or a given error code. Equality between items and the items built for
 * Plex sections and playlists are covered as well.
 */
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"

#include "Platform/Foundation/JSONCoding.h"
#include "Platform/Foundation/UUID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using nlohmann::json;

namespace {

std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.insert(it.key());
    return keys;
}

template <class T> json written(const T& value) {
    auto j = JSONCoding::encode(value);
    EXPECT_TRUE(static_cast<bool>(j));
    return j ? *j : json();
}

template <class T> std::optional<T> read(const json& j) {
    auto value = JSONCoding::decode<T>(j);
    if (!value) return std::nullopt;
    return *value;
}

// Fills the record with values that are easy to lose on the way through JSON: a list and a string
// that are present but empty, fractional numbers, and a map keyed by source id. Members left
// unset, such as overview, must be missing from the output.
MediaServerItem fullItem() {
    MediaServerItem item("ep1", "Pilot");
    item.type = MediaServerItemType::Episode;
    item.collectionType = MediaServerItemCollectionType::TVShows;
    item.duration = 2700;
    item.progress = 0.25;
    item.playlistItemID = 7;
    item.librarySectionID = 3;
    // The half second is exactly representable in a double, so the date can be compared for
    // equality after the round trip without a tolerance.
    item.creationDate = Date::fromTimeIntervalSince1970(1'700'000'000.5);
    item.taglines = std::vector<std::string>{};
    item.productionLocations = std::vector<std::string>{"DE", "FR"};
    item.backdropImages = {"http://s/emby/Items/ep1/Images/Backdrop?tag=b"};
    item.introTime = 90.5;
    item.partCount = 1;
    item.canDownload = true;
    MediaServerMediaSource source;
    source.id = "src1";
    source.name = "";
    source.bitrate = 8'500'000;
    source.downloadURL = URL::string("http://s/emby/Items/ep1/Download?mediaSourceId=src1");
    MediaServerMediaStream stream;
    stream.type = MediaServerStreamType::Subtitle;
    stream.index = 3;
    stream.averageFrameRate = 23.976;
    source.mediaStreams = {stream};
    source.studios = {MediaServerStudio{"42", std::string("ACME")}};
    item.mediaSources = {source};
    // Initialised by position, so reordering the members of MediaServerPeople would move these
    // values to other fields.
    item.people = {MediaServerPeople{"p1", std::string("Ann"), std::string("Self"), std::nullopt,
                                     MediaServerPeopleType::Actor, std::nullopt, false}};
    item.mediaSourceSubtitleURLDict["src1"] = {
        MediaServerExternalUrl{std::string("a.srt"), std::string("http://s/x")}};
    return item;
}

} // namespace

// An id alone does not make two items equal: movie and episode share "1" but differ in type, and a
// typed item differs from an untyped one. Two items without a type do match when their ids agree,
// whatever their names.
TEST(MediaServerItemRecord, EqualityFollowsIdAndTypeAlone) {
    MediaServerItem movie("1", "A"), episode("1", "A"), untyped("1", "B"), untyped2("1", "C");
    movie.type = MediaServerItemType::Movie;
    episode.type = MediaServerItemType::Episode;
    EXPECT_FALSE(movie == episode);
    EXPECT_TRUE(untyped == untyped2);
    EXPECT_FALSE(movie == untyped);

    MediaServerItem older = movie;
    older.name = "Other";
    older.progress = 0.9;
    older.primaryImage = "http://elsewhere";
    EXPECT_TRUE(movie == older);

    MediaServerItem otherId = movie;
    otherId.id = "2";
    EXPECT_FALSE(movie == otherId);
}

TEST(MediaServerItemRecord, BareRecordWritesTheTwelveAlwaysPresentMembers) {
    // Comparing whole sets catches an extra key as well as a missing one, so a new optional member
    // that is written while unset fails here.
    json j = written(MediaServerItem("x", "y"));
    EXPECT_EQ(keysOf(j),
              (std::set<std::string>{"id", "name", "backdropImages", "parentBackdropImages", "genres",
                                     "mediaStreams", "mediaSources", "externalUrls", "people", "canDownload",
                                     "mediaSourceSubtitleURLDict", "studios"}));
    // Empty containers are written as [] and {} because the reader treats a missing key such as
    // studios as an error.
    EXPECT_EQ(j["genres"], json::array());
    EXPECT_EQ(j["mediaSourceSubtitleURLDict"], json::object());
    EXPECT_EQ(j["canDownload"], false);
}

TEST(MediaServerItemRecord, WrittenRecordReadsBackFieldByField) {
    MediaServerItem item = fullItem();
    json j = written(item);
    EXPECT_TRUE(j.contains("playlistItemID"));
    EXPECT_TRUE(j.contains("librarySectionID"));
    EXPECT_EQ(j["type"], "Episode");
    EXPECT_EQ(j["collectionType"], "tvshows");
    EXPECT_EQ(j["taglines"], json::array()); // an empty list survives
    EXPECT_FALSE(j.contains("overview"));
    EXPECT_EQ(j["mediaSources"][0]["downloadURL"], "http://s/emby/Items/ep1/Download?mediaSourceId=src1");
    EXPECT_EQ(j["mediaSources"][0]["mediaStreams"][0]["type"], "Subtitle");

    // Going through text also tests number formatting: nlohmann prints doubles so that they parse
    // back to the same value, which allows the exact comparison with 23.976 below.
    auto back = read<MediaServerItem>(json::parse(j.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Pilot");
    EXPECT_EQ(back->duration, 2700);
    EXPECT_EQ(back->progress, 0.25);
    EXPECT_EQ(back->creationDate, item.creationDate);
    ASSERT_TRUE(back->taglines);
    EXPECT_TRUE(back->taglines->empty());
    EXPECT_EQ(back->productionLocations, item.productionLocations);
    EXPECT_EQ(back->introTime, 90.5);
    EXPECT_EQ(back->canDownload, true);
    ASSERT_EQ(back->mediaSources.size(), 1u);
    const auto& source = back->mediaSources[0];
    EXPECT_EQ(source.name, std::optional<std::string>("")); // the empty Plex label is a value
    EXPECT_EQ(source.bitrate, 8'500'000);
    ASSERT_TRUE(source.downloadURL);
    EXPECT_EQ(source.downloadURL->absoluteString(), item.mediaSources[0].downloadURL->absoluteString());
    ASSERT_EQ(source.mediaStreams.size(), 1u);
    EXPECT_EQ(source.mediaStreams[0].type, MediaServerStreamType::Subtitle);
    EXPECT_EQ(source.mediaStreams[0].averageFrameRate, 23.976);
    ASSERT_EQ(source.studios.size(), 1u);
    EXPECT_EQ(source.studios[0].id, "42");
    ASSERT_EQ(back->people.size(), 1u);
    EXPECT_EQ(back->people[0].type, MediaServerPeopleType::Actor);
    // Checked before the lookup, because operator[] on the map would add an empty list for a
    // missing key and [0] would then index into nothing.
    ASSERT_EQ(back->mediaSourceSubtitleURLDict.count("src1"), 1u);
    EXPECT_EQ(back->mediaSourceSubtitleURLDict["src1"][0].name, "a.srt");
}

// A progress from a zero duration is not finite: the writer leaves it out instead of making
// the whole record (and a cached section with it) unwritable.
TEST(MediaServerItemRecord, NonFiniteOptionalDoublesAreLeftOut) {
    // JSON has no form for infinity or NaN. The finite communityRating sits in the same record to
    // show that only the member concerned is dropped.
    for (double odd : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        MediaServerItem item("x", "y");
        item.progress = odd;
        item.communityRating = 7.5;
        json j = written(item);
        EXPECT_FALSE(j.contains("progress"));
        EXPECT_EQ(j["communityRating"], 7.5);
        auto back = read<MediaServerItem>(json::parse(j.dump()));
        ASSERT_TRUE(back);
        EXPECT_FALSE(back->progress);
    }
}

// Required members fail when they are missing (keyNotFound) or null (valueNotFound), while the
// optional progress accepts null. Unknown keys are ignored. A member of the wrong kind is not
// treated as absent: 12.5 for duration gives typeMismatch, and "movie" for type gives
// dataCorrupted because the enum text is matched with its case.
TEST(MediaServerItemRecord, ReadingFailsOnBadMembers) {
    json base = written(MediaServerItem("x", "y"));
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool reads;
        long code = 0;
    } cases[] = {
        {"no canDownload", [](json& j) { j.erase("canDownload"); }, false, JSONCoding::keyNotFound},
        {"null canDownload", [](json& j) { j["canDownload"] = nullptr; }, false, JSONCoding::valueNotFound},
        {"no id", [](json& j) { j.erase("id"); }, false, JSONCoding::keyNotFound},
        {"no studios", [](json& j) { j.erase("studios"); }, false, JSONCoding::keyNotFound},
        {"null progress", [](json& j) { j["progress"] = nullptr; }, true},
        {"unknown member",
         [](json& j) {
             j["whatever"] = {1, 2};
         },
         true},
        {"integer key word", [](json& j) { j["0"] = 1; }, true},
        {"lower-case Plex type", [](json& j) { j["type"] = "movie"; }, false, JSONCoding::dataCorrupted},
        {"unknown collection", [](json& j) { j["collectionType"] = "music"; }, false,
         JSONCoding::dataCorrupted},
        {"duration with a fraction", [](json& j) { j["duration"] = 12.5; }, false, JSONCoding::typeMismatch},
        {"text duration", [](json& j) { j["duration"] = "12"; }, false, JSONCoding::typeMismatch},
        {"flag as number", [](json& j) { j["isPlayed"] = 1; }, false, JSONCoding::typeMismatch},
        {"bad nested version", [](json& j) { j["mediaSources"] = json::array({json::object()}); }, false,
         JSONCoding::keyNotFound},
    };
    for (const auto& c : cases) {
        json j = base;
        c.change(j);
        auto value = JSONCoding::decode<MediaServerItem>(j);
        EXPECT_EQ(static_cast<bool>(value), c.reads) << c.what;
        // The error exists only after a failed decode, so a case that unexpectedly reads must not
        // be asked for one.
        if (!c.reads && !value) {
            EXPECT_EQ(value.error().code, c.code) << c.what;
        }
    }
}

TEST(MediaServerMediaSourceRecord, JSONFormEdges) {
    json bare = written(MediaServerMediaSource{});
    // An empty source still writes its two lists, and both are required on reading, which is why
    // {} is rejected next.
    EXPECT_EQ(bare, json::parse(R"({"mediaStreams":[],"studios":[]})"));

    EXPECT_FALSE(read<MediaServerMediaSource>(json::object()));
    auto empty = read<MediaServerMediaSource>(bare);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->id || empty->name || empty->bitrate || empty->downloadURL);

    // A source spells the key bitrate, so bitRate counts as an unknown member: the record reads,
    // but the value 5 is ignored.
    auto capitalR =
        read<MediaServerMediaSource>(json::parse(R"({"bitRate":5,"mediaStreams":[],"studios":[]})"));
    ASSERT_TRUE(capitalR);
    EXPECT_FALSE(capitalR->bitrate);
    EXPECT_FALSE(read<MediaServerMediaSource>(json::parse(R"({"id":5,"mediaStreams":[],"studios":[]})")));
    EXPECT_FALSE(read<MediaServerMediaSource>(json::parse(R"({"mediaStreams":null,"studios":[]})")));
}

TEST(MediaServerMediaStreamRecord, JSONFormEdges) {
    // Unlike a source, a stream has no required member, so {} reads and an unset stream writes {}.
    auto none = read<MediaServerMediaStream>(json::object());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->type || none->index || none->codec);
    EXPECT_EQ(written(MediaServerMediaStream{}), json::object());

    // The spelling is the reverse of the one in a source: a stream uses bitRate, and bitrate is
    // ignored without an error.
    auto lowerR = read<MediaServerMediaStream>(json::parse(R"({"bitrate":5})"));
    ASSERT_TRUE(lowerR);
    EXPECT_FALSE(lowerR->bitRate);
    auto subtitle = read<MediaServerMediaStream>(json::parse(R"({"type":"Subtitle"})"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->type, MediaServerStreamType::Subtitle);
    // An unknown enum text, a text id or a fractional channel count rejects the whole stream
    // instead of leaving that member empty.
    EXPECT_FALSE(read<MediaServerMediaStream>(json::parse(R"({"type":"subtitle"})")));
    EXPECT_FALSE(read<MediaServerMediaStream>(json::parse(R"({"id":"7"})")));
    EXPECT_FALSE(read<MediaServerMediaStream>(json::parse(R"({"channels":2.5})")));
}

// Several scanners map to one collection type, for example TVShow and TVSeries both to TVShows.
// Photo, music and an absent scanner leave collectionType empty, yet the item is still built.
TEST(MediaServerItemRecord, PlexSectionAndPlaylistsEntries) {
    struct Case {
        std::optional<PlexServerScanerType> scanner;
        std::optional<MediaServerItemCollectionType> collection;
    } cases[] = {
        {PlexServerScanerType::TVShow, MediaServerItemCollectionType::TVShows},
        {PlexServerScanerType::TVSeries, MediaServerItemCollectionType::TVShows},
        {PlexServerScanerType::Movie, MediaServerItemCollectionType::Movies},
        {PlexServerScanerType::MovieScanner, MediaServerItemCollectionType::Movies},
        {PlexServerScanerType::Video, MediaServerItemCollectionType::HomeVideos},
        {PlexServerScanerType::Photo, std::nullopt},
        {PlexServerScanerType::MusicScanner, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto item = MediaServerItem::fromPlexSection({.key = "5", .scannerType = c.scanner, .title = "Films"});
        EXPECT_EQ(item.id, "5");
        EXPECT_EQ(item.name, "Films");
        EXPECT_EQ(item.type, MediaServerItemType::PlexSection);
        EXPECT_EQ(item.collectionType, c.collection);
        EXPECT_FALSE(item.sectionKey || item.sectionTitle || item.librarySectionID);
    }
    EXPECT_EQ(PlexServerScanerTypeFromRawValue("Plex Video Files Scanner"), PlexServerScanerType::Video);
    EXPECT_FALSE(PlexServerScanerTypeFromRawValue("plex movie"));

    // Each call makes a new UUID as id, so two entries with the same title are not equal.
    auto a = MediaServerItem::fromPlexPlaylistsTitle("Playlists");
    auto b = MediaServerItem::fromPlexPlaylistsTitle("Playlists");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.type, MediaServerItemType::PlexPlaylists);
    ASSERT_EQ(a.id.size(), 36u);
    EXPECT_EQ(a.id, UUID::fromString(a.id)->uuidString()); // upper-case standard form
}
