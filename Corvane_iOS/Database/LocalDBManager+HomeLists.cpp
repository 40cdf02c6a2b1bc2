// The tile lists of the home screen's rows and of the list screens behind them.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/JoinedTileRows.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/LibrarySorting.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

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
    // Only membership is asked: a hash set spares the tree's string compares on long lists.
    std::unordered_set<std::string> seen;
    seen.reserve(tiles.capacity());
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

// The watched and unwatched rows hold a show only as a whole.
enum class ShowRule { none, everyFileWatched, noFileStarted };

// A row read from ids: its files' ids and the few title fields its choice of titles and its order
// need in one statement (in pages, only as far as the row needs, where that statement's order is
// the row's), then the records of only the files that become tiles. A library of tens of thousands
// of files would otherwise load a title record per file on every refresh.
struct IdRow {
    NSPredicate files;  // as the row's list reads them, newest fileCreateDate first
    bool oneRowPerTitle = false;
    ShowRule showRule = ShowRule::none;
    std::function<std::optional<DisplayMediaItem>(const MediaItemEntity&)> tile;
    const char* failureText = "";
};

std::optional<std::string> textAt(const NSDictionaryRow& row, const char* key) {
    auto found = row.find(key);
    return found == row.end() ? std::nullopt : sqlText(found->second);
}

bool has(const NSDictionaryRow& row, const char* key) { return row.count(key) != 0; }

// The keys of the shows a row must leave out: one with a file not watched, or one started.
std::optional<std::set<int64_t>> showsLeftOut(LocalDBManager& manager, ShowRule rule) {
    NSFetchRequest request(MediaItemEntity::entityName);
    request.predicate = NSPredicate::isNotNull("tvInfo");
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"tvInfo", rule == ShowRule::everyFileWatched ? "watched" : "progress"};
    auto rows = manager.fetchDictionaryRows(request, "Could not fetch the play states of shows ");
    if (!rows) return std::nullopt;
    std::set<int64_t> out;
    for (const auto& row : *rows) {
        auto state = row.find(request.propertiesToFetch[1]);
        bool leavesOut = rule == ShowRule::everyFileWatched
                             ? state == row.end() || !sqlBool(state->second)
                             : state != row.end() && sqlDouble(state->second) > 0;
        if (leavesOut) out.insert(sqlInteger(row.at("tvInfo")));
    }
    return out;
}

// The title a file stands for in a one-per-title row: its collection, else its movie, else its
// show; none for a plain video.
std::optional<std::string> titleKey(const NSDictionaryRow& row) {
    if (auto movie = textAt(row, "movieInfo.id")) {
        auto collection = textAt(row, "movieInfo.collection.id");
        return collection ? "c" + *collection : "m" + *movie;
    }
    if (auto show = textAt(row, "tvInfo.id")) return "s" + *show;
    return std::nullopt;
}

// Turns a row's files, taken in the row's order, into its first `wanted` tiles: the file records
// are read a chunk of ids at a time, and only until there are enough tiles.
class TilePicker {
public:
    TilePicker(LocalDBManager& manager, const IdRow& shape, size_t wanted)
        : manager_(manager), shape_(shape), wanted_(wanted), chunk_(std::max<size_t>(wanted * 2, 16)) {}

    bool full() const { return tiles_.size() >= wanted_ || failed_; }
    // The next file of the row (after the title and play-state rules).
    void offer(const NSDictionaryRow& row) {
        // A file without an id makes no tile.
        auto id = textAt(row, "id");
        auto uuid = id ? UUID::fromString(*id) : std::nullopt;
        if (!uuid) return;
        pending_.push_back(*uuid);
        if (pending_.size() == chunk_) readPending();
    }
    std::vector<DisplayMediaItem> finish() {
        readPending();
        return std::move(tiles_);
    }

private:
    void readPending() {
        if (pending_.empty() || full()) return;
        auto entities = manager_.fetchAllEnabledMediaItemEntitiesIDs(pending_);
        if (!entities) {
            failed_ = true;
            return;
        }
        std::map<UUID, std::shared_ptr<MediaItemEntity>> byId;
        for (const auto& entity : *entities)
            if (auto id = entity->id()) byId[*id] = entity;
        for (const auto& id : pending_) {
            if (tiles_.size() >= wanted_) break;
            auto entity = byId.find(id);
            if (entity == byId.end()) continue;
            // Tiles of different files may still be one tile.
            auto tile = shape_.tile(*entity->second);
            if (!tile || (tile->compareString && !seen_.insert(*tile->compareString).second)) continue;
            tiles_.push_back(std::move(*tile));
        }
        pending_.clear();
    }

