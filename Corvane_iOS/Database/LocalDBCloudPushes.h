#pragma once
// Where the library store hands its local changes for the cloud: the store owns this interface
// and the sync layer implements it, so the store never calls up into sync. The launch sets the
// implementation on the store before anything can push; a store without one keeps its changes
// on the device (see LocalDBManager::setCloudPushes). Each call copies its values and returns
// at once, on any thread; the implementation keeps the order in which the pushes were made.

#include "Platform/Foundation/UUID.h"

#include <vector>

class LocalDBManager;
struct CloudSyncMediaItem;
struct FavoriteMediaItem;
struct FileSource;
struct FileSourceProvider;
struct HomeResourceDisplayType;
struct MediaItem;
struct MediaServer;
struct Playlist;
struct PlaylistMediaItem;
struct PrivacyFolder;

class LocalDBCloudPushes {
public:
    virtual ~LocalDBCloudPushes() = default;

    // One per push of the store, named and meant as the store's members of the same name.
    virtual void addMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem) = 0;
    virtual void updateMediaItemToCloud(LocalDBManager& store, MediaItem mediaItem,
                                        bool supportCloudSyncMerge) = 0;
    virtual void updateMediaItemsToCloudBy(LocalDBManager& store, std::vector<UUID> mediaItemIds) = 0;
    virtual void updateMediaItemToCloudBy(LocalDBManager& store, UUID fileSourceID) = 0;
    virtual void deleteMediaItemsToCloud(LocalDBManager& store,
                                         std::vector<CloudSyncMediaItem> cloudSyncMediaItems) = 0;
    virtual void
    updateHomeResourceToCloud(LocalDBManager& store,
                              std::vector<HomeResourceDisplayType> homeResourceDisplayTypeList) = 0;
    virtual void addFileSourceProviderToCloud(LocalDBManager& store,
                                              FileSourceProvider fileSourceProvider) = 0;
    virtual void updateFileSourceProviderToCloud(LocalDBManager& store,
                                                 FileSourceProvider fileSourceProvider) = 0;
    virtual void deleteFileSourceProviderToCloud(LocalDBManager& store,
                                                 std::vector<FileSourceProvider> fileSourceProviders) = 0;
    virtual void addFileSourceToCloud(LocalDBManager& store, FileSource fileSource) = 0;
    virtual void updateFileSourceToCloud(LocalDBManager& store, FileSource fileSource) = 0;
    virtual void deleteFileSourceToCloud(LocalDBManager& store, std::vector<FileSource> fileSources) = 0;
    virtual void addMediaServerToCloud(LocalDBManager& store, MediaServer mediaServer) = 0;
    virtual void updateMediaServersToCloud(LocalDBManager& store, std::vector<MediaServer> mediaServers) = 0;
    virtual void deleteMediaServersToCloud(LocalDBManager& store, std::vector<MediaServer> mediaServers) = 0;
    virtual void addPrivacyFolderToCloud(LocalDBManager& store, PrivacyFolder privacyFolder) = 0;
    virtual void updatePrivacyFoldersToCloud(LocalDBManager& store,
                                             std::vector<PrivacyFolder> privacyFolders) = 0;
    virtual void deletePrivacyFoldersToCloud(LocalDBManager& store,
                                             std::vector<PrivacyFolder> privacyFolders) = 0;
    virtual void addPlaylistToCloud(LocalDBManager& store, Playlist playlist) = 0;
    virtual void updatePlaylistToCloud(LocalDBManager& store, std::vector<Playlist> playlists) = 0;
    virtual void deletePlaylistsToCloud(LocalDBManager& store, std::vector<Playlist> playlists) = 0;
    virtual void addPlaylistMediaItemsToCloud(LocalDBManager& store, Playlist playlist,
                                              std::vector<PlaylistMediaItem> playlistMediaItems) = 0;
    virtual void updatePlaylistMediaItemsToCloud(LocalDBManager& store,
                                                 std::vector<PlaylistMediaItem> playlistMediaItems) = 0;
    virtual void deletePlaylistMediaItemsToCloud(LocalDBManager& store,
                                                 std::vector<PlaylistMediaItem> playlistMediaItems) = 0;
    virtual void addFavoriteMediaItemsToCloud(LocalDBManager& store,
                                              std::vector<FavoriteMediaItem> favoriteMediaItems) = 0;
    virtual void deleteFavoriteMediaItemsToCloud(LocalDBManager& store,
                                                 std::vector<FavoriteMediaItem> favoriteMediaItems) = 0;

    // The store's file sources changed outside a push (added, or deleted with what hangs on
    // them): whoever keeps a copy of them reads them again from `store`, before this returns.
    virtual void refreshCachedFileSources(LocalDBManager& store) = 0;
};
