// The favourites store.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/ListedMediaItemFill.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <set>

namespace {

// The parameter is the base class because the fetch helpers hand over rows as NSManagedObject. The
// cast is unchecked, so this may only be used with requests on FavoriteMediaItemEntity. The answer
// is empty when a row gives no valid record, and callers have to allow for that.
std::optional<FavoriteMediaItem> favoriteOf(NSManagedObject& object) {
    return FavoriteMediaItem::fromEntity(
        EntityRows::favoriteMediaItem(static_cast<FavoriteMediaItemEntity&>(object)));
}

// An absent TMDB id goes in as -1, the model's "none": a null would read back as a present 0.
std::map<std::string, SQLValue> insertRow(const FavoriteMediaItem& f) {
    // The keys are attribute names of the entity written as plain strings, so the compiler does
    // not catch a renamed attribute. A favourite with tvTmdbId 1399 stores 1399, one without
    // stores -1.
    return {{"id", toSQL(storedIdOf(f))},
            {"mediaItemId", toSQL(f.mediaItemId)},
            {"tvTmdbId", toSQL(f.tvTmdbId.value_or(-1))},
            {"movieCollectionTmdbId", toSQL(f.movieCollectionTmdbId.value_or(-1))},
            {"type", toSQL(rawValue(f.type))},
            {"backdropImage", toSQL(f.backdropImage)},
            {"mediaItemPath", toSQL(f.mediaItemPath)},
            {"cloudDriveFileID", toSQL(f.cloudDriveFileID)},
            {"thumbnailImage", toSQL(f.thumbnailImage)},
            {"createDate", toSQL(f.createDate)},
            {"updateDate", toSQL(f.updateDate)}};
}

} // namespace

// The newest favourite comes first. insertFavorites, isFavorite and fetchFavoriteDisplayItems all
// start from this read, so a failure here fails or empties each of them.
Result<std::vector<FavoriteMediaItem>> LocalDBManager::fetchAllFavorites() {
    auto request = FavoriteMediaItemEntity::fetchRequest();
    request.sortDescriptors = {{"createDate", false}};
    return fetchRecords<FavoriteMediaItem>(request, "Could not fetch all favorite media items, ", favoriteOf);
}

Result<std::vector<FavoriteMediaItem>>
LocalDBManager::insertFavorites(const std::vector<FavoriteMediaItem>& favorites) {
    // The answer holds the favourites that were really inserted, not those passed in, which lets
    // addFavorite send just the new ones to the cloud. If all were stored already it stays an
    // empty list and counts as success.
    Result<std::vector<FavoriteMediaItem>> result{std::vector<FavoriteMediaItem>{}};
    // One block: no other writer can store one of these between the read and the insert.
    managedContext_->performAndWait([&] {
        auto stored = fetchAllFavorites();
        if (!stored) {
            result = stored.error();
            return;
        }
        auto kept = unsavedRecords(favorites, *stored);
        if (kept.empty()) return;
        std::vector<std::map<std::string, SQLValue>> rows;
        for (const auto& f : kept)
            rows.push_back(insertRow(f));
        // executeBatchInsert enters the same context's block again, which performAndWait allows.
        // The records are moved into the result after the insert has succeeded, so a failed insert
        // never reports them as stored.
        if (executeBatchInsert(
                FavoriteMediaItemEntity::entityName, std::move(rows),
                "Batch insert favorite media items result: ", "Could not batch insert favorite media items "))
            result = std::move(kept);
        else
            result = NSError("LocalDBManager", 1,
                             {{"NSLocalizedDescription", "The favourites could not be saved."}});
    });
    return result;
}

