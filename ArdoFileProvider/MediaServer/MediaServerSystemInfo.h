#pragma once
// What an Emby-family server says about itself.

#include "Platform/Foundation/JSONCoding.h"

#include <optional>
#include <string>

struct MediaServerSystemInfo {
    std::string id;
    std::string serverName; // "" when the server gives none
    std::optional<std::string> version;
    std::optional<bool> isShuttingDown;
    std::optional<std::string> operatingSystem;
    std::optional<std::string> localAddress;
    std::optional<std::string> wanAddress;

    // None when the answer has no textual "Id": such an answer names no server.
    static std::optional<MediaServerSystemInfo> fromEmbyJSON(const nlohmann::json& answer);
};

inline auto jsonFields(const MediaServerSystemInfo*) {
    using R = MediaServerSystemInfo;
    using JSONCoding::field;
    return std::tuple{field("id", &R::id),
                      field("serverName", &R::serverName),
                      field("version", &R::version),
                      field("isShuttingDown", &R::isShuttingDown),
                      field("operatingSystem", &R::operatingSystem),
                      field("localAddress", &R::localAddress),
                      field("wanAddress", &R::wanAddress)};
}
JSON_CODABLE_RECORD(MediaServerSystemInfo)
