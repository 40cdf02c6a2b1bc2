// Library groups (genres, rating bands, release eras, certifications): their members, title
// counts and covers, the groups of one kind, and the library's totals.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/GroupConditions.h"
#include "Corvane_iOS/Database/JoinedTileRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Platform/CoreData/ContextSelect.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

using Rows = std::vector<std::shared_ptr<MediaItemEntity>>;

// One row per movie and per show, the first met; every row with neither.
Rows oneRowPerTitle(const Rows& rows) {
    // The movie is asked first, and a row that has one is never judged by its show, even if the
    // movie lacks an id. Three files of one movie and two rows with neither record leave three
    // rows: the first file and both loose ones.
    std::set<UUID> seen;
    Rows kept;
    for (const auto& row : rows) {
        auto movie = row->movieInfo();
        auto show = row->tvInfo();
        auto id = movie ? movie->id() : show ? show->id() : std::nullopt;
        // A row without an id is kept, since nothing shows it to be a repeat.
        if (id && !seen.insert(*id).second) continue;
        kept.push_back(row);
    }
    return kept;
}

// Makes a tile of each row and keeps the first of those with equal compareString. Tiles without a
// compareString are all kept, and a row that yields no tile is passed over.
std::vector<DisplayMediaItem> distinctTiles(const Rows& rows, bool groupIntoCollection) {
    std::vector<DisplayMediaItem> tiles;
    // Growing the list would copy every tile made so far.
    tiles.reserve(rows.size());
    std::set<std::string> seen;
    for (const auto& row : rows) {
        auto tile = displayMediaItem(*row, groupIntoCollection, MediaType::TV);
        if (!tile) continue;
        if (tile->compareString && !seen.insert(*tile->compareString).second) continue;
        tiles.push_back(std::move(*tile));
    }
    return tiles;
}

// Names compare as plain texts of their composed forms: no locale, case counts.
void sortByName(std::vector<DisplayMediaItemGroup>& groups, bool ascending) {
    // Composing first makes an "é" typed as one character equal to an "e" followed by its accent.
    // Otherwise the order is by code: ascending, "Zoo" comes before "art". The sort is stable, so
    // equal names keep the order they came in.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        auto x = precomposedStringWithCanonicalMapping(a.name),
             y = precomposedStringWithCanonicalMapping(b.name);
        return ascending ? x < y : y < x;
    });
}

// Narrows a group to files that can lend it a picture. readGroupTotals repeats this test in its
// own SQL, so the two must be changed together.
const NSPredicate withBackdrop = NSPredicate::orPredicate(
    {NSPredicate::isNotNull("movieInfo.backdropImage"), NSPredicate::isNotNull("tvInfo.backdropImage")});

} // namespace

