// Library tiles of every kind resolve, against the real library store, to the item that plays
// and the up-next list that goes with it; a tile with nothing to play says so.

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Platform/Foundation/FileManager.h"

#include <fstream>

namespace {

// Each test writes small files, saves library rows for them through LocalDBManager, builds a tile
// from the ids that come back, and compares what the launcher puts on the core screen with what
// the same store returns. SetUp adds the local source rooted at the documents directory, and
// stored() needs it for files that belong to a source. play() launches one tile, copies out the
// chosen item and the list, then closes the player, so a test can play several tiles in turn.
// Paths collected in `written` are deleted in TearDown, which also takes back the image host
// override.
class DisplayItem : public LauncherTest {
protected:
    // Empty until SetUp has added the source. stored() dereferences it for files that aren't
    // downloaded, which is why SetUp stops with an ASSERT when adding fails.
    std::optional<FileSource> source;
    std::string documents;
    std::vector<std::string> written;

    void SetUp() override {
        LauncherTest::SetUp();
        CXDefaults::set("img.test", AppConstants::kTmdbImageMirrorHost);
        auto& store = LocalDBManager::shared();
        documents = FileManager::defaultManager().documentsDirectory();
        // The fresh UUID keeps the account name unique, so an account left in the shared store by
        // another test can't clash with it.
        auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "local-" + UUID().uuidString(),
                                                   documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        auto added = store.addFileSource("Documents", documents, *account, std::nullopt);
        ASSERT_TRUE(added.ok());
        source = *added;
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is cleared here; otherwise later tests would get
        // their images from img.test.
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageMirrorHost);
        for (auto& path : written)
            std::remove(path.c_str());
        LauncherTest::TearDown();
    }

    // A file stored in the library; `downloaded` files belong to no source.
    MediaItem stored(MediaItem item, const std::optional<MediaItemTVInfo>& show = std::nullopt,
                     bool downloaded = false) {
        // The UUID prefix lets copies of one movie live side by side: both "Heat.mkv" files get
        // names of their own. An item without a file name ends in "v.mkv".
        std::string name = UUID().uuidString() + "-" + item.fileName.value_or("v.mkv");
        std::string folder = downloaded ? documents + "/Lumora_Downloads" : documents;
        // An ofstream creates a file but not its folder, so the folder has to exist first.
        FileManager::defaultManager().createDirectory(folder, true);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the row is saved. The text is no real video, which is enough for
        // tests that only look at which item was chosen.
        std::ofstream(folder + "/" + name) << "video";
        written.push_back(folder + "/" + name);
        // A downloaded file keeps its full path, while a file of the source is stored relative to
        // the source's root, as "/<uuid>-Solo.mkv".
        item.path = downloaded ? folder + "/" + name : "/" + name;
        item.realPath = item.path;
        item.fileName = name;
        if (!downloaded) {
            item.fileSourceID = source->id;
            item.fileSourceProviderID = source->providerId;
            item.fileSourceProviderType = FileSourceProviderType::Local;
        }
        auto& store = LocalDBManager::shared();
        // The result has two levels: ok() tells whether the call worked, and the optional inside
        // whether a tile came back. Both are tested before the tile is dereferenced.
        auto tile = store.saveNewMediaItem(item, show, std::nullopt, true);
        EXPECT_TRUE(tile.ok() && *tile) << name;
        // ASSERT can't be used in a function that returns a value, so a failed save is recorded by
        // the EXPECT above and the unsaved input goes back to the caller.
        if (!tile.ok() || !*tile) return item;
        // Read back by id because the stored row carries links the input lacks, such as tvInfoId,
        // which episodeFile() never sets and the show tiles are built on.
        auto back = store.fetchMediaItem((*tile)->mediaItemID, false);
        EXPECT_TRUE(back.ok() && *back) << name;
        return back.ok() && *back ? **back : item;
    }
    // Files made with the same tmdbID are expected to share one movie record once stored: both
    // 7002 files come back from a single fetch by movie id. Without a `collection` the movie
    // belongs to none.
    static MediaItem movieFile(int64_t tmdbID, const std::string& name, std::optional<int64_t> collection = {}) {
        MediaItem item;
        item.type = MediaType::Movie;
        item.fileName = name + ".mkv";
        MediaItemMovieInfo movie;
        movie.tmdbID = tmdbID;
        movie.name = name;
        // The id in the name shows which movie a thumbnail came from: 7002 gives
        // backdrop-7002.jpg.
        movie.backdropImage = URL::string("https://image.tmdb.org/backdrop-" + std::to_string(tmdbID) + ".jpg");
        if (collection) {
            MediaItemMovieCollectionInfo saga;
            saga.tmdbID = *collection;
            saga.name = "Saga";
            movie.collectionInfo = saga;
        }
        item.movieInfo = movie;
        return item;
    }
    // The show record lists season 1 (episode 1 with a still, episode 2 without), not season 2.
    static MediaItemTVInfo showRecord() {
        // Passing this same record with each stored episode is what gathers them under one
        // tvInfoId, even the season 2 file the record knows nothing about.
        MediaItemTVInfo show;
        show.tmdbID = 4242;
        show.name = "Show";
        show.backdropImage = URL::string("https://image.tmdb.org/show-backdrop.jpg");
        auto season = MediaItemTVSeasonInfo::fromSeasonNumber(1);
        season.tmdbID = 4243;
        auto first = MediaItemTVEpisodeInfo::fromEpisodeNumber(1);
        first.tmdbID = 4244;
        first.name = "Pilot";
        first.stillImage = URL::string("https://image.tmdb.org/still-1.jpg");
        auto second = MediaItemTVEpisodeInfo::fromEpisodeNumber(2);
        second.tmdbID = 4245;
        second.name = "Second";
        // The vectors hold copies, so the episodes must be complete before they go into the
        // season, and the season before it goes into the show.
        season.episodeInfoList = std::vector<MediaItemTVEpisodeInfo>{first, second};
        show.seasonInfoList = std::vector<MediaItemTVSeasonInfo>{season};
        return show;
    }
    static MediaItem episodeFile(int64_t season, int64_t episode) {
        MediaItem item;
        item.type = MediaType::TV;
        item.seasonNumber = season;
        item.episodeNumber = episode;
        // The zeros are literal, so this suits one-digit numbers: season 2, episode 1 gives
        // "Show.S02E01.mkv".
        item.fileName = "Show.S0" + std::to_string(season) + "E0" + std::to_string(episode) + ".mkv";
        return item;
    }

