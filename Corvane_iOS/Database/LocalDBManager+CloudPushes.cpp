// The store's pushes of its local changes, handed to whatever the launch set on it (the sync
// engine's hand-over in the app). Without one they go nowhere: the change stays on this device.

#include "Corvane_iOS/Database/LocalDBCloudPushes.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"

// Every push here works the same way: it takes its own shared copy of the current handler under
// cloudPushesMutex_, lets go of the lock, and forwards the records together with the store itself,
// so that a handler can read more from the store. The handler may be replaced or cleared on one
// thread while another is pushing, because the copy keeps the old one alive until its call
// returns. Records arrive by value and are moved on, and no push reports a result to its caller.
// Work that reads the store after the call has returned needs the token from holdOpenForPush.
void LocalDBManager::setCloudPushes(std::shared_ptr<LocalDBCloudPushes> pushes) {
    std::lock_guard lock(cloudPushesMutex_);
    // A push already under way goes on with the handler it copied; only later pushes see the new
    // one. A null pointer turns pushing off.
    cloudPushes_ = std::move(pushes);
}

// Hands out a copy of the pointer, not a reference, so the handler is called without the lock and
// a slow push does not block setCloudPushes. The result is null when no handler is set, and each
// caller tests for that.
std::shared_ptr<LocalDBCloudPushes> LocalDBManager::cloudPushes() const {
    std::lock_guard lock(cloudPushesMutex_);
    return cloudPushes_;
}

// Pushes that read the store keep it open until they have run; none is made once it closes.
std::shared_ptr<void> LocalDBManager::holdOpenForPush() {
    // A refusal leaves nothing to end, so no token is made. The caller has to test the token for
    // null and leave the store alone if it is.
    if (!beginDetachedWork()) return nullptr;
    // The pointer is used as a guard and does not own the store: its deleter frees nothing and
    // only calls endDetachedWork. It may be copied into several closures; the work ends once, when
    // the last copy goes.
    return std::shared_ptr<void>(this,
                                 [](void* store) { static_cast<LocalDBManager*>(store)->endDetachedWork(); });
}

void LocalDBManager::addMediaItemToCloud(MediaItem mediaItem) {
    if (auto pushes = cloudPushes()) pushes->addMediaItemToCloud(*this, std::move(mediaItem));
}

void LocalDBManager::updateMediaItemToCloud(MediaItem mediaItem, bool supportCloudSyncMerge) {
    if (auto pushes = cloudPushes())
        pushes->updateMediaItemToCloud(*this, std::move(mediaItem), supportCloudSyncMerge);
}

// Only ids are handed over, so the handler has to read the items through the store reference it
// gets.
void LocalDBManager::updateMediaItemsToCloudBy(std::vector<UUID> mediaItemIds) {
    if (auto pushes = cloudPushes()) pushes->updateMediaItemsToCloudBy(*this, std::move(mediaItemIds));
}

// The id is a file source's, not a media item's, unlike the list version above.
void LocalDBManager::updateMediaItemToCloudBy(UUID fileSourceID) {
    if (auto pushes = cloudPushes()) pushes->updateMediaItemToCloudBy(*this, std::move(fileSourceID));
}

// Takes full snapshots instead of ids, because the deletes call this after the rows have gone. An
// empty list is forwarded like any other.
void LocalDBManager::deleteMediaItemsToCloud(std::vector<CloudSyncMediaItem> cloudSyncMediaItems) {
    if (auto pushes = cloudPushes()) pushes->deleteMediaItemsToCloud(*this, std::move(cloudSyncMediaItems));
}

// Names the kinds of home resource that changed and carries none of their content.
void LocalDBManager::updateHomeResourceToCloud(
    std::vector<HomeResourceDisplayType> homeResourceDisplayTypeList) {
    if (auto pushes = cloudPushes())
        pushes->updateHomeResourceToCloud(*this, std::move(homeResourceDisplayTypeList));
}

void LocalDBManager::addFileSourceProviderToCloud(FileSourceProvider fileSourceProvider) {
    if (auto pushes = cloudPushes())
        pushes->addFileSourceProviderToCloud(*this, std::move(fileSourceProvider));
}

void LocalDBManager::updateFileSourceProviderToCloud(FileSourceProvider fileSourceProvider) {
    if (auto pushes = cloudPushes())
        pushes->updateFileSourceProviderToCloud(*this, std::move(fileSourceProvider));
}

