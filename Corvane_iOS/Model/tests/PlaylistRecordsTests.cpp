// Playlists, entries and favourites: builders from stored rows and tiles, the keyed form of the
// former "Favorite.json" and "Playlist.json" files, equality and hashing.
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

const UUID kItem = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kOther = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000002");
const UUID kEntry = *UUID::fromString("BBBBBBBB-0000-4000-8000-000000000001");
const UUID kList = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000001");

PlaylistMediaItemRow entryRow(std::optional<std::string> type = "Movie") {
    PlaylistMediaItemRow r;
    r.id = kEntry;
    r.mediaItemId = kItem;
    r.type = std::move(type);
    r.tvTmdbId = -1;
    r.movieCollectionTmdbId = -1;
    return r;
}

TEST(PlaylistRecords, PlaylistFromStoredRows) {
    PlaylistRow row;
    row.id = kList;
    row.name = "Weekend";
    row.mediaItems = std::vector<PlaylistMediaItemRow>{entryRow("Episode"), entryRow("movie"), entryRow("TVSeason")};
    row.mediaItems->back().tvTmdbId = 0;
    PlaylistRow listed;
    listed.id = kList;
    listed.name = "Weekend";
    row.mediaItems->back().playlists = std::vector<PlaylistRow>{listed};

    auto playlist = Playlist::fromEntity(row, true);
    ASSERT_TRUE(playlist);
    EXPECT_FALSE(playlist->createDate);
    ASSERT_TRUE(playlist->mediaItems);
    ASSERT_EQ(playlist->mediaItems->size(), 1u) << "types outside the six raw texts leave their entries out";
    const auto& entry = playlist->mediaItems->front();
    EXPECT_EQ(entry.type, MediaType::TVSeason);
    EXPECT_EQ(entry.tvTmdbId, 0) << "a stored 0 is an id";
    EXPECT_FALSE(entry.movieCollectionTmdbId) << "a stored -1 is none";
    ASSERT_TRUE(entry.relatedPlaylists);
    ASSERT_EQ(entry.relatedPlaylists->size(), 1u);
    EXPECT_FALSE(entry.relatedPlaylists->front().mediaItems) << "related playlists come without entries";

    EXPECT_FALSE(Playlist::fromEntity(row, false)->mediaItems);
    row.mediaItems->clear();
    EXPECT_EQ(Playlist::fromEntity(row, true)->mediaItems, std::vector<PlaylistMediaItem>{});
    row.name.reset();
    EXPECT_FALSE(Playlist::fromEntity(row, true)) << "a playlist without a name";
}

TEST(PlaylistRecords, EntriesAndFavouritesFromStoredRows) {
    auto row = entryRow();
    row.id.reset();
    auto first = PlaylistMediaItem::fromEntity(row);
    auto second = PlaylistMediaItem::fromEntity(row);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->id && second->id);
    EXPECT_NE(*first->id, *second->id) << "an entry without an id gets a new one every time";
    EXPECT_EQ(*first, *second) << "and still equals itself through its item";
    EXPECT_FALSE(first->relatedPlaylists);

    FavoriteMediaItemRow favourite;
    favourite.mediaItemId = kItem;
    favourite.type = "TV";
    favourite.tvTmdbId = 1396;
    EXPECT_FALSE(FavoriteMediaItem::fromEntity(favourite)) << "a favourite never gets a made-up id";
    favourite.id = kEntry;
    auto built = FavoriteMediaItem::fromEntity(favourite);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->tvTmdbId, 1396);
    favourite.type = "Season";
    EXPECT_FALSE(FavoriteMediaItem::fromEntity(favourite));
}

TEST(PlaylistRecords, FromTilesKeepOnlyTheTmdbIdOfTheirKind) {
    Date::setNowProvider([] { return 1.7e9; });
    DisplayMediaItem tile;
    tile.mediaItemID = kItem;
    tile.tvTmdbID = 1396;
    tile.movieCollectionTmdbID = 10;
    tile.path = "/tv/s01e01.mkv";
    tile.backdropImage = URL::string("https://image.example/b.jpg");
    struct Case {
        MediaType type;
        std::optional<int64_t> tv, collection;
    } cases[] = {
        {MediaType::TVEpisode, std::nullopt, std::nullopt}, {MediaType::TVSeason, 1396, std::nullopt},
        {MediaType::TV, 1396, std::nullopt},                {MediaType::MovieCollection, std::nullopt, 10},
        {MediaType::Movie, std::nullopt, std::nullopt},     {MediaType::Video, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        tile.type = c.type;
        auto entry = PlaylistMediaItem::fromDisplayMediaItem(tile);
        auto favourite = FavoriteMediaItem::fromDisplayMediaItem(tile);
        EXPECT_EQ(entry.tvTmdbId, c.tv) << rawValue(c.type);
        EXPECT_EQ(entry.movieCollectionTmdbId, c.collection) << rawValue(c.type);
        EXPECT_EQ(favourite.tvTmdbId, c.tv) << rawValue(c.type);
        EXPECT_EQ(favourite.movieCollectionTmdbId, c.collection) << rawValue(c.type);
        EXPECT_TRUE(entry.id);
        EXPECT_EQ(entry.mediaItemPath, "/tv/s01e01.mkv");
        EXPECT_FALSE(entry.thumbnailImage);
        EXPECT_EQ(entry.createDate, Date(1.7e9));
    }
    Date::setNowProvider({});
}

// The former files, written by hand: upper- and lower-case ids, dates since 2001, nulls.
const char* kFavoriteJSON = R"([
  {"id": "bbbbbbbb-0000-4000-8000-000000000001", "mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001",
   "type": "TVSeason", "tvTmdbId": 1396, "movieCollectionTmdbId": null, "createDate": 0,
   "updateDate": 1.5, "mediaItemPath": "/tv/bb", "someday": "ignored"},
  {"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000002", "type": "Movie",
   "thumbnailImage": "file:///thumbs/a.jpg", "cloudDriveFileID": "f-1"}
])";

