// Library groups (genres, rating bands, release eras, certifications): their members, title
// counts and covers, the groups of one kind, and the library's totals.

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/GroupConditions.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

using Rows = std::vector<std::shared_ptr<MediaItemEntity>>;

// One row per movie and per show, the first met; every row with neither.
Rows oneRowPerTitle(const Rows& rows) {
    std::set<UUID> seen;
    Rows kept;
    for (const auto& row : rows) {
        auto movie = row->movieInfo();
        auto show = row->tvInfo();
        auto id = movie ? movie->id() : show ? show->id() : std::nullopt;
        if (id && !seen.insert(*id).second) continue;
        kept.push_back(row);
    }
    return kept;
}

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
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        auto x = precomposedStringWithCanonicalMapping(a.name),
             y = precomposedStringWithCanonicalMapping(b.name);
        return ascending ? x < y : y < x;
    });
}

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
        if (!rows) return;
        managedContext_->readTogether([&] {
            EntityRows::prefetchTiles(*managedContext_, *rows);
            // A genre shows a collection as one tile; the other kinds list each movie, as they count it.
            tiles = distinctTiles(groupIntoCollection ? uniqueTitleEntities(*rows) : oneRowPerTitle(*rows),
                                  groupIntoCollection);
        });
    });
    return sortDisplayMediaItems(std::move(tiles), sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItemsGenre(const std::string& genre,
                                                                          MediaSortType sortType,
                                                                          MediaSortOrderType orderType) {
    return fetchDisplayMediaItems(fetchAllEnabledMediaItemEntitiesGenreName(genre), true, sortType,
                                  orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchDisplayMediaItemsRating(double minRating, double maxRating,
                                                                           MediaSortType sortType,
                                                                           MediaSortOrderType orderType) {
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
    auto credited = fetchCreditDisplayMediaItems(personID);
    // A credited show is listed once, not again through the seasons and episodes it was credited for.
    std::set<UUID> shows;
    for (const auto& tile : credited)
        if (tile.type == MediaType::TV && tile.tvID) shows.insert(*tile.tvID);
    std::vector<DisplayMediaItem> tiles;
    std::set<std::string> seen;
    for (auto& tile : credited) {
        const bool part = tile.type == MediaType::TVSeason || tile.type == MediaType::TVEpisode;
        if (part && tile.tvID && shows.contains(*tile.tvID)) continue;
        if (tile.compareString && !seen.insert(*tile.compareString).second) continue;
        tiles.push_back(std::move(tile));
    }
    return sortDisplayMediaItems(std::move(tiles), sortType, orderType);
}

// ---- Counts and covers -----------------------------------------------------------------

int64_t LocalDBManager::countTitles(const NSPredicate& group, const std::string& failureText) {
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
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = visible({group, withBackdrop});
    request.sortDescriptors = {{"fileCreateDate", false}};
    request.fetchLimit = 1;
    std::optional<DisplayMediaItem> cover;
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<MediaItemEntity>(request, failureText);
        if (rows && !rows->empty()) cover = displayMediaItem(*rows->front(), false, MediaType::TV);
    });
    return cover;
}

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
    std::map<MediaType, int64_t> totals{{MediaType::TV, 0}, {MediaType::Movie, 0}, {MediaType::Video, 0}};
    const char* failure = "getDisplayMediaItemCount - Could not fetch distinct tv/movie/local id ";
    auto ofKind = [](const char* word) {
        return visible(
            {NSPredicate::isNotNull("fileSourceID"),
             NSPredicate::compare("type", NSComparison::equal, std::string(word), NSCaseInsensitive)});
    };
    // Shows and movies count once each, however many files they have.
    for (auto [type, path, word] : {std::tuple{MediaType::TV, "tvInfo.id", "tv"},
                                    std::tuple{MediaType::Movie, "movieInfo.id", "movie"}}) {
        NSFetchRequest request(MediaItemEntity::entityName);
        request.predicate = ofKind(word);
        request.resultType = NSFetchRequestResultType::dictionaryResultType;
        request.propertiesToFetch = {path};
        request.returnsDistinctResults = true;
        auto rows = fetchDictionaryRows(request, failure);
        if (!rows) return totals;
        totals[type] = int64_t(rows->size());
    }
    // Every other video is one file: counted by rows, since many have no file facts to tell
    // them apart by.
    NSFetchRequest videos(MediaItemEntity::entityName);
    videos.predicate = ofKind("video");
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

// The values a row holds under these paths (its movie's and its show's), as numbers.
std::vector<double> numbersOf(const NSDictionaryRow& row, const std::vector<std::string>& paths) {
    std::vector<double> numbers;
    for (const auto& path : paths)
        if (auto found = row.find(path); found != row.end()) numbers.push_back(sqlDouble(found->second));
    return numbers;
}

// The groups whose half-open range [min, max) holds one of the row's values.
void rangesHolding(const NSDictionaryRow& row, const std::vector<std::string>& paths,
                   const std::vector<std::pair<double, double>>& ranges, std::vector<size_t>& groups) {
    for (double value : numbersOf(row, paths))
        for (size_t i = 0; i < ranges.size(); ++i)
            if (value >= ranges[i].first && value < ranges[i].second) groups.push_back(i);
}

// Never destroyed: a group read on the store's queue may still be running while the process exits.
const std::vector<std::string>& voteAveragePaths = *new std::vector<std::string>{"movieInfo.voteAverage", "tvInfo.voteAverage"};
const std::vector<std::string>& releaseDatePaths = *new std::vector<std::string>{"movieInfo.releaseDate", "tvInfo.releaseDate"};

struct GroupTotals {
    int64_t count = 0;
    std::optional<DisplayMediaItem> cover;
};

// The title counts and covers of all groups of a kind, read together: every visible item among
// `candidates`, newest file first, goes into the groups `groupsOf` finds from its row ("self", the
// title ids and backdrops, and `properties`). The same answers as countTitles and fetchCoverItem
// give group by group, in two statements for the kind instead of two per group.
std::vector<GroupTotals>
readGroupTotals(LocalDBManager& store, NSManagedObjectContext& context, size_t groupCount,
                const NSPredicate& candidates, const std::vector<std::string>& properties,
                const std::function<void(const NSDictionaryRow&, std::vector<size_t>&)>& groupsOf,
                const std::string& failureText) {
    std::vector<GroupTotals> totals(groupCount);
    if (groupCount == 0) return totals;
    NSFetchRequest request(MediaItemEntity::entityName);
    request.predicate = LocalDBManager::visible({candidates});
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"self", "tvInfo.id", "movieInfo.id", "movieInfo.backdropImage",
                                 "tvInfo.backdropImage"};
    request.propertiesToFetch.insert(request.propertiesToFetch.end(), properties.begin(), properties.end());
    // fetchCoverItem's order, ties by row as there, so the first item with a backdrop is its cover.
    request.sortDescriptors = {{"fileCreateDate", false}};
    context.performAndWait([&] {
        auto rows = store.fetchDictionaryRows(request, failureText);
        if (!rows) return;
        auto text = [](const NSDictionaryRow& row, const char* key) -> std::optional<std::string> {
            auto found = row.find(key);
            return found == row.end() ? std::nullopt : sqlText(found->second);
        };
        // A title is its (show, movie) pair, as countTitles's distinct read tells them apart.
        std::vector<std::set<std::pair<std::optional<std::string>, std::optional<std::string>>>> titles(
            groupCount);
        std::vector<std::optional<int64_t>> coverKeys(groupCount);
        std::vector<size_t> groups;
        for (const auto& row : *rows) {
            groups.clear();
            groupsOf(row, groups);
            if (groups.empty()) continue;
            auto title = std::pair{text(row, "tvInfo.id"), text(row, "movieInfo.id")};
            const bool backdrop =
                row.contains("movieInfo.backdropImage") || row.contains("tvInfo.backdropImage");
            for (size_t group : groups) {
                titles[group].insert(title);
                if (backdrop && !coverKeys[group]) coverKeys[group] = sqlInteger(row.at("self"));
            }
        }
        for (size_t group = 0; group < groupCount; ++group)
            totals[group].count = int64_t(titles[group].size());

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

} // namespace

bool LocalDBManager::completeGroup(DisplayMediaItemGroup& group, int64_t count,
                                   const std::optional<DisplayMediaItem>& cover) {
    group.count = count;
    if (cover) group.backgroundImage = cover->backdropImage;
    // A group whose titles all lack a backdrop is still a group: it shows without a picture.
    return cover || count > 0;
}

std::vector<DisplayMediaItemGroup> LocalDBManager::makeScoreGroups(const std::vector<double>& voteAverages) {
    std::vector<DisplayMediaItemGroup> bands;
    std::vector<std::pair<double, double>> ranges;
    for (double average : voteAverages) {
        auto band = DisplayMediaItemGroup::ratingBand(average);
        if (!band) continue;
        if (std::any_of(bands.begin(), bands.end(),
                        [&](const auto& g) { return g.filterMinDoubleValue == band->filterMinDoubleValue; }))
            continue;
        ranges.emplace_back(*band->filterMinDoubleValue, *band->filterMaxDoubleValue);
        bands.push_back(std::move(*band));
    }
    auto totals = readGroupTotals(
        *this, *managedContext_, bands.size(),
        NSPredicate::orPredicate(
            {NSPredicate::isNotNull(voteAveragePaths[0]), NSPredicate::isNotNull(voteAveragePaths[1])}),
        voteAveragePaths,
        [&](const NSDictionaryRow& row, std::vector<size_t>& groups) {
            rangesHolding(row, voteAveragePaths, ranges, groups);
        },
        "Could not fetch all enabled media item entities count and backdrop image by rating range ");
    std::vector<DisplayMediaItemGroup> groups;
    for (size_t i = 0; i < bands.size(); ++i)
        if (completeGroup(bands[i], totals[i].count, totals[i].cover)) groups.push_back(std::move(bands[i]));
    sortByName(groups, false);
    return groups;
}

std::vector<DisplayMediaItemGroup> LocalDBManager::makeYearEraGroups(const std::vector<Date>& releaseDates) {
    std::vector<DisplayMediaItemGroup> eras;
    std::vector<std::pair<double, double>> ranges;
    const int64_t currentYear = year(Date::now());
    for (const auto& date : releaseDates) {
        auto era = DisplayMediaItemGroup::releaseEra(date, currentYear);
        if (!era) continue;
        if (std::any_of(eras.begin(), eras.end(),
                        [&](const auto& g) { return g.filterMinDateValue == era->filterMinDateValue; }))
            continue;
        // Dates are stored as seconds since 1970, as the per-era condition compares them.
        ranges.emplace_back(sqlDouble(toSQL(*era->filterMinDateValue)),
                            sqlDouble(toSQL(*era->filterMaxDateValue)));
        eras.push_back(std::move(*era));
    }
    auto totals = readGroupTotals(
        *this, *managedContext_, eras.size(),
        NSPredicate::orPredicate(
            {NSPredicate::isNotNull(releaseDatePaths[0]), NSPredicate::isNotNull(releaseDatePaths[1])}),
        releaseDatePaths,
        [&](const NSDictionaryRow& row, std::vector<size_t>& groups) {
            rangesHolding(row, releaseDatePaths, ranges, groups);
        },
        "Could not fetch all enabled media item entities count and backdrop image by release date range ");
    std::vector<DisplayMediaItemGroup> groups;
    for (size_t i = 0; i < eras.size(); ++i)
        if (completeGroup(eras[i], totals[i].count, totals[i].cover)) groups.push_back(std::move(eras[i]));
    sortByName(groups, false);
    return groups;
}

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
            std::map<std::string, size_t> indexOf;
            for (size_t i = 0; i < names.size(); ++i)
                indexOf.emplace(names[i], i);
            // The titles of each name, through every genre record of that name, as the
            // per-genre condition matches them.
            std::unordered_map<int64_t, std::vector<size_t>> movieGroups, showGroups;
            NSFetchRequest records(GenresInfoEntity::entityName);
            records.predicate = NSPredicate::isNotNull("name");
            auto genres = fetchEntities<GenresInfoEntity>(
                records, "getDisplayMediaItemGroup - Could not fetch genres ");
            if (!genres) return;
            std::vector<std::shared_ptr<NSManagedObject>> sources(genres->begin(), genres->end());
            for (auto [relationship, into] :
                 {std::pair{"movies", &movieGroups}, std::pair{"tvs", &showGroups}}) {
                auto members = managedContext_->membersOfEach(sources, relationship);
                if (!members) {
                    logged(members.error(), "getDisplayMediaItemGroup - Could not fetch titles of genres ");
                    return;
                }
                for (size_t g = 0; g < sources.size(); ++g) {
                    auto index = indexOf.find((*genres)[g]->name().value_or(""));
                    if (index == indexOf.end()) continue;
                    for (const auto& title : (*members)[g])
                        (*into)[title->objectID().pk].push_back(index->second);
                }
            }
            auto totals = readGroupTotals(
                *this, *managedContext_, names.size(), NSPredicate::isNotNull("fileSourceID"),
                {"movieInfo", "tvInfo"},
                [&](const NSDictionaryRow& row, std::vector<size_t>& groups) {
                    for (auto [path, from] :
                         {std::pair{"movieInfo", &movieGroups}, std::pair{"tvInfo", &showGroups}}) {
                        auto key = row.find(path);
                        if (key == row.end()) continue;
                        auto found = from->find(sqlInteger(key->second));
                        if (found != from->end())
                            groups.insert(groups.end(), found->second.begin(), found->second.end());
                    }
                },
                "Could not fetch all enabled media item entities count and backdrop image by genres ");
            for (size_t i = 0; i < names.size(); ++i)
                addNamedGroup(names[i], totals[i].count, totals[i].cover);
            return;
        }

        auto path = [](const char* prefix, const char* attribute) { return std::string(prefix) + attribute; };
        const char* attribute = type == MediaGroupType::Rating        ? "voteAverage"
                                : type == MediaGroupType::ReleaseDate ? "releaseDate"
                                                                      : "certification";
        const std::vector<std::string> paths = {path("tvInfo.", attribute), path("movieInfo.", attribute)};
        NSPredicate present =
            type == MediaGroupType::Rating
                ? NSPredicate::orPredicate({NSPredicate::compare(paths[0], NSComparison::greater, 0.0),
                                            NSPredicate::compare(paths[1], NSComparison::greater, 0.0)})
                : NSPredicate::orPredicate(
                      {NSPredicate::isNotNull(paths[0]), NSPredicate::isNotNull(paths[1])});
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
            auto texts = firstValues<std::string>(*rows, paths, [](const SQLValue& v) { return sqlText(v); });
            const std::set<std::string> distinct(texts.begin(), texts.end());
            const std::vector<std::string> names(distinct.begin(), distinct.end());
            std::map<std::string, size_t> indexOf;
            for (size_t i = 0; i < names.size(); ++i)
                indexOf.emplace(names[i], i);
            auto totals = readGroupTotals(
                *this, *managedContext_, names.size(),
                NSPredicate::orPredicate(
                    {NSPredicate::isNotNull(paths[0]), NSPredicate::isNotNull(paths[1])}),
                paths,
                [&](const NSDictionaryRow& row, std::vector<size_t>& groups) {
                    for (const auto& path : paths) {
                        auto value = row.find(path);
                        if (value == row.end()) continue;
                        auto text = sqlText(value->second);
                        auto found = text ? indexOf.find(*text) : indexOf.end();
                        if (found != indexOf.end()) groups.push_back(found->second);
                    }
                },
                "Could not fetch all enabled media item entities count and backdrop image by certification ");
            for (size_t i = 0; i < names.size(); ++i)
                addNamedGroup(names[i], totals[i].count, totals[i].cover);
            sortByName(groups, true);
        }
    });
    if (!fetchAll && limit >= 1 && groups.size() > size_t(limit)) groups.resize(size_t(limit));
    return groups;
}