namespace {

// Gives one candidate for each tile, in the same order and without dropping any. Filtering is left
// to the callers, since adding has to drop some tiles while isFavorite has to see them all.
std::vector<FavoriteMediaItem> candidatesOf(const std::vector<DisplayMediaItem>& tiles) {
    std::vector<FavoriteMediaItem> candidates;
    for (const auto& tile : tiles)
        candidates.push_back(FavoriteMediaItem::fromDisplayMediaItem(tile));
    return candidates;
}

// The favourite a tile stands for; one stored without its show's or collection's TMDB id is
// still the tile's (by kind and item), or it could never be removed.
bool standsFor(const FavoriteMediaItem& stored, const FavoriteMediaItem& candidate) {
    // Equality is tried first; the rest is for older or incomplete rows. A stored TV favourite
    // without tvTmdbId matches a tile with tvTmdbId 1399 if type and mediaItemId agree. One stored
    // with 1400 does not, because its id is present and differs.
    if (stored == candidate) return true;
    if (stored.type != candidate.type || stored.mediaItemId != candidate.mediaItemId) return false;
    switch (stored.type) {
    case MediaType::TV:
    case MediaType::TVSeason:
        return !stored.tvTmdbId;
    case MediaType::MovieCollection:
        return !stored.movieCollectionTmdbId;
    default:
        return false;
    }
}

} // namespace

bool LocalDBManager::canFavorite(const DisplayMediaItem& tile) {
    // Uses the same test by which addFavorite drops candidates, so the two have to stay in step: a
    // tile refused here would not be stored there.
    return FavoriteMediaItem::fromDisplayMediaItem(tile).canBeMatched();
}

bool LocalDBManager::addFavorite(const std::vector<DisplayMediaItem>& tiles) {
    auto candidates = candidatesOf(tiles);
    // One that nothing would find again is not stored: the add would answer yes and the tile
    // still show as no favourite.
    std::erase_if(candidates, [](const FavoriteMediaItem& f) { return !f.canBeMatched(); });
    // False covers a failed insert as well as nothing new to store. With two tiles of which one is
    // already a favourite, one is inserted and sent to the cloud, and the answer is true.
    auto inserted = insertFavorites(candidates);
    if (!inserted) return false;
    addFavoriteMediaItemsToCloud(*inserted);
    return !inserted->empty();
}

bool LocalDBManager::removeFavorites(const std::vector<DisplayMediaItem>& tiles) {
    const auto candidates = candidatesOf(tiles);
    std::vector<FavoriteMediaItem> removed;
    // Stays false when the rows cannot be read, so the cloud is not told of a removal that did not
    // happen here.
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto rows = fetchEntities<FavoriteMediaItemEntity>(
            FavoriteMediaItemEntity::fetchRequest(), "Could not fetch all favorite media item entities ");
        if (!rows) return;
        // Every stored row is compared with the candidates in memory, because standsFor is more
        // than a comparison of single attributes. Rows that give no record are passed over and
        // stay stored.
        for (const auto& row : *rows) {
            auto stored = favoriteOf(*row);
            if (!stored || std::none_of(candidates.begin(), candidates.end(),
                                        [&](const auto& c) { return standsFor(*stored, c); }))
                continue;
            // The record is copied out before the row is deleted, as the cloud call after the
            // block still needs its values.
            removed.push_back(*stored);
            managedContext_->deleteObject(row);
        }
        saved = coreDataStack_->saveContext();
    });
    if (!saved) return false;
    // Runs after the save has succeeded, so a favourite is not deleted in the cloud while it is
    // still stored locally. True speaks of the save, not of how many favourites were found.
    deleteFavoriteMediaItemsToCloud(removed);
    return true;
}

// Answers yes only if every tile is a favourite; one that is not settles it. An empty list of
// tiles gives true once the read succeeds, and a failed read gives false.
bool LocalDBManager::isFavorite(const std::vector<DisplayMediaItem>& tiles) {
    auto stored = fetchAllFavorites();
    if (!stored) return false;
    for (const auto& candidate : candidatesOf(tiles))
        if (std::none_of(stored->begin(), stored->end(), [&](const auto& s) { return s == candidate; }))
            return false;
    return true;
}

Result<std::vector<FavoriteMediaItem>> LocalDBManager::fetchFavorites(size_t page, size_t pageSize) {
    auto request = FavoriteMediaItemEntity::fetchRequest();
    // A stable order, so that consecutive pages neither repeat nor skip a favourite.
    request.sortDescriptors = {{"id", true}};
    // Pages count from 0: page 2 with a size of 20 skips 40 rows and returns at most the next 20.
    request.fetchOffset = page * pageSize;
    request.fetchLimit = pageSize;
    return fetchRecords<FavoriteMediaItem>(request, "Could not fetch paging favorite media items, ",
                                           favoriteOf);
}