TEST(PlaylistRecords, FormerFavouritesFileReads) {
    auto favourites = ModelJSON::decode<std::vector<FavoriteMediaItem>>(kFavoriteJSON);
    ASSERT_TRUE(favourites) << favourites.error().localizedDescription();
    ASSERT_EQ(favourites->size(), 2u);
    const auto& season = (*favourites)[0];
    EXPECT_EQ(season.id, kEntry) << "read in any case";
    EXPECT_EQ(season.type, MediaType::TVSeason);
    EXPECT_EQ(season.tvTmdbId, 1396);
    EXPECT_FALSE(season.movieCollectionTmdbId);
    EXPECT_EQ(season.createDate, Date::fromTimeIntervalSinceReferenceDate(0));
    EXPECT_EQ(season.updateDate->timeIntervalSinceReferenceDate(), 1.5);
    const auto& movie = (*favourites)[1];
    EXPECT_FALSE(movie.id);
    EXPECT_EQ(movie.thumbnailImage->absoluteString(), "file:///thumbs/a.jpg");

    auto written = nlohmann::json(season);
    EXPECT_EQ(written["id"], "BBBBBBBB-0000-4000-8000-000000000001");
    EXPECT_EQ(written["createDate"], 0.0);
    for (const char* absent : {"movieCollectionTmdbId", "backdropImage", "cloudDriveFileID", "thumbnailImage"})
        EXPECT_FALSE(written.contains(absent)) << absent;
    EXPECT_EQ(ModelJSON::decodeValue<FavoriteMediaItem>(written)->tvTmdbId, 1396);
}

TEST(PlaylistRecords, MalformedRecordsFailWhole) {
    const char* bad[] = {
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001"})",                                 // no type
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Episode"})",              // unknown type
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "movie"})",                // case counts
        R"({"mediaItemId": null, "type": "Movie"})",                                                  // null required
        R"({"mediaItemId": "not-a-uuid", "type": "Movie"})",
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Movie", "tvTmdbId": 1.5})",
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Movie", "tvTmdbId": "7"})",
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Movie", "createDate": "x"})",
        R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Movie", "backdropImage": 3})",
        R"([])",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ModelJSON::decode<PlaylistMediaItem>(text)) << text;
        EXPECT_FALSE(ModelJSON::decode<FavoriteMediaItem>(text)) << text;
    }
}

const char* kPlaylistJSON = R"([
  {"id": "CCCCCCCC-0000-4000-8000-000000000001", "name": "Weekend", "createDate": 700000000.25,
   "mediaItems": [
     {"id": "BBBBBBBB-0000-4000-8000-000000000001", "mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001",
      "type": "TV", "tvTmdbId": 1396,
      "relatedPlaylists": [{"id": "CCCCCCCC-0000-4000-8000-000000000001", "name": "Weekend"}]}]},
  {"id": "CCCCCCCC-0000-4000-8000-000000000002", "name": "Empty", "mediaItems": []}
])";

TEST(PlaylistRecords, FormerPlaylistsFileReadsAndWritesBack) {
    auto playlists = ModelJSON::decode<std::vector<Playlist>>(kPlaylistJSON);
    ASSERT_TRUE(playlists) << playlists.error().localizedDescription();
    ASSERT_EQ(playlists->size(), 2u);
    const auto& weekend = (*playlists)[0];
    EXPECT_EQ(weekend.id, kList);
    ASSERT_EQ(weekend.mediaItems->size(), 1u);
    EXPECT_EQ(weekend.mediaItems->front().relatedPlaylists->front().name, "Weekend");
    EXPECT_TRUE((*playlists)[1].mediaItems->empty());

    auto text = weekend.toJSONString();
    ASSERT_TRUE(text);
    auto back = ModelJSON::decode<Playlist>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->createDate, weekend.createDate);
    EXPECT_EQ(back->mediaItems->front().tvTmdbId, 1396);

    Playlist bare = weekend;
    bare.mediaItems.reset();
    EXPECT_EQ(bare.toJSONString()->find("mediaItems"), std::string::npos);

    // One bad entry fails the playlist: entries are not skipped.
    std::string broken = R"({"id": "CCCCCCCC-0000-4000-8000-000000000001", "name": "x", "mediaItems": [)"
                         R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "TV"},)"
                         R"({"mediaItemId": "AAAAAAAA-0000-4000-8000-000000000001", "type": "Series"}]})";
    EXPECT_FALSE(ModelJSON::decode<Playlist>(broken));
    EXPECT_FALSE(ModelJSON::decode<Playlist>(R"({"id": "CCCCCCCC-0000-4000-8000-000000000001"})"));
}

