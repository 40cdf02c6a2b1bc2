// Playlist edits: tiles added to and removed from playlists, membership, deleting playlists, the
// tiles of a playlist, and the clean-ups of entries no playlist holds or whose item is gone.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/ListedMediaItemFill.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <set>

namespace {

// Changes which entries a playlist holds, working from tiles to files, from files to entries, and
// from entries to stored rows. Adding and removing by tile share playlistEntries, so a show tile
// is expanded the same way in both directions. The edits run on managedContext_, where row, count
// and dates change together, and the cloud is told only once the local change succeeded. Entry
// rows can belong to several playlists, so removal merely detaches them and a queued clean-up
// deletes those left without any. Items gone from the library take the same removal path, from a
// background queue.
bool holds(const std::vector<PlaylistMediaItem>& entries, const PlaylistMediaItem& entry) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PlaylistMediaItem& e) { return isSamePlaylistEntry(e, entry); });
}

} // namespace

// Expands shows, seasons and collections to one tile per file. A tile whose files cannot be read
// adds nothing and does not stop the others.
std::vector<DisplayMediaItem> LocalDBManager::playlistFileTiles(const std::vector<DisplayMediaItem>& tiles) {
    std::vector<DisplayMediaItem> files;
    for (const auto& tile : tiles) {
        switch (tile.type) {
        case MediaType::TV:
        case MediaType::TVSeason: {
            // A show known from its side files only has no show id: its tile's file leads to it.
            auto episodes = tile.tvID ? fetchEpisodeDisplayMediaItems(*tile.tvID)
                                      : fetchSideFileEpisodeDisplayMediaItems(tile.mediaItemID);
            if (!episodes) break;
            // A negative season number keeps every episode; a tile for season 2 keeps only the
            // files of season 2.
            for (auto& file : *episodes)
                if (tile.seasonNumber < 0 || file.seasonNumber == tile.seasonNumber)
                    files.push_back(std::move(file));
            break;
        }
        case MediaType::MovieCollection: {
            if (!tile.movieCollectionID) break;
            auto movies = fetchMovieDisplayMediaItems(*tile.movieCollectionID);
            if (movies) files.insert(files.end(), movies->begin(), movies->end());
            break;
        }
        default:
            // Other kinds go through unchanged.
            files.push_back(tile);
        }
    }
    return files;
}

