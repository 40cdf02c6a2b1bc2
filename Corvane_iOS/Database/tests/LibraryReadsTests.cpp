// The library's reads over a seeded store: member lists, play states, media-item reads, sync
// pages, the episode to resume, same-title matches, the name search and entity orders.
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/JoinedTileRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

namespace {

// Runs the library's read calls against the store that LibrarySeed fills and compares the answers
// mostly by file name, in order. A test changes single rows through set, which edits on the
// context and saves, or inserts further rows inside onContext and saves them itself; it then calls
// the manager and turns the returned rows or records into names. Changes stay in the store for the
// rest of the test, so the order of the checks matters and a later one sees what an earlier one
// altered.
class LibraryReads : public LibrarySeed {
protected:
    // File names of a list of rows, read on the context.
    std::vector<std::string> names(const LocalDBManager::MediaItemEntities& list) {
        std::vector<std::string> out;
        // A failed read is recorded here and gives an empty list, so the caller can compare
        // without touching a missing value.
        EXPECT_TRUE(list.ok());
        if (!list) return out;
        // The list holds live entity objects, so their attributes are read on the context. A row
        // without a file name becomes "?" and shows up in the comparison where skipping it would
        // hide it.
        onContext([&] {
            for (const auto& row : *list)
                out.push_back(row->fileName().value_or("?"));
        });
        return out;
    }
    // The counterpart of names for plain records: fileName is an ordinary member here, so the
    // context is not needed.
    template <class Record> std::vector<std::string> fileNames(const Result<std::vector<Record>>& list) {
        std::vector<std::string> out;
        EXPECT_TRUE(list.ok());
        if (list)
            for (const auto& r : *list)
                out.push_back(r.fileName.value_or("?"));
        return out;
    }
    // Applies one change to a seeded row and saves it. rows.at throws for a name that is not in
    // the seed, so a misspelt file name cannot pass as a change that had no effect. A failed save
    // leaves just this function, after recording the failure.
    void set(const std::string& name, std::function<void(MediaItemEntity&)> change) {
        onContext([&] { change(*rows.at(name)); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
};

using Names = std::vector<std::string>;

// Checks how season, episode and visibility combine. The lists are compared in order, and
// Show.S01E02.mkv stands before Show.S01E02.720p.mkv although plain text order would swap them,
// since '7' sorts before 'm'.
TEST_F(LibraryReads, ShowMembersNarrowBySeasonAndEpisode) {
    struct Case {
        // A season of nullopt or -1 means any season, and then the episode is ignored: -1 with
        // episode 3 gives the same five files as no season at all. Season 0 is a real season, so
        // it narrows to Show.S00E01.mkv. Episode 3 of season 1 is hidden and appears just when
        // onlyVisible is false.
        std::optional<int64_t> season, episode;
        bool onlyVisible;
        Names expected;
    } cases[] = {
        {1, std::nullopt, true, {"Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv"}},
        {std::nullopt,
         std::nullopt,
         true,
         {"Show.S00E01.mkv", "Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv",
          "Show.S03E01.mkv"}},
        {-1,
         3,
         true,
         {"Show.S00E01.mkv", "Show.S01E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv",
          "Show.S03E01.mkv"}},
        {0, std::nullopt, true, {"Show.S00E01.mkv"}},
        {1, 3, false, {"Show.S01E03.mkv"}},
        {1, 3, true, {}},
    };
    // -9 in the message stands for nullopt, so it cannot be confused with the -1 that one of the
    // cases passes.
    for (const auto& c : cases)
        EXPECT_EQ(names(manager->fetchMediaItemEntitiesTVID(showID, c.season, c.episode, c.onlyVisible)),
                  c.expected)
            << c.season.value_or(-9) << "/" << c.episode.value_or(-9);
    // Unlike the genre list further down, a movie's members include Heat.local.mkv, which belongs
    // to no source.
    EXPECT_EQ(names(manager->fetchMediaItemEntitiesMovieID(heatID, true)),
              (Names{"Heat.1080p.mkv", "Heat.720p.mkv", "Heat.local.mkv"}));
    EXPECT_EQ(names(manager->fetchMediaItemEntitiesCollectionID(collectionID, true)),
              (Names{"Heat.1080p.mkv", "Heat.720p.mkv", "Heat.local.mkv", "Heat2.mkv"}))
        << "by release date, then file name";
}

TEST_F(LibraryReads, GroupMembersUseHalfOpenBandsAndRanges) {
    // Returns its argument unchanged. EXPECT_EQ is a macro, and braces do not shield commas from
    // the preprocessor; the parentheses of this call do, just as the extra ones around Names{...}
    // do below.
    auto movies = [](Names n) { return n; };
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesVoteAverage(8.0, 9.0)),
              movies({"Heat.local.mkv", "Heat.1080p.mkv", "Heat.720p.mkv"}))
        << "8.0 is in [8, 9); the show's 9.0 is not; newest file first";
    // The show's rating of 9.0 is the lower end of this band, so its five visible episodes fall in
    // here and not in the band from 8 to 9.
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesVoteAverage(9.0, 10.0)).size(), 5u);
    // Heat lies at 8.17e8, exactly the lower end, and Heat 2 at 1.6e9. The upper end is one second
    // past Heat 2, so both movies are in; the next call ends at 1.6e9 itself and loses Heat2.mkv.
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesReleaseDate(Date(8.17e8), Date(1.6e9 + 1))),
              (Names{"Heat.local.mkv", "Heat2.mkv", "Heat.1080p.mkv", "Heat.720p.mkv"}))
        << "the lower end belongs to the range";
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesReleaseDate(Date(8.17e8), Date(1.6e9))),
              (Names{"Heat.local.mkv", "Heat.1080p.mkv", "Heat.720p.mkv"}))
        << "the upper end does not";
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesGenreName("Drama")),
              (Names{"Heat.1080p.mkv", "Heat.720p.mkv"}))
        << "a genre, as its count, takes only files of a source";
    // Genre names are matched with regard to case, unlike the item type in the side-file test
    // below.
    EXPECT_TRUE(names(manager->fetchAllEnabledMediaItemEntitiesGenreName("drama")).empty());
    EXPECT_EQ(names(manager->fetchAllEnabledMediaItemEntitiesCertification("R")).size(), 3u);
    // An empty list of ids must give no items; it must not be read as "no filter".
    EXPECT_TRUE(names(manager->fetchAllEnabledMediaItemEntitiesIDs({})).empty());
    EXPECT_EQ(
        names(manager->fetchAllEnabledMediaItemEntitiesIDs({ids["Show.S01E03.mkv"], ids["holiday.mp4"]})),
        Names{"holiday.mp4"})
        << "a private item is never in a group";
}

