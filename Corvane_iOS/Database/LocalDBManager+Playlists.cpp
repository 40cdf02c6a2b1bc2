// The playlist store: playlists created, renamed, found and listed, entries found or inserted,
// and the legacy import.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/ListedMediaItemFill.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Creates, finds and lists playlists and the entry rows they share, handing out plain records or
// live entities. Look-ups keep a failed read apart from a missing row, and the writers rely on
// this to avoid storing something twice. Creating, renaming and importing run on managedContext_,
// save there and roll back if the save is refused. New and changed playlists go to the cloud after
// that, while the import does not push from here. Finding or inserting entries leaves its changes
// unsaved, so the caller has to save them or roll them back.
std::optional<Playlist> playlistWithEntries(NSManagedObject& object) {
    return Playlist::fromEntity(EntityRows::playlist(static_cast<PlaylistEntity&>(object), true), true);
}

// The strings are attribute names of the stored playlist, so they have to change together with it.
// The switch has no default, and the last return catches a value outside the enum.
const char* sortKey(PlaylistSortType type) {
    switch (type) {
    case PlaylistSortType::createDate:
        return "createDate";
    case PlaylistSortType::updateDate:
        return "updateDate";
    case PlaylistSortType::name:
        return "name";
    case PlaylistSortType::count:
        return "mediaItemsCount";
    }
    return "createDate";
}

// The cast is not checked, so this may only be used with requests for PlaylistMediaItemEntity. A
// row that does not read as an entry gives no value.
std::optional<PlaylistMediaItem> entryOf(NSManagedObject& object) {
    return PlaylistMediaItem::fromEntity(
        EntityRows::playlistMediaItem(static_cast<PlaylistMediaItemEntity&>(object)));
}

NSError saveRefused(const char* what) {
    return NSError("LocalDBManager", 1, {{NSLocalizedDescriptionKey, std::string("Could not save ") + what}});
}

} // namespace

// A name is used once: asking for one that is already stored gives back that playlist with its
// entries, and nothing is written or pushed. An error means that the look-up or the save failed.
Result<std::optional<Playlist>> LocalDBManager::addPlaylist(const std::string& name) {
    Playlist playlist;
    playlist.id = UUID();
    playlist.name = name;
    // One value for both dates, so a new playlist does not look as if it had been changed later.
    playlist.createDate = playlist.updateDate = Date::now();
    Result<std::optional<Playlist>> result{std::optional<Playlist>{}};
    bool added = false;
    managedContext_->performAndWait([&] {
        // A failed look-up is not "no such playlist": it would store the name twice.
        auto existing = fetchPlaylistEntityName(name);
        if (!existing) {
            result = existing.error();
            return;
        }
        if (*existing) {
            result = playlistWithEntries(**existing);
            return;
        }
        managedContext_->insertNew<PlaylistEntity>()->fill(playlist);
        if (!coreDataStack_->saveContext()) {
            // Takes the inserted row off the context again; otherwise the next save would try to
            // store it as well.
            managedContext_->rollback();
            result = saveRefused("playlist");
            return;
        }
        result = std::optional<Playlist>(playlist);
        added = true;
    });
    // The flag is set only after a good save of a new row, so an existing playlist found by name
    // is not pushed as new.
    if (added) addPlaylistToCloud(playlist);
    return result;
}

// Overwrites the stored row with the caller's record under a new date. It does not insert: a
// playlist that is not stored gives false.
bool LocalDBManager::updatePlaylist(const Playlist& playlist) {
    Playlist copy = playlist;
    copy.updateDate = Date::now();
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto row = fetchPlaylistEntity(copy.id);
        if (!row || !*row) return;
        (*row)->fill(copy);
        saved = coreDataStack_->saveContext();
        if (!saved) managedContext_->rollback();
    });
    // The dated copy is pushed, not the caller's record, so store and cloud get the same update
    // date.
    if (saved) updatePlaylistToCloud({copy});
    return saved;
}

// Three outcomes stay apart: an error when the read failed, an empty value when no such playlist
// exists, and otherwise the playlist with its entries.
Result<std::optional<Playlist>> LocalDBManager::fetchPlaylist(const UUID& id) {
    Result<std::optional<Playlist>> result{std::optional<Playlist>{}};
    managedContext_->performAndWait([&] {
        auto row = fetchPlaylistEntity(id);
        if (!row)
            result = row.error();
        else if (*row)
            result = playlistWithEntries(**row);
    });
    return result;
}

// Gives the live row, which belongs to the context. The callers here fetch it and work on it
// inside one performAndWait block.
Result<std::shared_ptr<PlaylistEntity>> LocalDBManager::fetchPlaylistEntity(const UUID& id) {
    auto request = PlaylistEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstEntity<PlaylistEntity>(request, "Could not fetch PlaylistEntity by id ");
}

