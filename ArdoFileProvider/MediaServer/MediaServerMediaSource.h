#pragma once
// One playable version of a media-server item (a 1080p and a 4K file, another cut) with its
// streams. A plain value. Note `bitrate` here against the stream's `bitRate`.

#include "ArdoFileProvider/MediaServer/MediaServerMediaStream.h"
#include "ArdoFileProvider/MediaServer/MediaServerStudio.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct PlexRecord;

struct MediaServerMediaSource {
    std::optional<std::string> sourceProtocol;
    // The media-source id of playback reports, download and subtitle links; a Plex version's
    // integer id in decimal.
    std::optional<std::string> id;
    std::optional<std::string> key; // Plex: path of the first part
    std::optional<std::string> path;
    std::optional<std::string> type;
    std::optional<std::string> container;
    std::optional<std::string> videoResolution; // Plex: first word of the label
    std::optional<int64_t> size;                // bytes
    // The version's label ("1080P 8.5 Mbps", "Director's Cut"); Plex versions always have one.
    std::optional<std::string> name;
    std::optional<bool> isRemote;
    std::optional<int64_t> duration; // seconds
    std::optional<bool> supportsTranscoding;
    std::optional<bool> supportsDirectStream;
    std::optional<bool> supportsDirectPlay;
    std::optional<bool> isInfiniteStream;
    std::optional<bool> requiresOpening;
    std::optional<bool> requiresClosing;
    std::optional<bool> requiresLooping;
    std::optional<bool> supportsProbing;
    std::optional<int64_t> bitrate; // bits per second
    std::optional<bool> readAtNativeFramerate;
    std::optional<int64_t> defaultAudioStreamIndex;
    // Set by the item mappings, never read from the server's version object. Carries the
    // token in its query while in memory; the storage form leaves it out.
    std::optional<URL> downloadURL;
    std::vector<MediaServerMediaStream> mediaStreams;
    std::vector<MediaServerStudio> studios;

    // One entry of an Emby-format "MediaSources" list, without its download link.
    static MediaServerMediaSource fromEmbyJSON(const nlohmann::json& object);
    // One entry of a Plex "Media" list, without its download link.
    static MediaServerMediaSource fromPlexMedia(const nlohmann::json& object);
    static MediaServerMediaSource fromPlexMedia(const PlexRecord& object);
};

// The stored JSON form: "mediaStreams" and "studios" required, the rest optional.
void to_json(nlohmann::json& j, const MediaServerMediaSource& source);
void from_json(const nlohmann::json& j, MediaServerMediaSource& source);
