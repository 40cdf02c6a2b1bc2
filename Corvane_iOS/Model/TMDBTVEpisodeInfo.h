#pragma once
// One TMDB episode, read from a season's "episodes". A plain value, equal by id.

#include "Corvane_iOS/Model/TMDBRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBTVEpisodeInfo {
    int64_t id = 0;
    int64_t seasonId = 0;
    int64_t tvId = 0;
    int64_t episodeNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> stillPath;
    std::optional<std::string> releaseDate; // "yyyy-MM-dd"
    double voteAverage = 0;
    // Guest stars, then the kept crew; the reader always sets a list.
    std::optional<std::vector<TMDBCredit>> credits;

    // None unless "id" and "episode_number" are integers.
    static std::optional<TMDBTVEpisodeInfo> fromJSON(const nlohmann::json& dict, int64_t seasonId,
                                                     int64_t tvId);

    bool operator==(const TMDBTVEpisodeInfo& other) const { return id == other.id; }
};
