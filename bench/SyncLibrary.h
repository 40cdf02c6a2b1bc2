/*
 * Fills a store with made-up rows, parents before the rows that point at them: providers first,
 * then sources that take a provider's id, then items that copy both ids from their source. Counts
 * come from the shape and rows are spread by remainder, so names, dates and links by position
 * repeat from call to call, while the UUIDs are new each time. The caller owns the returned store.
 */
#pragma once
// A device's library for the sync benchmarks, written through the store into a real file: SMB
// providers, enabled file sources with plain video items spread over them, playlists with
// entries, favourites, and media servers or the home rows when asked.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/Foundation/UUID.h"

#include <memory>
#include <string>
#include <vector>

// Items need at least one source, and sources at least one provider, since each count serves as a
// divisor.
struct SyncLibraryShape {
    // `entries` counts per playlist, the others in total: 4 playlists with 10 entries give 40
    // entry rows.
    int items, sources, providers, playlists, entries, favorites, servers;
    bool homeRows = false;
};

inline std::unique_ptr<LocalDBManager> makeSyncLibrary(const std::string& path, const SyncLibraryShape& shape) {
    auto store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", path));
    // Comes before the first insert, so every row below is written with it installed.
    SyncCloudPushes::installOn(*store);
    std::vector<FileSourceProvider> providers;
    for (int p = 0; p < shape.providers; ++p) {
        FileSourceProvider nas(UUID(), "NAS " + std::to_string(p), FileSourceProviderType::SMB);
        nas.server = "nas" + std::to_string(p) + ".local";
        providers.push_back(nas);
    }
    store->batchInsertFileSourceProviders(providers);
    std::vector<FileSource> sources;
    for (int i = 0; i < shape.sources; ++i) {
        FileSource s;
        s.id = UUID();
        s.name = "Folder " + std::to_string(i);
        s.path = "/share/folder" + std::to_string(i);
        s.isEnable = true;
        s.providerId = providers[i % providers.size()].id;
        s.providerType = FileSourceProviderType::SMB;
        sources.push_back(s);
    }
    store->batchInsertFileSources(sources);
    for (int i = 0; i < shape.items; ++i) {
        // Round robin: with 3 sources, items 0, 3 and 6 land in source 0.
        const auto& s = sources[i % shape.sources];
        MediaItem item;
        item.id = UUID();
        item.fileSourceID = s.id;
        item.fileSourceProviderID = s.providerId;
        item.fileSourceProviderType = s.providerType;
        item.fileName = "clip" + std::to_string(i) + ".mkv";
        item.path = s.path + "/" + *item.fileName;
        item.realPath = item.path;
        item.type = MediaType::Video;
        item.isEnable = true;
        // One step apart, so no two items share a date and sorting by it has no ties.
        item.createDate = item.updateDate = Date(1000 + i);
        store->saveNewMediaItem(item, std::nullopt, std::nullopt, false);
    }
    std::vector<Playlist> playlists;
    for (int p = 0; p < shape.playlists; ++p) {
        Playlist list;
        list.id = UUID();
        list.name = "Playlist " + std::to_string(p);
        list.createDate = list.updateDate = Date(2000 + p);
        // The list must hold a vector before entries can be pushed through it.
        list.mediaItems = std::vector<PlaylistMediaItem>{};
        for (int e = 0; e < shape.entries; ++e) {
            auto entry = samples::entry(true);
            entry.id = UUID();
            // A fresh id, so the entry matches none of the items saved above.
            entry.mediaItemId = UUID();
            list.mediaItems->push_back(entry);
        }
        playlists.push_back(list);
    }
    store->importLegacyPlaylists(playlists);
    std::vector<FavoriteMediaItem> favorites;
    for (int f = 0; f < shape.favorites; ++f) {
        auto favorite = samples::favorite(true);
        // Replaces the sample's own id, which keeps the favourites distinct.
        favorite.id = UUID();
        favorite.mediaItemId = UUID();
        favorites.push_back(favorite);
    }
    store->insertFavorites(favorites);
    std::vector<MediaServer> servers;
    for (int m = 0; m < shape.servers; ++m) {
        auto server = samples::mediaServer(true);
        server.id = UUID();
        servers.push_back(server);
    }
    if (!servers.empty()) store->insertMediaServers(servers);
    if (shape.homeRows) store->insertDefaultHomeResourcesIfNeeded();
    return store;
}
