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

} // namespace

bool LocalDBManager::completeGroup(DisplayMediaItemGroup& group, int64_t count,
                                   const std::optional<DisplayMediaItem>& cover) {
    group.count = count;
    if (cover) group.backgroundImage = cover->backdropImage;
    // A group whose titles all lack a backdrop is still a group: it shows without a picture.
    return cover || count > 0;
}

std::vector<DisplayMediaItemGroup> LocalDBManager::makeScoreGroups(const std::vector<double>& voteAverages) {
    std::vector<DisplayMediaItemGroup> groups;
    for (double average : voteAverages) {
        auto band = DisplayMediaItemGroup::ratingBand(average);
        if (!band) continue;
        if (std::any_of(groups.begin(), groups.end(),
                        [&](const auto& g) { return g.filterMinDoubleValue == band->filterMinDoubleValue; }))
            continue;
        double min = *band->filterMinDoubleValue, max = *band->filterMaxDoubleValue;
        if (completeGroup(*band, countTitlesRating(min, max), fetchCoverItemRating(min, max)))
            groups.push_back(std::move(*band));
    }
    sortByName(groups, false);
    return groups;
}

std::vector<DisplayMediaItemGroup> LocalDBManager::makeYearEraGroups(const std::vector<Date>& releaseDates) {
    std::vector<DisplayMediaItemGroup> groups;
    const int64_t currentYear = year(Date::now());
    for (const auto& date : releaseDates) {
        auto era = DisplayMediaItemGroup::releaseEra(date, currentYear);
        if (!era) continue;
        if (std::any_of(groups.begin(), groups.end(),
                        [&](const auto& g) { return g.filterMinDateValue == era->filterMinDateValue; }))
            continue;
        const Date from = *era->filterMinDateValue, to = *era->filterMaxDateValue;
        if (completeGroup(*era, countTitlesReleaseDate(from, to), fetchCoverItemReleaseDate(from, to)))
            groups.push_back(std::move(*era));
    }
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
            for (const auto& name :
                 firstValues<std::string>(*rows, {"name"}, [](const SQLValue& v) { return sqlText(v); })) {
                addNamedGroup(name, countTitlesGenre(name), fetchCoverItemGenre(name));
            }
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
            for (const auto& text : std::set<std::string>(texts.begin(), texts.end())) {
                addNamedGroup(text, countTitlesCertification(text), fetchCoverItemCertification(text));
            }
            sortByName(groups, true);
        }
    });
    if (!fetchAll && limit >= 1 && groups.size() > size_t(limit)) groups.resize(size_t(limit));
    return groups;
}
