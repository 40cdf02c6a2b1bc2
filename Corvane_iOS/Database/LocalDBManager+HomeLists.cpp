// The tile lists of the home screen's rows and of the list screens behind them.

#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Rows = std::vector<std::shared_ptr<MediaItemEntity>>;

struct TileRules {
    bool oneRowPerTitle = false;
    // Skip a row (watched and unwatched rows: a show counts only as a whole).
    std::function<bool(const MediaItemEntity&)> skip;
    // Make the tile; absent when the row gives none.
    std::function<std::optional<DisplayMediaItem>(const MediaItemEntity&)> tile;
};

std::vector<DisplayMediaItem> tilesOf(Rows rows, const TileRules& rules, size_t limit, bool fetchAll,
                                      MediaSortType sortType, MediaSortOrderType orderType) {
    if (rules.oneRowPerTitle) rows = uniqueTitleEntities(rows);
    rows = sortMediaItemEntities(std::move(rows), sortType, orderType);
    std::vector<DisplayMediaItem> tiles;
    // Growing the list would copy every tile made so far.
    tiles.reserve(fetchAll ? rows.size() : std::min(rows.size(), limit));
    std::set<std::string> seen;
    for (const auto& row : rows) {
        if (rules.skip && rules.skip(*row)) continue;
        if (!fetchAll && tiles.size() >= limit) break;
        auto tile = rules.tile(*row);
        if (!tile) continue;
        // Tiles without an identity cannot repeat one another.
        if (tile->compareString && !seen.insert(*tile->compareString).second) continue;
        tiles.push_back(std::move(*tile));
    }
    return tiles;
}

std::optional<DisplayMediaItem> titleTile(const MediaItemEntity& row) {
    return displayMediaItem(row, true, MediaType::TV);
}

// Every movie of the row's collection passes `movieKeeps`; true without a collection.
bool wholeCollection(const MediaItemEntity& row, const std::function<bool(const Rows&)>& movieKeeps) {
    auto movie = row.movieInfo();
    auto collection = movie ? movie->collection() : nullptr;
    if (!collection) return true;
    for (const auto& other : collection->movies())
        if (!movieKeeps(other->mediaItems())) return false;
    return true;
}

bool anyOfShow(const MediaItemEntity& row, const std::function<bool(const MediaItemEntity&)>& test) {
    auto show = row.tvInfo();
    if (!show) return false;
    auto files = show->mediaItems();
    return std::any_of(files.begin(), files.end(), [&](const auto& file) { return test(*file); });
}

// One block on the context: the source read, the titles kept, sorted and made into tiles.
std::vector<DisplayMediaItem> homeRow(LocalDBManager& manager,
                                      const std::function<LocalDBManager::MediaItemEntities()>& source,
                                      const TileRules& rules, int64_t limit, bool fetchAll,
                                      MediaSortType sortType, MediaSortOrderType orderType) {
    std::vector<DisplayMediaItem> tiles;
    // A negative limit asks for every tile.
    const bool all = fetchAll || limit < 0;
    auto ctx = manager.managedContext();
    ctx->performAndWait([&] {
        ctx->readTogether([&] {
            auto rows = source();
            if (!rows) return;
            EntityRows::prefetchTiles(*ctx, *rows);
            tiles = tilesOf(std::move(*rows), rules, all ? 0 : size_t(limit), all, sortType, orderType);
        });
    });
    return tiles;
}

} // namespace

