// The home library seed holds what it promises: each home row's query finds the titles the seed
// names, the stored rows come back as stored, the settings reach the defaults file, and the
// pictures are where the tiles look for them.
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/Peers.h"
#include "tests/support/seed/HomeArtwork.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

using Tiles = std::vector<DisplayMediaItem>;

// Each test gets a store of its own, filled by seedHomeLibrary. The seed returns its account of
// what it stored, and the tests compare the manager's answers with that account instead of with
// lists written here.
class HomeSeed : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(
            "Corvane", freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        library = seedHomeLibrary(*manager);
    }

    // A tile without a title goes by its file name, which is how plain videos can be compared with
    // the names in the seed.
    static std::vector<std::string> titles(const Tiles& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles) out.push_back(t.title.value_or(t.fileName.value_or("?")));
        return out;
    }
    // For rows where membership matters and order does not. Duplicates collapse too, so rows whose
    // order counts are compared as vectors.
    static std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }
    // Asks for at most 15 tiles, newest first. A row that is compared whole can therefore have no
    // more than 15 titles in the seed; a sixteenth would be cut off and fail the comparison.
    Tiles row(Tiles (LocalDBManager::*query)(int64_t, bool, MediaSortType, MediaSortOrderType)) {
        return ((*manager).*query)(15, false, MediaSortType::dateAdded, MediaSortOrderType::descending);
    }
    std::set<std::string> groupNames(MediaGroupType type) {
        std::set<std::string> out;
        for (const auto& g : manager->getDisplayMediaItemGroup(type, 15, false)) out.insert(g.name);
        return out;
    }

    std::unique_ptr<LocalDBManager> manager;
    HomeLibrary library;
};

TEST_F(HomeSeed, EveryRowQueryFindsWhatTheSeedNames) {
    EXPECT_EQ(asSet(titles(row(&LocalDBManager::fetchMovieDisplayItems))),
              asSet(library.titlesOfType(MediaType::Movie)));
    EXPECT_EQ(asSet(titles(row(&LocalDBManager::fetchTVShowDisplayItems))), asSet(library.titlesOfType(MediaType::TV)));
    std::vector<std::string> videosOfSource;
    // A video without a file source is left out of the expected names, so the query has to leave
    // it out as well.
    for (const auto& t : library.titles)
        if (t.type == MediaType::Video && t.hasFileSource) videosOfSource.push_back(t.title);
    EXPECT_EQ(asSet(titles(row(&LocalDBManager::fetchOtherDisplayItems))), asSet(videosOfSource));

    std::vector<UUID> played, expected;
    for (const auto& tile : row(&LocalDBManager::fetchRecentlyPlayedDisplayItems)) played.push_back(tile.mediaItemID);
    // The seed lists played files by name, and at() throws if a name has no stored item. Comparing
    // ids in order checks both which file each tile stands for and its place.
    for (const auto& file : library.recentlyPlayed) expected.push_back(library.itemIDs.at(file));
    EXPECT_EQ(played, expected) << "started files, the latest played first";

    EXPECT_EQ(asSet(titles(row(&LocalDBManager::fetchWatchedDisplayItems))), asSet(library.watched));
    EXPECT_EQ(asSet(titles(row(&LocalDBManager::fetchUnwatchedDisplayItems))), asSet(library.unwatched));
    // Compared in order, unlike the rows above: the seed must list its favorites as the query
    // returns them.
    EXPECT_EQ(titles(row(&LocalDBManager::fetchFavoriteDisplayItems)), library.favorites);

    auto playlists = manager->fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 15,
                                                false);
    ASSERT_TRUE(playlists.ok());
    std::vector<std::string> names, withBackdrops;
    for (const auto& p : *playlists) {
        names.push_back(p.name);
        // One item with a backdrop is enough for a playlist to count. The names are collected in
        // playlist order, so the seed's list of them must keep that order too.
        if (std::any_of(p.mediaItems->begin(), p.mediaItems->end(), [](auto& e) { return e.backdropImage.has_value(); }))
            withBackdrops.push_back(p.name);
    }
    EXPECT_EQ(names, library.playlists);
    EXPECT_EQ(withBackdrops, library.playlistsWithBackdrops);

    EXPECT_EQ(groupNames(MediaGroupType::Genres), asSet(library.genres));
    EXPECT_EQ(groupNames(MediaGroupType::Certification), asSet(library.certifications));
    // A lower bound, so titles added to the seed may open further bands without breaking the test.
    EXPECT_GE(groupNames(MediaGroupType::Rating).size(), 3u) << "titles spread over several rating bands";
    EXPECT_GE(groupNames(MediaGroupType::ReleaseDate).size(), 4u) << "and over several eras";
}