// ---- Members -----------------------------------------------------------------------------

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItems(const MediaItemEntities& rows,
                                                                     bool groupIntoCollection,
                                                                     MediaSortType sortType,
                                                                     MediaSortOrderType orderType) {
    std::vector<DisplayMediaItem> tiles;
    managedContext_->performAndWait([&] {
        // A failed read upstream arrives here as an error and ends as an empty list, the same as a
        // group without members.
        if (!rows) return;
        managedContext_->readTogether([&] {
            EntityRows::prefetchTiles(*managedContext_, *rows);
            // A genre shows a collection as one tile; the other kinds list each movie, as they count it.
            tiles = distinctTiles(groupIntoCollection ? uniqueTitleEntities(*rows) : oneRowPerTitle(*rows),
                                  groupIntoCollection);
        });
    });
    // Sorting can run outside the block because the tiles are plain values and no longer touch the
    // managed rows.
    return sortDisplayMediaItems(std::move(tiles), sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItemsGenre(const std::string& genre,
                                                                          MediaSortType sortType,
                                                                          MediaSortOrderType orderType) {
    // The tiles fetchDisplayMediaItems makes of the genre's row objects, from snapshots of one
    // joined read: a genre can list tens of thousands of files.
    std::vector<DisplayMediaItem> tiles;
    managedContext_->performAndWait([&] {
        // What one joined row leaves behind: the title facts that tell repeats apart, and the
        // finished tile, which is absent when the row gives none.
        struct Entry {
            EntityRows::FileTitle title;
            std::optional<DisplayMediaItem> tile;
        };
        // A deque: growing it never moves the tiles made so far.
        std::deque<std::optional<Entry>> entries;
        auto status = EntityRows::forEachJoinedTileRow(
            *this, *managedContext_, visible({GroupConditions::genre(genre)}), [&](size_t place, const MediaItemRow& row) {
                // Entries are stored by the place they are handed over with, not by arrival. If
                // place 4 comes when two entries exist, the list grows to five, and places 2 and 3
                // stay empty until they are filled or are skipped below.
                if (entries.size() <= place) entries.resize(place + 1);
                entries[place] = Entry{EntityRows::fileTitle(row), DisplayMediaItem::fromEntity(row, true, MediaType::TV)};
            });
        // On an error the entries read so far are thrown away: the caller gets an empty list, not
        // a partial genre.
        if (status) {
            logged(*status, "Could not fetch all enabled media item entities by genres ");
            return;
        }
        // A genre shows a collection as one tile; then each tile once, the first met.
        EntityRows::FirstFilePerTitle titles;
        std::unordered_set<std::string> seen;
        for (auto& entry : entries) {
            // The title is tested before the tile, as fetchDisplayMediaItems does by reducing the
            // rows before it makes tiles. A file without a tile thus still uses up its title.
            // Swapping the tests would let a later file of that title appear here but not there.
            if (!entry || !titles.keep(entry->title) || !entry->tile) continue;
            if (entry->tile->compareString && !seen.insert(*entry->tile->compareString).second) continue;
            tiles.push_back(std::move(*entry->tile));
        }
    });
    return sortDisplayMediaItems(std::move(tiles), sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItemsRating(double minRating, double maxRating,
                                                                           MediaSortType sortType,
                                                                           MediaSortOrderType orderType) {
    // The group is read with the same bounds that its count and cover take, and each movie of a
    // collection is listed singly.
    return fetchDisplayMediaItems(fetchAllEnabledMediaItemEntitiesVoteAverage(minRating, maxRating), false,
                                  sortType, orderType);
}

std::vector<DisplayMediaItem>
LocalDBManager::fetchDisplayMediaItemsReleaseDate(const Date& minReleaseDate, const Date& maxReleaseDate,
                                                  MediaSortType sortType, MediaSortOrderType orderType) {
    return fetchDisplayMediaItems(fetchAllEnabledMediaItemEntitiesReleaseDate(minReleaseDate, maxReleaseDate),
                                  false, sortType, orderType);
}

std::vector<DisplayMediaItem>
LocalDBManager::fetchDisplayMediaItemsCertification(const std::string& certification, MediaSortType sortType,
                                                    MediaSortOrderType orderType) {
    return fetchDisplayMediaItems(fetchAllEnabledMediaItemEntitiesCertification(certification), false,
                                  sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItemsPersonID(const UUID& personID,
                                                                             MediaSortType sortType,
                                                                             MediaSortOrderType orderType) {
    // The credits can hold a show together with its seasons and episodes. The shows are gathered
    // in a first pass because a season may stand ahead of its show in the list, where a single
    // pass would let it through.
    auto credited = fetchCreditDisplayMediaItems(personID);
    // A credited show is listed once, not again through the seasons and episodes it was credited for.
    std::set<UUID> shows;
    for (const auto& tile : credited)
        if (tile.type == MediaType::TV && tile.tvID) shows.insert(*tile.tvID);
    std::vector<DisplayMediaItem> tiles;
    std::set<std::string> seen;
    for (auto& tile : credited) {
        // Seasons and episodes go only when their own show is credited as well. With credits for
        // show A, a season of A and an episode of B, the tiles left are show A and the episode of
        // B.
        const bool part = tile.type == MediaType::TVSeason || tile.type == MediaType::TVEpisode;
        if (part && tile.tvID && shows.contains(*tile.tvID)) continue;
        if (tile.compareString && !seen.insert(*tile.compareString).second) continue;
        tiles.push_back(std::move(tile));
    }
    return sortDisplayMediaItems(std::move(tiles), sortType, orderType);
}

// ---- Counts and covers -----------------------------------------------------------------

int64_t LocalDBManager::countTitles(const NSPredicate& group, const std::string& failureText) {
    // Counts titles without loading objects: the distinct (show id, movie id) pairs of the visible
    // files are the titles. Three files of one movie and two of one show give two rows, so 2. A
    // failed read counts as 0.
    NSFetchRequest request(MediaItemEntity::entityName);
    request.predicate = visible({group});
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"tvInfo.id", "movieInfo.id"};
    request.returnsDistinctResults = true;
    auto rows = fetchDictionaryRows(request, failureText);
    return rows ? int64_t(rows->size()) : 0;
}

std::optional<DisplayMediaItem> LocalDBManager::fetchCoverItem(const NSPredicate& group,
                                                               const std::string& failureText) {
    // Picks the newest visible file of the group that has a backdrop. The result is empty both
    // when no file has one and when the read fails.
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = visible({group, withBackdrop});
    request.sortDescriptors = {{"fileCreateDate", false}};
    request.fetchLimit = 1;
    std::optional<DisplayMediaItem> cover;
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<MediaItemEntity>(request, failureText);
        // The tile is made inside the block because it reads the managed row and the records
        // related to it.
        if (rows && !rows->empty()) cover = displayMediaItem(*rows->front(), false, MediaType::TV);
    });
    return cover;
}

// This count and the matching cover below are built from the same GroupConditions call, which
// keeps them about the same files. A change to a condition belongs there, not in one of the
// wrappers.
int64_t LocalDBManager::countTitlesGenre(const std::string& genre) {
    return countTitles(GroupConditions::genre(genre),
                       "Could not fetch all enabled media item entities count by genres ");
}
int64_t LocalDBManager::countTitlesRating(double minRating, double maxRating) {
    return countTitles(GroupConditions::rating(minRating, maxRating),
                       "Could not fetch all enabled media item entities count by rating range ");
}
int64_t LocalDBManager::countTitlesReleaseDate(const Date& minReleaseDate, const Date& maxReleaseDate) {
    return countTitles(GroupConditions::releaseDate(minReleaseDate, maxReleaseDate),
                       "Could not fetch all enabled media item entities count by release date range ");
}
int64_t LocalDBManager::countTitlesCertification(const std::string& certification) {
    return countTitles(GroupConditions::certification(certification),
                       "Could not fetch all enabled media item entities count by certification ");
}

std::optional<DisplayMediaItem> LocalDBManager::fetchCoverItemGenre(const std::string& genre) {
    return fetchCoverItem(GroupConditions::genre(genre),
                          "Could not fetch first enabled media item entity with backdrop image by genres ");
}
std::optional<DisplayMediaItem> LocalDBManager::fetchCoverItemRating(double minRating, double maxRating) {
    return fetchCoverItem(
        GroupConditions::rating(minRating, maxRating),
        "Could not fetch first enabled media item entities with backdrop image by rating range ");
}
std::optional<DisplayMediaItem> LocalDBManager::fetchCoverItemReleaseDate(const Date& minReleaseDate,
                                                                          const Date& maxReleaseDate) {
    return fetchCoverItem(
        GroupConditions::releaseDate(minReleaseDate, maxReleaseDate),
        "Could not fetch first enabled media item entities with backdrop image by release date range ");
}
std::optional<DisplayMediaItem>
LocalDBManager::fetchCoverItemCertification(const std::string& certification) {
    return fetchCoverItem(
        GroupConditions::certification(certification),
        "Could not fetch first enabled media item entities with backdrop image by certification ");
}

std::map<MediaType, int64_t> LocalDBManager::getDisplayMediaItemCount() {
    // All three kinds are entered with 0 up front, so the caller finds each key even after a
    // failed read.
    std::map<MediaType, int64_t> totals{{MediaType::TV, 0}, {MediaType::Movie, 0}, {MediaType::Video, 0}};
    const char* failure = "getDisplayMediaItemCount - Could not fetch distinct tv/movie/local id ";
    // The files of each kind as the home rows and their lists choose them (a title known from its
    // side files only counts as the movie or show it is shown as); each title once, however many
    // files it has, by its matched record, else its side-file record, else the file itself.
    struct Kind {
        // matched and sideFile are the paths of the two record ids, tried in that order before the
        // file's own id.
        MediaType type;
        NSPredicate files;
        const char *matched, *sideFile;
    };
    for (const auto& kind : {Kind{MediaType::TV, tvFilesCondition(true), "tvInfo.id", "localTVInfo.id"},
                             Kind{MediaType::Movie, movieFilesCondition(true), "movieInfo.id", "localMovieInfo.id"}}) {
        NSFetchRequest request(MediaItemEntity::entityName);
        request.predicate = kind.files;
        request.resultType = NSFetchRequestResultType::dictionaryResultType;
        request.propertiesToFetch = {"id", kind.matched, kind.sideFile};
        auto rows = fetchDictionaryRows(request, failure);
        // A failure stops the counting and returns what is known so far: if the movies fail, the
        // shows keep their count while movies and videos stay at 0.
        if (!rows) return totals;
        // Each file adds the first id it has, prefixed with the path it came from, so ids of
        // different columns cannot be mixed up. Two files with tvInfo.id X and one with only
        // localTVInfo.id Y leave "tvInfo.id:X" and "localTVInfo.id:Y", hence 2 titles. A null id
        // falls through to the next key.
        std::unordered_set<std::string> titles;
        for (const auto& row : *rows) {
            for (const char* key : {kind.matched, kind.sideFile, "id"})
                if (auto found = row.find(key); found != row.end())
                    if (auto text = sqlText(found->second)) {
                        titles.insert(std::string(key) + ":" + *text);
                        break;
                    }
        }
        totals[kind.type] = int64_t(titles.size());
    }
    // Every other video is one file: counted by rows, since many have no file facts to tell
    // them apart by.
    NSFetchRequest videos(MediaItemEntity::entityName);
    videos.predicate = videoFilesCondition(true);
    if (auto count = countRecords(videos, failure)) totals[MediaType::Video] = *count;
    return totals;
}

// ---- Groups --------------------------------------------------------------------------

namespace {

// The first value of each row, in row order.
template <class Value>
std::vector<Value> firstValues(const std::vector<NSDictionaryRow>& rows,
                               const std::vector<std::string>& paths,
                               const std::function<std::optional<Value>(const SQLValue&)>& read) {
    // The first path present in a row decides for it. The break comes even when read yields
    // nothing, so a later path is tried only if the earlier key is missing from the row
    // altogether. A row holding both a show's and a movie's value therefore gives just the first
    // listed one.
    std::vector<Value> values;
    for (const auto& row : rows)
        for (const auto& path : paths) {
            auto found = row.find(path);
            if (found == row.end()) continue;
            if (auto value = read(found->second)) values.push_back(*value);
            break;
        }
    return values;
}

// The defaults are also the answer after a failed read: a count of 0 and no cover, which
// completeGroup then turns down.
struct GroupTotals {
    int64_t count = 0;
    std::optional<DisplayMediaItem> cover;
};

// One SELECT of (group key, item row) pairs, with its parameters in order.
struct Members {
    // The text holds one placeholder for each entry of params, in the same order, so joining two
    // pieces means appending both members alike.
    std::string sql;
    std::vector<SQLValue> params;
};

// The arm's "SELECT <key>, t.pk FROM items t ... WHERE ..." for the item's movie and for its
// show, each with the visibility and `own` conditions added (an item met by both arms counts
// once all the same: its title is one pair, its row one cover candidate).
template <class Arm>
Result<Members> membersOfMovieOrShow(const NSEntityDescription& items, std::vector<NSPredicate> own,
                                     const Arm& arm) {
    Members members;
    for (const char* prefix : {"movieInfo", "tvInfo"}) {
        // The conditions are compiled for the table alias "t", so each arm has to select its items
        // under that name.
        auto where = LocalDBManager::visible(own).compile(items, "t");
        if (!where) return where.error();
        Result<Members> select = arm(std::string(prefix));
        if (!select) return select.error();
        if (!members.sql.empty()) members.sql += " UNION ALL ";
        // The condition is appended with AND, which obliges every arm to end in a WHERE clause of
        // its own.
        members.sql += select->sql + " AND " + where->sql;
        // The arm's parameters go in before those of the condition because its text comes first;
        // placeholders are bound by position, and the other order would hand values to the wrong
        // ones.
        members.params.insert(members.params.end(), select->params.begin(), select->params.end());
        members.params.insert(members.params.end(), where->params.begin(), where->params.end());
    }
    return members;
}

// The title counts and covers of all groups of a kind, in one statement over the members'
// rows: a title is its (show, movie) pair, as countTitles's distinct read tells them apart, and a
// group's cover is its newest file with a backdrop, ties by row, as fetchCoverItem picks it.
// `groupOf` maps a key of `members` to its group; keys it does not know are left out.
std::vector<GroupTotals>
readGroupTotals(LocalDBManager& store, NSManagedObjectContext& context, size_t groupCount,
                const std::function<Result<Members>(const NSEntityDescription&)>& makeMembers,
                const std::function<std::optional<size_t>(const SQLValue&)>& groupOf,
                const std::string& failureText) {
    // Every early return below hands back this list, so the result has groupCount entries in group
    // order whatever fails, and callers may index it by group.
    std::vector<GroupTotals> totals(groupCount);
    if (groupCount == 0) return totals;
    context.performAndWait([&] {
        const auto* items = context.model().entity(MediaItemEntity::entityName);
        if (!items) return;
        auto members = makeMembers(*items);
        if (!members) {
            CXLogger::error(failureText + members.error().localizedDescription());
            return;
        }
        // Ids are unique per record, so a present id stands for its row key; 0 is "no id".
        const std::string movie = quoted(MovieInfoEntity::entityName), show = quoted(TVInfoEntity::entityName);
        // The left joins keep items that have only a movie or only a show; an inner join would
        // lose them. The columns are read by number further down: 0 the key, 1 the show, 2 the
        // movie, 3 the item row, 4 its date, 5 whether there is a backdrop. Adding a column in the
        // middle shifts those numbers.
        const std::string sql =
            "WITH member(key, pk) AS (" + members->sql +
            ") SELECT m.key, iif(s.\"id\" IS NULL, 0, s.pk), iif(v.\"id\" IS NULL, 0, v.pk), t.pk, "
            "t.\"fileCreateDate\", v.\"backdropImage\" IS NOT NULL OR s.\"backdropImage\" IS NOT NULL FROM member m JOIN " +
            quoted(items->name) + " t ON t.pk = m.pk LEFT JOIN " + movie + " v ON v.pk = t.\"movieInfo\" LEFT JOIN " +
            show + " s ON s.pk = t.\"tvInfo\"";
        // The standard library has no hash for pairs. Multiplying the first key keeps (1, 2) and
        // (2, 1) apart: 1000003 ^ 2 is 1000001, while 2000006 ^ 1 is 2000007. Equal hashes would
        // cost time but not merge titles, since the set still compares the pairs.
        struct PairHash {
            size_t operator()(const std::pair<int64_t, int64_t>& p) const {
                return std::hash<int64_t>()(p.first * 1000003 ^ p.second);
            }
        };
        // One set per group, so a title with many files, or one met by both arms, is counted once
        // in each group it belongs to.
        std::vector<std::unordered_set<std::pair<int64_t, int64_t>, PairHash>> titles(groupCount);
        // The newest file with a backdrop: the first in fileCreateDate descending (absent dates
        // last), ties by row.
        struct Cover {
            int64_t pk = 0;
            std::optional<double> date;
        };
        std::vector<std::optional<Cover>> best(groupCount);
        std::optional<SQLValue> lastKey;
        std::optional<size_t> lastGroup;
        auto status = selectEach(context, sql, members->params, [&](SQLiteStatement& row) {
            // Rows of one key mostly come together: its group is looked up again only when it changes.
            SQLValue key = row.column(0);
            if (!lastKey || *lastKey != key) {
                lastGroup = groupOf(key);
                lastKey = std::move(key);
            }
            // An unknown key is passed over without ending the read. The bound is checked as well
            // because range keys are turned into an index without a lookup.
            if (!lastGroup || *lastGroup >= groupCount) return true;
            const size_t group = *lastGroup;
            // The title is counted before the backdrop test below; the other way round, titles
            // without a picture would be missing from the count.
            titles[group].emplace(sqlInteger(row.column(1)), sqlInteger(row.column(2)));
            if (sqlInteger(row.column(5)) == 0) return true;
            Cover cover{sqlInteger(row.column(3)), std::nullopt};
            if (SQLValue date = row.column(4); !isNull(date)) cover.date = sqlDouble(date);
            auto& current = best[group];
            // A dated file beats an undated one, a later date beats an earlier one, and on equal
            // dates, or with both absent, the lower row key wins. With row 9 dated 5, row 4 dated
            // 5 and row 1 undated, row 9 is taken first, row 4 replaces it by the tie, and row 1
            // changes nothing.
            const bool better = !current || (cover.date && (!current->date || *cover.date > *current->date)) ||
                                (cover.date == current->date && cover.pk < current->pk);
            if (better) current = cover;
            return true;
        });
        if (status) {
            CXLogger::error(failureText + status->localizedDescription());
            return;
        }
        std::vector<std::optional<int64_t>> coverKeys(groupCount);
        for (size_t group = 0; group < groupCount; ++group) {
            // The counts are set before the covers are loaded, so a failure from here on costs the
            // groups their pictures but not their place in the list.
            totals[group].count = int64_t(titles[group].size());
            if (best[group]) coverKeys[group] = best[group]->pk;
        }

        // All cover rows are fetched in one request, with their keys bound as a single JSON text:
        // rows 4 and 9 give "[4,9]". One file may be the cover of several groups, so a key can
        // occur more than once.
        std::string keys;
        for (const auto& key : coverKeys)
            if (key) keys += (keys.empty() ? "" : ",") + std::to_string(*key);
        if (keys.empty()) return;
        auto covers = MediaItemEntity::fetchRequest();
        covers.predicate =
            NSPredicate::sql("{self}.pk IN (SELECT value FROM json_each(?))", {"[" + keys + "]"});
        context.readTogether([&] {
            auto found = store.fetchEntities<MediaItemEntity>(covers, failureText);
            if (!found) return;
            EntityRows::prefetchTiles(context, *found);
            // The fetched rows come in no order that matches the groups, and one row can serve
            // several of them, so each group finds its cover by row key.
            std::map<int64_t, std::shared_ptr<MediaItemEntity>> byKey;
            for (const auto& row : *found)
                byKey[row->objectID().pk] = row;
            for (size_t group = 0; group < groupCount; ++group) {
                if (!coverKeys[group]) continue;
                auto row = byKey.find(*coverKeys[group]);
                if (row != byKey.end())
                    totals[group].cover = displayMediaItem(*row->second, false, MediaType::TV);
            }
        });
    });
    return totals;
}

// Groups keyed by their names' texts.
std::function<std::optional<size_t>(const SQLValue&)> namedGroup(const std::vector<std::string>& names) {
    // The returned function shares ownership of the map, so it stays valid after this function
    // ends and copying it does not copy the map. If a name occurs twice, emplace keeps the index
    // of the first.
    auto indexOf = std::make_shared<std::map<std::string, size_t>>();
    for (size_t i = 0; i < names.size(); ++i)
        indexOf->emplace(names[i], i);
    return [indexOf](const SQLValue& key) -> std::optional<size_t> {
        auto text = sqlText(key);
        // A key without text matches no group, the same as an unknown name.
        auto found = text ? indexOf->find(*text) : indexOf->end();
        if (found == indexOf->end()) return std::nullopt;
        return found->second;
    };
}

// The groups of half-open ranges [min, max) holding the movie's or the show's `attribute`.
std::vector<GroupTotals> readRangeTotals(LocalDBManager& store, NSManagedObjectContext& context,
                                         const std::vector<std::pair<double, double>>& ranges,
                                         const std::string& attribute, const std::string& failureText) {
    // The ranges travel as one JSON parameter; %.17g keeps every double exact.
    std::string json = "[";
    // The ranges (7, 8) and (8, 9) give "[[7,8],[8,9]]"; the comma is left out while the text is
    // still the lone "[". A number in %.17g takes at most 24 characters, so a pair needs no more
    // than 52 and the closing zero, which fits the 64.
    for (const auto& [min, max] : ranges) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s[%.17g,%.17g]", json.size() > 1 ? "," : "", min, max);
        json += pair;
    }
    json += "]";
    return readGroupTotals(
        store, context, ranges.size(),
        [&](const NSEntityDescription& items) {
            return membersOfMovieOrShow(items, {}, [&](const std::string& prefix) -> Result<Members> {
                auto value = sqlExpressionForKeyPath(items, "t", prefix + "." + attribute);
                if (!value) return value.error();
                // json_each numbers the array's elements from 0, so r.key is the index of the
                // range and needs no translation back. The lower bound belongs to a range and the
                // upper does not: with [7, 8) and [8, 9), a value of 8 lands in the second alone.
                return Members{"SELECT r.key, t.pk FROM " + quoted(items.name) + " t JOIN json_each(?) r ON " +
                                   *value + " >= json_extract(r.value, '$[0]') AND " + *value +
                                   " < json_extract(r.value, '$[1]') WHERE " + *value + " IS NOT NULL",
                               {SQLValue(json)}};
            });
        },
        [](const SQLValue& key) -> std::optional<size_t> { return size_t(sqlInteger(key)); }, failureText);
}

} // namespace

bool LocalDBManager::completeGroup(DisplayMediaItemGroup& group, int64_t count,
                                   const std::optional<DisplayMediaItem>& cover) {
    // Fills in the group and tells whether it deserves to be shown. A count of 3 without a cover
    // is kept with no picture, and 0 without a cover is dropped. A cover alone is also enough.
    group.count = count;
    if (cover) group.backgroundImage = cover->backdropImage;
    // A group whose titles all lack a backdrop is still a group: it shows without a picture.
    return cover || count > 0;
}

// Turns the averages found in the library into bands, each once, and reads the totals of all bands
// in one go. Averages for which ratingBand gives nothing are ignored.
std::vector<DisplayMediaItemGroup> LocalDBManager::makeScoreGroups(const std::vector<double>& voteAverages) {
    std::vector<DisplayMediaItemGroup> bands;
    std::vector<std::pair<double, double>> ranges;
    for (double average : voteAverages) {
        auto band = DisplayMediaItemGroup::ratingBand(average);
        if (!band) continue;
        if (std::any_of(bands.begin(), bands.end(),
                        [&](const auto& g) { return g.filterMinDoubleValue == band->filterMinDoubleValue; }))
            continue;
        // bands and ranges grow together because the totals come back by range index: totals[i]
        // belongs to bands[i]. Adding to one list alone would give groups the numbers of their
        // neighbours.
        ranges.emplace_back(*band->filterMinDoubleValue, *band->filterMaxDoubleValue);
        bands.push_back(std::move(*band));
    }
    auto totals = readRangeTotals(
        *this, *managedContext_, ranges, "voteAverage",
        "Could not fetch all enabled media item entities count and backdrop image by rating range ");
    std::vector<DisplayMediaItemGroup> groups;
    for (size_t i = 0; i < bands.size(); ++i)
        if (completeGroup(bands[i], totals[i].count, totals[i].cover)) groups.push_back(std::move(bands[i]));
    // Descending by name, so the order is that of the names as text, not of the numbers behind
    // them.
    sortByName(groups, false);
    return groups;
}

std::vector<DisplayMediaItemGroup> LocalDBManager::makeYearEraGroups(const std::vector<Date>& releaseDates) {
    std::vector<DisplayMediaItemGroup> eras;
    std::vector<std::pair<double, double>> ranges;
    // Read once, so that every date is placed against the same year even if the year turns during
    // the loop.
    const int64_t currentYear = year(Date::now());
    for (const auto& date : releaseDates) {
        auto era = DisplayMediaItemGroup::releaseEra(date, currentYear);
        if (!era) continue;
        // The start date alone identifies an era; later dates that fall in the same one add
        // nothing.
        if (std::any_of(eras.begin(), eras.end(),
                        [&](const auto& g) { return g.filterMinDateValue == era->filterMinDateValue; }))
            continue;
        // Dates are stored as seconds since 1970, as the per-era condition compares them.
        ranges.emplace_back(sqlDouble(toSQL(*era->filterMinDateValue)),
                            sqlDouble(toSQL(*era->filterMaxDateValue)));
        // Pushed in step with ranges, for the same index pairing that makeScoreGroups relies on.
        eras.push_back(std::move(*era));
    }
    auto totals = readRangeTotals(
        *this, *managedContext_, ranges, "releaseDate",
        "Could not fetch all enabled media item entities count and backdrop image by release date range ");
    std::vector<DisplayMediaItemGroup> groups;
    for (size_t i = 0; i < eras.size(); ++i)
        if (completeGroup(eras[i], totals[i].count, totals[i].cover)) groups.push_back(std::move(eras[i]));
    sortByName(groups, false);
    return groups;
}

// Finds the values that occur for the kind, makes a group of each, drops those without titles, and
// cuts the list at the end. The blocks opened by the helpers it calls nest inside this one on the
// same context.
std::vector<DisplayMediaItemGroup> LocalDBManager::getDisplayMediaItemGroup(MediaGroupType type,
                                                                            int64_t limit, bool fetchAll) {
    std::vector<DisplayMediaItemGroup> groups;
    // A genre or certification group is named by its text and filters by it; empty texts name none.
    auto addNamedGroup = [&](const std::string& text, int64_t count,
                             const std::optional<DisplayMediaItem>& cover) {
        if (text.empty()) return;
        DisplayMediaItemGroup group;
        group.type = type;
        group.name = text;
        group.filterStringValue = text;
        if (completeGroup(group, count, cover)) groups.push_back(std::move(group));
    };
    managedContext_->performAndWait([&] {
        if (type == MediaGroupType::Genres) {
            // The names come from the genre records themselves, so some may belong to no visible
            // file. Such a name gets a count of 0 and no cover, and completeGroup drops it.
            NSFetchRequest request(GenresInfoEntity::entityName);
            request.predicate = NSPredicate::isNotNull("name");
            request.sortDescriptors = {{"name", true}};
            request.resultType = NSFetchRequestResultType::dictionaryResultType;
            request.propertiesToFetch = {"name"};
            request.returnsDistinctResults = true;
            auto rows = fetchDictionaryRows(
                request, "getDisplayMediaItemGroup - Could not fetch distinct genres name ");
            if (!rows) return;
            auto names =
                firstValues<std::string>(*rows, {"name"}, [](const SQLValue& v) { return sqlText(v); });
            // The titles of each name, through every genre record of that name, as the
            // per-genre condition matches them.
            auto totals = readGroupTotals(
                *this, *managedContext_, names.size(),
                [](const NSEntityDescription& items) {
                    return membersOfMovieOrShow(
                        items, {NSPredicate::isNotNull("fileSourceID")},
                        [&](const std::string& prefix) -> Result<Members> {
                            // Movies and shows have separate link tables, in which j.a is the
                            // genre and j.b the movie or show.
                            const std::string joinTable =
                                prefix == "movieInfo" ? "GenresInfoEntity_movies" : "GenresInfoEntity_tvs";
                            // An item yields a pair for each of its genres: a movie under "Action"
                            // and "Drama" counts in both. Two genre records that are both named
                            // "Action" yield the same key, so their titles join in one group, each
                            // counted once.
                            return Members{"SELECT g.\"name\", t.pk FROM " + quoted(items.name) + " t JOIN " +
                                               quoted(joinTable) + " j ON j.b = t." + quoted(prefix) + " JOIN " +
                                               quoted(GenresInfoEntity::entityName) +
                                               " g ON g.pk = j.a WHERE g.\"name\" IS NOT NULL",
                                           {}};
                        });
                },
                namedGroup(names),
                "Could not fetch all enabled media item entities count and backdrop image by genres ");
            // Follows the order of the fetch, which is sorted by name; genres are not sorted again
            // below.
            for (size_t i = 0; i < names.size(); ++i)
                addNamedGroup(names[i], totals[i].count, totals[i].cover);
            return;
        }

        auto path = [](const char* prefix, const char* attribute) { return std::string(prefix) + attribute; };
        // Any kind other than genres, ratings and release dates is handled as certifications, here
        // and in the last branch below.
        const char* attribute = type == MediaGroupType::Rating        ? "voteAverage"
                                : type == MediaGroupType::ReleaseDate ? "releaseDate"
                                                                      : "certification";
        // The show's path stands first, and firstValues takes the first one present, so an item
        // with both records is represented by its show's value.
        const std::vector<std::string> paths = {path("tvInfo.", attribute), path("movieInfo.", attribute)};
        // Ratings have to be above 0, so items rated 0 in both records give no band; for the other
        // kinds it is enough that a value exists.
        NSPredicate present =
            type == MediaGroupType::Rating
                ? NSPredicate::orPredicate({NSPredicate::compare(paths[0], NSComparison::greater, 0.0),
                                            NSPredicate::compare(paths[1], NSComparison::greater, 0.0)})
                : NSPredicate::orPredicate(
                      {NSPredicate::isNotNull(paths[0]), NSPredicate::isNotNull(paths[1])});
        // The values are read through the visible items and not from the movie and show records,
        // so a value found only on hidden files opens no group.
        NSFetchRequest request(MediaItemEntity::entityName);
        request.predicate = visible({present, NSPredicate::isNotNull("fileSourceID")});
        request.resultType = NSFetchRequestResultType::dictionaryResultType;
        request.propertiesToFetch = paths;
        request.returnsDistinctResults = true;
        auto rows =
            fetchDictionaryRows(request, "getDisplayMediaItemGroup - Could not fetch distinct values ");
        if (!rows) return;
        if (type == MediaGroupType::Rating) {
            groups = makeScoreGroups(firstValues<double>(
                *rows, paths, [](const SQLValue& v) { return std::optional<double>(sqlDouble(v)); }));
        } else if (type == MediaGroupType::ReleaseDate) {
            groups = makeYearEraGroups(
                firstValues<Date>(*rows, paths, [](const SQLValue& v) { return sqlDate(v); }));
        } else {
            // The read is distinct by (show, movie) pair, not by text: a show and a movie both
            // marked "PG" come as two rows. The set folds them into one name, so each name has one
            // index in namedGroup.
            auto texts = firstValues<std::string>(*rows, paths, [](const SQLValue& v) { return sqlText(v); });
            const std::set<std::string> distinct(texts.begin(), texts.end());
            const std::vector<std::string> names(distinct.begin(), distinct.end());
            auto totals = readGroupTotals(
                *this, *managedContext_, names.size(),
                [&](const NSEntityDescription& items) {
                    return membersOfMovieOrShow(items, {}, [&](const std::string& prefix) -> Result<Members> {
                        // The expression selected as the key is the certification's own text,
                        // which namedGroup matches exactly against the names gathered above.
                        auto value = sqlExpressionForKeyPath(items, "t", prefix + "." + attribute);
                        if (!value) return value.error();
                        return Members{"SELECT " + *value + ", t.pk FROM " + quoted(items.name) + " t WHERE " +
                                           *value + " IS NOT NULL",
                                       {}};
                    });
                },
                namedGroup(names),
                "Could not fetch all enabled media item entities count and backdrop image by certification ");
            for (size_t i = 0; i < names.size(); ++i)
                addNamedGroup(names[i], totals[i].count, totals[i].cover);
            // The set had them in plain text order; this sort compares the composed forms, as the
            // other groups' sorts do.
            sortByName(groups, true);
        }
    });
    // The cut comes after the sort, so the first groups of the final order remain: 8 groups with a
    // limit of 5 leave the first 5. A limit of 0 or less means no limit, as does fetchAll.
    if (!fetchAll && limit >= 1 && groups.size() > size_t(limit)) groups.resize(size_t(limit));
    return groups;
}
