// The library store's pushes of its local changes to the sync engine. Store reads happen on the
// hand-over, on the store's context like any other.

#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <map>

namespace {

using Texts = CloudPushChannel::Texts;

// Gives one record per value in the same order, so an empty list stays an empty list.
template <class Record, class V> std::vector<SyncItem> recordsOf(const std::vector<V>& values) {
    std::vector<SyncItem> items;
    items.reserve(values.size());
    for (const auto& value : values)
        items.push_back(std::make_shared<Record>(value));
    return items;
}

// Entries and favourites without id have no record (the record helpers log them).
template <class V>
std::vector<SyncItem> listedRecordsOf(const std::vector<V>& values, SyncItem (*record)(const V&)) {
    // The result can be shorter than the input: five values of which two yield no record give
    // three items, with their order kept.
    std::vector<SyncItem> items;
    for (const auto& value : values)
        if (auto item = record(value)) items.push_back(std::move(item));
    return items;
}

// A push whose items are ready when it is made.
void handOver(const char* operation, std::vector<SyncItem> items, CloudAction action, Texts texts) {
    // Only the pointer of operation is kept until the push runs, so callers must pass a string
    // literal or text that lives as long. The items are built by the caller before queueing, so
    // later changes in the store do not reach them.
    CloudPushChannel::shared().push(
        [operation, items = std::move(items), action]() -> std::optional<CloudPushSubmission> {
            // The captured list is const inside the lambda, so the submission gets a copy of it.
            // An empty list is still submitted.
            return CloudPushSubmission{operation, items, action, false};
        },
        texts);
}

bool isLocal(FileSourceProviderType type) {
    return type == FileSourceProviderType::Local;
}

// Works on its own copy, which lets the folder pushes pass their const captured lists; the
// remaining folders keep their order.
std::vector<PrivacyFolder> withoutLocal(std::vector<PrivacyFolder> folders) {
    std::erase_if(folders, [](const PrivacyFolder& f) { return isLocal(f.fileSourceProviderType); });
    return folders;
}

// Queues one media item. Its source is looked up when the push runs, and that lookup decides
// whether anything is sent and which isEnable value goes up.
void pushMediaItem(LocalDBManager& store, const char* operation, MediaItem mediaItem, CloudAction action,
                   bool merge, Texts texts) {
    // The hold is taken before queueing and captured beside the raw store pointer, which by itself
    // keeps nothing alive. Dropping it from the capture would leave the later fetch without that
    // hold. When no hold is given, the push is dropped silently.
    auto open = store.holdOpenForPush();
    if (!open) return;
    CloudPushChannel::shared().push(
        [store = &store, open, operation, mediaItem = std::move(mediaItem), action,
         merge]() -> std::optional<CloudPushSubmission> {
            // Without a source id there is no way to tell whether the item is Local, so nothing is
            // submitted.
            if (!mediaItem.fileSourceID) return std::nullopt;
            // The read sees the source as it is now, not as it was at the call: one deleted in
            // between is found missing and the item stays here.
            auto source = store->fetchFileSource(*mediaItem.fileSourceID);
            // Three cases end the push alike: the lookup failed, the source is not stored, or it
            // is Local. The order matters, since each test guards the dereference in the next.
            if (!source || !*source || isLocal((*source)->providerType)) return std::nullopt;
            // The change below goes into this new record only; the captured media item keeps its
            // own values.
            auto record = CloudSyncMediaItem::fromMediaItem(mediaItem);
            // The source's switch is the item's in the cloud.
            record.isEnable = (*source)->isEnable;
            // The merge flag is passed on as the caller gave it: true for an add,
            // supportCloudSyncMerge for an update.
            return CloudPushSubmission{
                operation, {std::make_shared<CloudSyncMediaItemRecord>(record)}, action, merge};
        },
        texts);
}

// A record's parent is read from the library when the engine sends it.
std::vector<SyncItem> mediaItemRecords(const std::vector<CloudSyncMediaItem>& items) {
    std::vector<SyncItem> records;
    records.reserve(items.size());
    for (const auto& item : items)
        records.push_back(std::make_shared<CloudSyncMediaItemRecord>(item));
    return records;
}

// Items of the store at the time the push runs, as updates.
void pushStoredMediaItems(LocalDBManager& store, const char* operation,
                          std::function<Result<std::vector<CloudSyncMediaItem>>(LocalDBManager&)> read,
                          std::optional<UUID> fileSourceID, Texts texts) {
    // Held for the same reason as in pushMediaItem: both the source lookup and the read use the
    // store after this function has returned.
    auto open = store.holdOpenForPush();
    if (!open) return;
    CloudPushChannel::shared().push(
        [store = &store, open, operation, read = std::move(read),
         fileSourceID]() -> std::optional<CloudPushSubmission> {
            // The check is made only when the caller names a source. It comes before the read, so
            // a Local, missing or unreadable source costs no fetch of its items.
            if (fileSourceID) {
                auto source = store->fetchFileSource(*fileSourceID);
                if (!source || !*source || isLocal((*source)->providerType)) return std::nullopt;
            }
            // A failed read was logged by the read; its empty list is still handed over.
            auto items = read(*store);
            // A failed read must not be dereferenced, hence the empty list in its place. The
            // action is an update without merge for both callers.
            return CloudPushSubmission{operation, items ? mediaItemRecords(*items) : std::vector<SyncItem>{},
                                       CloudAction::update, false};
        },
        texts);
}

} // namespace

