/*
 * Reads two legacy JSON files and returns their contents sorted in memory. Both getters take the
 * decoded list from LegacyJSONList::read, hand an absent result on unchanged and sort the list in
 * place or through temporary keys. Favourites have one fixed order; for playlists the sort type
 * picks the key and the order type picks the direction. Nothing is kept between calls.
 */
#include "Corvane_iOS/Sync/OldPlaylistAndFavManager.h"

#include "Corvane_iOS/Database/LegacyJSONList.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>

OldPlaylistAndFavManager& OldPlaylistAndFavManager::shared() {
    // Never destroyed: the first upload, which reads it, may still run at exit.
    static auto& manager = *new OldPlaylistAndFavManager;
    return manager;
}

URL OldPlaylistAndFavManager::favoritesFileURL() {
    return SyncEngine::legacyFileURL("Favorite.json");
}

URL OldPlaylistAndFavManager::playlistsFileURL() {
    return SyncEngine::legacyFileURL("Playlist.json");
}

std::optional<std::vector<FavoriteMediaItem>> OldPlaylistAndFavManager::getFavoriteMediaItems() {
    // Taken once so that undated favourites compare equal to one another throughout the sort. They
    // come ahead of past dates, though a stored date later than this instant still precedes them.
    const Date now = Date::now();
    auto favorites =
        LegacyJSONList::read<FavoriteMediaItem>(favoritesFileURL(), "Favorite file not exists",
                                    "getFavoriteMediaItems Failed to decode favorite media items: ");
    if (!favorites) return std::nullopt;
    std::stable_sort(favorites->begin(), favorites->end(), [&](const auto& a, const auto& b) {
        return a.createDate.value_or(now) > b.createDate.value_or(now);
    });
    return favorites;
}

std::optional<std::vector<Playlist>> OldPlaylistAndFavManager::getPlaylists(PlaylistSortType sortType,
                                                                            PlaylistSortOrderType orderType) {
    auto playlists = LegacyJSONList::read<Playlist>(playlistsFileURL(), "MediaItemPlaylist file not exists",
                                        "getPlaylists Failed to decode MediaItemPlaylist with Json: ");
    if (!playlists) return std::nullopt;
    const Date now = Date::now();
    const bool ascending = orderType == PlaylistSortOrderType::ascending;
    // Descending swaps the operands. Negating the ascending result would make equal keys each
    // precede the other, which std::stable_sort does not allow. With counts 2, 5, 2 for A, B, C,
    // descending gives B, A, C.
    auto ordered = [ascending](const auto& a, const auto& b) { return ascending ? a < b : b < a; };
    switch (sortType) {
    case PlaylistSortType::createDate:
        std::stable_sort(playlists->begin(), playlists->end(), [&](const Playlist& a, const Playlist& b) {
            return ordered(a.createDate.value_or(now), b.createDate.value_or(now));
        });
        break;
    case PlaylistSortType::updateDate:
        std::stable_sort(playlists->begin(), playlists->end(), [&](const Playlist& a, const Playlist& b) {
            return ordered(a.updateDate.value_or(now), b.updateDate.value_or(now));
        });
        break;
    case PlaylistSortType::name: {
        // UTF-8 bytes of the composed forms compare as their code points: case counts, no locale.
        std::vector<std::pair<std::string, Playlist>> keyed;
        // The composed name is computed as an argument, before emplace_back runs and moves the
        // playlist into the pair. Keeping it beside the playlist spares composing names again at
        // each comparison.
        for (auto& playlist : *playlists)
            keyed.emplace_back(precomposedStringWithCanonicalMapping(playlist.name), std::move(playlist));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& a, const auto& b) { return ordered(a.first, b.first); });
        // What is left here are moved-from playlists, so they are dropped before the sorted ones
        // are moved back in.
        playlists->clear();
        for (auto& [key, playlist] : keyed)
            playlists->push_back(std::move(playlist));
        break;
    }
    case PlaylistSortType::count:
        std::stable_sort(playlists->begin(), playlists->end(), [&](const Playlist& a, const Playlist& b) {
            // A playlist without an item list counts as 0 and so ties with one whose list is
            // empty.
            auto count = [](const Playlist& p) { return p.mediaItems ? p.mediaItems->size() : size_t(0); };
            return ordered(count(a), count(b));
        });
        break;
    }
    return playlists;
}
