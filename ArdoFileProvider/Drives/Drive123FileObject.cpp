/*
 * Builds a file object from one item of an answer, tolerating whatever is missing. The small
 * readers return nullopt for an absent or mistyped member, and make() puts a fallback in its
 * place, so an item always comes out. Ids become decimal text that serves as both path and
 * resource identifier.
 */
#include "ArdoFileProvider/Drives/Drive123FileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"
#include "Platform/Foundation/DateFormatter.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// A JSON number as a 64-bit integer (whole floats too: the API writes ids either way).
std::optional<int64_t> number(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_integer()) return AliyunJSON::integer<int64_t>(object, key);
    double value = found->get<double>();
    // The range is tested before the cast because converting a double outside the 64-bit range is
    // undefined. The negated form also refuses NaN, for which both comparisons are false. 12.0
    // becomes 12.
    if (!(value >= -9.2e18 && value <= 9.2e18)) return std::nullopt;
    return static_cast<int64_t>(value);
}

// The id keys come in two spellings; the second is tried whenever the first yields no number.
std::optional<int64_t> firstNumber(const json& object, const char* key, const char* otherKey) {
    if (auto value = number(object, key)) return value;
    return number(object, otherKey);
}

std::optional<Date> localDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Formatters are not thread-safe; items are made on several session queues at once.
    thread_local DateFormatter formatter = [] {
        DateFormatter made;
        made.setLocale(Locale()); // en_US_POSIX: digits and calendar never follow the user's locale
        made.setDateFormat("yyyy-MM-dd HH:mm:ss");
        return made;
    }();
    auto zone = TimeZone::current();
    // The formatter lives as long as its thread, so a change of the device's time zone has to be
    // picked up here.
    if (formatter.timeZone().identifier() != zone.identifier()) formatter.setTimeZone(zone);
    return formatter.date(*text);
}

} // namespace

std::shared_ptr<Drive123FileObject> Drive123FileObject::make(const json& json,
                                                             std::optional<std::string> parentPath) {
    using namespace AliyunJSON;
    auto file = std::make_shared<Drive123FileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    auto name = text(json, "filename");
    if (name) file->setName(*name);
    auto id = firstNumber(json, "fileId", "fileID");
    std::string idText = id ? std::to_string(*id) : std::string();
    file->setResourceIdentifier(idText);
    file->setPath(idText);
    file->setContentHash(text(json, "etag"));
    auto parent = firstNumber(json, "parentFileId", "parentFileID");
    // An item without a parent id is placed under the root, "0".
    file->setParent(parent ? std::to_string(*parent) : std::string("0"));
    std::string shown = name.value_or("");
    // A parent path "/Films" and the name "a.mkv" give "/Films/a.mkv"; a missing name leaves just
    // the trailing slash.
    file->setRealPath(parentPath ? *parentPath + "/" + shown : "/" + shown);
    file->setTrashed(number(json, "trashed") == std::optional<int64_t>(1));
    auto type = integer<int64_t>(json, "type");
    // Nonzero means a folder; a missing type counts as a regular file.
    file->setType(type && *type != 0 ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setIsHidden(shown.starts_with("."));
    file->setCreationDate(localDate(text(json, "createAt")));
    file->setModifiedDate(localDate(text(json, "updateAt")));
    // -1 marks an unknown size and keeps it apart from an empty file's 0.
    file->setSize(number(json, "size").value_or(-1));
    DriveOpenAPI::setExtensionFlags(*file, shown);
    return file;
}