// A video that no online record matched shows its side file's movie record, its only one, with the
// setting off as with it on; the type word is compared without regard to case.
TEST_F(LibraryReads, AVideoWithOnlyASideFileRecordIsListedAsItsMovie) {
    set("holiday.mp4", [&](MediaItemEntity& row) {
        // set runs the change inside onContext, so inserting a further row on ctx from this lambda
        // is in order.
        auto local = ctx->insertNew<LocalMovieInfoEntity>();
        local->setId(UUID());
        row.setLocalMovieInfo(local);
        row.setType(std::string("VIDEO"));
    });
    for (bool preferred : {false, true}) {
        SCOPED_TRACE(preferred ? "side files preferred" : "online records preferred");
        // Written in both passes, so neither of them leans on the setting's default.
        UserDefaults::standard()->set(preferred, "useLocalScrapperNfoFirst");
        // The video has to leave the video list as well as enter the movie list. The four movies
        // are then holiday.mp4, Heat.1080p.mkv, Heat.720p.mkv and Heat2.mkv, as Heat.local.mkv has
        // no source; the five visible episodes are unaffected.
        EXPECT_TRUE(names(manager->fetchAllVideoMediaItemEntities(false)).empty());
        EXPECT_EQ(names(manager->fetchAllMovieMediaItemEntities(true)).size(), 4u);
        EXPECT_EQ(names(manager->fetchAllTVMediaItemEntities(true)).size(), 5u);
    }
}

// The states are told apart by progress and the watched flag. Some progress without the flag is
// played, the flag is enough for watched even at progress 0, and unwatched needs neither.
// Heat.720p.mkv has 0.3 but is missing from the played list because it is not displayable in
// recently.
TEST_F(LibraryReads, PlayStates) {
    set("Show.S01E01.mkv",
        [](MediaItemEntity& r) { r.setProgress(1.0), r.setWatched(true), r.setUpdateDate(Date(1)); });
    set("Show.S01E02.mkv", [](MediaItemEntity& r) { r.setProgress(0.5), r.setUpdateDate(Date(3)); });
    set("Heat.local.mkv", [](MediaItemEntity& r) { r.setProgress(0.2), r.setUpdateDate(Date(2)); });
    set("Heat.720p.mkv", [](MediaItemEntity& r) { r.setProgress(0.3), r.setDisplayableInRecently(false); });
    // Marked watched, its progress later reset to 0: watched, not unwatched.
    set("Heat2.mkv", [](MediaItemEntity& r) { r.setWatched(true); });

    EXPECT_EQ(names(manager->fetchAllPlayedMediaItemEntities()), (Names{"Show.S01E02.mkv", "Heat.local.mkv"}))
        << "newest update first; an item without a source can be played";
    EXPECT_EQ(names(manager->fetchAllWatchedMediaItemEntities(true)),
              (Names{"Heat2.mkv", "Show.S01E01.mkv"}));
    // Checked name by name and not as a full list. The count of 1 for Heat.1080p.mkv also shows
    // that an untouched item is listed without a repeat.
    auto unwatched = names(manager->fetchAllUnwatchedMediaItemEntities(true));
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "Heat2.mkv"), 0);
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "Show.S01E02.mkv"), 0)
        << "started is not unwatched";
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "Heat.1080p.mkv"), 1);
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "Heat.local.mkv"), 0) << "no file source";
}

