// Stand-ins for the library updates and the file-source store, which later subsystems
// replace: each does on the real store what the saving and the clean-up need of it, and
// records its call in the launch stand-ins' log where it would reach the cloud.

#include "Corvane_iOS/App/Launch/SyncEngineStandIn.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

namespace {

// The stored row with `key`, or a new one filled from `record`.
template <class Entity, class Record>
std::shared_ptr<Entity> fetchOrInsert(NSManagedObjectContext& context, std::shared_ptr<Entity> found,
                                      const Record& record, bool updateExisting) {
    // A found row comes back untouched unless updateExisting is set; a null `found` means the key
    // has no row yet and leads to the insert below.
    if (found) {
        if (updateExisting) found->update(record);
        return found;
    }
    // The new row is only added to the context. No save happens here, so it is stored when the
    // caller's write saves, and the call belongs on the context's queue like other work on rows.
    auto row = context.insertNew<Entity>();
    row->fill(record);
    return row;
}

// Linear scan that returns the first match in list order, or nullptr. Callers name Entity
// explicitly because it cannot be deduced from a lambda passed as a std::function.
template <class Entity>
std::shared_ptr<Entity> firstWith(const std::vector<std::shared_ptr<Entity>>& rows,
                                  const std::function<bool(const Entity&)>& match) {
    for (const auto& row : rows)
        if (match(*row)) return row;
    return nullptr;
}

} // namespace

std::shared_ptr<MovieCollectionInfoEntity>
LocalDBManager::fetchOrInsertMovieCollectionEntity(const MediaItemMovieCollectionInfo& collection, bool updateExisting) {
    // Two layers: the outer result tells whether the fetch worked, the pointer inside is null when
    // no collection has this key.
    auto found = fetchMovieCollectionInfoEntity(collection.tmdbID);
    return fetchOrInsert(*managedContext_, found ? *found : nullptr, collection, updateExisting);
}

// Reads the stored rows for the whole list in one fetch, then pairs them with the records in
// memory, which avoids a query per genre. The result has one row per record, in record order.
std::vector<std::shared_ptr<GenresInfoEntity>>
LocalDBManager::fetchOrInsertGenreEntities(const std::vector<MediaItemGenresInfo>& genres, bool updateExisting) {
    std::vector<int64_t> keys;
    for (const auto& g : genres) keys.push_back(g.tmdbID);
    auto stored = fetchGenresInfoEntities(keys);
    std::vector<std::shared_ptr<GenresInfoEntity>> out;
    for (const auto& g : genres) {
        // With records keyed 28 and 12 and only 12 stored, the first finds nothing and is inserted
        // and the second takes its stored row, so the result is the new 28, then the stored 12.
        auto found = stored ? firstWith<GenresInfoEntity>(*stored, [&](const auto& e) { return e.tmdbID() == g.tmdbID; })
                            : nullptr;
        out.push_back(fetchOrInsert(*managedContext_, found, g, updateExisting));
    }
    return out;
}

// Works like the genre version, but the key is an optional string, and a newly inserted credit is
// also linked to its person.
std::vector<std::shared_ptr<CreditInfoEntity>>
LocalDBManager::fetchOrInsertCreditEntities(const std::vector<MediaItemCreditInfo>& credits, bool updateExisting) {
    std::vector<std::string> keys;
    for (const auto& c : credits)
        if (c.tmdbCreditID) keys.push_back(*c.tmdbCreditID);
    auto stored = fetchCreditInfoEntities(keys);
    std::vector<std::shared_ptr<CreditInfoEntity>> out;
    for (const auto& c : credits) {
        // A credit without an id was left out of the keys and skips the search too, so it always
        // becomes a new row.
        auto found = stored && c.tmdbCreditID
                         ? firstWith<CreditInfoEntity>(*stored, [&](const auto& e) { return e.tmdbCreditID() == c.tmdbCreditID; })
                         : nullptr;
        bool inserted = !found;
        auto row = fetchOrInsert(*managedContext_, found, c, updateExisting);
        // Only a new credit gets its person here. A found one keeps the link it has, even with
        // updateExisting, which reaches just the credit's own update.
        if (inserted && c.personInfo) {
            // The person goes through the same fetch-or-insert by its own key, so a credit of
            // someone already stored points at that row instead of a copy.
            auto person = fetchPersonInfoEntity(c.personInfo->tmdbID);
            row->setPerson(fetchOrInsert(*managedContext_, person ? *person : nullptr, *c.personInfo, updateExisting));
        }
        out.push_back(row);
    }
    return out;
}