void SyncCloudPushes::installOn(LocalDBManager& store) {
    // Each call gives the store an instance of its own.
    store.setCloudPushes(std::make_shared<SyncCloudPushes>());
}

void SyncCloudPushes::refreshCachedFileSources(LocalDBManager& store) {
    // Goes straight to the engine on the calling thread and does not pass through the push
    // channel, so it is not ordered with the queued pushes.
    SyncEngine::shared().refreshCachedFileSources(&store);
}

// ---- Media items -------------------------------------------------------------------------------

void SyncCloudPushes::addMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem) {
    // The first text is null, so unlike the update below this push supplies no text for its
    // result, only one for a failure.
    pushMediaItem(store, "addMediaItemToCloud", std::move(mediaItem), CloudAction::save, true,
                  {nullptr, "[Save] Failed to sync local media item to cloud: "});
}

void SyncCloudPushes::updateMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem,
                                             bool supportCloudSyncMerge) {
    // Differs from the add in the action, in letting the caller choose the merge, and in giving
    // both texts.
    pushMediaItem(store, "updateMediaItemToCloud", std::move(mediaItem), CloudAction::update,
                  supportCloudSyncMerge,
                  {"[Update] Sync local media item to cloud result: ",
                   "[Update] Failed to sync local media item to cloud: "});
}

void SyncCloudPushes::updateMediaItemsToCloudBy(LocalDBManager& store, std::vector<UUID> mediaItemIds) {
    // Only the ids are kept. The rows are fetched when the push runs, so an item changed twice
    // before then goes up with its latest values. No single source is named, so the source check
    // is skipped.
    pushStoredMediaItems(store, "updateMediaItemsToCloudBy",
                         [ids = std::move(mediaItemIds)](LocalDBManager& store) {
                             return store.fetchCloudSyncMediaItemsIDs(ids);
                         },
                         std::nullopt,
                         {"[Update] update local media items to cloud result: ",
                          "[Update] update local media items to cloud: "});
}

void SyncCloudPushes::updateMediaItemToCloudBy(LocalDBManager& store, UUID fileSourceID) {
    // The id is used twice: the read selects the items by it, and the helper checks that source
    // before reading.
    pushStoredMediaItems(store, "updateMediaItemToCloudBy",
                         [fileSourceID](LocalDBManager& store) {
                             return store.fetchCloudSyncMediaItemsFileSourceID(fileSourceID);
                         },
                         fileSourceID,
                         {"[Update] update local media item by file source id to cloud result: ",
                          "[Update] Failed to update local media item by file source id to cloud: "});
}

void SyncCloudPushes::deleteMediaItemsToCloud(LocalDBManager&,
                                              std::vector<CloudSyncMediaItem> cloudSyncMediaItems) {
    // The records come from the values passed in and not from the store, so the push still works
    // when the rows are already gone.
    handOver("deleteMediaItemsToCloud", recordsOf<CloudSyncMediaItemRecord>(cloudSyncMediaItems),
             CloudAction::delete_,
             {"[Delete] delete local media items to cloud result: ",
              "[Delete] delete local media items to cloud: "});
}