TEST_F(LibraryReads, ItemsByPathMatchExactlyWhatWasAsked) {
    set("Heat.local.mkv", [](MediaItemEntity& r) { r.setPath(std::string("/lib/Heat2.mkv")); });
    // Heat2.mkv on the share and the local copy now share a path.
    auto bare = manager->fetchMediaItemAtPath(std::nullopt, "/lib/Heat2.mkv");
    // There are two layers to test: ok() says the read worked, and the inner value says whether an
    // item was found. Reading the record needs both.
    ASSERT_TRUE(bare.ok() && *bare);
    EXPECT_EQ((*bare)->id, ids["Heat.local.mkv"]) << "no source asked: only an item of no source";
    // The file exists on the share, yet asking without a source must not fall back to it.
    EXPECT_FALSE(*manager->fetchMediaItemAtPath(std::nullopt, "/lib/Heat.1080p.mkv"));
    EXPECT_EQ((*manager->fetchMediaItemAtPath(share, "/lib/Heat2.mkv"))->id, ids["Heat2.mkv"]);
    EXPECT_FALSE(*manager->fetchMediaItemAtPath(share, "/lib/heat2.mkv")) << "case counts";

    // Here the text may stand anywhere in the path, and case counts, as the empty answer for
    // "s01e02" shows.
    EXPECT_EQ(fileNames(manager->fetchMediaItemsSubPath(share, "S01E02")),
              (Names{"Show.S01E02.mkv", "Show.S01E02.720p.mkv"}));
    EXPECT_TRUE(fileNames(manager->fetchMediaItemsSubPath(share, "s01e02")).empty());

    // Gathers the paths in a set, so these checks do not depend on the order of the rows.
    auto rowsOf = [](const Result<std::vector<MediaItemWithPath>>& list) {
        std::set<std::string> paths;
        for (const auto& r : *list)
            paths.insert(r.path);
        return paths;
    };
    EXPECT_EQ(rowsOf(manager->fetchMediaItemsWithPath(share, std::nullopt, std::string(".720p.mkv"))),
              (std::set<std::string>{"/lib/Heat.720p.mkv", "/lib/Show.S01E02.720p.mkv"}))
        << "a suffix alone narrows the rows";
    // Folder and suffix apply together. The three are Show.S00E01.mkv, Show.S01E01.mkv and
    // Show.S03E01.mkv; Show.S01E02.720p.mkv and the hidden files end differently.
    EXPECT_EQ(rowsOf(manager->fetchMediaItemsWithPath(share, std::string("/lib"), std::string("E01.mkv"))).size(),
              3u);
    EXPECT_TRUE(rowsOf(manager->fetchMediaItemsWithPath(share, std::string("/lib/Show"), std::nullopt)).empty())
        << "a folder scope takes whole path components, not a name's beginning";
    // A scope that is a file's whole path matches that file itself, so the component rule covers
    // equality as well as what lies below.
    EXPECT_EQ(rowsOf(manager->fetchMediaItemsWithPath(share, std::string("/lib/Show.S01E01.mkv"), std::nullopt)),
              (std::set<std::string>{"/lib/Show.S01E01.mkv"}));
    EXPECT_TRUE(rowsOf(manager->fetchMediaItemsWithPath(share, std::string("/LIB/"), std::nullopt)).empty());
    // The rows carry what a refresh compares, as stored; a row without a realPath gives none.
    set("Show.S01E02.mkv", [](MediaItemEntity& r) { r.setIsEnable(false); });
    set("Heat.720p.mkv", [](MediaItemEntity& r) { r.setRealPath(std::nullopt); });
    set("Heat2.mkv", [](MediaItemEntity& r) { r.setRealPath(std::string("/mnt/Heat2.mkv")); });
    auto all = manager->fetchMediaItemsWithPath(share, std::nullopt, std::nullopt);
    ASSERT_TRUE(all.ok());
    std::map<std::string, MediaItemWithPath> byPath;
    // emplace reports false when the path is already there, so a row returned twice is caught here
    // and not silently merged.
    for (const auto& row : *all) EXPECT_TRUE(byPath.emplace(row.path, row).second) << "one row per item";
    // Heat.720p.mkv lost its realPath above and must drop out of the answer, whereas the disabled
    // Show.S01E02.mkv stays in it with its flag.
    EXPECT_FALSE(byPath.count("/lib/Heat.720p.mkv"));
    ASSERT_TRUE(byPath.count("/lib/Show.S01E02.mkv") && byPath.count("/lib/Heat2.mkv"));
    // Comparing with an optional tells a stored false from a missing flag, which a plain truth
    // test would not do reliably.
    EXPECT_EQ(byPath.at("/lib/Show.S01E02.mkv").isEnable, std::optional<bool>(false));
    EXPECT_EQ(byPath.at("/lib/Heat2.mkv").isEnable, std::optional<bool>(true));
    EXPECT_EQ(byPath.at("/lib/Heat2.mkv").id, ids["Heat2.mkv"]);
    EXPECT_EQ(byPath.at("/lib/Heat2.mkv").fileSourceID, share);
    EXPECT_EQ(byPath.at("/lib/Heat2.mkv").realPath, "/mnt/Heat2.mkv");
    // This call takes the beginning of the path as plain text, so a partial file name is enough:
    // it meets Show.S03E01.mkv and Show.S03E02.mkv. The folder scope above would find neither.
    auto withSeason = manager->getMediaItemIdWithPathBy(share, "/LIB/SHOW.S03");
    ASSERT_EQ(withSeason->size(), 2u) << "this prefix ignores case";
    EXPECT_EQ(withSeason->front().seasonNumber, 3);
    EXPECT_FALSE(withSeason->front().isEnable);
}

TEST_F(LibraryReads, LocalItemFoundBelowItsSourceFolderAfterAMove) {
    set("holiday.mp4", [](MediaItemEntity& r) {
        // The stored path lies in an app container whose directory differs from the one asked for
        // below. The part that both share starts at Documents, followed by the source's folder.
        r.setPath(
            std::string("/var/mobile/Containers/Data/Application/OLD/Documents/Videos/trip/holiday.mp4"));
    });
    FileSource source;
    source.id = localSource;
    source.providerType = FileSourceProviderType::Local;
    // The source's folder is given relative to Documents, so its files are those below
    // Documents/Videos, whatever precedes that in the full path.
    source.relativePathForDocumentsSandBox = "/Videos";
    auto found =
        manager->fetchLocalMediaItem(source, "/home/u/.local/share/lumora/Documents/Videos/trip/holiday.mp4");
    ASSERT_TRUE(found.ok() && *found);
    EXPECT_EQ((*found)->id, ids["holiday.mp4"]);
    // The end "trip/holiday.mp4" is the same, but the path does not run through the source's
    // folder, so a matching tail alone is not enough.
    EXPECT_FALSE(*manager->fetchLocalMediaItem(source, "/elsewhere/trip/holiday.mp4"));
    // The same source turned into an SMB one finds nothing: paths of a network source do not get
    // this treatment.
    source.providerType = FileSourceProviderType::SMB;
    EXPECT_FALSE(*manager->fetchLocalMediaItem(source, "/Documents/Videos/trip/holiday.mp4"));
}

// An item takes over a new id when both its source and its path match. The call answers true when
// a row was changed and false when none matched, and the first two calls vary the path and the
// source in turn.
TEST_F(LibraryReads, ACloudRecordsIdRekeysTheItemOfItsSourceAndPath) {
    UUID fromCloud;
    EXPECT_FALSE(*manager->updateMediaItemId(fromCloud, share, "/lib/nothing.mkv"));
    EXPECT_FALSE(*manager->updateMediaItemId(fromCloud, localSource, "/lib/Heat2.mkv")) << "another source";
    ASSERT_TRUE(*manager->updateMediaItemId(fromCloud, share, "/lib/Heat2.mkv"));
    EXPECT_EQ((*manager->fetchMediaItem(fromCloud, false))->path, "/lib/Heat2.mkv");
    // ids still holds the id from the seed, so this proves that the old id no longer leads
    // anywhere and the item was not copied.
    EXPECT_FALSE(*manager->fetchMediaItem(ids["Heat2.mkv"], false));
}

