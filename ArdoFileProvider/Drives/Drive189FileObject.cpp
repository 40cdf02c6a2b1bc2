#include "ArdoFileProvider/Drives/Drive189FileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "Platform/Foundation/DateFormatter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

std::optional<Date> localDate(const nlohmann::json& record, const char* key) {
    auto text = AliyunJSON::text(record, key);
    if (!text) return std::nullopt;
    // Formatters are not thread-safe; pages of several walks are read at once.
    thread_local DateFormatter formatter = [] {
        DateFormatter made;
        made.setDateFormat("yyyy-MM-dd HH:mm:ss");
        made.setLocale(Locale("en_US_POSIX"));
        made.setTimeZone(TimeZone::current());
        return made;
    }();
    return formatter.date(*text);
}

std::optional<int64_t> wholeNumber(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    auto found = record.find(key);
    if (found == record.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_integer()) return AliyunJSON::integer<int64_t>(record, key);
    double value = found->get<double>();
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18) return std::nullopt;
    return static_cast<int64_t>(value);
}

} // namespace

std::shared_ptr<Drive189FileObject> Drive189FileObject::make(const nlohmann::json& json, bool isFolder,
                                                             std::optional<std::string> parentRealPath) {
    auto file = std::make_shared<Drive189FileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    auto id = AliyunJSON::integer<int64_t>(json, "id");
    if (id) {
        file->setResourceIdentifier(std::to_string(*id));
        file->setPath(std::to_string(*id));
    }
    std::string name = AliyunJSON::text(json, "name").value_or("");
    if (AliyunJSON::text(json, "name")) file->setName(name);
    file->setSize(wholeNumber(json, "size").value_or(-1));
    if (id && *id >= 1) {
        file->setCreationDate(localDate(json, "createDate"));
        file->setModifiedDate(localDate(json, "lastOpTime"));
    }
    if (auto parent = AliyunJSON::integer<int64_t>(json, "parentId")) file->setParent(std::to_string(*parent));
    file->setRealPath(parentRealPath.value_or("") + "/" + name);
    file->setContentHash(AliyunJSON::text(json, "md5"));
    file->setType(isFolder ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setIsHidden(name.starts_with("."));
    file->setIsVideo(false);
    file->setIsSubtitle(false);
    file->setIsTextSubtitle(false);
    file->setIsXML(false);
    if (!isFolder) {
        auto dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        file->setIsVideo(FileObjectVocabulary::isVideoExtension(extension));
        file->setIsSubtitle(FileObjectVocabulary::isSubtitleExtension(extension));
        file->setIsTextSubtitle(FileObjectVocabulary::isTextSubtitleExtension(extension));
        file->setIsXML(extension == "xml");
    }
    return file;
}
