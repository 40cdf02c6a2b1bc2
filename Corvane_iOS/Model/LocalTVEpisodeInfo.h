#pragma once
// One episode, read from an episode NFO side file. A plain value; any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct LocalTVEpisodeInfoRow;

struct LocalTVEpisodeInfo {
    UUID id;
    int64_t seasonNumber = 0;
    int64_t episodeNumber = 0;
    double voteAverage = 0; // 0: none
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    // The stored row's values as they are; none without an id.
    static std::optional<LocalTVEpisodeInfo> fromEntity(const LocalTVEpisodeInfoRow& row);
    bool operator==(const LocalTVEpisodeInfo&) const = default;
};

// Keys are the field names; id, seasonNumber, episodeNumber and voteAverage are required.
void to_json(nlohmann::json& j, const LocalTVEpisodeInfo& value);
void from_json(const nlohmann::json& j, LocalTVEpisodeInfo& value);
