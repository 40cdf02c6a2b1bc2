#pragma once
// A Plex list answer ("MediaContainer" / "Metadata") read in one pass into its items: the
// parser's events fill one metadata record at a time, which is mapped when its object ends, so
// no JSON tree of the page is built. The items are those mediaServerItemFromPlexMetadata()
// gives for the entries of the parsed answer, and the read is refused where a parse is: bad
// syntax, invalid UTF-8, nesting past JSONSerialization::maximumDepth.

#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include <optional>
#include <string_view>
#include <vector>

struct PlexMetadataPage {
    // False for an answer that is no JSON object (or is refused as above).
    bool readable = false;
    // None when the answer has no "MediaContainer" object with a "Metadata" array.
    std::optional<std::vector<MediaServerItem>> items;

    static PlexMetadataPage read(std::string_view answer, const MediaServerPlexContext& context);
    // The same with the context's links already taken apart.
    static PlexMetadataPage read(std::string_view answer, const MediaServerPlexContext& context,
                                 const PlexImageLinks& links);
};
