#pragma once
// One object of a media server (Emby, Jellyfin, fnOS, Plex) and its versions, as the client
// hands them to the app. Plain values.

#include "ArdoFileProvider/MediaServer/MediaServerExternalUrl.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemType.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One version of an item.
struct MediaServerMediaSource {
    std::optional<std::string> id;
    std::optional<std::string> path;
    std::optional<std::string> container;
    std::optional<URL> downloadURL;
    // The version's label ("1080p", "Director's Cut"), when the server gives one.
    std::optional<std::string> name;
};

struct MediaServerItem {
    std::string id;
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> fileName;
    std::optional<int64_t> duration; // seconds
    std::optional<int64_t> size;     // bytes
    std::optional<MediaServerItemType> type;
    std::optional<double> progress; // fraction played
    std::optional<bool> isPlayed;   // absent when the server did not say
    std::optional<std::string> seriesName;
    std::optional<std::string> seasonId;
    std::optional<int64_t> indexNumber;       // episode
    std::optional<int64_t> parentIndexNumber; // season
    // Full image addresses that already carry a query.
    std::optional<std::string> primaryImage;
    std::optional<std::string> seriesPrimaryImage;
    std::optional<std::string> overview;
    std::vector<MediaServerMediaSource> mediaSources;
    std::optional<double> introTime;     // seconds
    std::optional<double> endCreditTime; // seconds
    std::optional<std::string> originalTitle;
    // A full image address, like the two above.
    std::optional<std::string> thumbImage;
    // The external subtitles of each version, by the version's id.
    std::map<std::string, std::vector<MediaServerExternalUrl>> mediaSourceSubtitleURLDict;
};