// Same pairing by key as for genres, with the episodes added as children of seasons that were not
// stored before.
std::vector<std::shared_ptr<TVSeasonInfoEntity>>
LocalDBManager::fetchOrInsertSeasonEntities(const std::vector<MediaItemTVSeasonInfo>& seasons, bool updateExisting) {
    std::vector<int64_t> keys;
    for (const auto& s : seasons) keys.push_back(s.tmdbID);
    auto stored = fetchTVSeasonInfoEntities(keys);
    std::vector<std::shared_ptr<TVSeasonInfoEntity>> out;
    for (const auto& s : seasons) {
        auto found = stored ? firstWith<TVSeasonInfoEntity>(*stored, [&](const auto& e) { return e.tmdbID() == s.tmdbID; })
                            : nullptr;
        bool inserted = !found;
        auto row = fetchOrInsert(*managedContext_, found, s, updateExisting);
        // Episodes are created only under a new season. For a found season this loop is skipped,
        // since running it would add a second set of episodes beside the ones it already holds.
        if (inserted && s.episodeInfoList)
            for (const auto& episode : *s.episodeInfoList) {
                // Episodes are inserted directly, with no look-up by their own key.
                auto e = managedContext_->insertNew<TVEpisodeInfoEntity>();
                e->fill(episode);
                row->addEpisodesObject(e);
            }
        out.push_back(row);
    }
    return out;
}

// Links files that were saved before their show existed. It changes the rows in the context
// without saving, so the caller's save stores the links together with the show.
void LocalDBManager::attachTVInfoToVideoItems(const std::shared_ptr<TVInfoEntity>& show) {
    auto request = MediaItemEntity::fetchRequest();
    // The tvInfo test leaves items that already have a show alone. Both numbers must be 0 or more:
    // season 0 episode 1 qualifies, season -1 does not.
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("relatedTmdbTVID", show->tmdbID()),
         NSPredicate::compare("seasonNumber", NSComparison::greaterOrEqual, int64_t(0)),
         NSPredicate::compare("episodeNumber", NSComparison::greaterOrEqual, int64_t(0)), NSPredicate::isNull("tvInfo")});
    auto waiting = fetchEntities<MediaItemEntity>(request, "Could not fetch media items waiting for their show ");
    if (!waiting) return;
    for (const auto& item : *waiting) {
        item->setUpdateDate(Date::now());
        item->setTvInfo(show);
        item->setType(std::string("TV"));
    }
}

// Loads the folders recorded for this source and provider type, then compares paths in memory,
// stopping at the first folder that contains the path.
bool LocalDBManager::isInPrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID,
                                       const std::string& path) {
    auto request = PrivacyFolderEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", fileSourceID),
         NSPredicate::equal("fileSourceProviderType", rawValue(providerType))});
    auto folders = fetchEntities<PrivacyFolderEntity>(request, "Could not fetch privacy folders ");
    if (!folders) return false;
    for (const auto& folder : *folders) {
        auto folderPath = folder->path();
        // A prefix counts only at a path boundary. For "/Movies" (7 characters), "/Movies/a.mkv"
        // has '/' at index 7 and matches, while "/Movies2/a.mkv" has '2' and does not. The size
        // test comes before the index so that an equal path is never read past its end. A folder
        // stored with a trailing slash already ends at a boundary.
        if (folderPath && path.starts_with(*folderPath) &&
            (path.size() == folderPath->size() || path[folderPath->size()] == '/' || folderPath->ends_with('/')))
            return true;
    }
    return false;
}

// Requires fileSourceID to be null, so an item of some source with the same path is not returned.
// A null row means no match; a failed fetch is an error.
Result<std::shared_ptr<MediaItemEntity>> LocalDBManager::fetchMediaItemWithoutFileSource(const std::string& path) {
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate({NSPredicate::isNull("fileSourceID"), NSPredicate::equal("path", path)});
    return fetchFirstEntity<MediaItemEntity>(request, "Could not fetch MediaItem without file source by path ");
}

// Moves an item to another source and enables it. The block has finished when performAndWait
// returns, so it can fill the local `tile` by reference; the tile stays empty if the item is
// missing or the save fails.
std::optional<DisplayMediaItem> LocalDBManager::updateMediaItemFileSource(const UUID& id, const UUID& fileSourceID) {
    std::optional<DisplayMediaItem> tile;
    managedContext_->performAndWait([&] {
        // Passing false also finds disabled and private items, which matters because the row may
        // be disabled until this call enables it.
        auto row = fetchMediaItemEntity(id, false);
        if (!row || !*row) return;
        (*row)->setUpdateDate(Date::now());
        (*row)->setIsEnable(true);
        (*row)->setFileSourceID(fileSourceID);
        // The tile is built only after a successful save, so a caller never receives one for a
        // change that was not stored.
        if (coreDataStack_->saveContext()) tile = displayMediaItem(**row, true, MediaType::TV);
    });
    return tile;
}

