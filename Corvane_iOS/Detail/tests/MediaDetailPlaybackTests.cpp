// Play and a double tap: which file the launcher gets from each kind of page, with which
// up-next list (titles, thumbnails, episode numbers), and how a chosen version is placed.
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

namespace {

using DetailPlay = DetailActionsTest;

// Opens pages on tiles of a prepared library, presses Play and compares the calls recorded in
// plays with the expected files. File names are turned into ids by id(), and playlists are
// compared in order, so a wrong position fails as well as a wrong file. Tests that need to act
// before the page has its record use push() and load() separately; the others use open(). Calls
// accumulate in plays, so a test either clears it or counts on from the earlier launches.
TEST_F(DetailPlay, EachKindOfPageHandsTheLauncherItsFileAndList) {
    struct Case {
        std::string name;
        std::string tile;
        std::optional<int> collectionIndex;
        std::string plays;                // file name
        std::vector<std::string> upNext;  // file names
    };
    // The collection isn't ordered by year: its files run 1979, 1992, 1986, so index 2 names the
    // 1986 film. Index 7 lies outside the three movies and falls back to the first, as no
    // highlight does. A page with a single title has an empty list.
    const std::vector<Case> cases = {
        {"movie", "movie", std::nullopt, "Heat.1995.1080p.mkv", {}},
        {"collection without a highlight", "collection", std::nullopt, "Alien.1979.mkv",
         {"Alien.1979.mkv", "Alien.3.1992.mkv", "Aliens.1986.mkv"}},
        {"collection, highlight out of range", "collection", 7, "Alien.1979.mkv",
         {"Alien.1979.mkv", "Alien.3.1992.mkv", "Aliens.1986.mkv"}},
        {"collection, third movie", "collection", 2, "Aliens.1986.mkv",
         {"Alien.1979.mkv", "Alien.3.1992.mkv", "Aliens.1986.mkv"}},
        {"plain video", "video", std::nullopt, "holiday.mp4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plays.clear();
        open(library.tiles.at(c.tile));
        if (c.collectionIndex) page->selectedCollectionMovieIndex = c.collectionIndex;
        tap(page->playBtn);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].from, page);
        EXPECT_TRUE(plays[0].onMain);
        EXPECT_EQ(plays[0].item.id, id(c.plays));
        std::vector<UUID> expected;
        for (const auto& f : c.upNext) expected.push_back(id(f));
        EXPECT_EQ(ids(plays[0].playlist), expected);
        // Only playing from a season sets this flag, so films, collections and plain videos must
        // leave it alone.
        EXPECT_FALSE(page->hasPlayedEpisode);
    }
    // The collection's entries: titled by movie, thumbnailed by backdrop where there is one.
    open(library.tiles.at("collection"));
    tap(page->playBtn);
    ASSERT_EQ(plays.back().playlist.size(), 3u);
    const auto& list = plays.back().playlist;
    EXPECT_EQ(list[0].title, "Alien");
    EXPECT_FALSE(list[0].thumbnail);
    EXPECT_FALSE(list[1].thumbnail);
    ASSERT_TRUE(list[2].thumbnail);
    EXPECT_EQ(list[2].thumbnail->absoluteString(), thumbnail("/aliens-backdrop.jpg"));
}

TEST_F(DetailPlay, ASeasonPlaysItsHighlightWithItsFilesAsTheUpNextList) {
    open(library.tiles.at("S1E2"));
    // The index counts from zero: opening on episode 2 highlights 1.
    ASSERT_EQ(page->selectedEpisodeIndex, 1);
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 1u);
    // A reference into plays, valid only until another launch grows the vector; the second launch
    // below is therefore read through plays[1].
    const auto& call = plays[0];
    EXPECT_EQ(call.item.id, id("Harbor.Lights.S01E02.mkv"));
    // Low Tide has no file and is not in the list.
    ASSERT_EQ(ids(call.playlist), (std::vector<UUID>{id("Harbor.Lights.S01E01.mkv"), id("Harbor.Lights.S01E02.mkv")}));
    struct Entry {
        std::string suffix, name, still;
        int64_t episode;
    };
    const Entry expected[] = {{" - Pilot", "Pilot", "/harbor-s1e1.jpg", 1}, {" - Undertow", "Undertow", "/harbor-s1e2.jpg", 2}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& e = call.playlist[i];
        SCOPED_TRACE(expected[i].name);
        // Checks the ending only and leaves open what precedes it. The strict size comparison
        // demands some text before the suffix and keeps the subtraction from wrapping: for " -
        // Pilot", eight characters, the title needs at least nine.
        EXPECT_TRUE(e.title.size() > expected[i].suffix.size() &&
                    e.title.compare(e.title.size() - expected[i].suffix.size(), std::string::npos, expected[i].suffix) == 0)
            << e.title;
        EXPECT_EQ(e.episodeName, expected[i].name);
        ASSERT_TRUE(e.thumbnail);
        EXPECT_EQ(e.thumbnail->absoluteString(), thumbnail(expected[i].still));
        ASSERT_TRUE(e.eposideInfo);
        EXPECT_EQ(e.eposideInfo->seasonNumber, 1);
        EXPECT_EQ(e.eposideInfo->episodeNumber, expected[i].episode);
    }
    EXPECT_TRUE(page->hasPlayedEpisode);

    // Season 2's episodes have no stills: the show's backdrop stands in.
    open(library.tiles.at("S2E1"));
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 2u);
    ASSERT_EQ(plays[1].playlist.size(), 1u);
    ASSERT_TRUE(plays[1].playlist[0].thumbnail);
    EXPECT_EQ(plays[1].playlist[0].thumbnail->absoluteString(), thumbnail("/harbor-backdrop.jpg"));
}