// addPlaylist uses this to find out whether a name is taken.
Result<std::shared_ptr<PlaylistEntity>> LocalDBManager::fetchPlaylistEntityName(const std::string& name) {
    auto request = PlaylistEntity::fetchRequest();
    request.predicate = NSPredicate::equal("name", name);
    return fetchFirstEntity<PlaylistEntity>(request, "Could not fetch PlaylistEntity by name ");
}

Result<std::shared_ptr<PlaylistMediaItemEntity>>
LocalDBManager::fetchPlaylistMediaItemEntity(const UUID& id) {
    auto request = PlaylistMediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstEntity<PlaylistMediaItemEntity>(request,
                                                     "Could not fetch playlistMediaItemEntity by id ");
}

// Unlike the entity look-up above, this gives a plain record that can be used outside the context.
Result<std::optional<PlaylistMediaItem>> LocalDBManager::fetchPlaylistMediaItem(const UUID& id) {
    auto request = PlaylistMediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return fetchFirstRecord<PlaylistMediaItem>(request, "Could not fetch playlistMediaItem by id ", entryOf);
}

Result<std::vector<std::shared_ptr<PlaylistMediaItemEntity>>>
LocalDBManager::fetchAllPlaylistMediaItemEntities() {
    return fetchEntities<PlaylistMediaItemEntity>(PlaylistMediaItemEntity::fetchRequest(),
                                                  "Could not fetch all playlist media item entities ");
}

// Finds the entries that no playlist holds any more. deleteUnattachedPlaylistMediaItems reads them
// here first and then deletes by the same condition, so the two have to agree.
Result<std::vector<PlaylistMediaItem>> LocalDBManager::fetchUnattachedPlaylistMediaItems() {
    auto request = PlaylistMediaItemEntity::fetchRequest();
    request.predicate = NSPredicate::count("playlists", NSComparison::equal, 0);
    return fetchRecords<PlaylistMediaItem>(
        request, "Could not fetch get all useless playlist media item entities ", entryOf);
}

// Gives one row per entry, in the order of the entries, so a caller can append them to a playlist
// as they come. Rows found are only given a new date; their other fields are not overwritten by
// the entry.
Result<std::vector<std::shared_ptr<PlaylistMediaItemEntity>>>
LocalDBManager::findOrInsertPlaylistMediaItemEntities(const std::vector<PlaylistMediaItem>& entries) {
    Result<std::vector<std::shared_ptr<PlaylistMediaItemEntity>>> result{
        std::vector<std::shared_ptr<PlaylistMediaItemEntity>>{}};
    // Nothing to look for, so the store is not read with two empty lists.
    if (entries.empty()) return result;
    managedContext_->performAndWait([&] {
        // Only rows that can be the same entry are read (same id or same item), in the store's
        // order, so that the first match is the one a walk over all rows would find.
        std::vector<SQLValue> ids, items;
        for (const auto& entry : entries) {
            if (entry.id) ids.push_back(toSQL(*entry.id));
            items.push_back(toSQL(entry.mediaItemId));
        }
        auto request = PlaylistMediaItemEntity::fetchRequest();
        request.predicate = NSPredicate::orPredicate(
            {NSPredicate::in("id", std::move(ids)), NSPredicate::in("mediaItemId", std::move(items))});
        auto stored = fetchEntities<PlaylistMediaItemEntity>(request, "Could not fetch playlist media item entities ");
        // Going on without the stored rows would insert every entry as new, even those already
        // there.
        if (!stored) {
            result = stored.error();
            return;
        }
        // The first row of each id and of each item; rows that do not read as an entry are
        // skipped, and a row without an id matches by its item only.
        std::map<UUID, size_t> firstById;
        std::map<std::pair<MediaType, UUID>, size_t> firstByItem;
        // The rows are indexed by position, and emplace keeps the first one seen: if rows 2 and 5
        // hold the same item, the map points to 2.
        for (size_t i = 0; i < stored->size(); ++i) {
            const auto& row = *(*stored)[i];
            auto item = row.mediaItemId();
            auto typeText = row.type();
            auto type = typeText ? MediaTypeFromRawValue(*typeText) : std::nullopt;
            if (!item || !type) continue;
            if (auto id = row.id()) firstById.emplace(*id, i);
            firstByItem.emplace(std::make_pair(*type, *item), i);
        }
        const Date now = Date::now();
        for (const auto& entry : entries) {
            // The size serves as the mark for not found, since it lies past the last valid index
            // and any real match is smaller.
            size_t found = stored->size();
            if (entry.id)
                if (auto at = firstById.find(*entry.id); at != firstById.end()) found = at->second;
            // Type and item have to match together. If the id leads to row 4 and the item to row
            // 2, row 2 is taken, as it comes first in the store's order.
            if (auto at = firstByItem.find({entry.type, entry.mediaItemId}); at != firstByItem.end())
                found = std::min(found, at->second);
            if (found < stored->size()) {
                (*stored)[found]->setUpdateDate(now);
                result->push_back((*stored)[found]);
                continue;
            }
            // New rows are not added to the two maps, so the entries passed in have to be distinct
            // already, as playlistEntries leaves them.
            auto row = managedContext_->insertNew<PlaylistMediaItemEntity>();
            row->fill(entry);
            result->push_back(row);
        }
    });
    return result;
}

