#pragma once
// Kinds of library entry and the list enumerations of the home and detail screens.
// Raw values are the stored and serialised forms; a raw value that names no case gives nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// What one library entry is. Stored and serialised by case name.
enum class MediaType { Movie, MovieCollection, TV, TVEpisode, TVSeason, Video };

std::optional<MediaType> MediaTypeFromRawValue(std::string_view raw);
std::string rawValue(MediaType type);

// The kind of one home-screen section. Raw value: its position.
enum class ListSectionType : int64_t { corvane = 0, fileSource = 1, mediaServer = 2 };

std::optional<ListSectionType> ListSectionTypeFromRawValue(int64_t raw);
inline int64_t rawValue(ListSectionType type) {
    return static_cast<int64_t>(type);
}
inline constexpr std::array<ListSectionType, 3> ListSectionTypeAllCases{
    ListSectionType::corvane, ListSectionType::fileSource, ListSectionType::mediaServer};

// One row kind of the home screen and library lists. Raw value: its position, 0 to 12;
// the store keeps it in each home row's displayType column.
enum class MediaDisplayType : int64_t {
    recentlyPlayed = 0,
    recentlyAdd,
    allMovies,
    allTVShows,
    others,
    unwatched,
    watched,
    favorite,
    playlists,
    byGenres,
    byRating,
    byReleaseDate,
    byCertification,
};

std::optional<MediaDisplayType> MediaDisplayTypeFromRawValue(int64_t raw);
inline int64_t rawValue(MediaDisplayType type) {
    return static_cast<int64_t>(type);
}
extern const std::array<MediaDisplayType, 13> MediaDisplayTypeAllCases;
// The localised title, looked up anew on every call.
std::string title(MediaDisplayType type);

// One section kind of the media detail page. Never serialised.
enum class MediaDetailType {
    tvEpisodes,
    casts,
    collectionItems,
    relatedItems,
    mediaStreams,
    additionalParts
};

std::optional<MediaDetailType> MediaDetailTypeFromRawValue(std::string_view raw);
std::string rawValue(MediaDetailType type);
extern const std::array<MediaDetailType, 6> MediaDetailTypeAllCases;
// The localised title; for tvEpisodes a format text with one integer placeholder.
std::string title(MediaDetailType type);

// Serialised forms: MediaType as its text, the two integer kinds as their integer.
// Reading a value that names no case throws nlohmann::json::other_error (data corrupted).
void to_json(nlohmann::json& j, MediaType value);
void from_json(const nlohmann::json& j, MediaType& value);
void to_json(nlohmann::json& j, ListSectionType value);
void from_json(const nlohmann::json& j, ListSectionType& value);
void to_json(nlohmann::json& j, MediaDisplayType value);
void from_json(const nlohmann::json& j, MediaDisplayType& value);

// Hashing through the raw value, so it agrees with equality.
template <> struct std::hash<MediaType> {
    size_t operator()(MediaType t) const noexcept { return std::hash<std::string>()(rawValue(t)); }
};