TEST_F(DetailPlay, WithoutAHighlightASeasonPlaysItsFirstEpisodeThatHasAFile) {
    open(library.tiles.at("S1E2"));
    // The season lists a cold open first, which is not in the library.
    addEpisodeWithoutFile(0, "Cold Open", 710010100, 0);
    page->selectedMediaItemSource.reset(); // as after a season change: no version chosen
    // In each case the highlight is missing or has no file, so Play has to move on past the cold
    // open at index 0 to Pilot, the first episode with a file.
    for (auto index : {std::optional<int>(), std::optional<int>(3), std::optional<int>(0)}) {
        SCOPED_TRACE(index ? std::to_string(*index) : "none");
        plays.clear();
        // None, one past the end (ignored), and the cold open itself.
        page->selectedEpisodeIndex = index;
        // The previous round left this true, and the check at the end of the loop would then pass
        // without the launch setting it.
        page->hasPlayedEpisode = false;
        page->playAction(nullptr);
        ASSERT_EQ(plays.size(), 1u) << "later episodes have files, so Play must play one";
        EXPECT_EQ(plays[0].item.id, id("Harbor.Lights.S01E01.mkv"));
        EXPECT_EQ(ids(plays[0].playlist), (std::vector<UUID>{id("Harbor.Lights.S01E01.mkv"), id("Harbor.Lights.S01E02.mkv")}));
        EXPECT_TRUE(page->hasPlayedEpisode);
    }
    // No episode of the season has a file: nothing plays, and the page still notes the try.
    for (auto& season : *page->displayMediaItemDetail->tvInfo->seasonInfoList)
        if (season.episodeInfoList)
            for (auto& episode : *season.episodeInfoList) episode.mediaItem.reset();
    page->selectedEpisodeIndex.reset();
    page->hasPlayedEpisode = false;
    // Drops the loop's last launch, so an empty list really means nothing was played.
    plays.clear();
    page->playAction(nullptr);
    EXPECT_TRUE(plays.empty());
    EXPECT_TRUE(page->hasPlayedEpisode);
}

TEST_F(DetailPlay, APlaylistOriginIsTheUpNextListOnEveryPage) {
    const std::vector<DisplayMediaItem> entries = {library.tiles.at("video"), library.tiles.at("movie"),
                                                   library.tiles.at("S1E1")};
    for (const char* tile : {"movie", "video", "S1E1", "collection"}) {
        SCOPED_TRACE(tile);
        plays.clear();
        push(library.tiles.at(tile), entries);
        // Set between push() and load(), so the page knows its origin before its record arrives.
        page->fromDisplayType = MediaDisplayType::playlists;
        load();
        tap(page->playBtn);
        ASSERT_EQ(plays.size(), 1u);
        // The whole playlist is handed over in its own order, whichever page was opened. The
        // collection's first film isn't even among the entries, and the list still stays as given.
        EXPECT_EQ(ids(plays[0].playlist),
                  (std::vector<UUID>{id("holiday.mp4"), entries[1].mediaItemID, id("Harbor.Lights.S01E01.mkv")}));
    }
    // From another row the list is the page's own.
    plays.clear();
    // The same entries are passed again, so only the origin differs. A movie page's own list is
    // empty, which shows that the entries were ignored.
    push(library.tiles.at("movie"), entries);
    page->fromDisplayType = MediaDisplayType::allMovies;
    load();
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].playlist.empty());
}

