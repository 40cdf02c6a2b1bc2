#pragma once
// The collection a TMDB movie belongs to. A plain value, equal by id.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMDBMovieCollectionInfo {
    int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    // The TMDB ids of the collection's movies, in delivered order.
    std::optional<std::vector<int64_t>> partIds;

    // A movie's "belongs_to_collection"; none unless "id" is an integer.
    static std::optional<TMDBMovieCollectionInfo> fromJSON(const nlohmann::json& dict);

    bool operator==(const TMDBMovieCollectionInfo& other) const { return id == other.id; }
};
