#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URL.h"

#include <cmath>
#include <cstdint>
#include <strings.h>

using nlohmann::json;

namespace MediaServerJSON {

namespace {
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

std::optional<std::string> text(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<int64_t> integer(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<int64_t>();
    if (value->is_number_float()) {
        double d = value->get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> number(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> boolean(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

const json* object(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

std::vector<const json*> objectList(const json& object, const char* key) {
    std::vector<const json*> out;
    const json* value = member(object, key);
    if (!value || !value->is_array()) return out;
    out.reserve(value->size());
    for (const auto& entry : *value)
        if (entry.is_object()) out.push_back(&entry);
    return out;
}

std::optional<std::vector<std::string>> textList(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& entry : *value) {
        if (!entry.is_string()) return std::nullopt;
        out.push_back(entry.get<std::string>());
    }
    return out;
}

} // namespace MediaServerJSON

std::optional<std::string> MediaServerJSON::pictureAddress(const json& object, const char* key) {
    return pictureAddress(text(object, key));
}

std::optional<std::string> MediaServerJSON::pictureAddress(std::optional<std::string> address) {
    if (!address) return std::nullopt;
    auto url = URL::string(*address);
    if (!url) return std::nullopt;
    auto scheme = url->scheme();
    if (!scheme) return address;
    bool web = strcasecmp(scheme->c_str(), "http") == 0 || strcasecmp(scheme->c_str(), "https") == 0;
    return web ? address : std::nullopt;
}

std::optional<std::string> mediaServerPathSegment(std::string_view id) {
    return id == "." || id == ".." ? std::nullopt : std::optional(percentEncodedUnreserved(id));
}

std::vector<MediaServerItem> readMediaServerItems(const json& list, const MediaServerItemMapping& mapping) {
    std::vector<MediaServerItem> out;
    if (!list.is_array()) return out;
    out.reserve(list.size());
    size_t skipped = 0;
    for (const auto& entry : list) {
        auto item = mapping(entry);
        if (item)
            out.push_back(std::move(*item));
        else
            ++skipped;
    }
    // Only a count: the entries may carry titles and paths of the user's library.
    if (skipped > 0)
        providerLog(ProviderLogLevel::debug,
                    "media server list: " + std::to_string(skipped) + " entries without an id left out");
    return out;
}

std::vector<MediaServerItem> readGroupedMediaServerItems(const std::vector<const json*>& groups,
                                                         const MediaServerItemMapping& mapping) {
    std::vector<MediaServerItem> out;
    for (const json* group : groups) {
        if (!group || !group->is_array()) continue;
        auto items = readMediaServerItems(*group, mapping);
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    return out;
}

std::vector<std::string> readPlexTags(const json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list) {
        if (!entry.is_object() || entry.empty()) continue;
        if (auto tag = MediaServerJSON::text(entry, "tag")) out.push_back(std::move(*tag));
    }
    return out;
}

std::optional<std::vector<std::string>> readPlexTextTags(const json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& entry : list) {
        if (!entry.is_object()) return std::nullopt;
        for (const auto& value : entry)
            if (!value.is_string()) return std::nullopt;
        if (entry.empty()) continue;
        if (auto tag = MediaServerJSON::text(entry, "tag")) out.push_back(std::move(*tag));
    }
    return out;
}

std::vector<MediaServerMediaStream>
externalSubtitleStreams(const std::vector<MediaServerMediaStream>& streams) {
    std::vector<MediaServerMediaStream> out;
    for (const auto& stream : streams)
        if (stream.type == MediaServerStreamType::Subtitle && stream.isExternal == true)
            out.push_back(stream);
    return out;
}

std::optional<Date> readOptionalDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return dateFromRFCString(*text);
}
