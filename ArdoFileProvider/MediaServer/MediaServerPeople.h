#pragma once
// One cast or crew entry of an item.

#include "ArdoFileProvider/MediaServer/MediaServerPeopleType.h"

#include <optional>
#include <string>

struct MediaServerPeople {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> role;
    std::optional<std::string> tagKey; // Plex only
    std::optional<MediaServerPeopleType> type;
    // Emby family: an absolute image address; Plex: the picture path as sent.
    std::optional<std::string> primaryImage;
    bool isPlex = false;
};

inline auto jsonFields(const MediaServerPeople*) {
    using R = MediaServerPeople;
    using JSONCoding::field;
    return std::tuple{field("id", &R::id),       field("name", &R::name),
                      field("role", &R::role),   field("tagKey", &R::tagKey),
                      field("type", &R::type),   field("primaryImage", &R::primaryImage),
                      field("isPlex", &R::isPlex)};
}
JSON_CODABLE_RECORD(MediaServerPeople)