template <class Record>
Record listed(std::optional<UUID> id, MediaType type, UUID item, std::optional<int64_t> tv,
              std::optional<int64_t> collection) {
    Record r;
    r.id = id;
    r.type = type;
    r.mediaItemId = item;
    r.tvTmdbId = tv;
    r.movieCollectionTmdbId = collection;
    return r;
}
constexpr auto entry = listed<PlaylistMediaItem>;
constexpr auto favourite = listed<FavoriteMediaItem>;

TEST(PlaylistRecords, EntryAndFavouriteEqualityAndHashAgree) {
    UUID a, b;
    struct Case {
        const char* name;
        std::optional<UUID> leftID, rightID;
        MediaType leftType, rightType;
        UUID leftItem, rightItem;
        std::optional<int64_t> leftTV, rightTV, leftCollection, rightCollection;
        bool entriesEqual, favouritesEqual;
    } cases[] = {
        {"same id, other kind and item", a, a, MediaType::Movie, MediaType::TV, kItem, kOther, {}, {}, {}, {}, true, true},
        {"no ids, other kinds", {}, {}, MediaType::Movie, MediaType::TV, kItem, kItem, {}, {}, {}, {}, false, false},
        {"no ids, same item", {}, {}, MediaType::Movie, MediaType::Movie, kItem, kItem, {}, {}, {}, {}, true, true},
        {"seasons of one show", a, b, MediaType::TVSeason, MediaType::TVSeason, kItem, kOther, 1396, 1396, {}, {},
         true, false},
        {"shows without TMDB ids", a, b, MediaType::TV, MediaType::TV, kItem, kItem, {}, {}, {}, {}, true, false},
        {"movies of one item", a, b, MediaType::Movie, MediaType::Movie, kItem, kItem, {}, {}, {}, {}, true, true},
        {"collections of one id", a, b, MediaType::MovieCollection, MediaType::MovieCollection, kItem, kOther, {}, {},
         10, 10, true, false},
        {"collection favourites of one item", a, b, MediaType::MovieCollection, MediaType::MovieCollection, kItem,
         kItem, {}, {}, 10, 10, true, true},
        {"other items", a, b, MediaType::Video, MediaType::Video, kItem, kOther, {}, {}, {}, {}, false, false},
    };
    std::hash<PlaylistMediaItem> entryHash;
    std::hash<FavoriteMediaItem> favouriteHash;
    for (const auto& c : cases) {
        auto l = entry(c.leftID, c.leftType, c.leftItem, c.leftTV, c.leftCollection);
        auto r = entry(c.rightID, c.rightType, c.rightItem, c.rightTV, c.rightCollection);
        EXPECT_EQ(l == r, c.entriesEqual) << c.name;
        if (l == r) {
            EXPECT_EQ(entryHash(l), entryHash(r)) << c.name;
        }
        auto fl = favourite(c.leftID, c.leftType, c.leftItem, c.leftTV, c.leftCollection);
        auto fr = favourite(c.rightID, c.rightType, c.rightItem, c.rightTV, c.rightCollection);
        EXPECT_EQ(fl == fr, c.favouritesEqual) << c.name;
        if (fl == fr) {
            EXPECT_EQ(favouriteHash(fl), favouriteHash(fr)) << c.name;
        }
    }
    // A set keeps one of two equal entries, whatever item they point at.
    std::unordered_set<PlaylistMediaItem> set{entry(a, MediaType::TVSeason, kItem, 1396, std::nullopt),
                                              entry(b, MediaType::TVSeason, kOther, 1396, std::nullopt)};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.count(entry(UUID(), MediaType::TVSeason, UUID(), 1396, std::nullopt)));
}

TEST(PlaylistRecords, PlaylistsCompareByCanonicalName) {
    Playlist one, two;
    one.name = "Caf\xC3\xA9";  // precomposed é
    two.name = "Cafe\xCC\x81"; // e and a combining accent
    EXPECT_EQ(one, two);
    two.name = "CAF\xC3\x89";
    EXPECT_NE(one, two) << "case counts";
    two = one;
    two.id = UUID();
    EXPECT_EQ(one, two) << "ids are not compared";
}

} // namespace