    LocalDBManager& manager_;
    const IdRow& shape_;
    const size_t wanted_, chunk_;
    std::vector<UUID> pending_;
    std::set<std::string> seen_;
    std::vector<DisplayMediaItem> tiles_;
    bool failed_ = false;
};

std::vector<DisplayMediaItem> homeRowByIds(LocalDBManager& manager, const IdRow& idRowShape, size_t wanted,
                                           MediaSortType sortType, MediaSortOrderType orderType) {
    NSFetchRequest request(MediaItemEntity::entityName);
    request.predicate = idRowShape.files;
    request.sortDescriptors = {{"fileCreateDate", false}};
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"id", "movieInfo", "movieInfo.id", "movieInfo.collection.id", "tvInfo", "tvInfo.id"};
    // The sort's key of each record it may come from, in the order they are asked.
    std::vector<std::string> sortKeys;
    auto keyOf = [](const char* field) {
        std::vector<std::string> keys;
        for (const char* record : kSortKeyRecords) keys.push_back(std::string(record) + "." + field);
        return keys;
    };
    switch (sortType) {
    case MediaSortType::dateAdded: break;
    case MediaSortType::releaseDate: sortKeys = keyOf("releaseDate"); break;
    case MediaSortType::resourceName:
        sortKeys = keyOf("name");
        sortKeys.push_back("localInfo.name");
        break;
    case MediaSortType::rating:
        sortKeys = keyOf("voteAverage");
        request.propertiesToFetch.insert(request.propertiesToFetch.end(), {"localMovieInfo", "localTVInfo"});
        break;
    }
    request.propertiesToFetch.insert(request.propertiesToFetch.end(), sortKeys.begin(), sortKeys.end());
    std::vector<DisplayMediaItem> tiles;
    if (wanted == 0) return tiles;
    // One snapshot for all the reads below, pages included.
    manager.managedContext()->readTogether([&] {
        std::optional<std::set<int64_t>> leftOut;
        if (idRowShape.showRule != ShowRule::none) {
            leftOut = showsLeftOut(manager, idRowShape.showRule);
            if (!leftOut) return;
        }
        TilePicker picker(manager, idRowShape, wanted);
        // One file per collection, per movie outside one and per show, the first met, as
        // uniqueTitleEntities keeps.
        std::set<std::string> titles;
        auto firstOfTitle = [&](const NSDictionaryRow& row) {
            if (!idRowShape.oneRowPerTitle) return true;
            auto title = titleKey(row);
            return !title || titles.insert(*title).second;
        };
        auto leftOutShow = [&](const NSDictionaryRow& row) {
            return leftOut && has(row, "tvInfo") && leftOut->count(sqlInteger(row.at("tvInfo")));
        };

        if (sortType == MediaSortType::dateAdded && orderType == MediaSortOrderType::descending) {
            // The read's own order is the row's: read it in growing pages and stop once the row is
            // full, rather than stepping (and sorting) every file of a large library. The order is
            // total (ties by row key), so pages neither skip nor repeat a file.
            request.fetchLimit = std::max<size_t>(wanted * 4, 64);
            while (!picker.full()) {
                auto page = manager.fetchDictionaryRows(request, idRowShape.failureText);
                if (!page) return;
                for (const auto& row : *page) {
                    if (picker.full()) break;
                    if (firstOfTitle(row) && !leftOutShow(row)) picker.offer(row);
                }
                if (page->size() < request.fetchLimit) break;
                request.fetchOffset += request.fetchLimit;
                request.fetchLimit *= 2;
            }
            tiles = picker.finish();
            return;
        }

        auto fetched = manager.fetchDictionaryRows(request, idRowShape.failureText);
        if (!fetched) return;
        std::vector<NSDictionaryRow> rows;
        for (auto& row : *fetched)
            if (firstOfTitle(row)) rows.push_back(std::move(row));
        RowSortKeys keys{
            [&](size_t i) -> std::optional<Date> {
                for (const auto& key : sortKeys)
                    if (auto found = rows[i].find(key); found != rows[i].end()) return sqlDate(found->second);
                return std::nullopt;
            },
            [&](size_t i) {
                for (const auto& key : sortKeys)
                    if (auto name = textAt(rows[i], key.c_str())) return sortTitle(*name);
                return std::string();
            },
            [&](size_t i) {
                const auto& row = rows[i];
                for (const char* record : kSortKeyRecords)
                    if (has(row, record)) {
                        auto found = row.find(std::string(record) + ".voteAverage");
                        return found == row.end() ? 0.0 : sqlDouble(found->second);
                    }
                return 0.0;
            }};
        for (size_t i : sortedRowPositions(rows.size(), sortType, orderType, keys)) {
            if (picker.full()) break;
            if (!leftOutShow(rows[i])) picker.offer(rows[i]);
        }
        tiles = picker.finish();
    });
    return tiles;
}

