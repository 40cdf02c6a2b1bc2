#include "ArdoFileProvider/Drives/DropboxFileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Web/RFCDate.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<Date> rfcDate(const nlohmann::json& object, const char* key) {
    auto text = AliyunJSON::text(object, key);
    if (!text) return std::nullopt;
    return dateFromRFCString(*text);
}

} // namespace

std::shared_ptr<DropboxFileObject> DropboxFileObject::make(const nlohmann::json& json) {
    using namespace AliyunJSON;
    if (!json.is_object()) return nullptr;
    const nlohmann::json* record = &json;
    if (!json.contains("name"))
        if (auto inner = json.find("metadata"); inner != json.end() && inner->is_object()) record = &*inner;
    auto name = text(*record, "name");
    auto path = text(*record, "path_display");
    if (!name || !path) return nullptr;

    auto file = std::make_shared<DropboxFileObject>(PrivateKey{});
    file->setName(*name);
    file->setPath(*path);
    file->setIsFromCloudDrive(true);
    file->setSize(integer<int64_t>(*record, "size").value_or(-1));
    file->setServerDate(rfcDate(*record, "server_modified"));
    file->setModifiedDate(rfcDate(*record, "client_modified"));
    bool folder = text(*record, ".tag") == std::optional<std::string>("folder");
    file->setType(folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setIsHidden(name->starts_with("."));
    bool readOnly = false;
    if (auto sharing = record->find("sharing_info"); sharing != record->end()) {
        if (auto flag = boolean(*sharing, "read_only"))
            readOnly = *flag;
        else if (auto number = integer<int64_t>(*sharing, "read_only"))
            readOnly = *number != 0;
    }
    file->setIsReadOnly(readOnly);
    file->setResourceIdentifier(text(*record, "id"));
    file->setRev(text(*record, "rev"));
    if (auto media = record->find("media_info"); media != record->end() && media->is_object()) {
        if (auto metadata = media->find("metadata"); metadata != media->end() && metadata->is_object()) {
            if (auto duration = integer<int64_t>(*metadata, "duration"))
                file->setVideoDuration(static_cast<int>(*duration / 1000));
            if (auto size = metadata->find("dimensions"); size != metadata->end()) {
                file->setVideoWidth(integer<int>(*size, "width"));
                file->setVideoHeight(integer<int>(*size, "height"));
            }
        }
    }
    file->setIsDownloadable(boolean(*record, "is_downloadable").value_or(false));
    file->setContentHash(text(*record, "content_hash"));
    return file;
}

std::optional<Date> DropboxFileObject::serverDate() const {
    return stored<Date>(serverDateKey);
}

void DropboxFileObject::setServerDate(std::optional<Date> date) {
    setValue(serverDateKey, date ? std::optional<ResourceValue>(*date) : std::nullopt);
}

std::optional<std::string> DropboxFileObject::rev() const {
    return stored<std::string>(revKey);
}

void DropboxFileObject::setRev(std::optional<std::string> rev) {
    setValue(revKey, rev ? std::optional<ResourceValue>(*rev) : std::nullopt);
}
