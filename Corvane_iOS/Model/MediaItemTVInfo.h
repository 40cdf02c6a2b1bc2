#pragma once
// The library's record of one TMDB TV show. A plain value; no equality.

#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Scraper/TMDBTVInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaItemTVInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    bool adult = false;
    std::optional<URL> backdropImage;
    std::optional<std::string> certification;
    std::optional<URL> logoImage;
    std::optional<std::string> name;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    double popularity = 0;
    std::optional<URL> posterImage;
    std::optional<Date> releaseDate;
    int64_t tmdbID = 0;
    double voteAverage = 0;
    int64_t seasonsCount = 0; // distinct seasons the library holds files of; only from the store
    std::optional<std::string> localNfoGenres;
    std::optional<std::vector<MediaItemTVSeasonInfo>> seasonInfoList;
    std::optional<std::vector<MediaItemGenresInfo>> genresInfoList;
    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList;

    static MediaItemTVInfo fromTmdbTV(const TMDBTVInfo& tv);
    static std::optional<MediaItemTVInfo> fromEntity(const TVInfoRow& row);
    static std::optional<MediaItemTVInfo> fromLocalEntity(const LocalTVInfoRow& row);

    // The NFO text when present, else the genre names joined with ",".
    std::optional<std::string> genresText() const;
};

void to_json(nlohmann::json& j, const MediaItemTVInfo& value);
void from_json(const nlohmann::json& j, MediaItemTVInfo& value);
