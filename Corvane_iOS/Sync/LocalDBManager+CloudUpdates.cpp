// Newer records of the others zone written over their rows, and the shared start and end of the
// asynchronous applies. A record whose row is missing is left alone; nothing is inserted here.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Sync/CloudApply.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace {

// Finds each value's row with `lookup` and writes it with `write`, then saves once. A failed
// lookup (or a write that fails) gives the whole list up, rolled back: the change is not lost
// behind a change token that moved on.
template <class V, class Lookup, class Write>
bool overwriteAndSave(LocalDBManager& store, const std::vector<V>& list, Lookup lookup, Write write) {
    // This is the same context the row methods below use through managedContext_, so the lookups,
    // the writes, the rollback and the save all act on one set of pending changes.
    auto& context = *store.managedContext();
    // Stays false on both early returns below, so the caller gets true only when the whole list
    // was gone through and the save itself succeeded.
    bool applied = false;
    // The block has finished when this call returns, which is why it may capture locals by
    // reference and set the result. The asynchronous applies get here from inside a perform block.
    context.performAndWait([&] {
        for (const auto& value : list) {
            auto row = lookup(value);
            // The lookup has two layers: an empty result is a failed read, while a result holding
            // a null pointer is a definite absence. Only the first ends the list.
            if (!row) {
                context.rollback();
                return;
            }
            // A missing row skips just this value; the values after it are still written and
            // saved.
            if (!*row) continue;
            // Giving up also takes back the rows written before this one: if the third of three
            // values fails, the first two are undone with it.
            if (!write(**row, value)) {
                context.rollback();
                return;
            }
        }
        // One save covers the list. An empty list, or one whose values were all skipped, gets here
        // too and reports whatever the save returns.
        applied = store.coreDataStack().saveContext();
    });
    return applied;
}

// A lookup that is skipped: no row, no failure.
template <class Entity> Result<std::shared_ptr<Entity>> skipped() {
    // A successful result around a null pointer, so overwriteAndSave moves on to the next value
    // instead of rolling back.
    return std::shared_ptr<Entity>{};
}

// The stored count is taken from the relation as it stands, so call this after a link is added or
// removed: a playlist of five items that loses one gets 4.
void recount(PlaylistEntity& playlist) {
    playlist.setMediaItemsCount(int64_t(playlist.mediaItems().size()));
}

} // namespace

void LocalDBManager::runCloudSyncTask(std::function<void()> operation) {
    // Raised before the task is launched, so an apply still waiting to run is already counted.
    // With two applies started the count is 2; the first to end leaves 1 and stays silent, the
    // second reaches 0 and posts the finish.
    ++SyncEngine::shared().syncingItemCount_;
    CXUtils::keepScreenAwake();
    NotificationCenter::defaultCenter()->post(kCloudSyncStart);
    // Returns without waiting for the operation. The operation has to lead to exactly one
    // finishCloudSyncTask(), on failure as well, or the count never gets back to 0.
    Task<void>::detached(std::move(operation));
}

void LocalDBManager::finishCloudSyncTask() {
    // One atomic step: of two applies ending together exactly one sees the count reach 0.
    if (--SyncEngine::shared().syncingItemCount_ <= 0) {
        CXUtils::allowScreenSleepIfIdle();
        NotificationCenter::defaultCenter()->post(kCloudSyncFinished);
    }
}

bool LocalDBManager::updateCloudFileSourceProviderToLocal(const std::vector<FileSourceProvider>& providers) {
    CloudApply::logStart("updateCloudFileSourceProviderToLocal", providers.size());
    bool applied = overwriteAndSave(
        *this, providers,
        [&](const FileSourceProvider& p) {
            // Local providers count as having no row, so one in the list neither changes anything
            // here nor stops the others.
            if (p.type == FileSourceProviderType::Local) return skipped<FileSourceProviderEntity>();
            return fetchFileSourceProviderEntity(p.id, false);
        },
        [](FileSourceProviderEntity& row, const FileSourceProvider& p) {
            row.fill(p);
            return true;
        });
    // True means the save went through, not that a row changed: a list made only of skipped
    // records can still post.
    if (applied) CloudApply::postOnMain(kFileProviderChanged);
    return applied;
}