// A full list of movies or plain videos from snapshots of one joined read: the titles kept,
// sorted and made into tiles as tilesOf does over row objects. Each file's tile is made as its
// snapshot is read, with what the title rule and the sort need of it.
std::vector<DisplayMediaItem> joinedTitleList(LocalDBManager& manager, const NSPredicate& files, bool oneRowPerTitle,
                                              MediaSortType sortType, MediaSortOrderType orderType,
                                              const char* failureText) {
    struct Entry {
        EntityRows::FileTitle title;
        std::optional<Date> releaseDate;
        std::string sortTitle;
        double rating = 0;
        std::optional<DisplayMediaItem> tile;
    };
    std::vector<DisplayMediaItem> tiles;
    auto ctx = manager.managedContext();
    ctx->performAndWait([&] {
        // A deque: growing it never moves the tiles made so far.
        std::deque<std::optional<Entry>> entries;
        auto status = EntityRows::forEachJoinedTileRow(manager, *ctx, files, [&](size_t place, const MediaItemRow& row) {
            if (entries.size() <= place) entries.resize(place + 1);
            Entry entry;
            // The keys uniqueTitleEntities and sortMediaItemEntities read of a row object.
            entry.title = EntityRows::fileTitle(row);
            const auto& movie = row.movieInfo;
            const auto& show = row.tvInfo;
            const auto& sideMovie = row.localMovieInfo;
            const auto& sideShow = row.localTVInfo;
            // Each key from the first record that has it, in the order of kSortKeyRecords.
            switch (sortType) {
            case MediaSortType::dateAdded: break;
            case MediaSortType::releaseDate:
                if (movie && movie->releaseDate)
                    entry.releaseDate = movie->releaseDate;
                else if (show && show->releaseDate)
                    entry.releaseDate = show->releaseDate;
                else if (sideMovie && sideMovie->releaseDate)
                    entry.releaseDate = sideMovie->releaseDate;
                else if (sideShow && sideShow->releaseDate)
                    entry.releaseDate = sideShow->releaseDate;
                break;
            case MediaSortType::resourceName:
                if (movie && movie->name)
                    entry.sortTitle = sortTitle(*movie->name);
                else if (show && show->name)
                    entry.sortTitle = sortTitle(*show->name);
                else if (sideMovie && sideMovie->name)
                    entry.sortTitle = sortTitle(*sideMovie->name);
                else if (sideShow && sideShow->name)
                    entry.sortTitle = sortTitle(*sideShow->name);
                else if (row.localInfo && row.localInfo->name)
                    entry.sortTitle = sortTitle(*row.localInfo->name);
                break;
            case MediaSortType::rating:
                entry.rating = movie       ? movie->voteAverage
                               : show      ? show->voteAverage
                               : sideMovie ? sideMovie->voteAverage
                               : sideShow  ? sideShow->voteAverage
                                           : 0.0;
                break;
            }
            entry.tile = DisplayMediaItem::fromEntity(row, true, MediaType::TV);
            entries[place] = std::move(entry);
        });
        if (status) {
            CXLogger::error(failureText + status->localizedDescription());
            return;
        }
        // One file per collection, per movie outside one and per show, the first met; every plain video.
        std::vector<Entry*> kept;
        kept.reserve(entries.size());
        EntityRows::FirstFilePerTitle titles;
        for (auto& entry : entries) {
            if (!entry || (oneRowPerTitle && !titles.keep(entry->title))) continue;
            kept.push_back(&*entry);
        }
        RowSortKeys keys{[&](size_t i) { return kept[i]->releaseDate; }, [&](size_t i) { return kept[i]->sortTitle; },
                         [&](size_t i) { return kept[i]->rating; }};
        tiles.reserve(kept.size());
        std::unordered_set<std::string> seen;
        seen.reserve(kept.size());
        for (size_t i : sortedRowPositions(kept.size(), sortType, orderType, keys)) {
            auto& tile = kept[i]->tile;
            if (!tile || (tile->compareString && !seen.insert(*tile->compareString).second)) continue;
            tiles.push_back(std::move(*tile));
        }
    });
    return tiles;
}