TEST_F(HomeSeed, TitlesWithAndWithoutArtworkAndDates) {
    // These lines make sure the seed still contains each kind of gap. Without them the loop below
    // would also pass on a seed where every movie had a poster, a backdrop and a year.
    const auto& dune = library.title("Dune");
    EXPECT_TRUE(dune.posterPath && dune.backdropPath);
    EXPECT_FALSE(library.title("Arrival").posterPath);
    EXPECT_FALSE(library.title("Amelie").backdropPath);
    EXPECT_FALSE(library.title("Untitled Cut").releaseYear);
    EXPECT_FALSE(library.title("downloaded-clip.mp4").hasFileSource);

    // What the store hands the tiles agrees with the seed's account of each title.
    for (const auto& tile : manager->fetchMovieDisplayItems(-1, true, MediaSortType::dateAdded,
                                                           MediaSortOrderType::descending)) {
        const auto& seeded = library.title(*tile.title);
        EXPECT_EQ(tile.posterImage.has_value(), seeded.posterPath.has_value()) << *tile.title;
        EXPECT_EQ(tile.backdropImage.has_value(), seeded.backdropPath.has_value()) << *tile.title;
        EXPECT_EQ(tile.releaseDate.has_value(), seeded.releaseYear.has_value()) << *tile.title;
        // A mismatch in presence is already reported above; this guard keeps the path comparison
        // from reading an empty optional.
        if (seeded.posterPath && tile.posterImage) {
            EXPECT_EQ(tile.posterImage->path(), *seeded.posterPath);
        }
    }
}

TEST_F(HomeSeed, StoredAbsentAndPartlyDisabledRows) {
    // Gives the library section's rows in the order shown, or an empty list when the section is
    // left out, which the last check of this test relies on.
    auto libraryRows = [&] {
        std::vector<MediaDisplayType> out;
        for (const auto& resource : manager->fetchHomeResources(true))
            if (resource.resourceSectionType == ListSectionType::corvane)
                for (const auto& row : resource.displayTypeList) out.push_back(row.mediaDisplayType);
        return out;
    };
    std::vector<MediaDisplayType> all;
    for (const auto& [type, on] : allHomeRows()) all.push_back(type);
    EXPECT_EQ(libraryRows(), all) << "nothing stored: the defaults";

    ASSERT_TRUE(storeHomeRows(*manager, kPartlyDisabledHomeRows));
    std::vector<MediaDisplayType> enabled;
    // The expected rows keep the stored list's order, so the comparison covers the order as well
    // as which rows are on.
    for (const auto& [type, on] : kPartlyDisabledHomeRows)
        if (on) enabled.push_back(type);
    EXPECT_EQ(libraryRows(), enabled);

    // The rows stay stored but are all off. That differs from an empty store, where the defaults
    // would appear, so nothing may fall back to them here.
    HomeRowList none = allHomeRows();
    for (auto& row : none) row.second = false;
    ASSERT_TRUE(storeHomeRows(*manager, none));
    EXPECT_TRUE(libraryRows().empty()) << "every row off leaves the library section out";
}

// The home screen reads the app's shared store: a test empties it and seeds it again, and finds
// the seed once, not twice and not refused as already stored.
TEST(HomeSeedShared, TheSharedStoreIsSeededAgainAfterEmptyingIt) {
    auto& shared = LocalDBManager::shared();
    // The shared store outlives a single test, so it is emptied before use, whatever an earlier
    // test left in it, and again at the end for the next one.
    ASSERT_TRUE(emptyStore(shared));
    seedHomeLibrary(shared);
    ASSERT_TRUE(emptyStore(shared));
    EXPECT_TRUE(shared.fetchMovieDisplayItems(-1, true, MediaSortType::dateAdded, MediaSortOrderType::descending)
                    .empty());
    auto library = seedHomeLibrary(shared);
    EXPECT_EQ(shared.fetchMovieDisplayItems(-1, true, MediaSortType::dateAdded, MediaSortOrderType::descending).size(),
              library.titlesOfType(MediaType::Movie).size());
    auto favourites = shared.fetchAllFavorites();
    ASSERT_TRUE(favourites.ok());
    EXPECT_EQ(favourites->size(), library.favorites.size());
    ASSERT_TRUE(emptyStore(shared));
}