bool LocalDBManager::updateCloudFileSourceToLocal(const std::vector<FileSource>& fileSources) {
    CloudApply::logStart("updateCloudFileSourceToLocal", fileSources.size());
    bool applied = overwriteAndSave(
        *this, fileSources,
        [&](const FileSource& s) {
            if (s.providerType == FileSourceProviderType::Local) return skipped<FileSourceEntity>();
            return fetchFileSourceEntity(s.id, false);
        },
        [&](FileSourceEntity& row, const FileSource& s) {
            // The items follow their source in one batch, in the same save as the source: a
            // failed switch leaves both as they were, never a source whose items disagree.
            if (row.isEnable() != s.isEnable &&
                !(s.isEnable ? enableMediaItems(s.id, s.updateDate) : disableMediaItems(s.id, s.updateDate)))
                return false;
            // Filled last, because the check above compares the row's old switch with the
            // record's. For an enabled row and a disabled record the items are disabled first,
            // with the record's date; filling earlier would make the two equal and leave the items
            // as they were.
            row.fill(s);
            return true;
        });
    if (applied) CloudApply::postOnMain(kFileSourceChanged);
    return applied;
}

bool LocalDBManager::updateCloudPlaylistToLocal(const std::vector<Playlist>& playlists) {
    CloudApply::logStart("updateCloudPlaylistToLocal", playlists.size());
    bool applied = overwriteAndSave(
        *this, playlists, [&](const Playlist& p) { return fetchPlaylistEntity(p.id); },
        [](PlaylistEntity& row, const Playlist& p) {
            row.fill(p);
            return true;
        });
    if (applied) CloudApply::postOnMain(kPlaylistItemChanged);
    return applied;
}

void LocalDBManager::updateCloudPlaylistItemToLocal(std::vector<PlaylistMediaItem> items,
                                                    CloudApplyCompletion completion) {
    // The list and the completion are moved into the task because the work outlives this call; the
    // caller may drop its own copies at once.
    runCloudSyncTask([this, items = std::move(items), completion = std::move(completion)] {
        managedContext_->perform([this, items, completion] {
            CloudApply::logStart("updateCloudPlaylistItemToLocal", items.size());
            bool applied = overwriteAndSave(
                *this, items,
                [&](const PlaylistMediaItem& item) {
                    // A record without an id cannot be matched to a row, so it is skipped and does
                    // not fail the list.
                    if (!item.id) return skipped<PlaylistMediaItemEntity>();
                    return fetchPlaylistMediaItemEntity(*item.id);
                },
                [&](PlaylistMediaItemEntity& row, const PlaylistMediaItem& item) {
                    row.fill(item);
                    // The record's list replaces the row's links, and an absent list counts as
                    // empty, which unlinks the item from every playlist. With links A and B and a
                    // record naming B and C, A is unlinked, B stays untouched and C is linked if
                    // it is stored.
                    const auto related = item.relatedPlaylists.value_or(std::vector<Playlist>{});
                    // A linked playlist without an id matches nothing in the record, so it is
                    // unlinked as well.
                    auto listed = [&](const std::optional<UUID>& id) {
                        return id && std::any_of(related.begin(), related.end(),
                                                 [&](const Playlist& p) { return p.id == *id; });
                    };
                    // A copy of the links from before any change: the loop below removes from the
                    // relation while it walks this list, and the second loop uses it to tell which
                    // playlists were linked already.
                    const auto linked = row.playlists();
                    for (const auto& playlist : linked)
                        if (!listed(playlist->id())) {
                            row.removePlaylistsObject(playlist);
                            recount(*playlist);
                        }
                    for (const auto& playlist : related) {
                        // Already linked, so neither the link nor the count needs a change.
                        if (std::any_of(linked.begin(), linked.end(),
                                        [&](const auto& l) { return l->id() == playlist.id; }))
                            continue;
                        auto found = fetchPlaylistEntity(playlist.id);
                        // A failed read gives up the whole list, including the links removed above
                        // and the items handled before this one.
                        if (!found) return false;
                        // A playlist not stored here is not made: its own record brings it.
                        if (!*found) continue;
                        row.addPlaylistsObject(*found);
                        recount(**found);
                    }
                    return true;
                });
            // Runs whether or not the list was applied, since it balances the count raised by
            // runCloudSyncTask(). The notification and the completion come after it, so both see
            // this apply already counted out.
            finishCloudSyncTask();
            if (applied) CloudApply::postOnMain(kPlaylistItemChanged);
            // The completion is optional. It is called on failure too, with false, so a caller can
            // tell a list that was given up from a saved one.
            if (completion) completion(applied);
        });
    });
}

