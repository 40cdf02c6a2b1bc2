#pragma once
// The kind of one media-server object. Cases 0-19, 25 and 26 are the Emby/Jellyfin type words,
// the Plex cases are our own words for Plex objects, Actor and Director are person kinds.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerItemType {
    Folder,
    CollectionFolder,
    Series,
    Season,
    Episode,
    Movie,
    Video,
    Trailer,
    AdultVideo,
    MusicVideo,
    Audio,
    MusicAlbum,
    MusicArtist,
    BoxSet,
    Playlist,
    Game,
    GameSystem,
    Book,
    Genre,
    Studio,
    PlexSection,
    PlexPlaylists,
    PlexPlaylist,
    PlexFolder,
    PlexMovieCollection,
    UserView,
    Person,
    Actor,
    Director,
};

MEDIA_SERVER_RAW_ENUM(MediaServerItemType)
std::vector<MediaServerItemType> allMediaServerItemTypes();

bool isVideo(MediaServerItemType type);
// Holds other items.
bool isContainer(MediaServerItemType type);
// Opens as a list rather than a detail page.
bool isBrowsable(MediaServerItemType type);
// A Plex item menu offers adding it to a playlist.
bool isWatchable(MediaServerItemType type);
// May appear in search results.
bool isSearchable(MediaServerItemType type);
bool isSupported(MediaServerItemType type);
// Text key naming the kind, or "".
std::string titleKey(MediaServerItemType type);
