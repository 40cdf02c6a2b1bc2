#pragma once
// Emby-format item objects (Emby, Jellyfin and fnOS servers) into the records. Pure functions:
// missing keys and values of another JSON kind leave a field at its default; nothing logs.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct MediaServerEmbyContext {
    URL baseURL; // ends with "/"
    // The identity query of links opened without headers (download, subtitles), in order.
    std::vector<URLQueryItem> authQueryParams;
    bool isFunOS = false; // fnOS items carry no usable duration
};

// None for an object without a text "Id".
std::optional<MediaServerItem>
mediaServerItemFromEmbyJSON(const nlohmann::json& object, const MediaServerEmbyContext& context,
                            const std::optional<std::string>& genresParentItemId = {});
MediaServerExternalUrl externalUrlFromEmbyJSON(const nlohmann::json& object);
// None without a text or integer "Id".
std::optional<MediaServerStudio> studioFromEmbyJSON(const nlohmann::json& object);
// None without a text "Id".
std::optional<MediaServerPeople> peopleFromEmbyJSON(const nlohmann::json& object, const URL& baseURL);

// The image link "<base>Items/<owner>/Images/<kind>?tag=<tag>", the owner one path segment and
// the tag a query value, both percent-encoded.
std::string embyImageLink(const URL& baseURL, const std::string& ownerId, const char* kind,
                          const std::string& tag);