    struct Played {
        // Stays empty when no item reached the core options before the wait ran out.
        std::optional<UUID> item;
        // Copies of the entries, so they can still be compared after the player and its view model
        // are gone.
        std::vector<PlaylistPlayableMediaItem> list;
    };
    // Plays the tile and reports what reached the core screen.
    Played play(const DisplayMediaItem& tile, std::vector<PlaylistPlayableMediaItem> playlist = {}) {
        launcher().startPlayDisplayItem(from, false, tile, std::move(playlist));
        std::shared_ptr<CXOptions> options;
        EXPECT_TRUE(waitFor([&] {
            // The launcher holds the options weakly; locking them into the outer variable keeps
            // them alive for the read after the wait. Options alone are not enough, as the item
            // may be set on them later.
            options = launcher().currentCXOptions.lock();
            return options && options->playableMediaItem;
        }));
        Played played;
        if (options && options->playableMediaItem) played.item = options->playableMediaItem->mediaItemId;
        if (auto model = launcher().playViewModel.lock()) {
            // The list has to be read before dismissPlayer(). Entries of another type fail the
            // cast and are left out, so a size check on `list` counts library entries only.
            for (auto& entry : model->playlistItems.get())
                if (auto e = std::dynamic_pointer_cast<PlaylistPlayableMediaItem>(entry)) played.list.push_back(*e);
            model->dismissPlayer();
        }
        // The next call presents from the same controller, so the old screen has to be gone first;
        // the short run after it lets work still queued on the main loop finish.
        waitFor([&] { return !rootNav->presentedViewController(); });
        MainLoop::runFor(0.3);
        return played;
    }
    // Sets only the kind and the media item id. Tests add the movie, collection, show, season or
    // episode fields themselves, and the `noShow` tile relies on tvID staying unset.
    static DisplayMediaItem tileOf(MediaType type, const UUID& mediaItemID) {
        DisplayMediaItem tile;
        tile.type = type;
        tile.mediaItemID = mediaItemID;
        return tile;
    }
};