void LocalDBManager::updateCloudFavoriteMediaItemToLocal(std::vector<FavoriteMediaItem> items,
                                                         CloudApplyCompletion completion) {
    runCloudSyncTask([this, items = std::move(items), completion = std::move(completion)] {
        managedContext_->perform([this, items, completion] {
            CloudApply::logStart("updateCloudFavoriteMediaItemToLocal", items.size());
            bool applied = overwriteAndSave(
                *this, items,
                [&](const FavoriteMediaItem& item) {
                    // As with playlist items, a favorite without an id is passed over and the rest
                    // of the list goes on.
                    if (!item.id) return skipped<FavoriteMediaItemEntity>();
                    return fetchFavoriteMediaItemEntity(*item.id);
                },
                [](FavoriteMediaItemEntity& row, const FavoriteMediaItem& item) {
                    row.fill(item);
                    return true;
                });
            // Needed on both outcomes, just as for playlist items: a skipped call would keep the
            // screen awake and hold back the finish notification.
            finishCloudSyncTask();
            if (applied) CloudApply::postOnMain(kFavItemChanged);
            if (completion) completion(applied);
        });
    });
}

bool LocalDBManager::updateCloudMediaServerToLocal(const std::vector<MediaServer>& servers) {
    CloudApply::logStart("updateCloudMediaServerToLocal", servers.size());
    bool applied = overwriteAndSave(
        *this, servers, [&](const MediaServer& s) { return fetchMediaServerEntity(s.id); },
        [](MediaServerEntity& row, const MediaServer& s) {
            row.fill(s);
            return true;
        });
    if (applied) CloudApply::postOnMain(kMediaServerChanged);
    return applied;
}

bool LocalDBManager::updateHomeResourceDisplayTypeToLocal(const std::vector<HomeResourceDisplayType>& rows) {
    CloudApply::logStart("updateHomeResourceDisplayTypeToLocal", rows.size());
    // Rows are matched by their media display type, not by a record id.
    bool applied = overwriteAndSave(
        *this, rows,
        [&](const HomeResourceDisplayType& r) { return fetchHomeResourceEntity(r.mediaDisplayType); },
        [](HomeResourceEntity& row, const HomeResourceDisplayType& r) {
            // Goes through the same CloudApply::write as the insert of a new row, so both paths
            // set the fields alike.
            CloudApply::write(row, r);
            return true;
        });
    if (applied) CloudApply::postOnMain(kHomeResourceChanged);
    return applied;
}

bool LocalDBManager::updateCloudPrivacyFolderToLocal(const std::vector<PrivacyFolder>& folders) {
    CloudApply::logStart("updateCloudPrivacyFolderToLocal", folders.size());
    // The outcome goes straight back to the caller; like the insert of new privacy folders, this
    // posts no notification of its own.
    return overwriteAndSave(
        *this, folders, [&](const PrivacyFolder& f) { return fetchPrivacyFolderEntity(f.id); },
        [](PrivacyFolderEntity& row, const PrivacyFolder& f) {
            row.fill(f);
            return true;
        });
}
