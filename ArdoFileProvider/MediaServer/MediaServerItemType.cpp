#include "ArdoFileProvider/MediaServer/MediaServerItemType.h"

namespace {

using T = MediaServerItemType;

struct TypeTraits {
    T type;
    std::string_view raw;
    bool video, container, browsable, watchable, searchable, supported;
    std::string_view titleKey;
};

// clang-format off
constexpr TypeTraits traits[] = {
    //                                    video  cont.  brows. watch. search supp.
    {T::Folder, "Folder",                 false, true,  true,  false, false, true,  ""},
    {T::CollectionFolder, "CollectionFolder", false, true, true, false, false, true, ""},
    {T::Series, "Series",                 false, true,  false, true,  true,  true,  "MediaServer.UI.Series"},
    {T::Season, "Season",                 false, true,  false, true,  true,  true,  ""},
    {T::Episode, "Episode",               true,  false, false, true,  true,  true,  "MediaServer.UI.Episode"},
    {T::Movie, "Movie",                   true,  false, false, true,  true,  true,  "MediaServer.UI.Movie"},
    {T::Video, "Video",                   true,  false, false, true,  true,  true,  "MediaServer.UI.Video"},
    {T::Trailer, "Trailer",               false, false, false, false, false, false, ""},
    {T::AdultVideo, "AdultVideo",         true,  false, false, true,  true,  true,  ""},
    {T::MusicVideo, "MusicVideo",         true,  false, false, true,  true,  true,  ""},
    {T::Audio, "Audio",                   false, false, false, false, false, false, ""},
    {T::MusicAlbum, "MusicAlbum",         false, false, false, false, false, false, ""},
    {T::MusicArtist, "MusicArtist",       false, false, false, false, false, false, ""},
    {T::BoxSet, "BoxSet",                 false, true,  true,  false, false, true,  "MediaServer.UI.BoxSet"},
    {T::Playlist, "Playlist",             false, true,  true,  false, false, true,  "MediaServer.UI.Playlist"},
    {T::Game, "Game",                     false, false, false, false, false, false, ""},
    {T::GameSystem, "GameSystem",         false, false, false, false, false, false, ""},
    {T::Book, "Book",                     false, false, false, false, false, false, ""},
    {T::Genre, "Genre",                   false, true,  true,  false, false, true,  ""},
    {T::Studio, "Studio",                 false, false, false, false, false, false, ""},
    {T::PlexSection, "PlexSection",       false, false, true,  false, false, true,  ""},
    {T::PlexPlaylists, "PlexPlaylists",   false, false, true,  false, false, true,  ""},
    {T::PlexPlaylist, "PlexPlaylist",     false, true,  true,  false, false, true,  ""},
    {T::PlexFolder, "PlexFolder",         false, true,  true,  false, false, true,  ""},
    {T::PlexMovieCollection, "PlexMovieCollection", false, false, false, true, false, true, ""},
    {T::UserView, "UserView",             false, true,  true,  false, false, true,  ""},
    {T::Person, "Person",                 false, false, false, false, true,  true,  ""},
    {T::Actor, "Actor",                   false, false, false, false, true,  true,  ""},
    {T::Director, "Director",             false, false, false, false, true,  true,  ""},
};
// clang-format on

constexpr auto table = [] {
    RawValueTable<T, std::size(traits)> t{};
    for (std::size_t i = 0; i < std::size(traits); ++i) t.entries[i] = {traits[i].type, traits[i].raw};
    return t;
}();

const TypeTraits& of(T type) {
    for (const auto& t : traits)
        if (t.type == type) return t;
    return traits[0]; // every case is in the table
}

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerItemType, table)

std::vector<MediaServerItemType> allMediaServerItemTypes() { return table.all(); }
bool isVideo(T type) { return of(type).video; }
bool isContainer(T type) { return of(type).container; }
bool isBrowsable(T type) { return of(type).browsable; }
bool isWatchable(T type) { return of(type).watchable; }
bool isSearchable(T type) { return of(type).searchable; }
bool isSupported(T type) { return of(type).supported; }
std::string titleKey(T type) { return std::string(of(type).titleKey); }