TEST_F(LibraryReads, IdsCountsAndPlayedRows) {
    // Heat.1080p.mkv stands for Heat even though Heat.local.mkv is newer, because the latter has
    // no source. Season 1 has three visible files and gives one id; holiday.mp4 is neither movie
    // nor show and gives none.
    auto representatives = manager->getAllEnabledMovieTVMediaItemIds();
    ASSERT_TRUE(representatives.ok());
    EXPECT_EQ(*representatives,
              (std::vector<UUID>{ids["Show.S03E01.mkv"], ids["Heat2.mkv"], ids["Heat.1080p.mkv"],
                                 ids["Show.S01E01.mkv"], ids["Show.S00E01.mkv"]}))
        << "one per movie and per season, newest file first";
    EXPECT_EQ(manager->fetchAllMediaItemIds()->size(), ids.size()) << "hidden items included";
    // Nine is made up of five visible episodes, the three movie files on the share and
    // holiday.mp4. Left out are the two hidden episodes and Heat.local.mkv.
    EXPECT_EQ(*manager->getAllEnabledMediaItemsCount(), 9) << "visible items of a source";

    set("Show.S01E01.mkv", [](MediaItemEntity& r) { r.setProgress(1.0); });
    set("Show.S01E02.mkv", [](MediaItemEntity& r) { r.setProgress(0.0001); });
    set("Show.S03E02.mkv", [](MediaItemEntity& r) { r.setProgress(0.4); });
    auto played = manager->fetchPlayedMediaItems(share);
    ASSERT_TRUE(played.ok());
    // Progress 1.0 and 0.4 count as played, the latter although its file is disabled, while 0.0001
    // is too little to count.
    ASSERT_EQ(played->size(), 2u);
    std::set<std::string> paths{(*played)[0].path, (*played)[1].path};
    EXPECT_EQ(paths, (std::set<std::string>{"/lib/Show.S01E01.mkv", "/lib/Show.S03E02.mkv"}));
}