Result<int64_t> LocalDBManager::fetchFavoriteCount() {
    return countRecords(FavoriteMediaItemEntity::fetchRequest(), "Count error: ");
}

// A favourite goes only if its item is named by the caller and is also gone from the store. With
// {A, B} given and B stored again in the meantime, just the favourites of A are deleted.
void LocalDBManager::removeMissingFavoriteItems(const std::vector<UUID>& removedItemIDs) {
    if (removedItemIDs.empty()) return;
    managedContext_->performAndWait([&] {
        auto ids = fetchAllMediaItemIds();
        auto rows = fetchEntities<FavoriteMediaItemEntity>(
            FavoriteMediaItemEntity::fetchRequest(), "Could not fetch all favorite media item entities ");
        // Without the list of stored ids every named item would look missing, so a failed read has
        // to end the clean-up rather than count as an empty list.
        if (!ids || !rows) return;
        const std::set<UUID> items(ids->begin(), ids->end());
        const std::set<UUID> removedItems(removedItemIDs.begin(), removedItemIDs.end());
        std::vector<FavoriteMediaItem> removed;
        bool deleted = false;
        for (const auto& row : *rows) {
            auto item = row->mediaItemId();
            if (!item || !removedItems.contains(*item) || items.contains(*item)) continue;
            if (auto favorite = favoriteOf(*row)) removed.push_back(*favorite);
            managedContext_->deleteObject(row);
            deleted = true;
        }
        // Every deleted row is saved, also one that gives no record.
        if (!deleted || !coreDataStack_->saveContext()) return;
        // The list can be empty although rows were deleted, when none of them could be turned into
        // a record; the notification below is posted all the same.
        if (!removed.empty())
            deleteFavoriteMediaItemsToCloud(removed);
        NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
    });
}

std::vector<DisplayMediaItem> LocalDBManager::fetchFavoriteDisplayItems(int64_t limit, bool fetchAll,
                                                                        MediaSortType sortType,
                                                                        MediaSortOrderType orderType) {
    // Failures show as an empty list, so the caller cannot tell them from having no favourites.
    auto favorites = fetchAllFavorites();
    if (!favorites) return {};
    // Newest favourites first, cut before the caller's sort: the row keeps the latest added.
    auto tiles = fetchDisplayMediaItems(*favorites, MediaSortType::dateAdded, MediaSortOrderType::descending);
    if (!tiles) return {};
    // A limit of 10 cuts 25 tiles to the 10 latest, which are then sorted as asked. A limit of 0
    // or less means no cut, and testing for it first keeps a negative number from turning into a
    // huge size_t.
    if (!fetchAll && limit >= 1 && tiles->size() > size_t(limit)) tiles->resize(size_t(limit));
    return sortDisplayMediaItems(std::move(*tiles), sortType, orderType);
}

Result<std::vector<std::shared_ptr<FavoriteMediaItemEntity>>> LocalDBManager::fetchAllFavoriteEntities() {
    return fetchEntities<FavoriteMediaItemEntity>(FavoriteMediaItemEntity::fetchRequest(),
                                                  "Could not fetch all favorite media item entities ");
}

Result<std::shared_ptr<FavoriteMediaItemEntity>>
LocalDBManager::fetchFavoriteMediaItemEntity(const UUID& id) {
    // Returns the live row, for callers that change or delete it within a block on the context;
    // fetchFavoriteMediaItem gives a detached record for the same id.
    auto request = FavoriteMediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstEntity<FavoriteMediaItemEntity>(request,
                                                     "Could not fetch favoriteMediaItemEntity by id ");
}

// The Result carries a failed read, while the optional inside it is empty when there is no
// favourite to give.
Result<std::optional<FavoriteMediaItem>> LocalDBManager::fetchFavoriteMediaItem(const UUID& id) {
    auto request = FavoriteMediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstRecord<FavoriteMediaItem>(request, "Could not fetch favoriteMediaItem by id ",
                                               favoriteOf);
}
