// The orders of tile lists: title keys, undated and unrated tiles, ties, and the fixed orders.
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

#include <gtest/gtest.h>

namespace {

// Seconds in a day, the unit in which the tests shift their dates.
constexpr double kDay = 86400;
const Date kNow(1.8e9);

// Fixes the clock at kNow, because an undated tile can be sorted as if dated now. With a running
// clock the expected orders would depend on the day of the run. The override is removed after each
// test.
class LibrarySorting : public ::testing::Test {
protected:
    void SetUp() override { Date::setNowProvider([] { return kNow.timeIntervalSince1970(); }); }
    void TearDown() override { Date::setNowProvider({}); }
};

// The label goes into fileName and the title stays unset, so a result can be read back without
// influencing an order by title.
DisplayMediaItem tile(std::string label) {
    DisplayMediaItem t;
    t.fileName = std::move(label);
    return t;
}

// Dereferences fileName unchecked, so it is meant for tiles built with tile().
std::vector<std::string> labels(const std::vector<DisplayMediaItem>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(*t.fileName);
    return out;
}

using Labels = std::vector<std::string>;

TEST_F(LibrarySorting, SortTitleDropsOneLeadingArticleAndKeepsCase) {
    // "  the   Abyss " is trimmed, loses the article in any case and the spaces after it, and
    // becomes "Abyss". "Theory" stays whole because no space follows the first three letters. "The
    // The" loses one article only, and "The " is trimmed to "The" and kept. A tab does not end the
    // article, so "The\tOffice" loses just the outer whitespace.
    struct Case {
        std::string title, key;
    } cases[] = {
        {"The Matrix", "Matrix"}, {"  the   Abyss ", "Abyss"}, {"THE END", "END"}, {"Theory", "Theory"},
        {"The", "The"},           {"The ", "The"},             {"The The", "The"}, {"\n The\tOffice\n", "The\tOffice"},
        {"Thé Film", "Thé Film"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sortTitle(c.title), c.key) << '"' << c.title << '"';
}

// No dates are set on these tiles: the input itself counts as newest first. Descending returns it
// unchanged and ascending reverses it.
TEST_F(LibrarySorting, DateAddedReversesOrKeepsTheGivenOrder) {
    std::vector<DisplayMediaItem> tiles{tile("A"), tile("B"), tile("C")};
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::dateAdded, MediaSortOrderType::ascending)),
              (Labels{"C", "B", "A"}));
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::dateAdded, MediaSortOrderType::descending)),
              (Labels{"A", "B", "C"}));
    // Lists of no tiles and of one tile must pass through every sort type unchanged.
    for (auto type : {MediaSortType::dateAdded, MediaSortType::releaseDate, MediaSortType::resourceName,
                      MediaSortType::rating}) {
        EXPECT_TRUE(sortDisplayMediaItems({}, type, MediaSortOrderType::ascending).empty());
        EXPECT_EQ(labels(sortDisplayMediaItems({tile("X")}, type, MediaSortOrderType::descending)), Labels{"X"});
    }
}

TEST_F(LibrarySorting, NameOrderIsNumericCaseBlindAndStable) {
    auto titled = [](std::string label, std::optional<std::string> title) {
        auto t = tile(std::move(label));
        t.title = std::move(title);
        return t;
    };
    // "The Matrix" and "Matrix" share the key "Matrix" and so form the tie. The tile without a
    // title sorts below all titles; were its label "none" used instead, it would land after the
    // matrix pair.
    std::vector<DisplayMediaItem> tiles{titled("banana", "Banana"),     titled("ep10", "Episode 10"),
                                        titled("none", std::nullopt),   titled("ep9", "Episode 9"),
                                        titled("apple", "apple"),       titled("matrix", "The Matrix"),
                                        titled("matrix2", "Matrix")};
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::resourceName, MediaSortOrderType::ascending)),
              (Labels{"none", "apple", "banana", "ep9", "ep10", "matrix", "matrix2"}));
    // Not the mirror image of the ascending list: matrix stays before matrix2, so reversing a
    // sorted result would be wrong.
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::resourceName, MediaSortOrderType::descending)),
              (Labels{"matrix", "matrix2", "ep10", "ep9", "banana", "apple", "none"}))
        << "ties keep their input order in both directions";
}

TEST_F(LibrarySorting, UnratedTilesComeLastBothWays) {
    auto rated = [](std::string label, std::optional<double> rating) {
        auto t = tile(std::move(label));
        t.rating = rating;
        return t;
    };
    // The input order matters here. Ascending, the unrated tile goes above 7.5 but stays before
    // 10, which it precedes in the input. Descending, it follows 0, which stands before it in the
    // input.
    std::vector<DisplayMediaItem> up{rated("7.5", 7.5), rated("none", std::nullopt), rated("3", 3.0),
                                     rated("10", 10.0)};
    EXPECT_EQ(labels(sortDisplayMediaItems(up, MediaSortType::rating, MediaSortOrderType::ascending)),
              (Labels{"3", "7.5", "none", "10"}));
    std::vector<DisplayMediaItem> down{rated("0", 0.0), rated("none", std::nullopt), rated("8", 8.0)};
    EXPECT_EQ(labels(sortDisplayMediaItems(down, MediaSortType::rating, MediaSortOrderType::descending)),
              (Labels{"8", "0", "none"}));
}

