#pragma once
// A device's library as the lines of the records it would push (see RecordText.h), one per
// provider, file source, media item, playlist, entry, favourite, media server, home row and
// privacy folder: two devices that keep one library print the same set.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/host/RecordText.h"

#include <set>
#include <string>

// Empty when a read failed, with a line that says which.
inline std::set<std::string> libraryText(LocalDBManager& store) {
    std::set<std::string> lines;
    auto providers = store.fetchFileSourceProviders(false);
    auto sources = store.fetchAllFileSources();
    auto playlists = store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::ascending, 0, true);
    auto favorites = store.fetchAllFavorites();
    auto servers = store.listAllMediaServers();
    auto rows = store.fetchHomeResourceDisplayTypes(false);
    auto folders = store.fetchAllPrivacyFolders();
    if (!providers.ok() || !sources.ok() || !playlists.ok() || !favorites.ok() || !servers.ok() || !rows.ok() ||
        !folders.ok())
        return {"unreadable library"};
    for (auto& provider : *providers)
        lines.insert(recordText(FileSourceProviderRecord(provider)));
    for (auto& source : *sources)
        lines.insert(recordText(FileSourceRecord(source)));
    for (auto& playlist : *playlists) {
        auto entries = playlist.mediaItems.value_or(std::vector<PlaylistMediaItem>{});
        playlist.mediaItems.reset();
        lines.insert(recordText(PlaylistRecord(playlist)));
        for (auto& entry : entries)
            if (auto record = playlistMediaItemRecord(entry)) lines.insert(recordText(*record));
    }
    for (auto& favorite : *favorites)
        if (auto record = favoriteMediaItemRecord(favorite)) lines.insert(recordText(*record));
    for (auto& server : *servers)
        lines.insert(recordText(MediaServerRecord(server)));
    for (auto& row : *rows)
        lines.insert(recordText(HomeResourceRecord(row)));
    for (auto& folder : *folders)
        lines.insert(recordText(PrivacyFolderRecord(folder)));
    for (size_t page = 0;; ++page) {
        auto items = store.fetchCloudSyncMediaItems(page, 500);
        if (!items.ok()) return {"unreadable media items"};
        for (auto& item : items->items)
            lines.insert(recordText(CloudSyncMediaItemRecord(item)));
        if (items->isLastPage) break;
    }
    return lines;
}
