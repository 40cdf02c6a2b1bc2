#pragma once
// One stream (video, audio, subtitle, attachment) of a media-server version. A plain value;
// the Emby-family and Plex mappings fill different subsets (colour transfer sits in
// `colorTransfer` for Emby-family servers and in `colorTrc` for Plex).

#include "ArdoFileProvider/MediaServer/MediaServerStreamType.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct PlexRecord;

struct MediaServerMediaStream {
    std::optional<int64_t> id;      // Plex only; an integer, unlike a version's id
    std::optional<std::string> key; // Plex only: path of a stream in a file of its own
    std::optional<std::string> codec;
    std::optional<std::string> codecTag;
    std::optional<std::string> language;
    std::optional<std::string> timeBase;
    std::optional<std::string> videoRange;
    std::optional<std::string> displayTitle;
    std::optional<std::string> title;
    std::optional<std::string> displayLanguage;
    std::optional<std::string> nalLengthSize;
    std::optional<std::string> channelLayout;
    std::optional<int64_t> channels;
    std::optional<int64_t> sampleRate;
    std::optional<bool> isInterlaced;
    std::optional<int64_t> bitRate; // bits per second
    std::optional<int64_t> bitDepth;
    std::optional<int64_t> refFrames;
    std::optional<bool> isDefault;
    std::optional<bool> isForced;
    std::optional<int64_t> height;
    std::optional<int64_t> width;
    std::optional<double> averageFrameRate;
    std::optional<double> realFrameRate;
    std::optional<std::string> profile;
    std::optional<MediaServerStreamType> type;
    std::optional<std::string> aspectRatio;
    std::optional<int64_t> index; // none for a Plex stream in a file of its own
    std::optional<bool> isExternal;
    std::optional<bool> isTextSubtitleStream;
    std::optional<bool> supportsExternalStream;
    std::optional<std::string> streamProtocol;
    std::optional<std::string> pixelFormat;
    std::optional<int64_t> level;
    std::optional<int64_t> attachmentSize;
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> colorRange;
    std::optional<std::string> colorSpace;
    std::optional<std::string> colorTrc;
    std::optional<std::string> colorTransfer;
    std::optional<std::string> subtitleLocationType;
    std::optional<std::string> fileName;
    std::optional<std::string> chromaSubsampling;
    std::optional<std::string> chromaLocation;
    std::optional<std::string> scanType;

    // One entry of an Emby-format "MediaStreams" list; keys of another JSON kind count as absent.
    static MediaServerMediaStream fromEmbyJSON(const nlohmann::json& object);
    // One entry of a Plex part's "Stream" list.
    static MediaServerMediaStream fromPlexStream(const nlohmann::json& object);
    static MediaServerMediaStream fromPlexStream(const PlexRecord& object);
};

// The stored JSON form: every member optional, strict kinds; throws on a bad member.
void to_json(nlohmann::json& j, const MediaServerMediaStream& stream);
void from_json(const nlohmann::json& j, MediaServerMediaStream& stream);
