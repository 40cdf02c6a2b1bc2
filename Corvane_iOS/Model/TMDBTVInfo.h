#pragma once
// One TMDB show with its genres, credits and seasons, read from the proxy's show envelope. A
// plain value, equal by id.

#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBTVSeasonsInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBTVInfo {
    int64_t id = 0;
    std::optional<std::string> name; // possibly the Chinese alternative title
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> logoPath;
    std::optional<std::string> releaseDate; // first air date, "yyyy-MM-dd"
    double popularity = 0;
    bool adult = false;
    double voteAverage = 0;
    std::optional<std::string> originalCountry; // the first origin country only
    std::optional<std::string> originalLanguage;
    std::optional<std::vector<TMDBGenres>> genres;
    std::optional<std::string> certification;
    std::optional<std::vector<TMDBCredit>> credits; // cast, then the kept crew
    std::optional<std::vector<TMDBTVSeasonsInfo>> allSeasons;
    std::optional<TMDBTVSeasonsInfo> currentSeason;
    std::optional<std::vector<int64_t>> seasonNumbers;

    // {"tv": show object, "season_numbers": [...], "current_season": season object}. None when
    // "tv" or its integer "id" is missing, or when neither a season nor the current season reads.
    // Reads the metadata-language setting.
    static std::optional<TMDBTVInfo> fromJSON(const nlohmann::json& dict);

    bool operator==(const TMDBTVInfo& other) const { return id == other.id; }
};

// The genres rule the show and movie readers share: one per element with an integer "id", when
// "genres" is a list of objects.
std::optional<std::vector<TMDBGenres>> tmdbGenres(const nlohmann::json& tmdb);