TEST_F(LibraryReads, SyncPagesStopOnTheRowsRead) {
    // A row without an id gives no record, yet the page it is on is not the last.
    onContext([&] {
        // The row is given a source, a provider and a path, so it qualifies for syncing in every
        // way but its missing id.
        auto stray = ctx->insertNew<MediaItemEntity>();
        stray->setFileSourceID(share);
        stray->setFileSourceProviderType(std::string("SMB"));
        stray->setPath(std::string("/lib/stray.mkv"));
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // The count works on rows and includes the stray: twelve seeded items, less the two named in
    // the message, plus one makes 11. The records further down come to 10.
    EXPECT_EQ(*manager->getAllCouldSyncMediaItemsCount(), 11)
        << "the local copy and the Local source's video are out";

    std::set<UUID> seen;
    size_t pages = 0, records = 0;
    // The loop has no bound of its own and relies on isLastPage. With 11 rows and pages of 3 the
    // rows read are 3, 3, 3 and 2, so the fourth page is the last. The page with the stray yields
    // one record fewer than it read; if the end were judged by records, the loop could stop there
    // and lose the rest.
    for (size_t page = 0;; ++page) {
        auto result = manager->fetchCloudSyncMediaItems(page, 3);
        ASSERT_TRUE(result.ok());
        ++pages;
        records += result->items.size();
        for (const auto& item : result->items)
            EXPECT_TRUE(seen.insert(item.id).second) << "pages never overlap";
        if (result->isLastPage) break;
    }
    EXPECT_EQ(pages, 4u);
    EXPECT_EQ(records, 10u) << "every syncable item with an id, even past a short page";
    // A page beyond the end is an empty answer and not an error.
    EXPECT_TRUE(manager->fetchCloudSyncMediaItems(9, 3)->items.empty());

    EXPECT_TRUE(manager->fetchCloudSyncMediaItemsFileSourceID(localSource)->empty());
    EXPECT_EQ(manager->fetchCloudSyncMediaItemsFileSourceID(share)->size(), 10u) << "hidden items included";
    EXPECT_TRUE(manager->fetchCloudSyncMediaItemsIDs({})->empty());
    // Paths are matched with case: the second one is stored as /lib/Heat.720p.mkv, so one record
    // comes back.
    EXPECT_EQ(manager->fetchCloudSyncMediaItemsPaths(share, {"/lib/Heat2.mkv", "/lib/heat.720p.mkv"})->size(),
              1u);
    // The video of the Local source is refused by id as well, while a private item of the share is
    // handed out. Hiding an item does not take it out of syncing.
    EXPECT_FALSE(*manager->fetchCloudSyncMediaItem(ids["holiday.mp4"]));
    EXPECT_TRUE(*manager->fetchCloudSyncMediaItem(ids["Show.S01E03.mkv"]));

    // The disabled item is still returned for validation, with its flag and a progress of 0 for a
    // file that was not played.
    auto validate = manager->fetchMediaItemForCloudSyncValidate(ids["Show.S03E02.mkv"]);
    ASSERT_TRUE(validate.ok() && *validate);
    EXPECT_FALSE((*validate)->isEnable);
    EXPECT_EQ((*validate)->progress, 0.0);
}

// Sets the play state of the whole show for each case and asks which episode comes next. A started
// episode wins; failing that, an unplayed one is looked for once something has been watched. With
// nothing played, or everything watched, there is no answer.
TEST_F(LibraryReads, ResumeEpisode) {
    struct Case {
        const char* name;
        // Files that are not named here count as progress 0 and unwatched. In "latest started"
        // Show.S01E02.mkv wins with 0.3 over 0.4, so the place in the show decides and not the
        // amount played. In the last but one case Show.S00E01.mkv is unplayed too, but lies before
        // the watched episode and is passed over.
        std::map<std::string, std::pair<double, bool>> states; // progress, watched
        std::optional<std::string> expected;
    } cases[] = {
        {"all unplayed", {}, std::nullopt},
        {"latest started",
         {{"Show.S00E01.mkv", {1, true}},
          {"Show.S01E01.mkv", {0.4, false}},
          {"Show.S01E02.mkv", {0.3, false}}},
         "Show.S01E02.mkv"},
        {"barely opened gives way to an earlier unplayed one",
         {{"Show.S00E01.mkv", {1, true}},
          {"Show.S01E02.mkv", {1, true}},
          {"Show.S01E02.720p.mkv", {1, true}},
          {"Show.S03E01.mkv", {0.00005, false}}},
         "Show.S01E01.mkv"},
        {"watched then unplayed: the first unplayed after the watched ones",
         {{"Show.S00E01.mkv", {1, true}}, {"Show.S01E01.mkv", {1, true}}},
         "Show.S01E02.mkv"},
        {"all watched",
         {{"Show.S00E01.mkv", {1, true}},
          {"Show.S01E01.mkv", {1, true}},
          {"Show.S01E02.mkv", {1, true}},
          {"Show.S01E02.720p.mkv", {1, true}},
          {"Show.S03E01.mkv", {1, true}}},
         std::nullopt},
        {"watched with progress is not started", {{"Show.S01E01.mkv", {0.5, true}}}, "Show.S01E02.mkv"},
        {"a private episode is never chosen", {{"Show.S01E03.mkv", {0.5, false}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        onContext([&] {
            // The cases share one store, so each row is written in each pass; otherwise the states
            // of one case would leak into the next.
            for (auto& [name, row] : rows) {
                auto state = c.states.find(name);
                row->setProgress(state == c.states.end() ? 0.0 : state->second.first);
                row->setWatched(state != c.states.end() && state->second.second);
            }
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        auto tile = manager->fetchResumeEpisode(showID);
        ASSERT_TRUE(tile.ok()) << c.name;
        // Stops on a mismatch, so the lines below may dereference the tile whenever an episode is
        // expected.
        ASSERT_EQ(tile->has_value(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ((*tile)->mediaItemID, ids[*c.expected]) << c.name;
            EXPECT_EQ((*tile)->type, MediaType::TVEpisode) << c.name;
        }
    }
}

// One person gets three credits, linked to a movie, to seasons and to episodes, and each of them
// yields one tile of the matching type.
TEST_F(LibraryReads, PersonTitlesWalkTheirCredits) {
    UUID personID;
    onContext([&] {
        auto person = ctx->insertNew<PersonInfoEntity>();
        person->setId(personID);
        person->setName(std::string("Al Pacino"));
        // The update date sets the order of the tiles: the credits are given 5, 4 and 3, and the
        // tiles are expected newest first as movie, season, episode.
        auto credit = [&](double updated) {
            auto c = ctx->insertNew<CreditInfoEntity>();
            c->setId(UUID());
            c->setUpdateDate(Date(updated));
            c->setPerson(person);
            return c;
        };
        credit(5)->setMovie(heat);
        auto seasons = credit(4);
        // Season 1 has visible files and season 2 has none, so a single season tile is left from
        // the two links.
        for (const auto& s : show->seasons())
            if (s->seasonNumber() == 1 || s->seasonNumber() == 2) seasons->addTvSeasonObject(s);
        seasons->addTvEpisodeObject(show->seasons()[0]->episodes()[0]); // ignored: seasons win
        // The index 3 is season 3, as the show's seasons start at 0. Its second episode is
        // disabled, so the credit is shown by the first.
        auto episodes = credit(3);
        episodes->addTvEpisodeObject(show->seasons()[3]->episodes()[0]); // S03E01
        episodes->addTvEpisodeObject(show->seasons()[3]->episodes()[1]); // S03E02, disabled
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    std::vector<DisplayMediaItem> tiles;
    onContext([&] { tiles = manager->fetchCreditDisplayMediaItems(personID); });
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].type, MediaType::Movie);
    EXPECT_EQ(tiles[0].mediaItemID, ids["Heat.1080p.mkv"]) << "the first visible file of the movie";
    EXPECT_EQ(tiles[1].type, MediaType::TVSeason);
    EXPECT_EQ(tiles[1].mediaItemID, ids["Show.S01E01.mkv"]) << "season 2 has no file";
    EXPECT_EQ(tiles[2].type, MediaType::TVEpisode);
    EXPECT_EQ(tiles[2].mediaItemID, ids["Show.S03E01.mkv"]);
}

TEST_F(LibraryReads, SameTitleAndShowMatches) {
    set("Show.S01E01.mkv", [](MediaItemEntity& r) { r.setTmdbSearchYear(2019); });
    set("Show.S01E02.mkv", [](MediaItemEntity& r) { r.setTmdbSearchYear(2005); });
    set("Show.S03E01.mkv", [](MediaItemEntity& r) { r.setTmdbSearchYear(2005); });
    // The starting file has year 2019. Show.S01E02.mkv is dropped because it has another year in
    // the same season, while Show.S01E02.720p.mkv, whose year was not set, remains. The file asked
    // about is not in its own list.
    auto same = manager->fetchSameTitleMediaItems(ids["Show.S01E01.mkv"]);
    EXPECT_EQ(fileNames(same), (Names{"Show.S00E01.mkv", "Show.S01E02.720p.mkv", "Show.S01E03.mkv",
                                      "Show.S03E01.mkv", "Show.S03E02.mkv"}))
        << "season 1 of 2005 is another show; another season of 2005 and hidden files stay";
    EXPECT_TRUE(manager->fetchSameTitleMediaItems(ids["Heat2.mkv"])->empty()) << "no search title";

    // The first file with relatedTmdbTVID 77 waits for its show; a later one has it.
    set("Heat2.mkv", [](MediaItemEntity& r) { r.setRelatedTmdbTVID(77), r.setSeasonNumber(1); });
    set("Show.S01E02.mkv", [](MediaItemEntity& r) { r.setRelatedTmdbTVID(77); });
    // Heat2.mkv carries the id 77 and season 1 but has no show, so the look-up has to pass over it
    // and take the show from Show.S01E02.mkv. With season 2 no file fits and the answer is empty.
    auto byTmdb = manager->fetchTVInfoRelatedTmdbTVID(77, 1);
    ASSERT_TRUE(byTmdb.ok() && *byTmdb);
    EXPECT_EQ((*byTmdb)->id, showID);
    EXPECT_FALSE(*manager->fetchTVInfoRelatedTmdbTVID(77, 2));
    // Show.S03E01.mkv was given the year 2005 above and is the file of season 3 that leads to the
    // show.
    auto byTitle = manager->fetchTVInfoSearchTitle("Show", 2005, 3);
    ASSERT_TRUE(byTitle.ok() && *byTitle);
    EXPECT_EQ((*byTitle)->name, "Show");
    EXPECT_FALSE(*manager->fetchTVInfo(std::nullopt));

    // The show's own fields: the same show as the whole record names, without its relationships.
    ASSERT_TRUE((*byTmdb)->seasonInfoList && !(*byTmdb)->seasonInfoList->empty());
    using Record = LocalDBManager::ShowRecord;
    // Both look-ups are run with the narrow record and compared with the full one. The full record
    // was just shown to have seasons, so their absence here is an effect of ownFields and not of
    // an empty show.
    for (auto fields : {manager->fetchTVInfoRelatedTmdbTVID(77, 1, Record::ownFields),
                        manager->fetchTVInfoSearchTitle("Show", 2005, 3, Record::ownFields)}) {
        ASSERT_TRUE(fields.ok() && *fields);
        EXPECT_EQ((*fields)->id, showID);
        EXPECT_EQ((*fields)->tmdbID, (*byTmdb)->tmdbID);
        EXPECT_EQ((*fields)->name, (*byTmdb)->name);
        EXPECT_EQ((*fields)->overview, (*byTmdb)->overview);
        EXPECT_FALSE((*fields)->seasonInfoList) << "a file joining the show does not carry its seasons";
        EXPECT_FALSE((*fields)->genresInfoList);
        EXPECT_FALSE((*fields)->creditInfoList);
    }
    // The narrow record changes what is returned, not which files match.
    EXPECT_FALSE(*manager->fetchTVInfoRelatedTmdbTVID(77, 2, Record::ownFields));
}

TEST_F(LibraryReads, NameSearchMergesRowsAndPeople) {
    onContext([&] {
        auto person = ctx->insertNew<PersonInfoEntity>();
        person->setId(UUID());
        person->setName(std::string("Héat Person"));
        ctx->insertNew<PersonInfoEntity>()->setName(std::string("heater without id"));
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    std::vector<DisplayMediaItem> tiles;
    std::vector<MediaItemPersonInfo> people;
    // The results arrive through a callback, and the test reads them right after the call, so the
    // callback must have run before searchMediaItems returns.
    manager->searchMediaItems("HEAT", [&](auto t, auto p) {
        tiles = std::move(t);
        people = std::move(p);
    });
    // Row 1 (file names) gives the movie tile of Heat and of Heat 2; row 2 the same; row 4
    // (collection name "Saga") matches nothing; the collection tile comes from neither.
    std::vector<std::string> keys;
    // compareString is the identity of a tile. Equal keys would mean that one title was listed
    // twice.
    for (const auto& t : tiles)
        keys.push_back(*t.compareString);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "each tile once";
    ASSERT_EQ(people.size(), 1u) << "a person without an id is skipped";
    EXPECT_EQ(people[0].name, "Héat Person") << "diacritics are ignored";

    // The word occurs in the collection's name and in no file name, so the tile can come just from
    // the collection.
    manager->searchMediaItems("saga", [&](auto t, auto) { tiles = std::move(t); });
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].type, MediaType::MovieCollection);

    manager->searchMediaItems("show", [&](auto t, auto) { tiles = std::move(t); });
    ASSERT_EQ(tiles.size(), 1u) << "every episode of one show gives one show tile";
    EXPECT_EQ(tiles[0].type, MediaType::TV);
    EXPECT_EQ(tiles[0].fileCreateDate, kNow - 0.5 * kDay) << "made from the newest matching visible episode";
}

// Checks that the key worked out directly from a row equals the compareString of the tile built
// from it. Code that drops repeats by key gives the right result just as long as the two agree, so
// a change to the tile's rules has to be made in both places.
TEST_F(LibraryReads, TileKeysTellRepeatsAsTheBuiltTilesDo) {
    // Rows whose tile identity hangs on the side-file rules: local records with and without ids,
    // a stored metadata source either way, kinds the records change, a one-movie collection.
    onContext([&] {
        auto localShow = ctx->insertNew<LocalTVInfoEntity>();
        localShow->setId(UUID());
        localShow->setName(std::string("Local Show"));
        // A local show without an id: the row that uses it also has an online show, so the two
        // ways must agree on which of them gives the identity.
        auto localShowNoId = ctx->insertNew<LocalTVInfoEntity>();
        auto localEpisode = [&](int season, int number) {
            auto e = ctx->insertNew<LocalTVEpisodeInfoEntity>();
            e->setId(UUID());
            e->setSeasonNumber(season);
            e->setEpisodeNumber(number);
            return e;
        };
        auto localSeason = ctx->insertNew<LocalTVSeasonInfoEntity>();
        localSeason->setId(UUID());
        localSeason->setSeasonNumber(4);
        auto localMovie = ctx->insertNew<LocalMovieInfoEntity>();
        localMovie->setId(UUID());
        localMovie->setName(std::string("Local Movie"));
        auto alone = ctx->insertNew<MovieCollectionInfoEntity>();
        alone->setId(UUID());
        auto lone = ctx->insertNew<MovieInfoEntity>();
        lone->setId(UUID());
        lone->setCollection(alone);

        item("video-local-movie.mkv", "Video", 1, share)->setLocalMovieInfo(localMovie);
        // Deliberately contradictory: the type says movie, and the row has an online movie, an
        // online show and a local episode whose season and number are its own.
        auto asEpisode = item("movie-local-episode.mkv", "Movie", 1, share);
        asEpisode->setLocalTVInfo(localShow);
        asEpisode->setLocalTVEpisodeInfo(localEpisode(2, 5));
        asEpisode->setTvInfo(show);
        asEpisode->setMovieInfo(heat);
        item("video-local-show-only.mkv", "Video", 1, share)->setLocalTVInfo(localShow);
        auto tvLocal = item("tv-local-season.mkv", "TV", 1, share);
        tvLocal->setScrapperInfoType(std::string("local"));
        tvLocal->setLocalTVInfo(localShow);
        tvLocal->setLocalTVSeasonInfo(localSeason);
        tvLocal->setSeasonNumber(1);
        tvLocal->setEpisodeNumber(2);
        auto tvLocalEpisode = item("tv-local-episode-no-show.mkv", "TV", 1, share);
        tvLocalEpisode->setLocalTVInfo(localShow);
        // The local episode has season -1 while the row itself says 3, so both ways must settle on
        // the same season.
        tvLocalEpisode->setLocalTVEpisodeInfo(localEpisode(-1, 7));
        tvLocalEpisode->setSeasonNumber(3);
        auto noIdShow = item("tv-local-without-id.mkv", "TV", 1, share);
        noIdShow->setScrapperInfoType(std::string("local"));
        noIdShow->setLocalTVInfo(localShowNoId);
        noIdShow->setTvInfo(show);
        noIdShow->setSeasonNumber(1);
        auto online = item("online-movie.mkv", "Movie", 1, share);
        online->setScrapperInfoType(std::string("online"));
        online->setLocalMovieInfo(localMovie);
        online->setMovieInfo(lone);
        item("tv-without-show.mkv", "TV", 1, share);
        item("odd-type.mkv", "Trailer", 1, share)->setMovieInfo(heat);
        item("no-id.mkv", "Movie", 1, share)->setId(std::nullopt);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    for (bool localFirst : {false, true}) {
        UserDefaults::standard()->set(localFirst, "useLocalScrapperNfoFirst");
        onContext([&] {
            // Each row is tried with grouping off and on, at three granularities and under both
            // settings, which makes twelve comparisons a row. The trace names the combination that
            // failed.
            for (const auto& [name, row] : rows)
                for (bool group : {false, true})
                    for (auto granularity : {MediaType::TV, MediaType::TVSeason, MediaType::TVEpisode}) {
                        SCOPED_TRACE(name + (localFirst ? ", side files first" : "") + (group ? ", grouped" : "") +
                                     ", " + rawValue(granularity));
                        auto tile = displayMediaItem(*row, group, granularity);
                        auto key = displayMediaItemKey(*row, group, granularity);
                        // Some rows, such as the one without an id, may not give a tile. The test
                        // does not say which; it asks that a key exists exactly when a tile does.
                        ASSERT_EQ(key.has_value(), tile.has_value());
                        if (tile) {
                            EXPECT_EQ(key, tile->compareString);
                        }
                    }
        });
    }
}

// Tiles can be built from entity objects or from rows read with a join. This test builds them both
// ways for the whole store and requires identical results.
TEST_F(LibraryReads, JoinedTileRowsGiveTheTilesOfRowObjects) {
    // Beside the seed's movies, collection, show and video: a file's own technical record, a
    // local movie record, a collection whose picture comes from one of its movies, a movie with
    // two genres, a record without an id, and side-file images (read through the row object).
    onContext([&] {
        auto info = ctx->insertNew<MediaInfoEntity>();
        info->setId(UUID());
        info->setName(std::string("Holiday"));
        info->setResolution(std::string("1080p"));
        info->setDuration(61.5);
        rows.at("holiday.mp4")->setLocalInfo(info);
        auto localMovie = ctx->insertNew<LocalMovieInfoEntity>();
        localMovie->setId(UUID());
        localMovie->setName(std::string("Heat (local)"));
        rows.at("Heat.720p.mkv")->setLocalMovieInfo(localMovie);
        rows.at("Heat.720p.mkv")->setScrapperInfoType(std::string("local"));
        heat->addGenresObject([&] {
            auto crime = ctx->insertNew<GenresInfoEntity>();
            crime->setId(UUID());
            crime->setName(std::string("Crime"));
            return crime;
        }());
        // The picture is put on the other movie of the collection, so the join has to look beyond
        // Heat to find it.
        for (const auto& movie : collection->movies())
            if (movie != heat) movie->setPosterImage(URL::string("https://img.example/heat2.jpg"));
        auto unnamed = ctx->insertNew<MovieInfoEntity>();
        item("unnamed.mkv", "Movie", 1.5, share)->setMovieInfo(unnamed);
        auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
        poster->setId(UUID());
        poster->setFileType(std::string("image"));
        poster->setImageType(std::string("poster"));
        poster->setLocalPath(std::string("posters/heat.jpg"));
        rows.at("Heat.1080p.mkv")->addLocalImagesListObject(poster);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // Kept as a lambda so that the same comparison can be run again after the settings have
    // changed.
    auto expectSameTiles = [&] {
        onContext([&] {
            auto request = MediaItemEntity::fetchRequest();
            request.sortDescriptors = {{"fileCreateDate", false}};
            auto objects = manager->fetchEntities<MediaItemEntity>(request, "");
            ASSERT_TRUE(objects.ok());
            // Holds one empty slot per file. The join may hand on its rows in any sequence, each
            // with its place in the newest-first order, so a slot filled twice or left empty shows
            // up as a repeat or a loss.
            std::vector<std::optional<MediaItemRow>> joined(objects->size());
            auto status = EntityRows::forEachJoinedTileRow(*manager, *ctx, NSPredicate::sql("{self}.pk > 0"),
                                                           [&](size_t place, const MediaItemRow& row) {
                                                               // Guards the index into joined. The ASSERT leaves
                                                               // just this callback, so the remaining rows are
                                                               // still handled.
                                                               ASSERT_LT(place, joined.size());
                                                               EXPECT_FALSE(joined[place]) << "each place once";
                                                               joined[place] = row;
                                                           });
            ASSERT_FALSE(status) << status->localizedDescription();
            for (size_t i = 0; i < joined.size(); ++i) {
                const auto& object = *(*objects)[i];
                SCOPED_TRACE(object.fileName().value_or("?"));
                ASSERT_TRUE(joined[i]) << "every file handed on";
                EXPECT_EQ(joined[i]->fileName, object.fileName()) << "in the fetch's order";
                for (bool group : {false, true})
                    for (auto granularity : {MediaType::TV, MediaType::TVEpisode}) {
                        // Both tiles go through the same fromEntity, so a difference can come just
                        // from the two ways of reading the row.
                        auto expected = DisplayMediaItem::fromEntity(EntityRows::tile(object), group, granularity);
                        auto tile = DisplayMediaItem::fromEntity(*joined[i], group, granularity);
                        ASSERT_EQ(tile.has_value(), expected.has_value());
                        if (tile) {
                            // Comparing the JSON text covers all serialised fields at once.
                            // nlohmann::json keeps object keys sorted by default, so equal values
                            // give equal text.
                            EXPECT_EQ(nlohmann::json(*tile).dump(), nlohmann::json(*expected).dump());
                        }
                    }
            }
        });
    };
    expectSameTiles();
    // The second run prefers local records but not local images, so the two settings point in
    // opposite directions and a mix-up between them would show.
    UserDefaults::standard()->set(true, "useLocalScrapperNfoFirst");
    UserDefaults::standard()->set(false, "useLocalScrapperImagesFirst");
    expectSameTiles();
}

TEST_F(LibraryReads, NameSearchMakesATitlesTileFromItsNewestMatchingFile) {
    // A file with side-file images is read apart from the others; whichever files have them, the
    // tile of Heat comes from its newest file, as a fetch newest first meets them.
    for (const char* withImages : {"", "Heat.local.mkv", "Heat.720p.mkv"}) {
        SCOPED_TRACE(std::string("images on ") + withImages);
        if (*withImages) {
            // The images are not taken off again, so in the last pass both Heat.local.mkv and
            // Heat.720p.mkv have one.
            onContext([&] {
                auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
                poster->setId(UUID());
                poster->setFileType(std::string("image"));
                poster->setImageType(std::string("poster"));
                poster->setLocalPath(std::string("posters/heat.jpg"));
                rows.at(withImages)->addLocalImagesListObject(poster);
            });
            ASSERT_TRUE(manager->coreDataStack().saveContext());
        }
        std::vector<DisplayMediaItem> tiles;
        manager->searchMediaItems("heat", [&](auto t, auto) { tiles = std::move(t); });
        std::vector<std::string> found;
        for (const auto& tile : tiles)
            found.push_back(tile.title.value_or("?") + " " + tile.fileName.value_or("?"));
        // Title and file name are joined so that one comparison covers the order of the tiles and
        // the file each was made from. It must stay the same in all three passes.
        EXPECT_EQ(found, (std::vector<std::string>{"Heat Heat.local.mkv", "Heat 2 Heat2.mkv"}));
    }
}

TEST_F(LibraryReads, UniqueTitlesAndEntityOrders) {
    onContext([&] {
        // Titles are mixed on purpose. The first file met stands for its title: Show.S01E02.mkv
        // falls to Show.S01E01.mkv, and both Heat2.mkv and Heat.1080p.mkv fall to Heat.720p.mkv
        // through their collection.
        MediaItemEntityList list{rows["Show.S01E01.mkv"], rows["Heat.720p.mkv"], rows["Show.S01E02.mkv"],
                                 rows["Heat2.mkv"],       rows["holiday.mp4"],   rows["Heat.1080p.mkv"]};
        auto unique = uniqueTitleEntities(list);
        ASSERT_EQ(unique.size(), 3u);
        EXPECT_EQ(unique[0], rows["Show.S01E01.mkv"]);
        EXPECT_EQ(unique[1], rows["Heat.720p.mkv"]) << "one entry for the whole collection";
        EXPECT_EQ(unique[2], rows["holiday.mp4"]);

        // The ratings are 0 for the video, 8.0 for Heat and 9.0 for the show, which fixes the
        // ascending order.
        auto byRating = sortMediaItemEntities(unique, MediaSortType::rating, MediaSortOrderType::ascending);
        EXPECT_EQ(byRating[0], rows["holiday.mp4"]) << "no movie or show rates 0";
        EXPECT_EQ(byRating[2], rows["Show.S01E01.mkv"]);
        auto byName =
            sortMediaItemEntities(unique, MediaSortType::resourceName, MediaSortOrderType::descending);
        EXPECT_EQ(byName[0], rows["Show.S01E01.mkv"]);
        EXPECT_EQ(byName[2], rows["holiday.mp4"]) << "no name sorts as the empty text";
        auto added = sortMediaItemEntities(unique, MediaSortType::dateAdded, MediaSortOrderType::ascending);
        EXPECT_EQ(added[0], rows["holiday.mp4"]);
        // The same item leads the ascending sort by date added and this newest-first sort by file,
        // so the two orders rest on different dates.
        EXPECT_EQ(sortedNewestFileFirst(unique)[0], rows["holiday.mp4"]);
    });
}

} // namespace
