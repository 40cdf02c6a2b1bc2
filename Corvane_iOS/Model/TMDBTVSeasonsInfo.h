#pragma once
// One TMDB season with its episodes. A plain value, equal by id.

#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBTVEpisodeInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBTVSeasonsInfo {
    int64_t id = 0;
    int64_t tvId = 0;
    int64_t seasonNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> releaseDate; // "yyyy-MM-dd"
    // Cast, kept crew, then the episodes' directors (once per credit id).
    std::optional<std::vector<TMDBCredit>> credits;
    // By episode number, ascending; equal numbers keep their delivered order.
    std::optional<std::vector<TMDBTVEpisodeInfo>> episodes;
    // Mean of the episodes' positive vote averages; 0 without any.
    double voteAverage = 0;

    // A season object to which the show reader added "tv_id". None unless it has the keys
    // "tv_id", "episodes" and "season_number" and its "id", "tv_id" and "season_number" are
    // integers.
    static std::optional<TMDBTVSeasonsInfo> fromJSON(const nlohmann::json& dict);

    bool operator==(const TMDBTVSeasonsInfo& other) const { return id == other.id; }
};
