#pragma once
// A tab of a library list. Cases up to BoxSet serve Emby/Jellyfin/fnOS libraries, the Plex cases
// Plex libraries; the raw value is the word the library queries branch on.

#include "ArdoFileProvider/MediaServer/MediaServerSortItem.h"

enum class MediaServerSubViewType {
    Videos,
    Folders,
    Playlists,
    Collections,
    Favorite,
    Movies,
    Genres,
    Series,
    Episodes,
    Genre,
    Playlist,
    BoxSet,
    PlexPlaylists,
    PlexMovies,
    PlexFolders,
    PlexSeries,
    PlexSeasons,
    PlexEpisodes,
};

MEDIA_SERVER_RAW_ENUM(MediaServerSubViewType)
std::string titleKey(MediaServerSubViewType view);
// The sort choices of the tab, in menu order; empty when the tab cannot be sorted.
std::vector<MediaServerSortItem> sortItems(MediaServerSubViewType view);
std::optional<MediaServerSortItem> defaultSortItem(MediaServerSubViewType view);
