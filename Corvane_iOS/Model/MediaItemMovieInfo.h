#pragma once
// The library's record of one TMDB movie and of one TMDB collection. Plain values.

#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaItem;

struct MediaItemMovieCollectionInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<URL> backdropImage;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<URL> posterImage;
    int64_t movieCount = 0;
    int64_t tmdbID = 0;
    // Filled only by the store's detail query; the one place the records nest into themselves.
    std::optional<std::vector<MediaItem>> mediaItems;

    static MediaItemMovieCollectionInfo fromTmdbCollection(const TMDBMovieCollectionInfo& collection);
    static std::optional<MediaItemMovieCollectionInfo> fromEntity(const MovieCollectionInfoRow& row);
};

struct MediaItemMovieInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    CORVANE_MOVIE_INFO_FIELDS(CORVANE_RECORD_MEMBER)
    std::optional<MediaItemMovieCollectionInfo> collectionInfo;
    std::optional<std::vector<MediaItemGenresInfo>> genresInfoList;
    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList;
    std::optional<std::string> localNfoGenres;

    static MediaItemMovieInfo fromTmdbMovie(const TMDBMovieInfo& movie);
    static std::optional<MediaItemMovieInfo> fromEntity(const MovieInfoRow& row);
    static std::optional<MediaItemMovieInfo>
    fromLocalEntity(const LocalMovieInfoRow& row,
                    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList);

    // The genre line: the NFO text when present, else the genre names joined with ",".
    std::optional<std::string> genresText() const;
};

void to_json(nlohmann::json& j, const MediaItemMovieCollectionInfo& value);
void from_json(const nlohmann::json& j, MediaItemMovieCollectionInfo& value);
void to_json(nlohmann::json& j, const MediaItemMovieInfo& value);
void from_json(const nlohmann::json& j, MediaItemMovieInfo& value);
