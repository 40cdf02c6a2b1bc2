#pragma once
// Reads the favourites and playlists that earlier versions kept in Documents/SyncEngine
// ("Favorite.json", "Playlist.json"), for the one-time move of the legacy JSON stores into the
// library database. Never writes, moves or deletes the files. Stateless; runs on the caller's
// thread.

#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <vector>

class OldPlaylistAndFavManager {
public:
    static OldPlaylistAndFavManager& shared();
    virtual ~OldPlaylistAndFavManager() = default;

    // Newest first (a favourite without a date counts as made now); equal dates keep the file's
    // order. Absent when the file is missing or cannot be read or decoded as a whole (one bad
    // element fails the file); such a file is copied aside for the logs and left as it is.
    virtual std::optional<std::vector<FavoriteMediaItem>> getFavoriteMediaItems();
    // The playlists in the requested order (stable; entries keep their order). Absent as above.
    std::optional<std::vector<Playlist>> getPlaylists(PlaylistSortType sortType,
                                                      PlaylistSortOrderType orderType);

    static URL favoritesFileURL();
    static URL playlistsFileURL();
};
