// Deletes by tile and by parent folder on the seeded library: each removes exactly the files it
// names (hidden ones included), the cloud forgets only what left here, and a title matched only
// through side files takes its side-file records and their copies in Documents along, never a
// file outside Documents.
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Compares whole sets of file names before and after a delete, so a file removed by mistake shows
// up just like one wrongly kept. The pushes logged since logStart tell what the cloud was asked to
// forget.
class TileAndFolderDeletes : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        logStart = pushesSoFar();
    }
    // Fetches the rows anew instead of using the fixture's row pointers, which may belong to
    // deleted items. A row without a file name counts as an empty string.
    std::set<std::string> storedNames() {
        std::set<std::string> names;
        onContext([&] {
            auto all = ctx->fetchAs<MediaItemEntity>(MediaItemEntity::fetchRequest());
            for (const auto& row : *all)
                names.insert(row->fileName().value_or(""));
        });
        return names;
    }
    // The expected names: everything in ids minus `gone`. Items added by a test are in ids too,
    // and deleted ones stay there, so a test with several deletes has to list all the files gone
    // so far, not just the latest.
    std::set<std::string> without(std::initializer_list<std::string> gone) {
        std::set<std::string> names;
        for (const auto& [name, id] : ids)
            names.insert(name);
        for (const auto& name : gone)
            names.erase(name);
        return names;
    }
    std::vector<std::string> cloudDeletes() {
        std::vector<std::string> out;
        for (const auto& call : syncCallsSince(logStart))
            if (call.rfind("deleteMediaItemsToCloud", 0) == 0) out.push_back(call);
        return out;
    }
    // Negative numbers mean "not given", since season 0 is a real one here (Show.S00E01.mkv).
    // showTile() is a show, showTile(1) its season 1, and showTile(1, 2) episode 2 of that season.
    DisplayMediaItem showTile(int64_t season = -1, int64_t episode = -1) {
        DisplayMediaItem t;
        t.type = season < 0 ? MediaType::TV : episode < 0 ? MediaType::TVSeason : MediaType::TVEpisode;
        // Every tile carries the first episode's file, even the one for episode 2. That case
        // expects Show.S01E01.mkv to survive, so the type and the numbers must decide what goes,
        // not this id.
        t.mediaItemID = ids["Show.S01E01.mkv"];
        t.tvID = showID;
        t.seasonNumber = season;
        t.episodeNumber = episode;
        return t;
    }
    // A file on the share at this real path (and path).
    void storeAt(const std::string& name, const std::string& realPath, const std::string& path, UUID source) {
        // Both paths are set in the same block that creates the row, and the save follows, so the
        // store never holds the item with its initial paths.
        onContext([&] {
            auto row = item(name, "Video", 1, source);
            row->setRealPath(realPath);
            row->setPath(path);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }

    size_t logStart = 0;
};

TEST_F(TileAndFolderDeletes, ATileTakesExactlyItsTitlesFilesHiddenOnesIncluded) {
    // `gone` only refers to its list. Initializing the array below directly from braces keeps
    // those lists alive as long as `cases`; a Case assigned from a temporary list would be left
    // dangling.
    struct Case {
        const char* what;
        DisplayMediaItem tile;
        std::initializer_list<std::string> gone;
    };
    const Case cases[] = {
        {"an episode tile: its files", showTile(1, 2), {"Show.S01E02.mkv", "Show.S01E02.720p.mkv"}},
        {"a season tile: the season's files, the private one too",
         showTile(1),
         {"Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv", "Show.S01E03.mkv"}},
        {"a show tile: every file, the disabled one too",
         showTile(),
         {"Show.S00E01.mkv", "Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv", "Show.S01E03.mkv",
          "Show.S03E01.mkv", "Show.S03E02.mkv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the full library again. The first TearDown answers the SetUp that gtest
        // ran, and gtest's own TearDown answers the last SetUp here, so the calls stay paired.
        // SetUp also moves logStart, which keeps the previous case's push out of the count.
        TearDown();
        SetUp();
        ASSERT_TRUE(manager->deleteDisplayMediaItems({c.tile}));
        EXPECT_EQ(storedNames(), without(c.gone));
        auto deletes = cloudDeletes();
        // However many files a tile covers, they go in one push: the show tile's seven ids share a
        // single line.
        ASSERT_EQ(deletes.size(), 1u);
        for (const auto& name : c.gone)
            EXPECT_NE(deletes[0].find(ids[name].uuidString()), std::string::npos) << name;
    }
}

TEST_F(TileAndFolderDeletes, ACollectionTileAndAMovieTileAndTheirCloudRecords) {
    DisplayMediaItem saga;
    saga.type = MediaType::MovieCollection;
    saga.mediaItemID = ids["Heat2.mkv"];
    // The collection's id is what brings in the three Heat files; the tile's own media item is
    // just Heat2.mkv.
    saga.movieCollectionID = collectionID;
    DisplayMediaItem video;
    video.type = MediaType::Video;
    video.mediaItemID = ids["holiday.mp4"];
    ASSERT_TRUE(manager->deleteDisplayMediaItems({saga, video}));
    EXPECT_EQ(storedNames(),
              without({"Heat.1080p.mkv", "Heat.720p.mkv", "Heat.local.mkv", "Heat2.mkv", "holiday.mp4"}));
    auto deletes = cloudDeletes();
    // Two tiles deleted in one call still make one push.
    ASSERT_EQ(deletes.size(), 1u);
    // The share's files only: the Local video and the copy of no source have no cloud record.
    EXPECT_EQ(deletes[0].find(ids["holiday.mp4"].uuidString()), std::string::npos);
    EXPECT_EQ(deletes[0].find(ids["Heat.local.mkv"].uuidString()), std::string::npos);
    EXPECT_NE(deletes[0].find(ids["Heat2.mkv"].uuidString()), std::string::npos);
}

TEST_F(TileAndFolderDeletes, ARefusedTileDeleteReachesNeitherTheCloudNorTheRows) {
    ASSERT_TRUE(refuseOnStore(storePath(), "DELETE", "MediaItemEntity"));
    EXPECT_FALSE(manager->deleteDisplayMediaItems({showTile()}));
    EXPECT_TRUE(cloudDeletes().empty());
    // With nothing named as gone, this expects the complete seeded library, read through the
    // context: the refused deletes must not remain pending there.
    EXPECT_EQ(storedNames(), without({}));
}

TEST_F(TileAndFolderDeletes, ASideFileMovieTakesItsFilesRecordsAndOnlyCopiesInsideDocuments) {
    const auto documents = fs::path(CXUtils::documentsDirectory().path());
    fs::create_directories(documents / "LocalScrapper");
    const auto copy = documents / "LocalScrapper" / "poster.jpg";
    // Sits beside Documents, exactly where the stored path "/../outside.jpg" leads when it is
    // appended to the Documents path.
    const auto outside = documents.parent_path() / "outside.jpg";
    // Both files must really exist beforehand, or the checks on them at the end would prove
    // nothing.
    for (const auto& file : {copy, outside})
        std::ofstream(file) << "jpeg";

    UUID sideMovieID;
    onContext([&] {
        auto sideMovie = ctx->insertNew<LocalMovieInfoEntity>();
        sideMovie->setId(sideMovieID);
        // Two files share one side-file movie, but the tile will name only the first. The second
        // can be found only through the shared record.
        auto first = item("Home.Movie.mkv", "Movie", 1, share);
        auto second = item("Home.Movie.part2.mkv", "Movie", 1, share);
        first->setLocalMovieInfo(sideMovie);
        second->setLocalMovieInfo(sideMovie);
        // This record hangs on the movie and has no local copy, while the two images below hang on
        // the first file. Reaching a count of 0 takes both links.
        auto nfo = ctx->insertNew<LocalScrapperFileInfoEntity>();
        nfo->setId(UUID());
        nfo->setFileSourceProviderType(std::string("SMB"));
        nfo->setLocalMovieInfo(sideMovie);
        for (const auto& stored :
             {std::string("/LocalScrapper/poster.jpg"), std::string("/../outside.jpg")}) {
            auto image = ctx->insertNew<LocalScrapperFileInfoEntity>();
            image->setId(UUID());
            image->setFileSourceProviderType(std::string("SMB"));
            image->setLocalPath(stored);
            first->addLocalImagesListObject(image);
        }
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    DisplayMediaItem tile;
    tile.type = MediaType::Movie;
    tile.mediaItemID = ids["Home.Movie.mkv"];
    ASSERT_TRUE(manager->deleteDisplayMediaItems({tile}));
    onContext([] {}); // the queued side-file deletes have run
    EXPECT_EQ(storedNames(), without({"Home.Movie.mkv", "Home.Movie.part2.mkv"}));
    // All three records go, including the one whose path leads outside; only its file is spared.
    EXPECT_EQ(*manager->countRecords(NSFetchRequest("LocalScrapperFileInfoEntity"), "count "), 0);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(outside)) << "a stored path leading out of Documents is never removed";
}

TEST_F(TileAndFolderDeletes, AParentFolderTakesItsOwnFilesNotASiblingsOfTheSameBeginning) {
    storeAt("a.mkv", "/Movies/A/a.mkv", "/Movies/A/a.mkv", share);
    storeAt("deep.mkv", "/Movies/A/sub/deep.mkv", "/Movies/A/sub/deep.mkv", share);
    // "/Movies/AB/ab.mkv" and "/Movies/AB.mkv" both begin with "/Movies/A", so a plain prefix test
    // would take them too. Only the prefix with its slash, "/Movies/A/", tells them apart, and it
    // still covers the subfolder.
    storeAt("ab.mkv", "/Movies/AB/ab.mkv", "/Movies/AB/ab.mkv", share);
    storeAt("AB.mkv", "/Movies/AB.mkv", "/Movies/AB.mkv", share);
    ASSERT_TRUE(manager->deleteMediaItems(share, "/Movies/A", FileSourceProviderType::SMB, std::nullopt));
    EXPECT_EQ(storedNames(), without({"a.mkv", "deep.mkv"}));
    auto deletes = cloudDeletes();
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].find(ids["deep.mkv"].uuidString()), std::string::npos);

    // A suffix narrows the folder's files.
    storeAt("b.mkv", "/Movies/B/b.mkv", "/Movies/B/b.mkv", share);
    storeAt("b.mp4", "/Movies/B/b.mp4", "/Movies/B/b.mp4", share);
    // The folder is given with a trailing slash this time, and without one above; both forms must
    // match.
    ASSERT_TRUE(
        manager->deleteMediaItems(share, "/Movies/B/", FileSourceProviderType::SMB, std::string(".mp4")));
    EXPECT_EQ(storedNames(), without({"a.mkv", "deep.mkv", "b.mp4"}));
}

TEST_F(TileAndFolderDeletes, ALocalFolderMatchesItsFilesBelowDocumentsOfAnyContainer) {
    // Stored paths below Documents; the folder comes with this install's container path.
    storeAt("kept.mp4", "/old/Documents/Clips/kept.mp4", "/Clips/kept.mp4", localSource);
    // The folder and the real path agree only after "Documents": both go on with "/Clip".
    // Comparing full paths would find nothing, and comparing without the closing slash would also
    // take "/Clips/kept.mp4".
    storeAt("gone.mp4", "/old/Documents/Clip/gone.mp4", "/Clip/gone.mp4", localSource);
    ASSERT_TRUE(manager->deleteMediaItems(localSource, "/new/app/Documents/Clip",
                                          FileSourceProviderType::Local, std::nullopt));
    EXPECT_EQ(storedNames(), without({"gone.mp4"}));
    EXPECT_TRUE(cloudDeletes().empty()) << "Local files have no cloud records: nothing is pushed";
}

} // namespace
