#include "ArdoFileProvider/Drives/OneDriveFileObject.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <nlohmann/json.hpp>

namespace {

constexpr const char* documentIdentifierKey = "NSURLDocumentIdentifierKey";

std::optional<Date> date(const nlohmann::json& record, const char* key) {
    auto text = AliyunJSON::text(record, key);
    return text ? dateFromRFCString(*text) : std::nullopt;
}

// "/drive/root:/My%20Movies" and "a.mkv" give "/My Movies/a.mkv".
std::string itemPath(const std::string& parentReference, const std::string& name) {
    auto colon = parentReference.find(':');
    std::string parent = colon == std::string::npos ? parentReference : parentReference.substr(colon + 1);
    if (parent.empty()) parent.push_back('/');
    if (auto decoded = removingPercentEncoding(parent)) parent = *decoded;
    if (!parent.ends_with("/")) parent.push_back('/');
    parent.append(name);
    return parent;
}

} // namespace

std::shared_ptr<OneDriveFileObject> OneDriveFileObject::make(const std::optional<URL>& baseURL,
                                                             const OneDriveRoute& route,
                                                             const nlohmann::json& json) {
    using namespace AliyunJSON;
    auto name = text(json, "name");
    auto id = text(json, "id");
    if (!name || !id) return nullptr;
    std::string path = "id:" + *id;
    if (auto parent = json.find("parentReference"); parent != json.end() && parent->is_object())
        if (auto parentPath = text(*parent, "path")) path = itemPath(*parentPath, *name);
    std::optional<URL> url;
    if (baseURL) url = oneDriveItemURL(*baseURL, route, path);

    auto file = std::make_shared<OneDriveFileObject>(PrivateKey{}, url, *name, path);
    file->setResourceIdentifier(*id);
    file->setIsFromCloudDrive(true);
    if (auto size = json.find("size"); size != json.end() && size->is_number())
        file->setSize(size->is_number_float() ? static_cast<int64_t>(size->get<double>())
                                              : size->get<int64_t>());
    else
        file->setSize(-1);
    file->setModifiedDate(date(json, "lastModifiedDateTime"));
    file->setCreationDate(date(json, "createdDateTime"));
    auto folder = json.find("folder");
    bool isFolder = folder != json.end();
    file->setType(isFolder ? URLFileResourceType::directory : URLFileResourceType::regular);
    if (isFolder) file->setChildrenCount(integer<int>(*folder, "childCount"));
    file->setIsHidden(name->starts_with("."));
    file->setEntryTag(text(json, "eTag"));
    std::optional<std::string> sha1, quickXor;
    if (auto record = json.find("file"); record != json.end() && record->is_object()) {
        file->setMimeType(text(*record, "mimeType"));
        if (auto hashes = record->find("hashes"); hashes != record->end()) {
            sha1 = text(*hashes, "sha1Hash");
            quickXor = text(*hashes, "quickXorHash");
        }
    }
    file->setFileHash(sha1 ? sha1 : quickXor);
    file->setContentHash(sha1);
    auto link = text(json, "@microsoft.graph.downloadUrl");
    file->setDownloadURL(link);
    file->setIsDownloadable(link.has_value());
    if (auto video = json.find("video"); video != json.end() && video->is_object()) {
        file->setVideoWidth(integer<int>(*video, "width"));
        file->setVideoHeight(integer<int>(*video, "height"));
        auto rate = video->find("frameRate");
        file->setVideoFramerate(rate != video->end() && rate->is_number() ? std::optional(rate->get<double>())
                                                                          : std::nullopt);
        file->setVideoCodec(text(*video, "fourCC"));
        file->setVideoBitrate(integer<int>(*video, "bitrate"));
        file->setAudioCodec(text(*video, "audioFormat"));
        file->setAudioSampleRate(integer<int>(*video, "audioSamplesPerSecond"));
        file->setAudioChannels(integer<int>(*video, "audioChannels"));
        if (auto duration = integer<int64_t>(*video, "duration"))
            file->setVideoDuration(static_cast<int>(*duration / 1000));
    }
    return file;
}

std::string OneDriveFileObject::mimeType() const {
    return stored<std::string>(URLResourceKeys::mimeTypeKey).value_or("application/octet-stream");
}

void OneDriveFileObject::setMimeType(std::optional<std::string> type) {
    setValue(URLResourceKeys::mimeTypeKey, type ? std::optional<ResourceValue>(*type) : std::nullopt);
}

std::optional<std::string> OneDriveFileObject::fileHash() const {
    return stored<std::string>(documentIdentifierKey);
}

void OneDriveFileObject::setFileHash(std::optional<std::string> hash) {
    setValue(documentIdentifierKey, hash ? std::optional<ResourceValue>(*hash) : std::nullopt);
}