TEST_F(LibrarySorting, UndatedTilesSortAsNowUpAndAsTheFloorDateDown) {
    auto dated = [](std::string label, std::optional<Date> date) {
        auto t = tile(std::move(label));
        t.releaseDate = date;
        return t;
    };
    // Taken from the sorting code itself, so the tile labelled "floor" sits exactly on the limit.
    Date floor = sortingFloorDate();
    // Ascending, the undated tile counts as kNow and falls between "past", one day earlier, and
    // "next year". Descending, it counts as the floor date and drops behind "1850". It must stay
    // ahead of "floor" in this list, since the tie is settled by input order.
    std::vector<DisplayMediaItem> tiles{dated("next year", kNow + 365 * kDay), dated("none", std::nullopt),
                                        dated("past", kNow - kDay), dated("1850", floor + 50 * 365 * kDay),
                                        dated("floor", floor)};
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::releaseDate, MediaSortOrderType::ascending)),
              (Labels{"floor", "1850", "past", "none", "next year"}));
    EXPECT_EQ(labels(sortDisplayMediaItems(tiles, MediaSortType::releaseDate, MediaSortOrderType::descending)),
              (Labels{"next year", "past", "1850", "none", "floor"}))
        << "an undated tile ties with one dated exactly at the floor and keeps its place before it";
}

TEST_F(LibrarySorting, EpisodeNameOrderReadsTheSecondLine) {
    auto episode = [](std::string label, int64_t season, int64_t number) {
        auto t = tile(std::move(label));
        t.type = MediaType::TVEpisode;
        t.seasonNumber = season;
        t.episodeNumber = number;
        return t;
    };
    // The tiles have no title, so season and episode number decide. Numbers compare by value,
    // which puts episode 2 before episode 10, and the season weighs more than the episode.
    std::vector<DisplayMediaItem> tiles{episode("s1e10", 1, 10), episode("s1e2", 1, 2), episode("s2e1", 2, 1)};
    EXPECT_EQ(labels(sortEpisodeDisplayItems(tiles, EpisodeSortType::resourceName, EpisodeSortOrderType::ascending)),
              (Labels{"s1e2", "s1e10", "s2e1"}));
    EXPECT_EQ(labels(sortEpisodeDisplayItems(tiles, EpisodeSortType::resourceName, EpisodeSortOrderType::descending)),
              (Labels{"s2e1", "s1e10", "s1e2"}));
}

TEST_F(LibrarySorting, FixedOrders) {
    auto created = [](std::string label, std::optional<Date> date) {
        auto t = tile(std::move(label));
        t.fileCreateDate = date;
        return t;
    };
    // A tile without a creation date counts as created now: behind "future", one day ahead, and
    // before "new", one day back.
    EXPECT_EQ(labels(sortedNewestFileFirst({created("old", kNow - 2 * kDay), created("none", std::nullopt),
                                            created("new", kNow - kDay), created("future", kNow + kDay)})),
              (Labels{"future", "none", "new", "old"}));

    std::vector<MediaItemTVSeasonInfo> seasons;
    for (int64_t n : {2, 0, 1, 0}) seasons.push_back(MediaItemTVSeasonInfo::fromSeasonNumber(n));
    // The input is 2, 0, 1, 0, so index 1 holds the first of the two zeros. Its id is the only way
    // to tell them apart after sorting.
    auto firstZero = seasons[1].id;
    auto sorted = sortedBySeasonNumber(seasons);
    EXPECT_EQ(sorted[0].seasonNumber, 0);
    EXPECT_EQ(sorted[0].id, firstZero) << "equal season numbers keep their order";
    EXPECT_EQ(sorted[3].seasonNumber, 2);

    std::vector<DisplayMediaItemGroup> groups(4);
    groups[0].name = "PG-13";
    groups[1].name = "G";
    groups[2].name = "g";
    groups[3].name = "PG";
    auto names = [](const std::vector<DisplayMediaItemGroup>& list) {
        std::vector<std::string> out;
        for (const auto& g : list) out.push_back(g.name);
        return out;
    };
    // Unlike the title order, group names compare with their case, so capitals come before the
    // small "g". A name that is the beginning of another comes first: PG before PG-13. No two
    // names are equal, so the descending list is the exact reverse.
    EXPECT_EQ(names(sortedByGroupName(groups, true)), (Labels{"G", "PG", "PG-13", "g"}));
    EXPECT_EQ(names(sortedByGroupName(groups, false)), (Labels{"g", "PG-13", "PG", "G"}));
}

} // namespace
