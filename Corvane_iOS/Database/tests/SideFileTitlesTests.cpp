// Titles known from their side files only (no matched record): every list read orders them by
// each sort key in both directions, and the library totals count them as the rows show them.
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "tests/support/LibrarySeed.h"

#include <gtest/gtest.h>

namespace {

// Builds titles whose names, dates and ratings come only from side-file records linked to the
// items, then compares what the list reads and the totals say about them. SetUp disables the
// seeded rows, adds four films and a show with two episodes, and saves before any test reads. The
// side-file preference sits in the standard UserDefaults, which outlives a single test, so SetUp
// sets it again each time and a test may change it freely.
class SideFileTitles : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        UserDefaults::standard()->set(true, "useLocalScrapperNfoFirst");
        onContext([&] {
            // The seeded library stays out of the lists: only the titles below are shown.
            for (auto& [name, row] : rows) row->setIsEnable(false);
            // ageDays is how long ago the file was added, so the smallest value is the newest:
            // Delta at 1 day leads the descending list by date added.
            struct Film {
                const char* name;
                int year;
                double rating, ageDays;
            };
            // Names, years, ratings and the order of adding all disagree with one another.
            for (const Film f : {Film{"Delta", 2005, 6.1, 1}, Film{"alpha", 1999, 8.7, 2},
                                 Film{"The Charlie", 2010, 3.0, 3}, Film{"Bravo", 2001, 7.5, 4}}) {
                auto movie = ctx->insertNew<LocalMovieInfoEntity>();
                movie->setId(UUID());
                movie->setName(std::string(f.name));
                // Counts years of 365.25 days from 1970: 2005 gives 35 * 365.25 = 12783.75 days.
                // Only the order of the dates matters to these tests, so the exact day does not.
                movie->setReleaseDate(Date((f.year - 1970) * 365.25 * kDay));
                movie->setVoteAverage(f.rating);
                // The item itself is stored as "Video". The linked film record is what makes it a
                // film, which is why the totals below expect 4 films and 0 others.
                item(std::string(f.name) + ".mkv", "Video", f.ageDays, share)->setLocalMovieInfo(movie);
            }
            // Both episode files point at this one record, so two files must give a single show.
            auto harbour = ctx->insertNew<LocalTVInfoEntity>();
            harbour->setId(UUID());
            harbour->setName(std::string("Harbour"));
            for (int number : {1, 2}) {
                auto file = item("Harbour.S01E0" + std::to_string(number) + ".mkv", "Video", 5, share);
                file->setLocalTVInfo(harbour);
                auto episode = ctx->insertNew<LocalTVEpisodeInfoEntity>();
                episode->setId(UUID());
                episode->setSeasonNumber(1);
                episode->setEpisodeNumber(number);
                file->setLocalTVEpisodeInfo(episode);
            }
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    // A tile without a title becomes "?", so the list keeps its length and the gap is visible in a
    // failed comparison.
    static std::vector<std::string> titles(const std::vector<DisplayMediaItem>& tiles) {
        std::vector<std::string> out;
        for (const auto& tile : tiles) out.push_back(tile.title.value_or("?"));
        return out;
    }
};

// No two films share a value under any key, so each descending list is the exact reverse of the
// ascending one and no tie rule is involved.
TEST_F(SideFileTitles, EachKeyOrdersTheListsBothWays) {
    using V = std::vector<std::string>;
    struct Case {
        MediaSortType sort;
        MediaSortOrderType order;
        V expected;
    };
    const auto up = MediaSortOrderType::ascending, down = MediaSortOrderType::descending;
    // By name, "alpha" comes before "Bravo", so letter case is ignored, and "The Charlie" stands
    // between Bravo and Delta, so the leading "The" does not count for sorting though the title
    // still shows it. By release date the years run 1999, 2001, 2005, 2010; by rating the values
    // run 3.0, 6.1, 7.5, 8.7.
    const std::vector<Case> cases{
        {MediaSortType::dateAdded, down, {"Delta", "alpha", "The Charlie", "Bravo"}},
        {MediaSortType::dateAdded, up, {"Bravo", "The Charlie", "alpha", "Delta"}},
        {MediaSortType::resourceName, up, {"alpha", "Bravo", "The Charlie", "Delta"}},
        {MediaSortType::resourceName, down, {"Delta", "The Charlie", "Bravo", "alpha"}},
        {MediaSortType::releaseDate, up, {"alpha", "Bravo", "Delta", "The Charlie"}},
        {MediaSortType::releaseDate, down, {"The Charlie", "Delta", "Bravo", "alpha"}},
        {MediaSortType::rating, up, {"The Charlie", "Delta", "Bravo", "alpha"}},
        {MediaSortType::rating, down, {"alpha", "Bravo", "Delta", "The Charlie"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(rawValue(c.sort)) + (c.order == up ? " ascending" : " descending"));
        // The full list (one joined read), the home row (a read of ids), and a list made of row
        // objects (the unwatched one; the show's tile is left out to compare the films alone).
        EXPECT_EQ(titles(manager->fetchMovieDisplayItems(0, true, c.sort, c.order)), c.expected);
        EXPECT_EQ(titles(manager->fetchMovieDisplayItems(10, false, c.sort, c.order)), c.expected);
        auto unwatched = manager->fetchUnwatchedDisplayItems(0, true, c.sort, c.order);
        std::erase_if(unwatched, [](const DisplayMediaItem& t) { return t.type != MediaType::Movie; });
        EXPECT_EQ(titles(unwatched), c.expected);
    }
}

// Six enabled files make five titles: four films, and two episodes that count as one show. Each
// total is compared with a fixed number and then with the length of its list, so a mistake made
// alike in both would still be seen.
TEST_F(SideFileTitles, TotalsAreThoseOfTheRowsShown) {
    struct Case {
        bool sideFilesFirst;
        int64_t movies, shows, others;
    };
    // No online record matched these titles: their side-file records count whatever the setting.
    for (const auto& c : {Case{true, 4, 1, 0}, Case{false, 4, 1, 0}}) {
        SCOPED_TRACE(c.sideFilesFirst ? "side files first" : "side files not preferred");
        // Changed after the rows were saved, so both rounds read the same store and only the
        // setting differs.
        UserDefaults::standard()->set(c.sideFilesFirst, "useLocalScrapperNfoFirst");
        auto totals = manager->getDisplayMediaItemCount();
        EXPECT_EQ(totals[MediaType::Movie], c.movies);
        EXPECT_EQ(totals[MediaType::TV], c.shows);
        EXPECT_EQ(totals[MediaType::Video], c.others);
        const auto sort = MediaSortType::dateAdded;
        const auto order = MediaSortOrderType::descending;
        EXPECT_EQ(int64_t(manager->fetchMovieDisplayItems(0, true, sort, order).size()), totals[MediaType::Movie]);
        EXPECT_EQ(int64_t(manager->fetchTVShowDisplayItems(0, true, sort, order).size()), totals[MediaType::TV]);
        EXPECT_EQ(int64_t(manager->fetchOtherDisplayItems(0, true, sort, order).size()), totals[MediaType::Video]);
    }
}

// Two files of one film share its side-file record (two versions beside one NFO): the lists
// show the film once, as the totals count it, and its favourite is the very same tile.
TEST_F(SideFileTitles, FilesSharingOneSideFileRecordAreOneTitle) {
    onContext([&] {
        auto movie = ctx->insertNew<LocalMovieInfoEntity>();
        movie->setId(UUID());
        movie->setName(std::string("Night Ferry"));
        movie->setReleaseDate(Date((2011 - 1970) * 365.25 * kDay));
        for (const char* name : {"Night Ferry (2011).mkv", "Night Ferry (2011) 720p.mkv"}) {
            // Half a day old, newer than the films from SetUp, which puts this title at the top of
            // lists sorted by date added, newest first.
            auto file = item(name, "Video", 0.5, share);
            file->setLocalMovieInfo(movie);
            // Each file gets its own poster row, but both rows name the same localPath, so the
            // tile has the same picture whichever file it is built from.
            auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
            poster->setId(UUID());
            poster->setFileType(std::string("image"));
            poster->setImageType(std::string("poster"));
            poster->setLocalPath(std::string("posters/night-ferry.jpg"));
            file->addLocalImagesListObject(poster);
        }
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    const auto sort = MediaSortType::dateAdded;
    const auto order = MediaSortOrderType::descending;
    // Counts tiles by title, so a film shown once per file would give 2.
    auto count = [](const std::vector<DisplayMediaItem>& tiles) {
        return std::count_if(tiles.begin(), tiles.end(), [](const DisplayMediaItem& t) {
            return t.title == std::optional<std::string>("Night Ferry");
        });
    };
    EXPECT_EQ(count(manager->fetchMovieDisplayItems(0, true, sort, order)), 1) << "the full list";
    EXPECT_EQ(count(manager->fetchMovieDisplayItems(10, false, sort, order)), 1) << "the home row";
    EXPECT_EQ(count(manager->fetchRecentlyAddedDisplayItems(10, false, sort, order)), 1) << "recently added";
    EXPECT_EQ(count(manager->fetchUnwatchedDisplayItems(0, true, sort, order)), 1) << "unwatched";
    // The four films from SetUp and this one; counting files would give 6.
    EXPECT_EQ(manager->getDisplayMediaItemCount()[MediaType::Movie], 5);

    std::optional<DisplayMediaItem> film;
    for (const auto& tile : manager->fetchMovieDisplayItems(0, true, sort, order))
        if (tile.title == std::optional<std::string>("Night Ferry")) film = tile;
    ASSERT_TRUE(film);
    // Without this check, the poster comparison below would also pass if both tiles had none.
    ASSERT_TRUE(film->posterImage) << "the side-file poster";
    ASSERT_TRUE(manager->addFavorite({*film}));
    auto favorites = manager->fetchFavoriteDisplayItems(0, true, sort, order);
    ASSERT_EQ(favorites.size(), 1u);
    // The favourite is built by a different read than the film list, so title, poster and
    // compareString are each compared with the tile that was added.
    EXPECT_EQ(favorites[0].title, film->title);
    EXPECT_EQ(favorites[0].posterImage, film->posterImage);
    EXPECT_EQ(favorites[0].compareString, film->compareString);
    // Asked with the tile from the film list, so the stored favourite must be found again from
    // what that list returns.
    EXPECT_TRUE(manager->isFavorite({*film}));
}

} // namespace
