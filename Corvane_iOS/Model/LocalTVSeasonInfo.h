#pragma once
// One season of a show, read from a season.nfo side file. A plain value; any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct LocalTVSeasonInfoRow;

struct LocalTVSeasonInfo {
    UUID id;
    int64_t seasonNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    // The stored row's values as they are; none without an id.
    static std::optional<LocalTVSeasonInfo> fromEntity(const LocalTVSeasonInfoRow& row);
    bool operator==(const LocalTVSeasonInfo&) const = default;
};

// Keys are the field names; id and seasonNumber are required.
void to_json(nlohmann::json& j, const LocalTVSeasonInfo& value);
void from_json(const nlohmann::json& j, LocalTVSeasonInfo& value);
