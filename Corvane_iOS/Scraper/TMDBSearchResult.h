#pragma once
// One hit of a name search at the metadata proxy: a movie or a show. A plain value, equal by id.

#include "Corvane_iOS/Model/MediaType.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBSearchResult {
    int64_t id = 0;
    std::optional<MediaType> mediaType; // Movie or TV; the reader always sets it
    std::optional<std::string> name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> releaseDate; // "yyyy-MM-dd"
    double popularity = 0;
    bool adult = false;
    double voteAverage = 0;
    std::optional<std::vector<std::string>> originalCountry;
    std::optional<std::string> originalLanguage;

    // {"media_type": "TV" or "MOVIE", "tvShow" or "movie": the TMDB object}; none for any other
    // kind, or when the object or its integer "id" is missing.
    static std::optional<TMDBSearchResult> fromJSON(const nlohmann::json& dict);

    bool operator==(const TMDBSearchResult& other) const { return id == other.id; }
};
