#include "ArdoFileProvider/MediaServer/MediaServerItem.h"

#include <utility>

namespace {

constexpr std::pair<MediaServerItemType, std::string_view> typeNames[] = {
    {MediaServerItemType::Folder, "Folder"},
    {MediaServerItemType::CollectionFolder, "CollectionFolder"},
    {MediaServerItemType::Series, "Series"},
    {MediaServerItemType::Season, "Season"},
    {MediaServerItemType::Episode, "Episode"},
    {MediaServerItemType::Movie, "Movie"},
    {MediaServerItemType::Video, "Video"},
    {MediaServerItemType::Trailer, "Trailer"},
    {MediaServerItemType::AdultVideo, "AdultVideo"},
    {MediaServerItemType::MusicVideo, "MusicVideo"},
    {MediaServerItemType::Audio, "Audio"},
    {MediaServerItemType::MusicAlbum, "MusicAlbum"},
    {MediaServerItemType::MusicArtist, "MusicArtist"},
    {MediaServerItemType::BoxSet, "BoxSet"},
    {MediaServerItemType::Playlist, "Playlist"},
    {MediaServerItemType::Game, "Game"},
    {MediaServerItemType::GameSystem, "GameSystem"},
    {MediaServerItemType::Book, "Book"},
    {MediaServerItemType::Genre, "Genre"},
    {MediaServerItemType::Studio, "Studio"},
    {MediaServerItemType::PlexSection, "PlexSection"},
    {MediaServerItemType::PlexPlaylists, "PlexPlaylists"},
    {MediaServerItemType::PlexPlaylist, "PlexPlaylist"},
    {MediaServerItemType::PlexFolder, "PlexFolder"},
    {MediaServerItemType::PlexMovieCollection, "PlexMovieCollection"},
    {MediaServerItemType::UserView, "UserView"},
    {MediaServerItemType::Person, "Person"},
    {MediaServerItemType::Actor, "Actor"},
    {MediaServerItemType::Director, "Director"},
};

} // namespace

std::string rawValue(MediaServerItemType type) {
    for (auto [t, name] : typeNames)
        if (t == type) return std::string(name);
    return {};
}

std::optional<MediaServerItemType> MediaServerItemTypeFromRawValue(std::string_view raw) {
    for (auto [t, name] : typeNames)
        if (name == raw) return t;
    return std::nullopt;
}