// ---- Home rows ---------------------------------------------------------------------------------

void SyncCloudPushes::updateHomeResourceToCloud(
    LocalDBManager&, std::vector<HomeResourceDisplayType> homeResourceDisplayTypeList) {
    // Rows are sent as updates, built from the list as it is at the call.
    handOver("updateHomeResourceToCloud", recordsOf<HomeResourceRecord>(homeResourceDisplayTypeList),
             CloudAction::update,
             {"[Update] update home resource to cloud result: ", "[Update] update home resource to cloud: "});
}

// ---- Providers and file sources ----------------------------------------------------------------

void SyncCloudPushes::addFileSourceProviderToCloud(LocalDBManager&, FileSourceProvider fileSourceProvider) {
    // Tested before anything is queued, so a Local provider never reaches the channel from here.
    if (isLocal(fileSourceProvider.type)) return;
    handOver(
        "addFileSourceProviderToCloud", {std::make_shared<FileSourceProviderRecord>(fileSourceProvider)},
        CloudAction::save,
        {"[Save] add file source provider to cloud result: ", "[Save] add file source provider to cloud: "});
}

void SyncCloudPushes::updateFileSourceProviderToCloud(LocalDBManager&,
                                                      FileSourceProvider fileSourceProvider) {
    // The test uses the type in the passed value: a provider that has just become Local sends no
    // update, though its delete would still be sent.
    if (isLocal(fileSourceProvider.type)) return;
    handOver("updateFileSourceProviderToCloud",
             {std::make_shared<FileSourceProviderRecord>(fileSourceProvider)}, CloudAction::update,
             {"[Update] update file source provider to cloud result: ",
              "[Update] update file source provider to cloud: "});
}

// Deletes are sent whatever the kind: a record that went up before it became Local goes too.
void SyncCloudPushes::deleteFileSourceProviderToCloud(LocalDBManager&,
                                                      std::vector<FileSourceProvider> fileSourceProviders) {
    handOver("deleteFileSourceProviderToCloud", recordsOf<FileSourceProviderRecord>(fileSourceProviders),
             CloudAction::delete_,
             {"[Delete] delete file source provider to cloud result: ",
              "[Delete] delete file source provider to cloud: "});
}

// Shared by the add and the update of a source. The kind is tested on the caller's thread, and
// only a source that is not Local is queued.
static void pushFileSource(LocalDBManager& store, const char* operation, FileSource fileSource,
                           CloudAction action, Texts texts) {
    if (isLocal(fileSource.providerType)) {
        // The refresh is all that happens for a Local source, and it is done before the return;
        // the queued path below does not refresh the cache here.
        SyncEngine::shared().refreshCachedFileSources(&store);
        return;
    }
    // A store that gives no hold ends the push without a log or an error to the caller.
    auto open = store.holdOpenForPush();
    if (!open) return;
    CloudPushChannel::shared().push(
        [store = &store, open, operation, fileSource = std::move(fileSource),
         action]() -> std::optional<CloudPushSubmission> {
            // Sends the source as captured at the call; it is not read again from the store,
            // unlike the source of a media item.
            return CloudPushSubmission{
                operation, {std::make_shared<FileSourceRecord>(fileSource)}, action, false};
        },
        texts);
}

void SyncCloudPushes::addFileSourceToCloud(LocalDBManager& store, FileSource fileSource) {
    pushFileSource(store, "addFileSourceToCloud", std::move(fileSource), CloudAction::save,
                   {"[Save] add file source to cloud result: ", "[Save] add file source to cloud: "});
}

void SyncCloudPushes::updateFileSourceToCloud(LocalDBManager& store, FileSource fileSource) {
    pushFileSource(
        store, "updateFileSourceToCloud", std::move(fileSource), CloudAction::update,
        {"[Update] update file source to cloud result: ", "[Update] update file source to cloud: "});
}