TEST_F(DisplayItem, MoviesAndCollectionsPickTheirFileAndListTheOthers) {
    auto solo = stored(movieFile(7001, "Solo"));
    auto heat = stored(movieFile(7002, "Heat", 77));
    auto heatCopy = stored(movieFile(7002, "Heat", 77), std::nullopt, true);
    auto heat2 = stored(movieFile(7003, "Heat Two", 77));
    ASSERT_TRUE(solo.movieInfo && heat.movieInfo && heat.movieInfo->collectionInfo);

    // One file: it plays, and the screen's list stays.
    PlaylistPlayableMediaItem screenEntry = PlaylistPlayableMediaItem::fromMediaItem(heat2);
    auto tile = tileOf(MediaType::Movie, solo.id);
    tile.movieID = solo.movieInfo->id;
    auto played = play(tile, {screenEntry});
    EXPECT_EQ(played.item, std::optional<UUID>(solo.id));
    ASSERT_EQ(played.list.size(), 1u);
    EXPECT_EQ(played.list[0].mediaItemId, heat2.id);

    // Two files, one downloaded into the app: the download plays, both are listed.
    tile = tileOf(MediaType::Movie, heat.id);
    // The tile names heat.id, yet heatCopy is expected to play: the files are looked up by movie
    // id, and the tile's own media item doesn't decide.
    tile.movieID = heat.movieInfo->id;
    played = play(tile, {screenEntry});
    EXPECT_EQ(played.item, std::optional<UUID>(heatCopy.id));
    auto libraryOrder = *LocalDBManager::shared().fetchMediaItemsMovieID(heat.movieInfo->id);
    ASSERT_EQ(played.list.size(), libraryOrder.size());
    // The comparison with the library would also hold for two empty lists; this pins the count to
    // the two stored files.
    ASSERT_EQ(played.list.size(), 2u);
    for (size_t i = 0; i < libraryOrder.size(); ++i) {
        EXPECT_EQ(played.list[i].mediaItemId, libraryOrder[i].id);
        ASSERT_TRUE(played.list[i].thumbnail);
        EXPECT_EQ(played.list[i].thumbnail->absoluteString(), "https://img.test/t/p/w400/backdrop-7002.jpg");
    }

    // A collection: the first movie the library returns, all of them listed.
    auto collectionID = heat.movieInfo->collectionInfo->id;
    auto movies = *LocalDBManager::shared().fetchMediaItemsCollectionID(collectionID);
    // front() below needs at least one movie, and a single one couldn't show that the others are
    // listed too.
    ASSERT_GE(movies.size(), 2u);
    // The random id matches no stored item, so only the collection id can lead to a file.
    tile = tileOf(MediaType::MovieCollection, UUID());
    tile.movieCollectionID = collectionID;
    played = play(tile);
    EXPECT_EQ(played.item, std::optional<UUID>(movies.front().id));
    ASSERT_EQ(played.list.size(), movies.size());
    for (size_t i = 0; i < movies.size(); ++i)
        EXPECT_EQ(played.list[i].mediaItemId, movies[i].id);
}