// syncToCloud affects only the recorded call; the local delete is the same either way.
void LocalDBManager::deleteMediaItems(const UUID& fileSourceID, bool syncToCloud) {
    SyncEngineStandIn::recordLibraryCall("deleteMediaItems(fileSourceID:" + fileSourceID.uuidString() +
                              ",syncToCloud:" + (syncToCloud ? "true" : "false") + ")");
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::equal("fileSourceID", fileSourceID);
    // executeBatch logs the count or the failure and refreshes the context's objects after a
    // success. Its result is dropped, so the caller is not told of a failure.
    executeBatch(MediaItemEntity::batchDeleteRequest(request), "Deleted media items of a file source: ",
                 "Could not delete media items of a file source ");
}

void LocalDBManager::deleteMediaItems(const std::vector<UUID>& ids) {
    std::vector<SQLValue> list;
    for (const auto& id : ids) list.push_back(toSQL(id));
    auto request = MediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::in("id", list);
    executeBatch(MediaItemEntity::batchDeleteRequest(request), "Deleted media items: ",
                 "Could not delete media items ");
}

// One batch update switches the items of a source, giving each changed row the same updateDate.
void LocalDBManager::setMediaItemsEnabled(const UUID& fileSourceID, bool enable, const Date& updateDate) {
    SyncEngineStandIn::recordLibraryCall(std::string(enable ? "enableMediaItems" : "disableMediaItems") +
                                         "(fileSourceID:" + fileSourceID.uuidString() + ")");
    auto request = MediaItemEntity::batchUpdateRequest();
    // Only rows with the opposite flag are selected. When enabling, rows with isEnable false
    // change, while those already enabled keep their old updateDate and are not counted.
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::equal("isEnable", !enable)});
    request.propertiesToUpdate = {{"isEnable", toSQL(enable)}, {"updateDate", toSQL(updateDate)}};
    executeBatch(request, "Changed media items of a file source: ", "Could not change media items of a file source ");
}

namespace {

// Shared by the deletes below. Entity must have both the fileSourceID and fileSourceProviderID
// attributes, as either may be used in the predicate.
template <class Entity>
void deleteOfSourceOrProvider(LocalDBManager& manager, const std::optional<UUID>& fileSourceID,
                              const std::optional<UUID>& providerID, const char* what) {
    // Without this return, the provider branch below would dereference an empty optional.
    if (!fileSourceID && !providerID) return;
    auto request = Entity::fetchRequest();
    // The source id wins when both are given, and the provider id is then ignored. The log text
    // below makes the same choice, so it names the id really used.
    request.predicate = fileSourceID ? NSPredicate::equal("fileSourceID", *fileSourceID)
                                     : NSPredicate::equal("fileSourceProviderID", *providerID);
    SyncEngineStandIn::recordLibraryCall(std::string("delete ") + what + " of " +
                                         (fileSourceID ? "fileSourceID:" + fileSourceID->uuidString()
                                                       : "providerID:" + providerID->uuidString()));
    // `what` completes the log texts: three deleted rows of "privacy folders" give "Deleted
    // privacy folders: 3".
    manager.executeBatch(Entity::batchDeleteRequest(request), std::string("Deleted ") + what + ": ",
                         std::string("Could not delete ") + what + " ");
}

} // namespace

// Removes only the folder records; the privacy flag on the media items is not changed here.
void LocalDBManager::deletePrivacyFolders(const std::optional<UUID>& fileSourceID,
                                          const std::optional<UUID>& providerID) {
    deleteOfSourceOrProvider<PrivacyFolderEntity>(*this, fileSourceID, providerID, "privacy folders");
}

void LocalDBManager::deleteLocalScrapperFileInfos(const std::optional<UUID>& fileSourceID,
                                                  const std::optional<UUID>& providerID) {
    deleteOfSourceOrProvider<LocalScrapperFileInfoEntity>(*this, fileSourceID, providerID, "side-file records");
}

namespace {

// Entries whose item no longer exists.
template <class Entry>
void removeEntriesWithoutItem(LocalDBManager& manager, const char* what) {
    // The ids include hidden items, so an entry whose item is merely disabled or private is kept.
    auto ids = manager.fetchAllMediaItemIds();
    // A failed read must stop here: going on without the ids would make every entry look orphaned
    // and delete them all.
    if (!ids) return;
    std::vector<SQLValue> list;
    for (const auto& id : *ids) list.push_back(toSQL(id));
    auto request = Entry::fetchRequest();
    // With items A and B in the library and entries for A and C, only the entry for C is deleted.
    request.predicate = NSPredicate::notPredicate(NSPredicate::in("mediaItemId", list));
    manager.executeBatch(Entry::batchDeleteRequest(request), std::string("Removed missing ") + what + ": ",
                         std::string("Could not remove missing ") + what + " ");
}

} // namespace

// Deletes the entry rows themselves; the playlists stay, even one left with no entries.
void LocalDBManager::removeMissingItemsFromPlaylists() {
    removeEntriesWithoutItem<PlaylistMediaItemEntity>(*this, "playlist entries");
}

void LocalDBManager::removeMissingFavoriteItems() {
    removeEntriesWithoutItem<FavoriteMediaItemEntity>(*this, "favourites");
}
