/*
 * Builds a file-tree entry from one server item, leaving out an item that lacks a text name or id.
 * Values are read by kind and narrowed before they reach the entry: sizes and dates get fallbacks,
 * while dimensions outside the int range are dropped. The thumbnail link is built by the same
 * function as the item page's pictures, so both encode ids and tags alike.
 */
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"

#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/Web/RFCDate.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

std::optional<Date> date(const nlohmann::json& item, const char* key) {
    auto text = MediaServerJSON::text(item, key);
    if (!text) return std::nullopt;
    return dateFromRFCString(*text);
}

// A value such as 3,000,000,000 gives none, where a bare cast would store a different number.
std::optional<int> smallInteger(const nlohmann::json& item, const char* key) {
    auto value = MediaServerJSON::integer(item, key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

std::shared_ptr<MediaServerFileObject> MediaServerFileObject::make(const nlohmann::json& item, const URL& baseURL) {
    if (!item.is_object()) return nullptr;
    auto name = MediaServerJSON::text(item, "Name");
    auto id = MediaServerJSON::text(item, "Id");
    if (!name || !id) return nullptr;
    auto object = std::make_shared<MediaServerFileObject>(PrivateKey{});
    object->setName(*name);
    object->setResourceIdentifier(*id);
    object->setIsFromCloudDrive(true);
    object->setPath(MediaServerJSON::text(item, "Path").value_or(""));
    bool folder = MediaServerJSON::boolean(item, "IsFolder").value_or(false);
    object->setType(folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    auto created = date(item, "DateCreated");
    object->setCreationDate(created);
    auto modified = date(item, "DateModified");
    // The creation date stands in for a missing or unreadable modified date.
    object->setModifiedDate(modified ? modified : created);
    // A size of -1 marks one the server did not give, which keeps it apart from an empty file of
    // size 0.
    object->setSize(MediaServerJSON::integer(item, "Size").value_or(-1));
    auto mediaType = MediaServerJSON::text(item, "MediaType").value_or("");
    // Lets "Video" and "video" match alike. The unsigned char parameter is needed because tolower
    // is undefined for negative char values.
    std::transform(mediaType.begin(), mediaType.end(), mediaType.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    object->setIsVideo(mediaType == "video");
    object->setIsSubtitle(false);
    object->setIsTextSubtitle(false);
    object->setIsXML(false);
    if (auto parent = MediaServerJSON::text(item, "ParentId")) object->setParent(*parent);
    if (auto width = smallInteger(item, "Width")) object->setVideoWidth(*width);
    if (auto height = smallInteger(item, "Height")) object->setVideoHeight(*height);
    // The limit is applied in 64 bits before the cast, so a huge duration becomes the largest int
    // instead of wrapping. Negative ticks leave the duration unset; 95,000,000 ticks give 9
    // seconds.
    if (auto ticks = MediaServerJSON::integer(item, "RunTimeTicks"); ticks && *ticks >= 0)
        object->setVideoDuration(static_cast<int>(std::min<int64_t>(*ticks / 10'000'000, std::numeric_limits<int>::max())));
    if (const auto* tags = MediaServerJSON::object(item, "ImageTags"))
        if (auto tag = MediaServerJSON::text(*tags, "Primary"))
            // Id and tag come from the server: one encoded segment and one encoded value.
            object->setThumbnailLink(embyImageLink(baseURL, *id, "Primary", *tag));
    return object;
}
