/*
 * Builds a file record from one JSON entry of a drive answer. make() first demands a name, a path
 * and an id, then fills in the rest; the local helpers turn an unusable size into -1, an unusable
 * date into none and an unusable folder flag into false. identity() makes the same three demands
 * without building a record, so a change to them belongs in both, or a walk would count entries as
 * visited that make no record, or miss some that do.
 */
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

// Seconds since 1970 from any JSON number, fractions kept.
std::optional<Date> secondsDate(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    double seconds = found->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return Date(seconds);
}

// Any JSON number as a 64-bit integer; -1 when absent, not a number or out of range.
int64_t entrySize(const nlohmann::json& object) {
    auto found = object.find("size");
    if (found == object.end() || !found->is_number()) return -1;
    // Integers do not go through double, which is exact only up to 2^53: 9007199254740993 would
    // come back as 9007199254740992.
    if (found->is_number_integer()) return AliyunJSON::integer<int64_t>(object, "size").value_or(-1);
    double value = std::trunc(found->get<double>());
    // The bounds lie just inside the int64_t limits of about 9.223e18, because casting a double
    // from outside that range is undefined. A size of 1536.7 passes as 1536.
    if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) return -1;
    return static_cast<int64_t>(value);
}

// JSON 0/1 or true/false; absent and anything else is false.
bool isFolder(const nlohmann::json& object) {
    if (auto flag = AliyunJSON::boolean(object, "isdir")) return *flag;
    if (auto number = AliyunJSON::integer<int64_t>(object, "isdir")) return *number != 0;
    return false;
}

} // namespace

std::optional<std::string> BaiduDriveFileObject::identity(const nlohmann::json& json) {
    using namespace AliyunJSON;
    if (!json.is_object()) return std::nullopt;
    // Looks at the type only and copies no text, which keeps this cheaper than make().
    auto named = [&](const char* key) {
        auto value = json.find(key);
        return value != json.end() && value->is_string();
    };
    if (!named("server_filename") && !named("filename")) return std::nullopt;
    if (!named("path")) return std::nullopt;
    auto fsId = integer<int64_t>(json, "fs_id");
    if (!fsId) return std::nullopt;
    return std::to_string(*fsId);
}

std::shared_ptr<BaiduDriveFileObject> BaiduDriveFileObject::make(const nlohmann::json& json) {
    using namespace AliyunJSON;
    if (!json.is_object()) return nullptr;
    auto name = text(json, "server_filename");
    // Reached as well when "server_filename" is present but is no text.
    if (!name) name = text(json, "filename");
    auto path = text(json, "path");
    auto fsId = integer<int64_t>(json, "fs_id");
    if (!name || !path || !fsId) return nullptr;

    auto file = std::make_shared<BaiduDriveFileObject>(PrivateKey{});
    file->setName(*name);
    file->setPath(*path);
    file->setRealPath(*path);
    file->setResourceIdentifier(std::to_string(*fsId));
    file->setSize(entrySize(json));
    file->setCreationDate(secondsDate(json, "server_ctime"));
    file->setModifiedDate(secondsDate(json, "server_mtime"));
    file->setType(isFolder(json) ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setIsHidden(name->starts_with("."));
    if (auto thumbs = json.find("thumbs"); thumbs != json.end())
        file->setThumbnailLink(text(*thumbs, "url3"));
    file->setDownloadURL(text(json, "dlink"));
    file->setContentHash(text(json, "md5"));
    file->setIsFromCloudDrive(true);
    return file;
}
