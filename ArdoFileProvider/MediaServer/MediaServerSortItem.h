#pragma once
// One sort choice. The raw value is the server's own sort parameter: the "SortBy" field list for
// Emby/Jellyfin/fnOS (direction sent apart), the Plex "sort" key for the Plex cases (":desc" is
// appended there). A sort item is identified by that raw value, never by its case name.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerSortItem {
    SortName,
    SeriesSortName,
    DateCreated,
    DateReleased,
    CommunityRating,
    CriticRating,
    OfficialRating,
    PlayCount,
    DatePlayed,
    SeriesDatePlayed,
    DateLastContentAdded,
    Filename,
    Runtime,
    Size,
    Container,
    Random,
    PlexSortName,
    PlexYearReleased,
    PlexDateReleased,
    PlexMediaCount,
    PlexPlayCount,
    PlexDatePlayed,
    PlexRuntime,
    PlexDateCreated,
    PlexCriticRating,
    PlexCommunityRating,
    PlexContentRating,
    PlexProgress,
    PlexResolution,
    PlexBitrate,
    PlexRandom,
    PlexUnwatchedEpisodes,
    PlexLastAddedEpisodes,
    PlexSeasonNumber,
    PlexSeasonSeriesSortName,
    PlexEpisodeSeriesSortName,
};

MEDIA_SERVER_RAW_ENUM(MediaServerSortItem)
std::string titleKey(MediaServerSortItem item);
// The direction a freshly chosen item starts in.
bool isDescendingByDefault(MediaServerSortItem item);
