/*
 * Turns one JSON item, in its short or long spelling, into a shared file record. make() goes
 * through the record field by field, and the small readers above it try two member names or turn a
 * text of digits into a number. No input makes it fail: a name, id, size or date that can't be
 * read skips its setter. The name, empty when absent, also decides the hidden flag, the real path
 * and the extension flags.
 */
#include "ArdoFileProvider/Drives/Drive115FileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace {

using json = nlohmann::json;

std::optional<std::string> firstText(const json& object, const char* key, const char* otherKey) {
    if (auto value = AliyunJSON::text(object, key)) return value;
    return AliyunJSON::text(object, otherKey);
}

// The whole text has to be a number: "1700000000" is read, while "2024-01-01" stops at its first
// dash and gives none, as do an empty text and a value beyond 64 bits.
std::optional<int64_t> wholeDecimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// `stamp` as an integer, else `time` as an integer, else `time` as a text of digits.
std::optional<Date> secondsSince1970(const json& object, const char* stamp, const char* time) {
    auto seconds = AliyunJSON::integer<int64_t>(object, stamp);
    // The fallbacks depend on presence, not on value, so a stamp of 0 is kept as the start of 1970
    // and `time` is not consulted.
    if (!seconds) seconds = AliyunJSON::integer<int64_t>(object, time);
    if (!seconds) seconds = wholeDecimal(AliyunJSON::text(object, time));
    if (!seconds) return std::nullopt;
    return Date(static_cast<double>(*seconds));
}

} // namespace

std::shared_ptr<Drive115FileObject> Drive115FileObject::make(const json& json,
                                                             std::optional<std::string> parentPath) {
    using namespace AliyunJSON;
    auto file = std::make_shared<Drive115FileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    auto name = firstText(json, "fn", "file_name");
    if (name) file->setName(*name);
    if (auto id = firstText(json, "fid", "file_id")) {
        file->setResourceIdentifier(*id);
        file->setPath(*id);
    }
    file->setPickCode115(firstText(json, "pc", "pick_code"));
    // A category of "0" marks a folder; a missing or different one makes the item a regular file.
    auto kind = firstText(json, "fc", "file_category");
    file->setType(kind == std::optional<std::string>("0") ? URLFileResourceType::directory
                                                          : URLFileResourceType::regular);
    file->setContentHash(text(json, "sha1"));
    if (auto created = secondsSince1970(json, "uppt", "ptime")) file->setCreationDate(*created);
    if (auto modified = secondsSince1970(json, "upt", "utime")) file->setModifiedDate(*modified);
    std::string shown = name.value_or("");
    file->setIsHidden(shown.starts_with("."));
    auto size = integer<int64_t>(json, "fs");
    if (!size) size = integer<int64_t>(json, "file_size");
    if (size) file->setSize(*size);
    // Without a "pid", the last entry of "paths" is taken as the direct parent.
    auto parent = text(json, "pid");
    if (!parent)
        if (auto paths = json.find("paths"); paths != json.end() && paths->is_array() && !paths->empty())
            parent = text(paths->back(), "file_id");
    file->setParent(parent);
    // The slash is added unconditionally, so a parent path is expected without one at its end:
    // "/Films" and "a.mkv" give "/Films/a.mkv".
    file->setRealPath(parentPath ? *parentPath + "/" + shown : "/" + shown);
    DriveOpenAPI::setExtensionFlags(*file, shown);
    return file;
}