// The home screen's form of a row (a limited number of tiles) reads ids; the full lists read rows.
std::vector<DisplayMediaItem> limitedOrAll(LocalDBManager& manager, const IdRow& idRowShape,
                                           const std::function<LocalDBManager::MediaItemEntities()>& source,
                                           const TileRules& rules, int64_t limit, bool fetchAll,
                                           MediaSortType sortType, MediaSortOrderType orderType) {
    if (fetchAll || limit < 0) return homeRow(manager, source, rules, limit, fetchAll, sortType, orderType);
    return homeRowByIds(manager, idRowShape, size_t(limit), sortType, orderType);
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
    return limitedOrAll(
        *this, {visible({NSPredicate::isNotNull("fileSourceID")}), true, ShowRule::none, titleTile,
                "Could not fetch all enabled media item entities "},
        [this] { return fetchAllEnabledMediaItemEntities(true); }, {true, nullptr, titleTile}, limit, fetchAll,
        sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchMovieDisplayItems(int64_t limit, bool fetchAll,
                                                                     MediaSortType sortType,
                                                                     MediaSortOrderType orderType) {
    if (fetchAll || limit < 0)
        return joinedTitleList(*this, movieFilesCondition(true), true, sortType, orderType,
                               "Could not fetch all movie media item entities ");
    return homeRowByIds(*this, {movieFilesCondition(true), true, ShowRule::none, titleTile, "Could not fetch all movie media item entities "},
                        size_t(limit), sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchTVShowDisplayItems(int64_t limit, bool fetchAll,
                                                                      MediaSortType sortType,
                                                                      MediaSortOrderType orderType) {
    return limitedOrAll(
        *this, {tvFilesCondition(true), true, ShowRule::none, titleTile, "Could not fetch all tv media item entities "},
        [this] { return fetchAllTVMediaItemEntities(true); }, {true, nullptr, titleTile}, limit, fetchAll,
        sortType, orderType);
}

std::vector<DisplayMediaItem> LocalDBManager::fetchOtherDisplayItems(int64_t limit, bool fetchAll,
                                                                     MediaSortType sortType,
                                                                     MediaSortOrderType orderType) {
    if (fetchAll || limit < 0)
        return joinedTitleList(*this, videoFilesCondition(true), false, sortType, orderType,
                               "Could not fetch all video media item entities ");
    return homeRowByIds(*this, {videoFilesCondition(true), false, ShowRule::none, titleTile, "Could not fetch all video media item entities "},
                        size_t(limit), sortType, orderType);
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
    return limitedOrAll(
        *this, {watchedFilesCondition(true), false, ShowRule::everyFileWatched, rules.tile,
                "Could not fetch all watched media item entities "},
        [this] { return fetchAllWatchedMediaItemEntities(true); }, rules, limit, fetchAll, sortType, orderType);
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
    return limitedOrAll(
        *this, {unwatchedFilesCondition(true), false, ShowRule::noFileStarted, rules.tile,
                "Could not fetch all unwatched media item entities "},
        [this] { return fetchAllUnwatchedMediaItemEntities(true); }, rules, limit, fetchAll, sortType, orderType);
}
