#pragma once
// The small readers the Emby-family and Plex mappings and the queries share. All keep the
// input's order. A value of another JSON kind than the one asked for counts as absent.

#include "ArdoFileProvider/MediaServer/MediaServerMediaStream.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct MediaServerItem;

namespace MediaServerJSON {

std::optional<std::string> text(const nlohmann::json& object, const char* key);
// A JSON number with a whole value in the 64-bit signed range.
std::optional<int64_t> integer(const nlohmann::json& object, const char* key);
std::optional<double> number(const nlohmann::json& object, const char* key);
std::optional<bool> boolean(const nlohmann::json& object, const char* key);
// The member when it is an object; none otherwise.
const nlohmann::json* object(const nlohmann::json& object, const char* key);
// The object entries of an array member; non-objects are skipped, a missing member gives none.
std::vector<const nlohmann::json*> objectList(const nlohmann::json& object, const char* key);
// A text member naming a picture: an http or https address, or a path on the server. An
// address of any other scheme gives none: the app reads a file address from its own disk.
std::optional<std::string> pictureAddress(const nlohmann::json& object, const char* key);
std::optional<std::string> pictureAddress(std::optional<std::string> address);
// The text entries of an array member when every entry is text; none otherwise.
std::optional<std::vector<std::string>> textList(const nlohmann::json& object, const char* key);

} // namespace MediaServerJSON

// A server's id as one path segment of a request or link: every byte but the unreserved ones
// percent-encoded, so "/" cannot open another level; none for "." and "..", which would
// climb out of the server's base path.
std::optional<std::string> mediaServerPathSegment(std::string_view id);

using MediaServerItemMapping = std::function<std::optional<MediaServerItem>(const nlohmann::json&)>;

// Each entry through `mapping`, in order; entries that yield no item are left out (logged
// without any server data).
std::vector<MediaServerItem> readMediaServerItems(const nlohmann::json& list,
                                                  const MediaServerItemMapping& mapping);
// The present inner lists, read as above and joined; absent (non-array) groups are skipped.
std::vector<MediaServerItem> readGroupedMediaServerItems(const std::vector<const nlohmann::json*>& groups,
                                                         const MediaServerItemMapping& mapping);

// One record per object entry of `object[key]`, in order; entries mapped to none are left out.
template <class Record, class Mapping>
std::vector<Record> readMediaServerRecords(const nlohmann::json& object, const char* key, Mapping&& mapping) {
    std::vector<Record> out;
    for (const auto* entry : MediaServerJSON::objectList(object, key)) {
        std::optional<Record> record = mapping(*entry);
        if (record) out.push_back(std::move(*record));
    }
    return out;
}

// Plex tag lists: the text "tag" of each non-empty entry that has one.
std::vector<std::string> readPlexTags(const nlohmann::json& list);
// The variant for lists whose values must all be text: none when an entry holds anything else.
std::optional<std::vector<std::string>> readPlexTextTags(const nlohmann::json& list);

// The streams a server serves as files of their own: subtitle kind and marked external.
std::vector<MediaServerMediaStream>
externalSubtitleStreams(const std::vector<MediaServerMediaStream>& streams);

// No date for absent text; otherwise the first server date format that reads it, or none.
std::optional<Date> readOptionalDate(const std::optional<std::string>& text);
