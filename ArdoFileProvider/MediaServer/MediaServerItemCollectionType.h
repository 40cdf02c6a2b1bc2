#pragma once
// The collection type of a library view, as the server names it.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerItemCollectionType {
    TVShows,
    Movies,
    Playlists,
    BoxSets,
    HomeVideos,
    MusicVideos,
};

MEDIA_SERVER_RAW_ENUM(MediaServerItemCollectionType)
std::vector<MediaServerItemCollectionType> allMediaServerItemCollectionTypes();