void LocalDBManager::deleteFileSourceProviderToCloud(std::vector<FileSourceProvider> fileSourceProviders) {
    if (auto pushes = cloudPushes())
        pushes->deleteFileSourceProviderToCloud(*this, std::move(fileSourceProviders));
}

void LocalDBManager::addFileSourceToCloud(FileSource fileSource) {
    if (auto pushes = cloudPushes()) pushes->addFileSourceToCloud(*this, std::move(fileSource));
}

void LocalDBManager::updateFileSourceToCloud(FileSource fileSource) {
    if (auto pushes = cloudPushes()) pushes->updateFileSourceToCloud(*this, std::move(fileSource));
}

void LocalDBManager::deleteFileSourceToCloud(std::vector<FileSource> fileSources) {
    if (auto pushes = cloudPushes()) pushes->deleteFileSourceToCloud(*this, std::move(fileSources));
}

void LocalDBManager::addMediaServerToCloud(MediaServer mediaServer) {
    if (auto pushes = cloudPushes()) pushes->addMediaServerToCloud(*this, std::move(mediaServer));
}

void LocalDBManager::updateMediaServersToCloud(std::vector<MediaServer> mediaServers) {
    if (auto pushes = cloudPushes()) pushes->updateMediaServersToCloud(*this, std::move(mediaServers));
}

void LocalDBManager::deleteMediaServersToCloud(std::vector<MediaServer> mediaServers) {
    if (auto pushes = cloudPushes()) pushes->deleteMediaServersToCloud(*this, std::move(mediaServers));
}

void LocalDBManager::addPrivacyFolderToCloud(PrivacyFolder privacyFolder) {
    if (auto pushes = cloudPushes()) pushes->addPrivacyFolderToCloud(*this, std::move(privacyFolder));
}

void LocalDBManager::updatePrivacyFoldersToCloud(std::vector<PrivacyFolder> privacyFolders) {
    if (auto pushes = cloudPushes()) pushes->updatePrivacyFoldersToCloud(*this, std::move(privacyFolders));
}

void LocalDBManager::deletePrivacyFoldersToCloud(std::vector<PrivacyFolder> privacyFolders) {
    if (auto pushes = cloudPushes()) pushes->deletePrivacyFoldersToCloud(*this, std::move(privacyFolders));
}

void LocalDBManager::addPlaylistToCloud(Playlist playlist) {
    if (auto pushes = cloudPushes()) pushes->addPlaylistToCloud(*this, std::move(playlist));
}

void LocalDBManager::updatePlaylistToCloud(std::vector<Playlist> playlists) {
    if (auto pushes = cloudPushes()) pushes->updatePlaylistToCloud(*this, std::move(playlists));
}

void LocalDBManager::deletePlaylistsToCloud(std::vector<Playlist> playlists) {
    if (auto pushes = cloudPushes()) pushes->deletePlaylistsToCloud(*this, std::move(playlists));
}

// The playlist travels with its new entries here, while the update and delete of entries below
// pass the entries alone.
void LocalDBManager::addPlaylistMediaItemsToCloud(Playlist playlist,
                                                  std::vector<PlaylistMediaItem> playlistMediaItems) {
    if (auto pushes = cloudPushes())
        pushes->addPlaylistMediaItemsToCloud(*this, std::move(playlist), std::move(playlistMediaItems));
}

void LocalDBManager::updatePlaylistMediaItemsToCloud(std::vector<PlaylistMediaItem> playlistMediaItems) {
    if (auto pushes = cloudPushes())
        pushes->updatePlaylistMediaItemsToCloud(*this, std::move(playlistMediaItems));
}

void LocalDBManager::deletePlaylistMediaItemsToCloud(std::vector<PlaylistMediaItem> playlistMediaItems) {
    if (auto pushes = cloudPushes())
        pushes->deletePlaylistMediaItemsToCloud(*this, std::move(playlistMediaItems));
}

void LocalDBManager::addFavoriteMediaItemsToCloud(std::vector<FavoriteMediaItem> favoriteMediaItems) {
    if (auto pushes = cloudPushes())
        pushes->addFavoriteMediaItemsToCloud(*this, std::move(favoriteMediaItems));
}

void LocalDBManager::deleteFavoriteMediaItemsToCloud(std::vector<FavoriteMediaItem> favoriteMediaItems) {
    if (auto pushes = cloudPushes())
        pushes->deleteFavoriteMediaItemsToCloud(*this, std::move(favoriteMediaItems));
}
