#pragma once
// The library store's pushes as the sync engine takes them: each copies its values, makes its
// cheap check and queues the rest on the one serial hand-over (CloudPushChannel) to
// SyncEngine::submitTask, so the store never waits for the cloud. Holds no state; one instance
// serves any number of stores, on any thread.

#include "Corvane_iOS/Database/LocalDBCloudPushes.h"

class SyncCloudPushes final : public LocalDBCloudPushes {
public:
    // Sets these pushes on `store` (the launch, and the tests and benchmarks whose stores push).
    static void installOn(LocalDBManager& store);

    void addMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem) override;
    void updateMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem,
                                bool supportCloudSyncMerge) override;
    void updateMediaItemsToCloudBy(LocalDBManager& store, std::vector<UUID> mediaItemIds) override;
    void updateMediaItemToCloudBy(LocalDBManager& store, UUID fileSourceID) override;
    void deleteMediaItemsToCloud(LocalDBManager& store,
                                 std::vector<CloudSyncMediaItem> cloudSyncMediaItems) override;
    void updateHomeResourceToCloud(LocalDBManager& store,
                                   std::vector<HomeResourceDisplayType> homeResourceDisplayTypeList) override;
    void addFileSourceProviderToCloud(LocalDBManager& store, FileSourceProvider fileSourceProvider) override;
    void updateFileSourceProviderToCloud(LocalDBManager& store,
                                         FileSourceProvider fileSourceProvider) override;
    void deleteFileSourceProviderToCloud(LocalDBManager& store,
                                         std::vector<FileSourceProvider> fileSourceProviders) override;
    // A Local source refreshes the engine's cached file sources before the call returns.
    void addFileSourceToCloud(LocalDBManager& store, FileSource fileSource) override;
    void updateFileSourceToCloud(LocalDBManager& store, FileSource fileSource) override;
    void deleteFileSourceToCloud(LocalDBManager& store, std::vector<FileSource> fileSources) override;
    void addMediaServerToCloud(LocalDBManager& store, MediaServer mediaServer) override;
    void updateMediaServersToCloud(LocalDBManager& store, std::vector<MediaServer> mediaServers) override;
    void deleteMediaServersToCloud(LocalDBManager& store, std::vector<MediaServer> mediaServers) override;
    void addPrivacyFolderToCloud(LocalDBManager& store, PrivacyFolder privacyFolder) override;
    void updatePrivacyFoldersToCloud(LocalDBManager& store,
                                     std::vector<PrivacyFolder> privacyFolders) override;
    void deletePrivacyFoldersToCloud(LocalDBManager& store,
                                     std::vector<PrivacyFolder> privacyFolders) override;
    void addPlaylistToCloud(LocalDBManager& store, Playlist playlist) override;
    void updatePlaylistToCloud(LocalDBManager& store, std::vector<Playlist> playlists) override;
    void deletePlaylistsToCloud(LocalDBManager& store, std::vector<Playlist> playlists) override;
    void addPlaylistMediaItemsToCloud(LocalDBManager& store, Playlist playlist,
                                      std::vector<PlaylistMediaItem> playlistMediaItems) override;
    void updatePlaylistMediaItemsToCloud(LocalDBManager& store,
                                         std::vector<PlaylistMediaItem> playlistMediaItems) override;
    void deletePlaylistMediaItemsToCloud(LocalDBManager& store,
                                         std::vector<PlaylistMediaItem> playlistMediaItems) override;
    void addFavoriteMediaItemsToCloud(LocalDBManager& store,
                                      std::vector<FavoriteMediaItem> favoriteMediaItems) override;
    void deleteFavoriteMediaItemsToCloud(LocalDBManager& store,
                                         std::vector<FavoriteMediaItem> favoriteMediaItems) override;
    void refreshCachedFileSources(LocalDBManager& store) override;
};
