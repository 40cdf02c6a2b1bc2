#pragma once
// A show read from a tvshow.nfo side file. A plain value; any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct LocalTVInfo {
    UUID id;
    std::string name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    double voteAverage = 0; // 0: none
    int64_t tmdbID = -1;    // -1: none
    std::optional<std::string> certification;
    std::optional<std::string> genres; // joined by ","
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    bool operator==(const LocalTVInfo&) const = default;
};

// Keys are the field names; id, name, voteAverage and tmdbID are required.
void to_json(nlohmann::json& j, const LocalTVInfo& value);
void from_json(const nlohmann::json& j, LocalTVInfo& value);
