/*
 * Builds file objects from the JSON records of a Premiumize listing. One factory takes an entry,
 * optionally with the breadcrumbs that lead to it, and the other takes a folder record, which uses
 * different keys for its ids. Both need a name and an id and return null without them. The id
 * serves as the object's path, and a readable path is set only when breadcrumbs provide one.
 */
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

using json = nlohmann::json;

// Accepts only a text that is a whole number from end to end: "1080" gives 1080, while "1080p", an
// empty text or a number too large for int gives nullopt. The video's width and height are then
// unset instead of wrong.
std::optional<int> decimalText(const json& record, const char* key) {
    auto text = AliyunJSON::text(record, key);
    if (!text || text->empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Whole seconds of a decimal text; a value beyond what a duration holds is left unset.
std::optional<int> seconds(const json& record, const char* key) {
    auto text = AliyunJSON::text(record, key);
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars also reads "inf" and "nan" as doubles, so finiteness is tested separately.
    if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) return std::nullopt;
    // The range is checked before the cast, because converting a double outside int's range is
    // undefined. Within it the fraction is cut off: "5400.75" gives 5400.
    if (value < 0 || value > 2147483647.0) return std::nullopt;
    return static_cast<int>(value);
}

// Sets all four kind flags from the name's extension, or clears them when `classify` is false, as
// for a folder record.
void setKinds(FileObject& item, const std::string& name, bool classify) {
    item.setIsVideo(false);
    item.setIsSubtitle(false);
    item.setIsTextSubtitle(false);
    item.setIsXML(false);
    if (!classify) return;
    auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    // Lowercased before the lookups, so "Film.MKV" is tested as "mkv". The unsigned char parameter
    // matters because tolower is undefined for negative values, which bytes beyond ASCII may have
    // as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    item.setIsVideo(FileObjectVocabulary::isVideoExtension(extension));
    item.setIsSubtitle(FileObjectVocabulary::isSubtitleExtension(extension));
    item.setIsTextSubtitle(FileObjectVocabulary::isTextSubtitleExtension(extension));
    item.setIsXML(extension == "xml");
}

} // namespace

std::shared_ptr<PremiumizeFileObject> PremiumizeFileObject::make(const json& record, const json* breadcrumbs) {
    auto name = AliyunJSON::text(record, "name");
    auto id = AliyunJSON::text(record, "id");
    if (!name || !id) return nullptr;
    auto item = std::make_shared<PremiumizeFileObject>(PrivateKey{});
    item->setIsFromCloudDrive(true);
    item->setName(*name);
    item->setIsHidden(name->starts_with("."));
    item->setResourceIdentifier(*id);
    item->setPath(*id);
    // Only the text "folder" makes a directory; a missing or different type counts as a regular
    // file.
    item->setType(AliyunJSON::text(record, "type") == std::optional<std::string>("folder")
                      ? URLFileResourceType::directory
                      : URLFileResourceType::regular);
    // The record's one timestamp fills both dates; without it neither is set.
    if (auto created = AliyunJSON::integer<int64_t>(record, "created_at")) {
        item->setCreationDate(Date(static_cast<double>(*created)));
        item->setModifiedDate(Date(static_cast<double>(*created)));
    }
    // -1 stands for an unknown size, which keeps it distinct from an empty file's 0.
    int64_t size = -1;
    if (auto found = record.find("size"); found != record.end() && found->is_number()) {
        double value = found->get<double>();
        // Integers are read as integers because a double is exact only up to 2^53. Other numbers
        // lose their fraction, and the bound, just under the int64_t maximum of about 9.22e18,
        // keeps the cast defined.
        if (found->is_number_integer()) size = AliyunJSON::integer<int64_t>(record, "size").value_or(-1);
        else if (std::isfinite(value) && std::fabs(value) < 9.2e18) size = static_cast<int64_t>(value);
    }
    item->setSize(size);
    if (breadcrumbs && breadcrumbs->is_array()) {
        std::string path;
        bool named = true;
        for (const auto& crumb : *breadcrumbs) {
            auto crumbName = AliyunJSON::text(crumb, "name");
            // One crumb without a name drops the whole readable path, since a path with a gap
            // would point to another place.
            if (!crumbName) {
                named = false;
                break;
            }
            path += (path.empty() ? "" : "/") + *crumbName;
        }
        if (named) {
            path += "/" + *name;
            // The eight characters of "My Files" are the root's display name: crumbs "My Files"
            // and "Movies" with "a.mkv" give "My Files/Movies/a.mkv", stored as "/Movies/a.mkv".
            if (path.starts_with("My Files")) path = path.substr(8);
            item->setRealPath(path);
            item->setParent(breadcrumbs->empty() ? std::string()
                                                 : AliyunJSON::text(breadcrumbs->back(), "id").value_or(""));
        }
    }
    // Runs after the breadcrumbs, so the record's own folder id takes precedence over the last
    // crumb's id.
    if (auto parent = AliyunJSON::text(record, "folder_id")) item->setParent(*parent);
    item->setVideoWidth(decimalText(record, "resx"));
    item->setVideoHeight(decimalText(record, "resy"));
    item->setVideoDuration(seconds(record, "duration"));
    item->setVideoCodec(AliyunJSON::text(record, "vcodec"));
    item->setAudioCodec(AliyunJSON::text(record, "acodec"));
    item->setDownloadURL(AliyunJSON::text(record, "link"));
    setKinds(*item, *name, true);
    return item;
}

// In this record "folder_id" is the folder's own id and "parent_id" its parent's, whereas make
// reads "folder_id" as the parent.
std::shared_ptr<PremiumizeFileObject> PremiumizeFileObject::makeFolder(const json& folderJSON) {
    auto name = AliyunJSON::text(folderJSON, "name");
    auto id = AliyunJSON::text(folderJSON, "folder_id");
    if (!name || !id) return nullptr;
    auto folder = std::make_shared<PremiumizeFileObject>(PrivateKey{});
    folder->setIsFromCloudDrive(true);
    folder->setName(*name);
    folder->setIsHidden(name->starts_with("."));
    folder->setResourceIdentifier(*id);
    folder->setPath(*id);
    if (auto parent = AliyunJSON::text(folderJSON, "parent_id")) folder->setParent(*parent);
    folder->setType(URLFileResourceType::directory);
    setKinds(*folder, *name, false);
    return folder;
}
