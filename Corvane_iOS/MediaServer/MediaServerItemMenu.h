#pragma once
// The long-press menu of a media-server item on the home, in the browser and on the list screens: which entries an
// item gets, in which order, and how each looks. The screens run the entries; the rules live
// here once so that the screens offer the same menu for the same item.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class MediaServerItemMenuEntry {
    play,
    download,
    markAsWatched,
    markAsUnwatched,
    addToFavorites,
    removeFromFavorites,
    addToPlaylist,
    removeFromPlaylist,
    deletePlaylist,
    removeFromRecentlyPlayed,
    deleteItem,
    // The home's Delete entry on a Plex playlist: same look as deleteItem, deletes the playlist.
    deletePlexPlaylist,
};

struct MediaServerItemMenuEntryLook {
    const char* titleKey;
    const char* symbol;
    bool destructive;
};
const MediaServerItemMenuEntryLook& look(MediaServerItemMenuEntry entry);

// The browser's entries for `item`; `parent` is the place being browsed.
std::vector<MediaServerItemMenuEntry> browserMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                         const std::optional<MediaServerItem>& parent);
// The home's entries for `item` of a row of kind `row`.
std::vector<MediaServerItemMenuEntry> homeMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                      MediaServerDisplayType row);

// The list screens' entries (the combined search, a server's search, its favourites). The
// favourites list offers only removal of the favourite and no playlist.
std::vector<MediaServerItemMenuEntry> listMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                      bool favouritesList = false);

// The menu of these entries (empty title), each running `run` with its entry.
std::shared_ptr<UIMenu> makeItemMenu(const std::vector<MediaServerItemMenuEntry>& entries,
                                     std::function<void(MediaServerItemMenuEntry)> run);