TEST(HomeSeedSettings, WritesTheDefaultsFileAndRemovesAbsentKeys) {
    // The values stand for the sort type, the sort order and the two alert flags, in that order.
    // The settings read the stored 1 back as releaseDate and the 0 as ascending.
    auto file = writeHomeSettings({PropertyListValue(int64_t(1)), PropertyListValue(int64_t(0)), true, false});
    EXPECT_EQ(CXSettings::mediaSortType(), MediaSortType::releaseDate);
    EXPECT_EQ(CXSettings::mediaSortOrderType(), MediaSortOrderType::ascending);
    // Read straight from disk, because the getters above could be answered from memory without the
    // file being written.
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* key : {"mediaSortType", "mediaSortOrderType", "show20CoreIntroAlert", "hasShowRescanFilesTutorialAlert"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in " << file;

    // Must follow the first write: the keys were present then, so their absence now shows that
    // nullopt removes them. The order was ascending before, so descending can't be a leftover
    // value; it is the fallback for a string.
    writeHomeSettings({std::nullopt, PropertyListValue(std::string("up")), std::nullopt, std::nullopt});
    EXPECT_FALSE(UserDefaults::standard()->object("mediaSortType"));
    EXPECT_FALSE(UserDefaults::standard()->object("show20CoreIntroAlert"));
    EXPECT_EQ(CXSettings::mediaSortOrderType(), MediaSortOrderType::descending) << "not an integer";
}

TEST_F(HomeSeed, ArtworkOnNginxAndCachedThumbnails) {
    Peers::requireNginx();
    // Dune's poster is held back from the server, which gives one known path that must answer 404,
    // while Heat's poster is published and must load.
    const std::string missing = *library.title("Dune").posterPath;
    auto artwork = publishHomeArtwork(library.imagePaths(), {missing});
    EXPECT_EQ(artwork.published.size() + artwork.missing.size(), library.imagePaths().size());

    // Through the image downloader, as the tiles load them: TMDB addresses, nginx's bytes.
    ImageDownloader downloader({}, std::string(std::getenv("LUMORA_HOME")) + "/seed-image-cache");
    // Set before the first load, so the TMDB addresses built below are sent to the local nginx.
    downloader.setDefaultRequestModifier(artwork.redirect);
    // Turns the downloader's callback into a plain return value. The answer is stored before the
    // signal, since the waiting side reads it as soon as wait returns. If no answer comes within
    // 60 seconds the result is empty.
    auto load = [&](const std::string& path, const std::string& size) {
        std::optional<Result<Data>> answer;
        DispatchSemaphore done(0);
        downloader.retrieveImage(tmdbImageResource(*URL::string(path), size), [&](Result<Data> result) {
            answer = std::move(result);
            done.signal();
        });
        EXPECT_TRUE(done.wait(60));
        return answer;
    };
    for (const auto& size : kHomeArtworkSizes) {
        auto poster = load(*library.title("Heat").posterPath, size);
        ASSERT_TRUE(poster && poster->ok()) << size;
        ASSERT_GT((*poster)->size(), 2u);
        EXPECT_EQ((*poster)->bytes()[0], 0xFF);
        EXPECT_EQ((*poster)->bytes()[1], 0xD8) << "a JPEG";
        auto absent = load(missing, size);
        // An empty answer would mean a timeout. Requiring one first keeps a silent downloader from
        // passing as the expected 404.
        ASSERT_TRUE(absent);
        EXPECT_FALSE(absent->ok()) << "404 for the image left out";
    }

    auto tiles = manager->fetchRecentlyPlayedDisplayItems(15, false, MediaSortType::dateAdded,
                                                          MediaSortOrderType::descending);
    ASSERT_FALSE(tiles.empty());
    auto files = makeFrameThumbnails(tiles);
    ASSERT_EQ(files.size(), tiles.size());
    for (const auto& tile : tiles) {
        // Looked up by the tile's own path and cloud file id, so the test covers finding the
        // thumbnail again and not just writing it.
        auto cached = FFmpegThumbnailManager::shared().cachedThumbnailURL(tile.path, tile.cloudDriveFileID);
        ASSERT_TRUE(cached) << *tile.path;
        std::ifstream jpeg(cached->path(), std::ios::binary);
        // get() returns the byte as an int from 0 to 255, so 0xFF compares directly; a file that
        // is empty or can't be opened gives end of file and fails the check.
        EXPECT_EQ(jpeg.get(), 0xFF);
        EXPECT_EQ(jpeg.get(), 0xD8);
    }
}

} // namespace
