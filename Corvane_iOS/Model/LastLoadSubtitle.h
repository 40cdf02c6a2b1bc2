#pragma once
// The subtitle chosen last time for an item: an external file or address (`url`), or an
// embedded track (`internalId`). Kept in playable items and in the remembered track choices.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct LastLoadSubtitle {
    std::optional<std::string> url;
    std::optional<int64_t> internalId;
    bool isExternal = false;
    bool isOnline = false;
};

// Keys "url" and "internalId" only when present; "isExternal" and "isOnline" always, and
// required on reading.
void to_json(nlohmann::json& j, const LastLoadSubtitle& value);
void from_json(const nlohmann::json& j, LastLoadSubtitle& value);
