// The home rows on the seeded library: one tile per title, limits, and the watched and unwatched
// rows' rules for shows and collections.
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class HomeLists : public LibrarySeed {
protected:
    using Row = std::vector<DisplayMediaItem> (LocalDBManager::*)(int64_t, bool, MediaSortType,
                                                                  MediaSortOrderType);

    // "<kind> <title>" per tile, newest file first.
    std::vector<std::string> row(Row which, int64_t limit = -1, bool fetchAll = true) {
        std::vector<std::string> out;
        for (const auto& tile :
             ((*manager).*which)(limit, fetchAll, MediaSortType::dateAdded, MediaSortOrderType::descending))
            out.push_back(rawValue(tile.type) + " " +
                          (tile.title ? *tile.title : tile.fileName.value_or("?")));
        return out;
    }
    void played(const std::vector<std::string>& names, double progress) {
        onContext([&] {
            for (const auto& name : names) {
                rows[name]->setProgress(progress);
                rows[name]->setWatched(progress >= 1.0);
                rows[name]->setUpdateDate(kNow + double(++writes));
            }
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    int writes = 0;

    // Every row kind, for tests that compare a row's first tiles with its whole list.
    static inline const std::vector<std::pair<const char*, Row>> kRows{
        {"recently added", &LocalDBManager::fetchRecentlyAddedDisplayItems},
        {"movies", &LocalDBManager::fetchMovieDisplayItems},
        {"shows", &LocalDBManager::fetchTVShowDisplayItems},
        {"other", &LocalDBManager::fetchOtherDisplayItems},
        {"watched", &LocalDBManager::fetchWatchedDisplayItems},
        {"unwatched", &LocalDBManager::fetchUnwatchedDisplayItems}};
    // "<sort key> <title or file name>" per tile.
    static std::vector<std::string> tileKeys(const std::vector<DisplayMediaItem>& tiles) {
        std::vector<std::string> out;
        for (const auto& tile : tiles)
            out.push_back(tile.compareString.value_or("?") + " " +
                          tile.title.value_or(tile.fileName.value_or("")));
        return out;
    }
};

TEST_F(HomeLists, TitleRowsHoldEachTitleOnceUpToTheLimit) {
    EXPECT_EQ(row(&LocalDBManager::fetchMovieDisplayItems),
              (std::vector<std::string>{"MovieCollection Saga"}));
    EXPECT_EQ(row(&LocalDBManager::fetchTVShowDisplayItems), (std::vector<std::string>{"TV Show"}));
    auto added = row(&LocalDBManager::fetchRecentlyAddedDisplayItems);
    EXPECT_EQ(added, (std::vector<std::string>{"TV Show", "MovieCollection Saga", "Video holiday.mp4"}));
    EXPECT_EQ(row(&LocalDBManager::fetchRecentlyAddedDisplayItems, 2, false),
              (std::vector<std::string>(added.begin(), added.begin() + 2)));
    EXPECT_TRUE(row(&LocalDBManager::fetchRecentlyAddedDisplayItems, 0, false).empty());
    EXPECT_EQ(row(&LocalDBManager::fetchRecentlyAddedDisplayItems, 0, true), added);
    EXPECT_EQ(row(&LocalDBManager::fetchOtherDisplayItems), (std::vector<std::string>{"Video holiday.mp4"}));
}

TEST_F(HomeLists, AShowHalfWatchedIsInNeitherRowAndAWatchedOneOnceInTheWatchedRow) {
    played({"Show.S01E01.mkv"}, 1.0);
    auto watched = row(&LocalDBManager::fetchWatchedDisplayItems);
    auto unwatched = row(&LocalDBManager::fetchUnwatchedDisplayItems);
    EXPECT_EQ(std::count(watched.begin(), watched.end(), "TV Show"), 0);
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "TV Show"), 0);

    played({"Show.S00E01.mkv", "Show.S01E02.mkv", "Show.S01E02.720p.mkv", "Show.S01E03.mkv",
            "Show.S03E01.mkv", "Show.S03E02.mkv"},
           1.0);
    watched = row(&LocalDBManager::fetchWatchedDisplayItems);
    EXPECT_EQ(std::count(watched.begin(), watched.end(), "TV Show"), 1);
}

TEST_F(HomeLists, ACollectionTileOnlyWhenTheWholeCollectionFitsTheRow) {
    auto before = row(&LocalDBManager::fetchUnwatchedDisplayItems);
    EXPECT_EQ(std::count(before.begin(), before.end(), "MovieCollection Saga"), 1);

    played({"Heat.1080p.mkv"}, 1.0);
    auto watched = row(&LocalDBManager::fetchWatchedDisplayItems);
    EXPECT_EQ(watched, (std::vector<std::string>{"Movie Heat"}));
    auto unwatched = row(&LocalDBManager::fetchUnwatchedDisplayItems);
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "Movie Heat 2"), 1);
    EXPECT_EQ(std::count(unwatched.begin(), unwatched.end(), "MovieCollection Saga"), 0);

    played({"Heat2.mkv"}, 1.0);
    EXPECT_EQ(row(&LocalDBManager::fetchWatchedDisplayItems),
              (std::vector<std::string>{"MovieCollection Saga"}));
}

TEST_F(HomeLists, RecentlyPlayedShowsStartedFilesNewestFirst) {
    played({"holiday.mp4"}, 0.3);
    played({"Show.S01E02.mkv"}, 0.5);
    auto recent = row(&LocalDBManager::fetchRecentlyPlayedDisplayItems);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[1], "Video holiday.mp4");
}