TEST_F(DetailPlay, AChosenVersionPlaysWithItsTitlesVersionsAndTakesItsTitlesPlace) {
    // Movie: the second file plays, carrying the movie's three versions.
    open(library.tiles.at("movie"));
    const auto heat = movieItem();
    ASSERT_EQ(heat.relatedMediaItemSources.size(), 3u);
    chooseVersion(heat.relatedMediaItemSources[1].title.value_or(""));
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 1u);
    // The second version is played, but the item still carries all three, so the other versions
    // stay available with it.
    EXPECT_EQ(plays[0].item.id, heat.relatedMediaItemSources[1].mediaItemId);
    EXPECT_EQ(versionIDs(plays[0].item), versionIDs(heat));

    // Collection: Aliens' other file replaces that movie's entry.
    open(library.tiles.at("collection"));
    page->selectedCollectionMovieIndex = 2;
    // Setting the index alone doesn't rebuild the version menu; the page is refreshed and settled
    // before its entries are read.
    page->refreshPage();
    settle();
    ASSERT_EQ(versionEntries().size(), 2u);
    chooseVersion(versionEntries()[1]->title);
    ASSERT_TRUE(page->selectedMediaItemSource);
    const UUID chosen = page->selectedMediaItemSource->mediaItemId;
    // Makes sure the choice isn't the file the title would play anyway, or the replacement below
    // would prove nothing.
    ASSERT_NE(chosen, id("Aliens.1986.mkv"));
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].item.id, chosen);
    EXPECT_EQ(versionIDs(plays[1].item), (std::vector<UUID>{id("Aliens.1986.mkv"), id("Aliens.1986.x265.mkv")}));
    // The chosen file takes over index 2, where Aliens.1986.mkv stood; the list neither grows nor
    // changes its order.
    EXPECT_EQ(ids(plays[1].playlist), (std::vector<UUID>{id("Alien.1979.mkv"), id("Alien.3.1992.mkv"), chosen}));

    // Season: the episode's second version stands at its episode's place.
    open(library.tiles.at("S1E2"));
    ASSERT_EQ(versionEntries().size(), 2u);
    chooseVersion(versionEntries()[1]->title);
    ASSERT_TRUE(page->selectedMediaItemSource);
    EXPECT_EQ(page->selectedMediaItemSource->mediaItemId, id("Harbor.Lights.S01E02.x265.mkv"));
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[2].item.id, id("Harbor.Lights.S01E02.x265.mkv"));
    EXPECT_EQ(ids(plays[2].playlist), (std::vector<UUID>{id("Harbor.Lights.S01E01.mkv"), id("Harbor.Lights.S01E02.x265.mkv")}));
    EXPECT_EQ(plays[2].item.relatedMediaItemSources.size(), 2u);
}

TEST_F(DetailPlay, AChosenVersionFromAPlaylistKeepsItsOwnVersionsAndTheList) {
    // The playlist names the 4K file directly; the page's title list does not line up with it.
    auto aliens4k = library.tiles.at("Aliens");
    aliens4k.mediaItemID = id("Aliens.1986.x265.mkv");
    const std::vector<DisplayMediaItem> entries = {library.tiles.at("movie"), library.tiles.at("video"), aliens4k};
    push(library.tiles.at("collection"), entries);
    page->fromDisplayType = MediaDisplayType::playlists;
    load();
    // Only the id is filled in and the version is set directly, without going through the version
    // menu.
    MediaItemSource version;
    version.mediaItemId = id("Aliens.1986.x265.mkv");
    page->selectedMediaItemSource = version;
    tap(page->playBtn);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].item.id, id("Aliens.1986.x265.mkv"));
    // The chosen file is already the third entry, so the playlist comes through unchanged.
    EXPECT_EQ(ids(plays[0].playlist), (std::vector<UUID>{entries[0].mediaItemID, id("holiday.mp4"), aliens4k.mediaItemID}));
}

TEST_F(DetailPlay, ADoubleTapOnTheHighlightedTilePlaysIt) {
    open(library.tiles.at("S1E1"));
    // The tap on the tile moves the highlight from episode 1 to episode 2, and the double tap then
    // plays whatever is highlighted.
    tapTile(MediaDetailType::tvEpisodes, 1);
    ASSERT_EQ(page->selectedEpisodeIndex, 1);
    page->doubleClickPlay();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].item.id, id("Harbor.Lights.S01E02.mkv"));
}

TEST_F(DetailPlay, WithoutARecordNothingPlays) {
    push(library.tiles.at("movie"));
    // The page has been pushed but not loaded, so Play finds no record and must return without
    // calling the launcher.
    page->playAction(nullptr);
    EXPECT_TRUE(plays.empty());
    // Lets the page finish loading, so that no load is still under way when the fixture is torn
    // down.
    load();
}

} // namespace