TEST_F(DisplayItem, ShowsSeasonsAndEpisodesPickTheirEpisodeAndListTheShow) {
    auto record = showRecord();
    auto e11 = stored(episodeFile(1, 1), record);
    auto e12 = stored(episodeFile(1, 2), record);
    auto e21 = stored(episodeFile(2, 1), record);
    ASSERT_TRUE(e11.tvInfoId);
    auto episodes = *LocalDBManager::shared().fetchMediaItemsTVID(*e11.tvInfoId, std::nullopt, std::nullopt);
    ASSERT_EQ(episodes.size(), 3u);

    // The tile carries the second episode's id, so playing the first one of the fetched list
    // proves that the show id decides.
    auto tile = tileOf(MediaType::TV, e12.id);
    tile.tvID = e11.tvInfoId;
    auto played = play(tile);
    EXPECT_EQ(played.item, std::optional<UUID>(episodes.front().id)) << "the show's first episode";
    ASSERT_EQ(played.list.size(), 3u);
    std::map<UUID, PlaylistPlayableMediaItem> byId;
    // emplace() drops a repeated id and at() throws on a missing one, so a list of three that
    // repeats an episode can't pass the checks below.
    for (auto& entry : played.list)
        byId.emplace(entry.mediaItemId, entry);
    // The title without an episode name, taken from the same conversion the list starts from. With
    // "Pilot" known, the entry becomes this base plus " - Pilot".
    std::string base = PlaylistPlayableMediaItem::fromMediaItem(e11).title;
    EXPECT_EQ(byId.at(e11.id).title, base + " - Pilot");
    EXPECT_EQ(byId.at(e11.id).episodeName, std::optional<std::string>("Pilot"));
    EXPECT_EQ(byId.at(e11.id).thumbnail->absoluteString(), "https://img.test/t/p/w400/still-1.jpg");
    EXPECT_EQ(byId.at(e12.id).episodeName, std::optional<std::string>("Second"));
    EXPECT_EQ(byId.at(e12.id).thumbnail->absoluteString(), "https://img.test/t/p/w400/show-backdrop.jpg")
        << "no still: the show's backdrop";
    EXPECT_FALSE(byId.at(e21.id).episodeName) << "a season the record does not list";
    // With no episode name there is nothing to append, so the title stays as fromMediaItem() makes
    // it.
    EXPECT_EQ(byId.at(e21.id).title, PlaylistPlayableMediaItem::fromMediaItem(e21).title);
    EXPECT_EQ(byId.at(e21.id).thumbnail->absoluteString(), "https://img.test/t/p/w400/show-backdrop.jpg");
    for (auto& [id, entry] : byId)
        ASSERT_TRUE(entry.eposideInfo);
    EXPECT_EQ(byId.at(e12.id).eposideInfo, (SeasonEpisodeInfo{1, 2}));
    EXPECT_EQ(byId.at(e21.id).eposideInfo, (SeasonEpisodeInfo{2, 1}));

    // A season plays its first episode; an episode plays itself; a screen's list is kept.
    tile = tileOf(MediaType::TVSeason, e11.id);
    tile.tvID = e11.tvInfoId;
    // The media item id is that of season 1, episode 1, but season 2 is asked for: the season
    // number wins and e21 plays.
    tile.seasonNumber = 2;
    EXPECT_EQ(play(tile).item, std::optional<UUID>(e21.id));
    tile = tileOf(MediaType::TVEpisode, e12.id);
    tile.tvID = e11.tvInfoId;
    tile.seasonNumber = 1;
    tile.episodeNumber = 2;
    PlaylistPlayableMediaItem screenEntry = PlaylistPlayableMediaItem::fromMediaItem(e21);
    played = play(tile, {screenEntry});
    EXPECT_EQ(played.item, std::optional<UUID>(e12.id));
    ASSERT_EQ(played.list.size(), 1u);
    EXPECT_EQ(played.list[0].mediaItemId, e21.id);
}

TEST_F(DisplayItem, ATileWithNothingToPlaySaysSoAndOKClosesThePlayer) {
    auto record = showRecord();
    auto e11 = stored(episodeFile(1, 1), record);
    ASSERT_TRUE(e11.tvInfoId);
    // The four tiles fail in different ways: a season number with no stored episode, a show tile
    // without a show id, a media item id that isn't in the library, and a collection id that isn't
    // there either.
    DisplayMediaItem emptySeason = tileOf(MediaType::TVSeason, e11.id);
    emptySeason.tvID = e11.tvInfoId;
    emptySeason.seasonNumber = 5;
    DisplayMediaItem noShow = tileOf(MediaType::TV, e11.id);
    DisplayMediaItem deleted = tileOf(MediaType::Video, UUID());
    DisplayMediaItem emptyCollection = tileOf(MediaType::MovieCollection, UUID());
    emptyCollection.movieCollectionID = UUID();
    for (auto& tile : {emptySeason, noShow, deleted, emptyCollection}) {
        // The alert is one shared object. If the last tile's alert were still up, the wait for the
        // message below would be met before this tile had done anything.
        CXAlert::shared()->dismiss();
        waitFor([&] { return !CXAlert::shared()->superview(); }, 5);
        // Raised by hand so that the check after OK shows the flag being cleared, and not merely
        // never set.
        isPlayerPresented = true;
        launcher().startPlayDisplayItem(from, false, tile, {});
        ASSERT_TRUE(waitFor([&] { return alertShowing(localized("Player.Playback.Failed.ItemNotFound")); }))
            << static_cast<int>(tile.type);
        EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Error"));
        EXPECT_FALSE(coreScreenUp()) << "the tile entry presents nothing before an item is found";
        tap(*CXAlert::shared()->confirmBtn);
        EXPECT_FALSE(isPlayerPresented);
    }
}

} // namespace
