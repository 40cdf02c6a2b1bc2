#pragma once
// One TMDB movie with its genres, credits and collection. A plain value, equal by id.

#include "Corvane_iOS/Model/TMDBMovieCollectionInfo.h"
#include "Corvane_iOS/Model/TMDBRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBMovieInfo {
    int64_t id = 0;
    std::optional<std::string> imdbId;
    std::optional<std::string> name; // possibly the Chinese alternative title
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> logoPath;
    std::optional<std::string> releaseDate; // "yyyy-MM-dd"
    double popularity = 0;
    bool adult = false;
    double voteAverage = 0;
    std::optional<std::string> originalCountry; // of the first production company
    std::optional<std::string> originalLanguage;
    std::optional<std::vector<TMDBGenres>> genres;
    std::optional<std::string> certification;
    std::optional<std::vector<TMDBCredit>> credits; // cast, then the kept crew
    std::optional<TMDBMovieCollectionInfo> collection;

    // The TMDB movie object itself; none unless "id" is an integer. Reads the metadata-language
    // setting.
    static std::optional<TMDBMovieInfo> fromJSON(const nlohmann::json& dict);

    bool operator==(const TMDBMovieInfo& other) const { return id == other.id; }
};