// The limit counts only when fetchAll is false; callers that want everything pass 0 and true. The
// playlists come with their entries.
Result<std::vector<Playlist>> LocalDBManager::fetchAllPlaylists(PlaylistSortType sortType,
                                                                PlaylistSortOrderType orderType, size_t limit,
                                                                bool fetchAll) {
    auto request = PlaylistEntity::fetchRequest();
    request.sortDescriptors = {{sortKey(sortType), orderType == PlaylistSortOrderType::ascending}};
    if (!fetchAll) request.fetchLimit = limit;
    Result<std::vector<Playlist>> result{std::vector<Playlist>{}};
    managedContext_->performAndWait([&] {
        auto rows = EntityRows::fetchPlaylistsWithEntries(*managedContext_, request);
        if (!rows) {
            // The error is logged and also handed on, so callers can tell a failed read from a
            // store without playlists.
            logged(rows.error(), "Could not fetch all playlists, ");
            result = rows.error();
            return;
        }
        result->reserve(rows->size());
        // A row that does not read as a playlist is left out, so the list can be shorter than the
        // rows fetched.
        for (const auto& row : *rows)
            if (auto playlist = Playlist::fromEntity(row, true)) result->push_back(std::move(*playlist));
    });
    return result;
}

// Takes over the playlists whose names are not stored yet, all in one save, so that either the
// whole import is kept or none of it.
bool LocalDBManager::importLegacyPlaylists(const std::vector<Playlist>& playlists) {
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto stored =
            fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        // Without the stored names, playlists that are already there would be imported a second
        // time.
        if (!stored) return;
        std::set<std::string> storedNames;
        for (const auto& p : *stored)
            storedNames.insert(p.name);
        std::set<UUID> keptIds;
        // These point into the caller's list, which is fine because the block ends before the
        // method returns.
        std::vector<const Playlist*> kept;
        // The name is tested first, so a playlist skipped for its name does not use up its id. Of
        // several playlists with one id, the first that passes is kept.
        for (const auto& p : playlists)
            if (!storedNames.contains(p.name) && keptIds.insert(p.id).second) kept.push_back(&p);
        // Nothing new counts as success, so a repeated import whose names are all stored returns
        // true without writing.
        if (kept.empty()) {
            saved = true;
            return;
        }

        // Entries are shared between playlists: one id is one row, else the save would fail on
        // the second row of an entry that the old file listed in two playlists.
        auto storedEntries = fetchEntities<PlaylistMediaItemEntity>(
            PlaylistMediaItemEntity::fetchRequest(), "Could not fetch all playlist media item entities ");
        if (!storedEntries) return;
        // Starts with the stored rows and grows as the import inserts new ones, so both are found
        // in the same way.
        std::map<UUID, std::shared_ptr<PlaylistMediaItemEntity>> entryById;
        for (const auto& e : *storedEntries)
            if (auto id = e->id()) entryById[*id] = e;

        for (const Playlist* p : kept) {
            auto row = managedContext_->insertNew<PlaylistEntity>();
            row->fill(*p);
            std::vector<std::shared_ptr<PlaylistMediaItemEntity>> entries;
            for (const auto& item : p->mediaItems.value_or(std::vector<PlaylistMediaItem>{})) {
                // A reference into the map: an unknown id makes an empty slot, and filling it
                // below lets later playlists find the row. An entry listed in two playlists is
                // inserted for the first and only attached for the second.
                auto& entry = entryById[storedIdOf(item)];
                if (!entry) {
                    entry = managedContext_->insertNew<PlaylistMediaItemEntity>();
                    entry->fill(item);
                }
                // An entry that one playlist lists twice is attached once, so the count set below
                // equals the number of attached rows.
                if (std::find(entries.begin(), entries.end(), entry) == entries.end())
                    entries.push_back(entry);
            }
            row->setMediaItemsCount(int64_t(entries.size()));
            if (!entries.empty()) row->addMediaItems(entries);
        }
        // The only save of the import. If it is refused, the rollback removes all inserted
        // playlists and entries together.
        saved = coreDataStack_->saveContext();
        if (!saved) managedContext_->rollback();
    });
    if (!saved) CXLogger::error("Could not import the legacy playlists");
    return saved;
}
