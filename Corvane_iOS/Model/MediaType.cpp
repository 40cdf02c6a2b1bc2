#include "Corvane_iOS/Model/MediaType.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Foundation/Bundle.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::array<const char*, 6> kMediaTypeNames{"Movie",     "MovieCollection", "TV",
                                                     "TVEpisode", "TVSeason",        "Video"};
constexpr std::array<const char*, 6> kDetailNames{"tvEpisodes",   "casts",        "collectionItems",
                                                  "relatedItems", "mediaStreams", "additionalParts"};
constexpr std::array<const char*, 13> kDisplayTitleKeys{
    "Home.Title.MediaType.RecentPlay",     "Home.Title.MediaType.RecentAdd",
    "Home.Title.MediaType.AllMovie",       "Home.Title.MediaType.AllTV",
    "Home.Title.MediaType.Others",         "Home.Title.MediaType.Unwatched",
    "Home.Title.MediaType.Watched",        "Home.Title.MediaType.Favorite",
    "Home.Title.MediaType.Playlist",       "Home.Title.MediaType.ByGenre",
    "Home.Title.MediaType.ByRating",       "Home.Title.MediaType.ByReleaseDate",
    "Home.Title.MediaType.ByCertification"};
constexpr std::array<const char*, 6> kDetailTitleKeys{
    "Corvane.DisplayMediaItem.TVSeason.Detail", "MediaItemDetail.Cast.Title",
    "MediaItemDetail.MovieCollection.Title",    "MediaItemDetail.Related.Title.Default",
    "MediaItemDetail.MediaStreams.Title",       "MediaItemDetail.AdditionalParts.Title"};

template <size_t N>
std::optional<size_t> indexOf(const std::array<const char*, N>& names, std::string_view raw) {
    for (size_t i = 0; i < N; ++i)
        if (raw == names[i]) return i;
    return std::nullopt;
}

} // namespace

const std::array<MediaDisplayType, 13> MediaDisplayTypeAllCases{
    MediaDisplayType::recentlyPlayed, MediaDisplayType::recentlyAdd, MediaDisplayType::allMovies,
    MediaDisplayType::allTVShows,     MediaDisplayType::others,      MediaDisplayType::unwatched,
    MediaDisplayType::watched,        MediaDisplayType::favorite,    MediaDisplayType::playlists,
    MediaDisplayType::byGenres,       MediaDisplayType::byRating,    MediaDisplayType::byReleaseDate,
    MediaDisplayType::byCertification};

const std::array<MediaDetailType, 6> MediaDetailTypeAllCases{
    MediaDetailType::tvEpisodes,   MediaDetailType::casts,        MediaDetailType::collectionItems,
    MediaDetailType::relatedItems, MediaDetailType::mediaStreams, MediaDetailType::additionalParts};

std::optional<MediaType> MediaTypeFromRawValue(std::string_view raw) {
    if (auto i = indexOf(kMediaTypeNames, raw)) return static_cast<MediaType>(*i);
    return std::nullopt;
}

std::string rawValue(MediaType type) {
    return kMediaTypeNames[static_cast<size_t>(type)];
}

std::optional<ListSectionType> ListSectionTypeFromRawValue(int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<ListSectionType>(raw);
}

std::optional<MediaDisplayType> MediaDisplayTypeFromRawValue(int64_t raw) {
    if (raw < 0 || raw > 12) return std::nullopt;
    return static_cast<MediaDisplayType>(raw);
}

std::string title(MediaDisplayType type) {
    return Bundle::main().localizedString(kDisplayTitleKeys[static_cast<size_t>(type)]);
}

std::optional<MediaDetailType> MediaDetailTypeFromRawValue(std::string_view raw) {
    if (auto i = indexOf(kDetailNames, raw)) return static_cast<MediaDetailType>(*i);
    return std::nullopt;
}

std::string rawValue(MediaDetailType type) {
    return kDetailNames[static_cast<size_t>(type)];
}

std::string title(MediaDetailType type) {
    return Bundle::main().localizedString(kDetailTitleKeys[static_cast<size_t>(type)]);
}

void to_json(nlohmann::json& j, MediaType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, MediaType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = MediaTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no media type named \"" + text + "\"");
    value = *type;
}

void to_json(nlohmann::json& j, ListSectionType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, ListSectionType& value) {
    auto type = ListSectionTypeFromRawValue(ModelCoding::readInt64(j));
    if (!type) ModelCoding::fail("no section type for " + j.dump());
    value = *type;
}

void to_json(nlohmann::json& j, MediaDisplayType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, MediaDisplayType& value) {
    auto type = MediaDisplayTypeFromRawValue(ModelCoding::readInt64(j));
    if (!type) ModelCoding::fail("no display type for " + j.dump());
    value = *type;
}