void SyncCloudPushes::deleteFileSourceToCloud(LocalDBManager&, std::vector<FileSource> fileSources) {
    // Skips pushFileSource, so Local sources are sent as well and the cached sources are not
    // refreshed here.
    handOver("deleteFileSourceToCloud", recordsOf<FileSourceRecord>(fileSources), CloudAction::delete_,
             {"[Delete] delete file source to cloud result: ", "[Delete] delete file source to cloud: "});
}

// ---- Media servers -----------------------------------------------------------------------------

void SyncCloudPushes::addMediaServerToCloud(LocalDBManager&, MediaServer mediaServer) {
    // Media servers have no Local test: each one passed in is handed over.
    handOver("addMediaServerToCloud", {std::make_shared<MediaServerRecord>(mediaServer)}, CloudAction::save,
             {"[Save] add media server to cloud result: ", "[Save] add media server to cloud: "});
}

void SyncCloudPushes::updateMediaServersToCloud(LocalDBManager&, std::vector<MediaServer> mediaServers) {
    // Takes a list, so several changed servers travel in one submission instead of one each.
    handOver("updateMediaServersToCloud", recordsOf<MediaServerRecord>(mediaServers), CloudAction::update,
             {"[Update] update media server list to cloud result: ",
              "[Update] update media server list to cloud: "});
}

void SyncCloudPushes::deleteMediaServersToCloud(LocalDBManager&, std::vector<MediaServer> mediaServers) {
    handOver("deleteMediaServersToCloud", recordsOf<MediaServerRecord>(mediaServers), CloudAction::delete_,
             {"[Delete] delete media server list to cloud result: ",
              "[Delete] delete media server list to cloud: "});
}

// ---- Privacy folders (Local ones stay here; the rest is handed over even when empty) ------------

void SyncCloudPushes::addPrivacyFolderToCloud(LocalDBManager&, PrivacyFolder privacyFolder) {
    // Queued directly and not through handOver, because the kind is tested inside the push and may
    // leave nothing to submit.
    CloudPushChannel::shared().push(
        [folder = std::move(privacyFolder)]() -> std::optional<CloudPushSubmission> {
            // A single Local folder gives no submission at all, whereas the list pushes below
            // submit whatever is left, even if that is nothing.
            if (isLocal(folder.fileSourceProviderType)) return std::nullopt;
            return CloudPushSubmission{"addPrivacyFolderToCloud",
                                       {std::make_shared<PrivacyFolderRecord>(folder)},
                                       CloudAction::save,
                                       false};
        },
        {"[Save] add privacy folder to cloud result: ", "[Save] add privacy folder to cloud: "});
}

void SyncCloudPushes::updatePrivacyFoldersToCloud(LocalDBManager&,
                                                  std::vector<PrivacyFolder> privacyFolders) {
    CloudPushChannel::shared().push(
        [folders = std::move(privacyFolders)]() -> std::optional<CloudPushSubmission> {
            // Of three folders with one Local, two records are sent; if all three are Local, the
            // submission carries an empty list.
            return CloudPushSubmission{"updatePrivacyFoldersToCloud",
                                       recordsOf<PrivacyFolderRecord>(withoutLocal(folders)),
                                       CloudAction::update, false};
        },
        {"[Update] update privacy folder list to cloud result: ",
         "[Update] update privacy folder list to cloud: "});
}

void SyncCloudPushes::deletePrivacyFoldersToCloud(LocalDBManager&,
                                                  std::vector<PrivacyFolder> privacyFolders) {
    CloudPushChannel::shared().push(
        [folders = std::move(privacyFolders)]() -> std::optional<CloudPushSubmission> {
            // Deletes are filtered as well, unlike those of providers and file sources, so a
            // folder whose type is Local now sends no delete.
            return CloudPushSubmission{"deletePrivacyFoldersToCloud",
                                       recordsOf<PrivacyFolderRecord>(withoutLocal(folders)),
                                       CloudAction::delete_, false};
        },
        {"[Delete] delete privacy folder list to cloud result: ",
         "[Delete] delete privacy folder list to cloud: "});
}

// ---- Playlists, entries and favourites ---------------------------------------------------------

void SyncCloudPushes::addPlaylistToCloud(LocalDBManager&, Playlist playlist) {
    handOver("addPlaylistToCloud", {std::make_shared<PlaylistRecord>(playlist)}, CloudAction::save,
             {"[Save] add playlist to cloud result: ", "[Save] add playlist to cloud: "});
}