std::vector<DisplayMediaItem> LocalDBManager::fetchRecentlyPlayedDisplayItems(int64_t limit, bool fetchAll,
                                                                              MediaSortType sortType,
                                                                              MediaSortOrderType orderType) {
    return homeRow(
        *this, [this] { return fetchAllPlayedMediaItemEntities(); },
        {false, nullptr, [](const MediaItemEntity& row) { return recentlyPlayedDisplayMediaItem(row); }},
        limit, fetchAll, sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchRecentlyAddedDisplayItems(int64_t limit, bool fetchAll,
                                                                             MediaSortType sortType,
                                                                             MediaSortOrderType orderType) {
    if (fetchAll || limit < 0 || sortType != MediaSortType::dateAdded ||
        orderType != MediaSortOrderType::descending)
        return homeRow(
            *this, [this] { return fetchAllEnabledMediaItemEntities(true); }, {true, nullptr, titleTile},
            limit, fetchAll, sortType, orderType);

    // The home screen's row, newest first: the titles are picked from ids alone, so that only the
    // rows that become tiles are loaded (the library may hold tens of thousands).
    NSFetchRequest request(MediaItemEntity::entityName);
    request.predicate = visible({NSPredicate::isNotNull("fileSourceID")});
    request.sortDescriptors = {{"fileCreateDate", false}};
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"id", "movieInfo.id", "movieInfo.collection.id", "tvInfo.id"};
    std::vector<DisplayMediaItem> tiles;
    managedContext_->performAndWait([&] {
        auto rows = fetchDictionaryRows(request, "Could not fetch all enabled media item entities ");
        if (!rows) return;
        // One file per show, per collection and per movie outside one, as uniqueTitleEntities keeps.
        std::set<std::string> titles;
        std::vector<UUID> firstOfTitle;
        auto text = [](const NSDictionaryRow& row, const char* key) -> std::optional<std::string> {
            auto found = row.find(key);
            return found == row.end() ? std::nullopt : sqlText(found->second);
        };
        for (const auto& row : *rows) {
            auto id = text(row, "id");
            if (!id) continue;
            std::optional<std::string> title;
            if (auto movie = text(row, "movieInfo.id")) {
                auto collection = text(row, "movieInfo.collection.id");
                title = collection ? "c" + *collection : "m" + *movie;
            } else if (auto show = text(row, "tvInfo.id")) {
                title = "s" + *show;
            }
            if (title && !titles.insert(*title).second) continue;
            if (auto uuid = UUID::fromString(*id)) firstOfTitle.push_back(*uuid);
        }
        // Tiles of different files may still be one tile: read on until there are enough.
        std::set<std::string> seen;
        const size_t wanted = size_t(limit), chunk = std::max<size_t>(wanted * 2, 16);
        for (size_t start = 0; start < firstOfTitle.size() && tiles.size() < wanted; start += chunk) {
            std::vector<UUID> ids(firstOfTitle.begin() + long(start),
                                  firstOfTitle.begin() + long(std::min(firstOfTitle.size(), start + chunk)));
            auto entities = fetchAllEnabledMediaItemEntitiesIDs(ids);
            if (!entities) return;
            std::map<UUID, std::shared_ptr<MediaItemEntity>> byId;
            for (const auto& entity : *entities)
                if (auto id = entity->id()) byId[*id] = entity;
            for (const auto& id : ids) {
                if (tiles.size() >= wanted) break;
                auto entity = byId.find(id);
                if (entity == byId.end()) continue;
                auto tile = titleTile(*entity->second);
                if (!tile || (tile->compareString && !seen.insert(*tile->compareString).second)) continue;
                tiles.push_back(std::move(*tile));
            }
        }
    });
    return tiles;
}

std::vector<DisplayMediaItem> LocalDBManager::fetchMovieDisplayItems(int64_t limit, bool fetchAll,
                                                                     MediaSortType sortType,
                                                                     MediaSortOrderType orderType) {
    return homeRow(
        *this, [this] { return fetchAllMovieMediaItemEntities(true); }, {true, nullptr, titleTile}, limit,
        fetchAll, sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchTVShowDisplayItems(int64_t limit, bool fetchAll,
                                                                      MediaSortType sortType,
                                                                      MediaSortOrderType orderType) {
    return homeRow(
        *this, [this] { return fetchAllTVMediaItemEntities(true); }, {true, nullptr, titleTile}, limit,
        fetchAll, sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchOtherDisplayItems(int64_t limit, bool fetchAll,
                                                                     MediaSortType sortType,
                                                                     MediaSortOrderType orderType) {
    return homeRow(
        *this, [this] { return fetchAllVideoMediaItemEntities(true); }, {false, nullptr, titleTile}, limit,
        fetchAll, sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchWatchedDisplayItems(int64_t limit, bool fetchAll,
                                                                       MediaSortType sortType,
                                                                       MediaSortOrderType orderType) {
    TileRules rules;
    // A show is in the row only once every file of it is watched.
    rules.skip = [](const MediaItemEntity& row) {
        return anyOfShow(row, [](const MediaItemEntity& file) { return !file.watched(); });
    };
    // A collection's tile only when each of its movies has a watched file.
    rules.tile = [](const MediaItemEntity& row) {
        bool asCollection = wholeCollection(row, [](const Rows& files) {
            return std::any_of(files.begin(), files.end(), [](const auto& f) { return f->watched(); });
        });
        return displayMediaItem(row, asCollection, MediaType::TV);
    };
    return homeRow(
        *this, [this] { return fetchAllWatchedMediaItemEntities(true); }, rules, limit, fetchAll, sortType,
        orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchUnwatchedDisplayItems(int64_t limit, bool fetchAll,
                                                                         MediaSortType sortType,
                                                                         MediaSortOrderType orderType) {
    TileRules rules;
    // A show is in the row only while none of its files was started.
    rules.skip = [](const MediaItemEntity& row) {
        return anyOfShow(row, [](const MediaItemEntity& file) { return file.progress() > 0; });
    };
    rules.tile = [](const MediaItemEntity& row) {
        bool asCollection = wholeCollection(row, [](const Rows& files) {
            return std::none_of(files.begin(), files.end(), [](const auto& f) { return f->progress() > 0; });
        });
        return displayMediaItem(row, asCollection, MediaType::TV);
    };
    return homeRow(
        *this, [this] { return fetchAllUnwatchedMediaItemEntities(true); }, rules, limit, fetchAll, sortType,
        orderType);
}
