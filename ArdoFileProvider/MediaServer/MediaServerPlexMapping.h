#pragma once
// Plex metadata dictionaries into the shared records, so that a Plex item shows and plays like
// an Emby one. Pure: missing or mistyped keys leave a field empty, a link that cannot be built
// is left out. Images go through the server's photo transcoder.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct MediaServerPlexContext {
    URL baseURL;
    std::string token;
    // Pixel size asked for backdrops and playlist composites (1920 × 1080 for an item's
    // metadata answer; smaller for list and hub entries).
    int64_t artWidth = 1920;
    int64_t artHeight = 1080;
};

// None for a dictionary with none of a text "ratingKey", an integer "id" or a text "key".
std::optional<MediaServerItem> mediaServerItemFromPlexMetadata(const nlohmann::json& metadata,
                                                               const MediaServerPlexContext& context);
// One "Director" or "Role" tag; none without an integer "id".
std::optional<MediaServerPeople> peopleFromPlexTag(const nlohmann::json& tag, MediaServerPeopleType type);

// "<base>photo/:/transcode?width&height&minSize=1&upscale=1&X-Plex-Token&url", none when the
// base cannot be taken apart.
std::optional<std::string> plexImageLink(const MediaServerPlexContext& context, const std::string& imagePath,
                                         int64_t width, int64_t height);
// A server path ("/library/parts/1/2/file.mkv") under the base, with the token as its query.
std::optional<URL> plexPartLink(const MediaServerPlexContext& context, const std::string& key);
