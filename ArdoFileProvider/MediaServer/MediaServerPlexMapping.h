#pragma once
// Plex metadata dictionaries into the shared records, so that a Plex item shows and plays like
// an Emby one. Pure: missing or mistyped keys leave a field empty, a link that cannot be built
// is left out. Images go through the server's photo transcoder.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct PlexRecord;

struct MediaServerPlexContext {
    URL baseURL;
    std::string token;
    // Pixel size asked for backdrops and playlist composites (1920 × 1080 for an item's
    // metadata answer; smaller for list and hub entries).
    int64_t artWidth = 1920;
    int64_t artHeight = 1080;
};

// The transcoder's address of a context taken apart once, so that each picture's link is its
// parts joined with the values encoded rather than an address built and parsed per picture.
// Gives what plexImageLink() gives.
class PlexImageLinks {
public:
    explicit PlexImageLinks(const MediaServerPlexContext& context);
    std::optional<std::string> link(std::string_view imagePath, int64_t width, int64_t height) const;

private:
    bool valid_ = false;
    std::string head_;   // "<base>photo/:/transcode?width="
    std::string middle_; // "&minSize=1&upscale=1&X-Plex-Token=<token>&url="
    std::string tail_;   // the base's fragment, when it has one
};

// None for a dictionary with none of a text "ratingKey", an integer "id" or a text "key".
std::optional<MediaServerItem> mediaServerItemFromPlexMetadata(const nlohmann::json& metadata,
                                                               const MediaServerPlexContext& context);
// The same for a metadata object a page's one-pass reader read, with the page's image links,
// made in `item` (a default one, where the page keeps it); false, with `item` untouched, where
// the other gives none.
bool fillMediaServerItemFromPlexRecord(const PlexRecord& metadata, const MediaServerPlexContext& context,
                                       const PlexImageLinks& links, MediaServerItem& item);
// One "Director" or "Role" tag; none without an integer "id".
std::optional<MediaServerPeople> peopleFromPlexTag(const nlohmann::json& tag, MediaServerPeopleType type);

// "<base>photo/:/transcode?width&height&minSize=1&upscale=1&X-Plex-Token&url", none when the
// base cannot be taken apart.
std::optional<std::string> plexImageLink(const MediaServerPlexContext& context, const std::string& imagePath,
                                         int64_t width, int64_t height);
// A server path ("/library/parts/1/2/file.mkv") under the base, with the token as its query.
std::optional<URL> plexPartLink(const MediaServerPlexContext& context, const std::string& key);
