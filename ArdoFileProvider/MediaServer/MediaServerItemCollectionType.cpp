#include "ArdoFileProvider/MediaServer/MediaServerItemCollectionType.h"

namespace {

constexpr RawValueTable<MediaServerItemCollectionType, 6> table{{{
    {MediaServerItemCollectionType::TVShows, "tvshows"},
    {MediaServerItemCollectionType::Movies, "movies"},
    {MediaServerItemCollectionType::Playlists, "playlists"},
    {MediaServerItemCollectionType::BoxSets, "boxsets"},
    {MediaServerItemCollectionType::HomeVideos, "homevideos"},
    {MediaServerItemCollectionType::MusicVideos, "musicvideos"},
}}};

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerItemCollectionType, table)

std::vector<MediaServerItemCollectionType> allMediaServerItemCollectionTypes() { return table.all(); }
