/*
 * Builds a file object from one JSON record of the drive, or refuses the record with a null
 * pointer. make() checks the trash mark, name and id before it creates anything, then fills in
 * paths, dates, size, type flags and video data. The path it composes is the one
 * AliyunDriveFileProvider::target later splits into file id and drive id. Both page() and
 * attributesOfItem build their items through it.
 */
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Web/RFCDate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Takes each char as unsigned because std::tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "5400.9" -> 5400; the drive sends durations as decimal text. Read in the C locale whatever the
// process's locale says.
std::optional<int> wholeSeconds(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // The text must be used up, apart from trailing white space: "12 " gives 12, "12s" gives none.
    if (in.fail() || !(in >> std::ws).eof() || !std::isfinite(value)) return std::nullopt;
    double whole = std::trunc(value);
    // Checked before the cast, since converting a double outside int's range is undefined.
    if (whole < static_cast<double>(std::numeric_limits<int>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(whole);
}

} // namespace

std::shared_ptr<AliyunDriveFileObject> AliyunDriveFileObject::make(const nlohmann::json& json,
                                                                   const std::optional<std::string>& parentPath) {
    using namespace AliyunJSON;
    if (!json.is_object()) return nullptr;
    if (auto trashed = json.find("trashed"); trashed != json.end()) {
        if ((trashed->is_boolean() && trashed->get<bool>()) ||
            (trashed->is_number_integer() && trashed->get<int64_t>() == 1))
            return nullptr;
    }
    auto name = text(json, "name");
    if (!name) return nullptr;
    auto fileId = text(json, "file_id");
    if (!fileId) return nullptr;

    auto file = std::make_shared<AliyunDriveFileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    file->setResourceIdentifier(*fileId);
    auto driveId = text(json, "drive_id");
    bool hasDrive = driveId && !driveId->empty();
    file->setPath(hasDrive ? *fileId + "@" + *driveId : *fileId);
    file->setName(*name);

    // A given parent path wins, then the record's "name_path", then the bare name under "/". With
    // no parent, "root:/a/b.mp4" becomes "/a/b.mp4".
    std::string realPath = "/" + *name;
    if (parentPath) {
        realPath = *parentPath + "/" + *name;
    } else if (auto namePath = text(json, "name_path"); namePath && namePath->starts_with("root:")) {
        realPath = namePath->substr(5);
    }
    file->setRealPath(realPath);
    file->setIdPath(text(json, "id_path"));
    file->setType(text(json, "type") == "folder" ? URLFileResourceType::directory : URLFileResourceType::regular);
    file->setIsHidden(name->starts_with("."));
    auto date = [&](const char* key) -> std::optional<Date> {
        auto value = text(json, key);
        return value ? dateFromRFCString(*value) : std::nullopt;
    };
    file->setCreationDate(date("created_at"));
    file->setModifiedDate(date("updated_at"));
    if (auto link = text(json, "url")) {
        if (auto url = URL::string(*link)) {
            file->setUrl(*url);
            file->setDownloadURL(*link);
        }
    }
    // -1 stands for a missing size, a size given as text, or a float that cannot be converted.
    int64_t size = -1;
    if (auto value = json.find("size"); value != json.end() && value->is_number()) {
        if (value->is_number_float()) {
            double number = value->get<double>();
            // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast cannot overflow; NaN and
            // infinity leave -1.
            if (std::isfinite(number) && std::fabs(number) < 9.2e18) size = static_cast<int64_t>(number);
        } else if (value->is_number_unsigned()) {
            // The parser stores non-negative integers as unsigned, so ordinary sizes come this
            // way; values above INT64_MAX are clamped instead of turning negative.
            size = static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), INT64_MAX));
        } else {
            size = value->get<int64_t>();
        }
    }
    file->setSize(size);

    std::string extension = lowercased(text(json, "file_extension").value_or(""));
    // Kept apart from `extension`, which is an empty string for a missing value as well as for an
    // empty one; without a text extension the vocabulary is not asked.
    bool hasExtension = json.contains("file_extension") && json["file_extension"].is_string();
    file->setIsVideo((hasExtension && FileObjectVocabulary::isVideoExtension(extension)) ||
                     text(json, "category") == "video");
    file->setIsSubtitle(hasExtension && FileObjectVocabulary::isSubtitleExtension(extension));
    file->setIsTextSubtitle(hasExtension && FileObjectVocabulary::isTextSubtitleExtension(extension));
    file->setIsXML(hasExtension && extension == "xml");

    // The parent gets this record's drive id too, so it has the same form as a path and can be
    // handed back to the provider.
    if (auto parent = text(json, "parent_file_id")) file->setParent(hasDrive ? *parent + "@" + *driveId : *parent);
    file->setThumbnailLink(text(json, "thumbnail"));
    if (auto metadata = json.find("video_media_metadata"); metadata != json.end() && metadata->is_object()) {
        file->setVideoWidth(integer(*metadata, "width"));
        file->setVideoHeight(integer(*metadata, "height"));
        if (auto duration = text(*metadata, "duration")) file->setVideoDuration(wholeSeconds(*duration));
    }
    file->setContentHash(text(json, "content_hash"));
    return file;
}