// The home screen reads a row's first tiles from ids, the list screens read the whole row: under
// every order the first tiles must be the list's first, ties and play-state rules included.
TEST_F(HomeLists, TheFirstTilesOfARowAreTheFirstOfItsListUnderEveryOrder) {
    // A movie between Heat 2 (the collection's newest file) and Heat in rating and date, a second
    // show and an unnamed video: which file stands for a title decides where its tile goes.
    onContext([&] {
        auto ronin = ctx->insertNew<MovieInfoEntity>();
        ronin->setId(UUID());
        ronin->setTmdbID(8195);
        ronin->setName(std::string("Ronin"));
        ronin->setVoteAverage(7.0);
        ronin->setReleaseDate(Date(9.0e8));
        item("Ronin.mkv", "Movie", 2.5, share)->setMovieInfo(ronin);
        auto other = ctx->insertNew<TVInfoEntity>();
        other->setId(UUID());
        other->setTmdbID(1399);
        other->setName(std::string("Another Show"));
        other->setVoteAverage(6.0);
        auto ep = item("Another.S01E01.mkv", "TV", 1.5, share);
        ep->setSeasonNumber(1);
        ep->setEpisodeNumber(1);
        ep->setTvInfo(other);
        item("clip.mp4", "Video", 0.1, share);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    played({"Show.S01E01.mkv", "Heat.1080p.mkv"}, 1.0);
    played({"holiday.mp4"}, 0.4);
    for (const auto& [name, which] : kRows)
        for (auto sort : {MediaSortType::dateAdded, MediaSortType::releaseDate, MediaSortType::resourceName,
                          MediaSortType::rating})
            for (auto order : {MediaSortOrderType::ascending, MediaSortOrderType::descending}) {
                SCOPED_TRACE(std::string(name) + ", sort " + std::to_string(int(sort)) + ", order " + std::to_string(int(order)));
                auto all = tileKeys(((*manager).*which)(-1, true, sort, order));
                for (int64_t limit : {1, 2, 100}) {
                    auto first = tileKeys(((*manager).*which)(limit, false, sort, order));
                    auto expected = all;
                    expected.resize(std::min(all.size(), size_t(limit)));
                    EXPECT_EQ(first, expected) << "limit " << limit;
                }
            }
}

// A row of a large library is read in pages until it has its tiles: a title whose files fill a
// whole page and come again pages later, a new title just past a page, files sharing a date (ties
// go by row), a collection split over pages, watched shows and rows too short for the limit all
// give the list's first tiles.
TEST_F(HomeLists, TheFirstTilesOfALongRowAreTheFirstOfItsList) {
    onContext([&] {
        // The newest 64 files (the first page of a short row) are episodes of one show, eight to a
        // date; its 86 other episodes come after the films' first files. All watched.
        auto longShow = ctx->insertNew<TVInfoEntity>();
        longShow->setId(UUID());
        longShow->setTmdbID(2000);
        longShow->setName(std::string("Long Show"));
        for (int e = 0; e < 150; ++e) {
            auto ep = item("Long.S01E" + std::to_string(e) + ".mkv", "TV",
                           e < 64 ? 0.01 * (e / 8) : 1.0 + 0.001 * e, share);
            ep->setSeasonNumber(1);
            ep->setEpisodeNumber(e + 1);
            ep->setTvInfo(longShow);
            ep->setWatched(true);
            ep->setProgress(1.0);
        }
        // 40 movies of two files each, the second among the oldest; five of them one collection.
        auto trilogy = ctx->insertNew<MovieCollectionInfoEntity>();
        trilogy->setId(UUID());
        trilogy->setTmdbID(20);
        trilogy->setName(std::string("Trilogy"));
        for (int m = 0; m < 40; ++m) {
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->setId(UUID());
            movie->setTmdbID(3000 + m);
            movie->setName("Film " + std::to_string(m));
            movie->setVoteAverage(double(m % 7));
            movie->setReleaseDate(Date(1.0e9 + 1.0e6 * double(m % 9)));
            if (m % 8 == 3) movie->setCollection(trilogy);
            for (int copy = 0; copy < 2; ++copy) {
                auto file = item("Film." + std::to_string(m) + "." + std::to_string(copy) + ".mkv", "Movie",
                                 copy ? 2.0 + 0.01 * m : 0.1 + 0.02 * m, share);
                file->setMovieInfo(movie);
                if (m % 5 == 0 && copy == 0) file->setWatched(true);
            }
        }
        // Plain videos on one date, one of them hidden and one disabled.
        for (int v = 0; v < 20; ++v) {
            auto video = item("clip" + std::to_string(v) + ".mp4", "Video", 0.5, share);
            if (v == 4) video->setIsPrivacy(true);
            if (v == 9) video->setIsEnable(false);
            if (v % 3 == 0) video->setProgress(0.5);
        }
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    for (const auto& [name, which] : kRows)
        for (auto sort : {MediaSortType::dateAdded, MediaSortType::rating})
            for (auto order : {MediaSortOrderType::descending, MediaSortOrderType::ascending}) {
                SCOPED_TRACE(std::string(name) + ", sort " + std::to_string(int(sort)) + ", order " +
                             std::to_string(int(order)));
                auto all = tileKeys(((*manager).*which)(-1, true, sort, order));
                for (int64_t limit : {1, 2, 15, 30, 64, 1000}) {
                    auto expected = all;
                    expected.resize(std::min(all.size(), size_t(limit)));
                    EXPECT_EQ(tileKeys(((*manager).*which)(limit, false, sort, order)), expected)
                        << "limit " << limit;
                }
            }
    // The recently added row as a person sees it: the long show once, then the films' newest files.
    auto added = row(&LocalDBManager::fetchRecentlyAddedDisplayItems, 4, false);
    EXPECT_EQ(added,
              (std::vector<std::string>{"TV Long Show", "Movie Film 0", "Movie Film 1", "Movie Film 2"}));
}

} // namespace