void SyncCloudPushes::updatePlaylistToCloud(LocalDBManager&, std::vector<Playlist> playlists) {
    // Each playlist is sent on its own; its entries are not included and have their own pushes.
    handOver("updatePlaylistToCloud", recordsOf<PlaylistRecord>(playlists), CloudAction::update,
             {"[Update] update playlist to cloud result: ", "[Update] update playlist to cloud: "});
}

void SyncCloudPushes::deletePlaylistsToCloud(LocalDBManager&, std::vector<Playlist> playlists) {
    // Names only the playlists themselves; no delete for their entries is added here.
    handOver("deletePlaylistsToCloud", recordsOf<PlaylistRecord>(playlists), CloudAction::delete_,
             {"[Delete] delete playlist list to cloud result: ", "[Delete] delete playlist list to cloud: "});
}

// The playlist goes first, then its new entries in their order.
void SyncCloudPushes::addPlaylistMediaItemsToCloud(LocalDBManager&, Playlist playlist,
                                                   std::vector<PlaylistMediaItem> playlistMediaItems) {
    // The playlist is in the list whatever the entries are: with two entries of which one has no
    // record, two items are sent, and with no entries the playlist goes alone.
    std::vector<SyncItem> items{std::make_shared<PlaylistRecord>(playlist)};
    // The temporary list lives until the loop ends, and the non-const reference lets each item be
    // moved out of it.
    for (auto& entry : listedRecordsOf(playlistMediaItems, &playlistMediaItemRecord))
        items.push_back(std::move(entry));
    // One action covers the whole list, so the playlist is sent as a save too, even if it was sent
    // before.
    handOver(
        "addPlaylistMediaItemsToCloud", std::move(items), CloudAction::save,
        {"[Add] add playlist media items to cloud result: ", "[Add] add playlist media items to cloud: "});
}

void SyncCloudPushes::updatePlaylistMediaItemsToCloud(LocalDBManager&,
                                                      std::vector<PlaylistMediaItem> playlistMediaItems) {
    // Does not add the playlist, unlike the add above; if no entry has a record, an empty list is
    // handed over.
    handOver("updatePlaylistMediaItemsToCloud", listedRecordsOf(playlistMediaItems, &playlistMediaItemRecord),
             CloudAction::update,
             {"[Update] update playlistMediaItems to cloud result: ",
              "[Update] update playlistMediaItems to cloud: "});
}

void SyncCloudPushes::deletePlaylistMediaItemsToCloud(LocalDBManager&,
                                                      std::vector<PlaylistMediaItem> playlistMediaItems) {
    // An entry without a record is left out, so no delete is sent for it.
    handOver("deletePlaylistMediaItemsToCloud", listedRecordsOf(playlistMediaItems, &playlistMediaItemRecord),
             CloudAction::delete_,
             {"[Delete] delete playlist media item list to cloud result: ",
              "[Delete] delete playlist media item list to cloud: "});
}

void SyncCloudPushes::addFavoriteMediaItemsToCloud(LocalDBManager&,
                                                   std::vector<FavoriteMediaItem> favoriteMediaItems) {
    // Favourites go without any parent item in front, and those without a record are left out of
    // the save.
    handOver(
        "addFavoriteMediaItemsToCloud", listedRecordsOf(favoriteMediaItems, &favoriteMediaItemRecord),
        CloudAction::save,
        {"[Add] add favorite media items to cloud result: ", "[Add] add favorite media items to cloud: "});
}

void SyncCloudPushes::deleteFavoriteMediaItemsToCloud(LocalDBManager&,
                                                      std::vector<FavoriteMediaItem> favoriteMediaItems) {
    // Uses the same helper as the add, so a favourite that was skipped there for having no id is
    // skipped here too.
    handOver("deleteFavoriteMediaItemsToCloud", listedRecordsOf(favoriteMediaItems, &favoriteMediaItemRecord),
             CloudAction::delete_,
             {"[Delete] delete favorite media item list to cloud result: ",
              "[Delete] delete favorite media item list to cloud: "});
}
