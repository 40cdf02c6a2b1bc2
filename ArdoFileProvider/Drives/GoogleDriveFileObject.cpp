/*
 * Maps a Drive file record in JSON onto the stored values of a file object. make first turns away
 * records it cannot use, then fills identity, paths, type, dates, size, media flags and video
 * details in one pass. Two local helpers convert the API's text numbers and dates into optionals,
 * so a missing or malformed detail does not cost the whole record.
 */
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Drive sends 64-bit numbers as JSON strings. The whole text has to be one integer: "1048576"
// gives 1048576, while "12 KB", an empty text or a value beyond int64 gives none.
std::optional<int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

std::optional<Date> date(const nlohmann::json& record, const char* key) {
    auto text = AliyunJSON::text(record, key);
    return text ? dateFromRFCString(*text) : std::nullopt;
}

} // namespace

std::shared_ptr<GoogleDriveFileObject> GoogleDriveFileObject::make(const nlohmann::json& json,
                                                                   const URL& filesURL,
                                                                   std::optional<std::string> parentPath) {
    using namespace AliyunJSON;
    auto name = text(json, "name");
    auto id = text(json, "id");
    if (!name || !id) return nullptr;
    if (boolean(json, "trashed").value_or(false)) return nullptr;

    auto file = std::make_shared<GoogleDriveFileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    file->setResourceIdentifier(*id);
    file->setPath(*id);
    // Encoding keeps the id within one path segment; alt=media asks Drive for the content instead
    // of the metadata.
    file->setDownloadURL(filesURL.absoluteString() + "/" + percentEncodedPathSegment(*id) + "?alt=media");
    file->setName(*name);
    // "a.mkv" becomes "/a.mkv" without a parent path and "/Films/a.mkv" under "/Films".
    file->setRealPath(parentPath.value_or("") + "/" + *name);
    file->setIsHidden(name->starts_with("."));
    // A record without a mimeType compares unequal and so counts as a regular file.
    bool folder = text(json, "mimeType") == std::optional<std::string>("application/vnd.google-apps.folder");
    file->setType(folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setCreationDate(date(json, "createdTime"));
    file->setModifiedDate(date(json, "modifiedTime"));
    if (auto link = text(json, "webViewLink")) {
        file->setWebViewLink(*link);
        if (auto url = URL::string(*link)) file->setUrl(*url);
    }
    // -1 marks a size that is absent or unreadable, which keeps it apart from an empty file's 0.
    file->setSize(decimal(text(json, "size")).value_or(-1));
    if (auto extension = text(json, "fileExtension")) {
        std::string lower = *extension;
        // The unsigned char parameter matters: std::tolower is undefined for negative char values,
        // which non-ASCII bytes can be.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        file->setIsVideo(FileObjectVocabulary::isVideoExtension(lower));
        file->setIsSubtitle(FileObjectVocabulary::isSubtitleExtension(lower));
        file->setIsTextSubtitle(FileObjectVocabulary::isTextSubtitleExtension(lower));
        file->setIsXML(lower == "xml");
    } else {
        file->setIsVideo(false);
        file->setIsSubtitle(false);
        file->setIsTextSubtitle(false);
        file->setIsXML(false);
    }
    if (auto parents = json.find("parents");
        parents != json.end() && parents->is_array() && !parents->empty())
        if (parents->front().is_string()) file->setParent(parents->front().get<std::string>());
    // The size code after the last "=" asks the thumbnail service for a larger picture.
    if (auto link = text(json, "thumbnailLink")) {
        // A link ending in "=s220" ends in "=s1000" afterwards; one without "=" sets no thumbnail.
        if (auto equals = link->rfind('='); equals != std::string::npos)
            file->setThumbnailLink(link->substr(0, equals + 1) + "s1000");
    }
    if (auto video = json.find("videoMediaMetadata"); video != json.end() && video->is_object()) {
        file->setVideoWidth(integer<int>(*video, "width"));
        file->setVideoHeight(integer<int>(*video, "height"));
        // Whole seconds, with the remainder dropped: 61999 gives 61.
        if (auto millis = decimal(text(*video, "durationMillis")))
            file->setVideoDuration(static_cast<int>(*millis / 1000));
    }
    file->setContentHash(text(json, "md5Checksum"));
    return file;
}

std::optional<std::string> GoogleDriveFileObject::webViewLink() const {
    return stored<std::string>(URLResourceKeys::webViewLinkKey);
}

void GoogleDriveFileObject::setWebViewLink(std::optional<std::string> link) {
    setValue(URLResourceKeys::webViewLinkKey, link ? std::optional<ResourceValue>(*link) : std::nullopt);
}
