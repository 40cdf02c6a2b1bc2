// Detail pages gathered from the seeded store: versions of a movie, the movies of a
// collection, and the current season of a show; and the tiles of playlist entries.
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "tests/support/LibrarySeed.h"

namespace {

// Adds shortcuts to the seeded library so that tests can speak of files by name: a name becomes a
// tile, an item becomes the ids of its versions, and a row can be disabled.
class DetailAssembly : public LibrarySeed {
protected:
    // A failed fetch is recorded with EXPECT and answered with a default tile, because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    DisplayMediaItem tileOf(const std::string& name, bool group, MediaType granularity) {
        auto tile = manager->fetchDisplayMediaItem(ids.at(name), group, granularity);
        EXPECT_TRUE(tile.ok() && *tile) << name;
        return tile.ok() && *tile ? **tile : DisplayMediaItem{};
    }
    // Keeps the order of the sources, so comparing the result with a list checks their order as
    // well as their presence.
    std::vector<UUID> sourcesOf(const MediaItem& item) {
        std::vector<UUID> out;
        for (const auto& s : item.relatedMediaItemSources) out.push_back(s.mediaItemId);
        return out;
    }
    // Disables the row and saves, so that later fetches see the change. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    void hide(const std::string& name) {
        ctx->performAndWait([&] { rows.at(name)->setIsEnable(false); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
};

TEST_F(DetailAssembly, VideoAndMovieVersions) {
    auto video = tileOf("holiday.mp4", true, MediaType::TV);
    EXPECT_EQ(manager->fetchDisplayMediaItemDetail(video).localMediaItem->id, ids["holiday.mp4"]);

    // Without grouping the file gives a tile of its movie; the collection test passes true for
    // grouping and gets a MovieCollection tile.
    auto movie = tileOf("Heat.1080p.mkv", false, MediaType::TV);
    ASSERT_EQ(movie.type, MediaType::Movie);
    auto detail = manager->fetchDisplayMediaItemDetail(movie);
    ASSERT_TRUE(detail.movieMediaItem);
    EXPECT_EQ(detail.movieMediaItem->id, ids["Heat.local.mkv"]) << "the copy kept in the app is preferred";
    EXPECT_EQ(sourcesOf(*detail.movieMediaItem),
              (std::vector<UUID>{ids["Heat.1080p.mkv"], ids["Heat.720p.mkv"], ids["Heat.local.mkv"]}));

    // The same tile is asked again with only this flag changed, so the flag alone moves the choice
    // from the local copy to the 1080p file.
    movie.isRecentlyPlayItem = true;
    EXPECT_EQ(manager->fetchDisplayMediaItemDetail(movie).movieMediaItem->id, ids["Heat.1080p.mkv"])
        << "recently played keeps the file that was played";

    // A movie with one file lists no sources at all, rather than a list holding just itself.
    auto single = tileOf("Heat2.mkv", false, MediaType::TV);
    EXPECT_TRUE(manager->fetchDisplayMediaItemDetail(single).movieMediaItem->relatedMediaItemSources.empty());

    // The tile was fetched before the file was hidden. The detail is looked up in the store again,
    // so an old tile gives no item.
    hide("holiday.mp4");
    EXPECT_FALSE(manager->fetchDisplayMediaItemDetail(video).localMediaItem);
    // The tile is still marked as recently played here, so it asks for exactly this file, and a
    // new id belongs to none of the movie's files.
    movie.mediaItemID = UUID();
    EXPECT_FALSE(manager->fetchDisplayMediaItemDetail(movie).movieMediaItem) << "no longer a file of the movie";
}

// Four files become two entries: three versions of Heat fold into one, which still lists all three
// as sources, and Heat2 stays alone.
TEST_F(DetailAssembly, CollectionFoldsVersionsIntoMovies) {
    auto tile = tileOf("Heat2.mkv", true, MediaType::TV);
    ASSERT_EQ(tile.type, MediaType::MovieCollection);
    auto detail = manager->fetchDisplayMediaItemDetail(tile);
    ASSERT_TRUE(detail.movieCollectionInfo);
    ASSERT_TRUE(detail.movieCollectionInfo->mediaItems);
    const auto& entries = *detail.movieCollectionInfo->mediaItems;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, ids["Heat.local.mkv"]) << "the local copy represents its movie";
    EXPECT_EQ(sourcesOf(entries[0]),
              (std::vector<UUID>{ids["Heat.1080p.mkv"], ids["Heat.720p.mkv"], ids["Heat.local.mkv"]}));
    EXPECT_EQ(entries[1].id, ids["Heat2.mkv"]);
    EXPECT_FALSE(detail.hasLocalScrapperInfo);
}

TEST_F(DetailAssembly, ShowOpensOnItsFirstSeasonWithFilesAndCountsThatSeason) {
    auto tile = tileOf("Show.S01E02.mkv", true, MediaType::TV);
    // -1 means that the tile names no season, which leaves the choice of season to the detail
    // fetch.
    ASSERT_EQ(tile.seasonNumber, -1);
    auto detail = manager->fetchDisplayMediaItemDetail(tile);
    ASSERT_TRUE(detail.tvInfo);
    // Seasons with files come in rising order, with the specials, season 0, moved to the end.
    EXPECT_EQ(detail.seasonNumberList, (std::vector<int64_t>{1, 3, 0}));
    // The page shows season 1, yet this field keeps the tile's -1; the season shown has to be read
    // from seasonInfoList.
    EXPECT_EQ(detail.currentSeasonNumber, -1);
    EXPECT_EQ(detail.currentSeasonTotalEpisodesCount, 3) << "season 1 lists three episodes";
    ASSERT_EQ(detail.tvInfo->seasonInfoList->size(), 1u);
    const auto& season = detail.tvInfo->seasonInfoList->front();
    EXPECT_EQ(season.seasonNumber, 1);
    EXPECT_EQ(season.overview, "A show") << "a season without its own overview takes the show's";
    ASSERT_EQ(season.episodeInfoList->size(), 2u) << "the private third episode is not shown";
    // Both files of episode 2 share the prefix "Show.S01E02.", after which "7" sorts before "m",
    // so the 720p file comes first.
    const auto& second = (*season.episodeInfoList)[1];
    EXPECT_EQ(second.name, "S1E2");
    ASSERT_TRUE(second.mediaItem);
    EXPECT_EQ(second.mediaItem->id, ids["Show.S01E02.720p.mkv"]) << "the first by file name represents the episode";
    EXPECT_EQ(sourcesOf(*second.mediaItem), (std::vector<UUID>{ids["Show.S01E02.720p.mkv"], ids["Show.S01E02.mkv"]}));

    // Without season 1 in the library the page opens on season 3 and counts season 3's
    // episodes, not those of the first online season.
    for (const char* name : {"Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv"}) hide(name);
    detail = manager->fetchDisplayMediaItemDetail(tile);
    EXPECT_EQ(detail.seasonNumberList, (std::vector<int64_t>{3, 0}));
    EXPECT_EQ(detail.currentSeasonTotalEpisodesCount, 5);
}

// A show known from its side files only, where the first season's file has no episode record of
// its own: the store's order puts it before the specials, the season menu lists them last.
TEST_F(DetailAssembly, ASideFileShowListsItsSpecialsLast) {
    ctx->performAndWait([&] {
        auto show = ctx->insertNew<LocalTVInfoEntity>();
        show->setId(UUID());
        show->setName(std::string("Signal Hill"));
        // ownRecord tells whether the file also gets an episode record; without one, its season is
        // known only from the item row.
        struct File {
            const char* name;
            int season;
            bool ownRecord;
        };
        // Inserted as 2, 0, 1, so that neither insertion order nor plain numeric order happens to
        // match the expected 1, 2, 0.
        for (const File& f :
             {File{"Signal.Hill.S02E01.mkv", 2, true}, File{"Signal.Hill.S00E01.mkv", 0, true},
              File{"Signal.Hill.S01E01.mkv", 1, false}}) {
            auto row = item(f.name, "TV", 1, share);
            row->setSeasonNumber(f.season);
            row->setEpisodeNumber(1);
            row->setScrapperInfoType(std::string("local"));
            row->setLocalTVInfo(show);
            // The season 1 row is still linked to the show at this point, and only lacks the
            // episode record.
            if (!f.ownRecord) continue;
            auto episode = ctx->insertNew<LocalTVEpisodeInfoEntity>();
            episode->setId(UUID());
            episode->setSeasonNumber(f.season);
            episode->setEpisodeNumber(1);
            row->setLocalTVEpisodeInfo(episode);
        }
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    auto tile = tileOf("Signal.Hill.S02E01.mkv", true, MediaType::TV);
    auto detail = manager->fetchDisplayMediaItemDetail(tile);
    ASSERT_TRUE(detail.tvInfo);
    EXPECT_EQ(detail.seasonNumberList, (std::vector<int64_t>{1, 2, 0}));
}

TEST_F(DetailAssembly, SeasonWithoutFilesAndUnsetSeasons) {
    // Season and episode are both -1 here, a file of the show with neither number set.
    ctx->performAndWait([&] { episode("Show.unnumbered.mkv", -1, -1, 2); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    auto tile = tileOf("Show.S01E01.mkv", true, MediaType::TVSeason);
    // Points the tile at a season for which the library has no files. The show's information still
    // comes back, with an empty season list, and the count of 4 cannot have come from files.
    tile.seasonNumber = 2;
    auto detail = manager->fetchDisplayMediaItemDetail(tile);
    ASSERT_TRUE(detail.tvInfo);
    EXPECT_TRUE(detail.tvInfo->seasonInfoList->empty());
    EXPECT_EQ(detail.seasonNumberList, (std::vector<int64_t>{1, 3, 0})) << "an unset season is no season";
    EXPECT_EQ(detail.currentSeasonNumber, 2);
    EXPECT_EQ(detail.currentSeasonTotalEpisodesCount, 4);
}

// Follows six entries to three tiles: the two Heat files share one movie tile, the new id matches
// nothing, Heat2 gives its collection, S01E03 is private, and S03E01 gives an episode.
TEST_F(DetailAssembly, PlaylistEntriesGiveTheirTilesOnce) {
    std::vector<LocalDBManager::ListEntry> entries{
        {ids["Heat.1080p.mkv"], MediaType::Movie},
        {ids["Heat.720p.mkv"], MediaType::Movie},
        {UUID(), MediaType::Video},
        {ids["Heat2.mkv"], MediaType::MovieCollection},
        {ids["Show.S01E03.mkv"], MediaType::TVEpisode},
        {ids["Show.S03E01.mkv"], MediaType::TVEpisode},
    };
    auto tiles = manager->collectDisplayMediaItems(entries, MediaSortType::dateAdded, MediaSortOrderType::descending);
    ASSERT_TRUE(tiles.ok());
    ASSERT_EQ(tiles->size(), 3u) << "one movie tile, the collection, one episode; a missing and a private item give none";
    EXPECT_EQ((*tiles)[0].type, MediaType::Movie);
    EXPECT_EQ((*tiles)[1].type, MediaType::MovieCollection);
    EXPECT_EQ((*tiles)[2].type, MediaType::TVEpisode);

    // Favourites name their items the same way.
    FavoriteMediaItem favourite;
    // The item id names a single file, while the type below decides that the tile stands for its
    // whole collection.
    favourite.mediaItemId = ids["Heat2.mkv"];
    favourite.type = MediaType::MovieCollection;
    auto favourites =
        manager->fetchDisplayMediaItems(std::vector<FavoriteMediaItem>{favourite}, MediaSortType::resourceName,
                                        MediaSortOrderType::ascending);
    ASSERT_EQ(favourites->size(), 1u);
    EXPECT_EQ(favourites->front().type, MediaType::MovieCollection);
}

} // namespace
