/*
 * Answers what raw word, title key, sort choices and default sort a library tab has, out of one
 * constant array with a row per tab. The raw-value table handed to the macro is filled from the
 * same rows, so a tab's word is written in one place. Objects at namespace scope in a file are
 * initialized in the order of their definitions, so the shared sort list has to stay above the
 * rows, and the rows above the table. The lookups read these objects and so need that
 * initialization to be over.
 */
#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"

#include <vector>

namespace {

using V = MediaServerSubViewType;
using S = MediaServerSortItem;

// One tab's data. The string views point at literals, which last for the whole run, so a row owns
// nothing but its sort list.
struct SubViewRow {
    V view;
    std::string_view raw;
    std::string_view titleKey;
    std::vector<S> sortItems;
    // Set apart from the order of the list: Folders starts with SortName but defaults to Filename,
    // and Collections offers two sorts without a default.
    std::optional<S> defaultItem;
};

// The rows of Movies and Genre each take a copy, so a change here reaches both tabs.
const std::vector<S> movieSorts = {S::SortName,       S::DateCreated, S::DateReleased, S::CommunityRating, S::CriticRating,
                             S::OfficialRating, S::PlayCount,   S::DatePlayed,   S::Filename,        S::Runtime,
                             S::Size,           S::Container,   S::Random};

// A new case of the enum needs a row here; without one, of() answers with the first row.
const SubViewRow rows[] = {
    {V::Videos, "videos", "MediaServer.UI.Video",
     {S::SortName, S::DateCreated, S::PlayCount, S::DatePlayed, S::Filename, S::Runtime, S::Size, S::Container},
     S::SortName},
    {V::Folders, "folders", "MediaServer.UI.Folders",
     {S::SortName, S::DateCreated, S::DateReleased, S::CommunityRating, S::CriticRating, S::OfficialRating,
      S::PlayCount, S::DatePlayed, S::Filename, S::Runtime, S::Size, S::Container},
     S::Filename},
    {V::Playlists, "playlists", "MediaServer.UI.Playlist", {S::SortName, S::DateCreated, S::Runtime}, S::SortName},
    {V::Collections, "collections", "MediaServer.UI.BoxSet", {S::SortName, S::DateCreated}, std::nullopt},
    {V::Favorite, "favorite", "MediaServer.UI.Favorite", {}, std::nullopt},
    {V::Movies, "movies", "MediaServer.UI.Movie", movieSorts, S::SortName},
    {V::Genres, "genres", "MediaServer.UI.Genres", {}, std::nullopt},
    {V::Series, "series", "MediaServer.UI.Series",
     {S::SortName, S::DateCreated, S::DateReleased, S::CommunityRating, S::CriticRating, S::OfficialRating,
      S::SeriesDatePlayed, S::Runtime, S::DateLastContentAdded, S::Random},
     S::SortName},
    {V::Episodes, "episodes", "MediaServer.UI.Episode",
     {S::SeriesSortName, S::SortName, S::DateCreated, S::DateReleased, S::CommunityRating, S::CriticRating,
      S::OfficialRating, S::PlayCount, S::DatePlayed, S::Filename, S::Runtime, S::Size, S::Container, S::Random},
     S::SeriesSortName},
    {V::Genre, "genre", "MediaServer.UI.Genres", movieSorts, S::SortName},
    {V::Playlist, "playlist", "MediaServer.UI.Playlist", {}, std::nullopt},
    {V::BoxSet, "boxset", "MediaServer.UI.BoxSet", {}, std::nullopt},
    {V::PlexPlaylists, "plexPlaylists", "MediaServer.UI.Playlist",
     {S::PlexSortName, S::PlexPlayCount, S::PlexDatePlayed, S::PlexRuntime, S::PlexDateCreated, S::PlexMediaCount},
     S::PlexSortName},
    {V::PlexMovies, "plexMovies", "MediaServer.UI.Movie",
     {S::PlexSortName, S::PlexYearReleased, S::PlexDateReleased, S::PlexCriticRating, S::PlexCommunityRating,
      S::PlexContentRating, S::PlexRuntime, S::PlexProgress, S::PlexPlayCount, S::PlexDateCreated, S::PlexDatePlayed,
      S::PlexResolution, S::PlexBitrate, S::PlexRandom},
     S::PlexSortName},
    {V::PlexFolders, "plexFolders", "MediaServer.UI.Folders", {}, std::nullopt},
    {V::PlexSeries, "plexSeries", "MediaServer.UI.Series",
     {S::PlexSortName, S::PlexYearReleased, S::PlexDateReleased, S::PlexCriticRating, S::PlexCommunityRating,
      S::PlexContentRating, S::PlexUnwatchedEpisodes, S::PlexLastAddedEpisodes, S::PlexDateCreated,
      S::PlexDatePlayed, S::PlexRandom},
     S::PlexSortName},
    {V::PlexSeasons, "plexSeasons", "MediaServer.UI.Seasons",
     {S::PlexSeasonSeriesSortName, S::PlexSeasonNumber, S::PlexDateCreated, S::PlexRandom},
     S::PlexSeasonSeriesSortName},
    {V::PlexEpisodes, "plexEpisodes", "MediaServer.UI.Episode",
     {S::PlexEpisodeSeriesSortName, S::PlexSortName, S::PlexYearReleased, S::PlexDateReleased, S::PlexCriticRating,
      S::PlexCommunityRating, S::PlexRuntime, S::PlexProgress, S::PlexPlayCount, S::PlexDateCreated,
      S::PlexDatePlayed, S::PlexResolution, S::PlexBitrate, S::PlexRandom},
     S::PlexEpisodeSeriesSortName},
};

// Its size comes from the rows, so a new row enlarges it without a second edit.
const auto table = [] {
    RawValueTable<V, std::size(rows)> t{};
    for (std::size_t i = 0; i < std::size(rows); ++i) t.entries[i] = {rows[i].view, rows[i].raw};
    return t;
}();

// A linear search is enough for so few rows. The result refers into the array, so copies are made
// by the callers below, each of the one member it returns.
const SubViewRow& of(V view) {
    for (const auto& r : rows)
        if (r.view == view) return r;
    // Reached by a value that has no row: it gets the data of Videos, since a reference has to
    // name some row.
    return rows[0];
}

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerSubViewType, table)

std::string titleKey(V view) { return std::string(of(view).titleKey); }
// The caller gets its own vector and may change it without touching the row.
std::vector<S> sortItems(V view) { return of(view).sortItems; }
std::optional<S> defaultSortItem(V view) { return of(view).defaultItem; }