// Choosing a show together with one of its episodes gives that episode once, at the place where it
// came up first.
std::vector<PlaylistMediaItem> LocalDBManager::playlistEntries(const std::vector<DisplayMediaItem>& tiles) {
    std::vector<PlaylistMediaItem> entries;
    for (const auto& file : playlistFileTiles(tiles)) {
        auto entry = PlaylistMediaItem::fromDisplayMediaItem(file);
        if (!holds(entries, entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

// Tiles already in the playlist do not make this fail: the order stays as it is, but the playlist
// still gets a new date and is saved and pushed.
bool LocalDBManager::addToPlaylist(const std::vector<DisplayMediaItem>& tiles, const Playlist& playlist) {
    const auto entries = playlistEntries(tiles);
    // Tiles that stand for no file (a show whose files are gone or hidden) add nothing: saying
    // so, rather than touching and pushing the playlist, keeps the picker from marking it.
    if (entries.empty()) return false;
    bool saved = false;
    std::optional<Playlist> pushed;
    std::vector<PlaylistMediaItem> pushedEntries;
    managedContext_->performAndWait([&] {
        // The row is read again by id, since the caller's record is only a copy and the playlist
        // may have been deleted since.
        auto row = fetchPlaylistEntity(playlist.id);
        if (!row || !*row) return;
        auto records = findOrInsertPlaylistMediaItemEntities(entries);
        if (!records) {
            // Drops whatever the look-up may already have changed on the context, so that a later
            // save does not store it.
            managedContext_->rollback();
            return;
        }
        auto& list = **row;
        list.setUpdateDate(Date::now());
        // An entry already in this playlist keeps its place; the others go to the end, in order.
        auto current = list.mediaItems();
        for (const auto& record : *records)
            if (std::find(current.begin(), current.end(), record) == current.end()) {
                // The local list grows along with the stored one, so two entries that lead to the
                // same row attach it once. It also yields the count: 5 held entries and 3 given
                // ones, of which 1 is known, make 7.
                list.addMediaItemsObject(record);
                current.push_back(record);
            }
        list.setMediaItemsCount(int64_t(current.size()));
        // Plain records are made while the entities may still be read; the cloud call after the
        // block uses only these copies.
        pushed = Playlist::fromEntity(EntityRows::playlist(list, true), true);
        for (const auto& record : *records)
            if (auto entry = PlaylistMediaItem::fromEntity(EntityRows::playlistMediaItem(*record)))
                pushedEntries.push_back(std::move(*entry));
        saved = coreDataStack_->saveContext();
        if (!saved) managedContext_->rollback();
    });
    if (saved && pushed) addPlaylistMediaItemsToCloud(*pushed, pushedEntries);
    return saved;
}

// The tiles are turned into entries by the same steps as when they were added.
Result<Playlist> LocalDBManager::removeFromPlaylist(const std::vector<DisplayMediaItem>& tiles,
                                                    const Playlist& playlist) {
    return removePlaylistMediaItems(playlistEntries(tiles), playlist);
}

// Gives back the playlist as it stands after the removal, or an error when the save was refused.
// Entries are matched by isSamePlaylistEntry, so the passed records may be freshly made from
// tiles.
Result<Playlist> LocalDBManager::removePlaylistMediaItems(const std::vector<PlaylistMediaItem>& entries,
                                                          const Playlist& playlist) {
    // Starts as the caller's own record, which is also what comes back when the playlist's row
    // cannot be read or found.
    Result<Playlist> result{playlist};
    bool saved = false;
    std::vector<PlaylistMediaItem> detached;
    managedContext_->performAndWait([&] {
        auto row = fetchPlaylistEntity(playlist.id);
        if (!row || !*row) return;
        auto& list = **row;
        const Date now = Date::now();
        for (const auto& record : list.mediaItems()) {
            auto entry = PlaylistMediaItem::fromEntity(EntityRows::playlistMediaItem(*record));
            // A row that does not read as an entry cannot be compared, so it stays in the
            // playlist.
            if (!entry || !holds(entries, *entry)) continue;
            list.removeMediaItemsObject(record);
            // Dated before it is read again below, so that the record sent to the cloud carries
            // the new date.
            record->setUpdateDate(now);
            if (auto after = PlaylistMediaItem::fromEntity(EntityRows::playlistMediaItem(*record)))
                detached.push_back(std::move(*after));
        }
        list.setUpdateDate(now);
        // Counted after the loop, from what the playlist still holds.
        list.setMediaItemsCount(int64_t(list.mediaItems().size()));
        auto updated = Playlist::fromEntity(EntityRows::playlist(list, true), true);
        saved = coreDataStack_->saveContext();
        if (!saved) {
            managedContext_->rollback();
            result = NSError("LocalDBManager", 1, {{NSLocalizedDescriptionKey, "Could not save playlist"}});
            return;
        }
        if (updated) result = *updated;
        // After this block: entries that no playlist holds any more go.
        managedContext_->perform([this] { deleteUnattachedPlaylistMediaItems(); });
    });
    if (saved) {
        // Runs outside the context block and only after a good save, so the cloud does not learn
        // of a removal that was rolled back.
        updatePlaylistToCloud({*result});
        updatePlaylistMediaItemsToCloud(detached);
    }
    return result;
}

// True only when every file behind the tiles is held. Without a given playlist the files may be
// spread: with two episodes in one playlist and a third in another the answer is true, while
// asking for the first playlist alone gives false.
bool LocalDBManager::isInPlaylist(const std::vector<DisplayMediaItem>& tiles,
                                  const std::optional<Playlist>& playlist) {
    auto files = playlistFileTiles(tiles);
    // Without this test, tiles that stand for no file would pass the loop below and count as held.
    if (files.empty()) return false;
    std::vector<Playlist> candidates;
    if (playlist) {
        candidates.push_back(*playlist);
    } else {
        // The limit of 0 has no effect, because the last argument asks for all playlists.
        auto all =
            fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        if (!all) return false;
        candidates = std::move(*all);
    }
    // Keyed by item id: each file costs one look-up.
    std::multimap<UUID, PlaylistMediaItem> stored;
    for (const auto& p : candidates)
        for (const auto& entry : p.mediaItems.value_or(std::vector<PlaylistMediaItem>{}))
            stored.emplace(entry.mediaItemId, entry);
    for (const auto& file : files) {
        auto entry = PlaylistMediaItem::fromDisplayMediaItem(file);
        // Several playlists can hold the same item, so one id can lead to more than one entry;
        // each is then compared in full.
        auto [from, to] = stored.equal_range(entry.mediaItemId);
        if (std::none_of(from, to, [&](const auto& e) { return isSamePlaylistEntry(e.second, entry); }))
            return false;
    }
    return true;
}

// Deletes the playlist row by id. Its entries are not deleted with it here: the queued clean-up
// removes those that no other playlist holds.
bool LocalDBManager::deletePlaylist(const Playlist& playlist) {
    bool deleted = false;
    managedContext_->performAndWait([&] {
        auto request = PlaylistEntity::fetchRequest();
        request.predicate = NSPredicate::equal("id", playlist.id);
        deleted = executeBatch(PlaylistEntity::batchDeleteRequest(request),
                               "Playlist deleted: ", "Could not delete playlist by id ")
                      .ok();
        if (!deleted) return;
        deletePlaylistsToCloud({playlist});
        managedContext_->perform([this] { deleteUnattachedPlaylistMediaItems(); });
    });
    if (deleted) NotificationCenter::defaultCenter()->post("kPlaylistItemChanged");
    return deleted;
}

bool LocalDBManager::deleteUnattachedPlaylistMediaItems() {
    bool deleted = false;
    managedContext_->performAndWait([&] {
        // Read before the deletion, because the cloud needs the records and the rows are gone
        // afterwards. If this read fails, nothing is deleted.
        auto unattached = fetchUnattachedPlaylistMediaItems();
        if (!unattached) return;
        auto request = PlaylistMediaItemEntity::fetchRequest();
        // Has to stay the same condition as in fetchUnattachedPlaylistMediaItems: that one picks
        // the records reported to the cloud, this one the rows deleted.
        request.predicate = NSPredicate::count("playlists", NSComparison::equal, 0);
        deleted =
            executeBatch(PlaylistMediaItemEntity::batchDeleteRequest(request),
                         "Playlist media items deleted: ", "Could not delete useless playlist media items ")
                .ok();
        if (deleted && !unattached->empty()) deletePlaylistMediaItemsToCloud(*unattached);
    });
    return deleted;
}

// The completion is called on every path: at once on the caller's thread when there is nothing to
// do or the work may not begin, otherwise on the global queue at the end.
void LocalDBManager::removeMissingItemsFromPlaylists(const std::vector<UUID>& removedItemIDs,
                                                     std::function<void()> completion) {
    // The empty list is tested first, so beginDetachedWork is not called on a path that has no
    // matching endDetachedWork.
    if (removedItemIDs.empty() || !beginDetachedWork()) {
        if (completion) completion();
        return;
    }
    DispatchQueue::global()->async([this, completion, removed = std::set<UUID>(removedItemIDs.begin(),
                                                                               removedItemIDs.end())] {
        auto playlists =
            fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        // A failed read of the library's ids is not an empty library: that would empty every playlist.
        auto ids = playlists && !playlists->empty() ? fetchAllMediaItemIds()
                                                    : Result<std::vector<UUID>>{std::vector<UUID>{}};
        bool changed = false;
        // Both reads must have succeeded. With no playlists the id read is skipped and the loop
        // simply has nothing to visit.
        if (playlists && ids) {
            const std::set<UUID> items(ids->begin(), ids->end());
            for (const auto& playlist : *playlists) {
                if (!playlist.mediaItems) continue;
                std::vector<PlaylistMediaItem> missing;
                // An entry goes only if its item was reported as removed and is still absent now;
                // an item that is back under the same id keeps its entry.
                for (const auto& entry : *playlist.mediaItems)
                    if (removed.contains(entry.mediaItemId) && !items.contains(entry.mediaItemId))
                        missing.push_back(entry);
                if (!missing.empty() && removePlaylistMediaItems(missing, playlist)) changed = true;
            }
        }
        if (changed) NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
        // Comes after the last use of this object in the block; the completion is the block's own
        // copy.
        endDetachedWork();
        if (completion) completion();
    });
}

// Playlist records without an entry list give no value, while a failed read of the tiles gives an
// empty list.
std::optional<std::vector<DisplayMediaItem>> LocalDBManager::displayMediaItems(const Playlist& playlist,
                                                                               MediaSortType sortType,
                                                                               MediaSortOrderType orderType) {
    if (!playlist.mediaItems) return std::nullopt;
    // Taken once, so that all entries without a creation date compare as equal during the sort and
    // keep their order among themselves.
    const Date now = Date::now();
    auto entries = *playlist.mediaItems;
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return a.createDate.value_or(now) < b.createDate.value_or(now);
    });
    auto tiles = fetchDisplayMediaItems(entries, sortType, orderType);
    return tiles ? *tiles : std::vector<DisplayMediaItem>{};
}
