#include "Corvane_iOS/Model/FileSourceProviderType.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Foundation/Bundle.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::array<const char*, 14> kNames{
    "Local",       "SMB",        "WebDAV", "Dropbox",  "OneDrive", "GoogleDrive", "BaiduDrive",
    "AliyunDrive", "Premiumize", "Yun139", "Drive123", "Drive115", "Drive189",    "otherDrives"};
constexpr std::array<const char*, 14> kIconNames{
    "ios_filesource_local",     "ic_filesource_smb",         "ic_filesource_webdav",
    "ic_filesource_dropbox",    "ic_filesource_onedrive",    "ic_filesource_googledrive",
    "ic_filesource_baidudrive", "ic_filesource_aliyundrive", "ic_filesource_premiumize",
    "ic_filesource_yun139",     "ic_filesource_drive123",    "ic_filesource_drive115",
    "ic_filesource_drive189",   "ic_filesource_others"};
constexpr std::array<const char*, 14> kEnabledIconNames{
    "ios_filesource_enable_local",      "ios_filesource_enable_smb",
    "ios_filesource_enable_webdav",     "ios_filesource_enable_dropbox",
    "ios_filesource_enable_onedrive",   "ios_filesource_enable_googledrive",
    "ios_filesource_enable_baidudrive", "ios_filesource_enable_aliyun",
    "ios_filesource_enable_premiumize", "ios_filesource_enable_yun139",
    "ios_filesource_enable_drive123",   "ios_filesource_enable_drive115",
    "ios_filesource_enable_drive189",   ""};

template <size_t N>
std::optional<size_t> indexOf(const std::array<const char*, N>& names, std::string_view raw) {
    for (size_t i = 0; i < N; ++i)
        if (raw == names[i]) return i;
    return std::nullopt;
}

using T = FileSourceProviderType;

} // namespace

std::optional<FileSourceProviderType> FileSourceProviderTypeFromRawValue(std::string_view raw) {
    if (auto i = indexOf(kNames, raw)) return static_cast<FileSourceProviderType>(*i);
    return std::nullopt;
}

std::string rawValue(FileSourceProviderType type) {
    return kNames[static_cast<size_t>(type)];
}

bool isCloudDrive(FileSourceProviderType type) {
    return type != T::Local && type != T::SMB && type != T::WebDAV && type != T::otherDrives;
}

bool isFileIDBased(FileSourceProviderType type) {
    switch (type) {
    case T::AliyunDrive:
    case T::GoogleDrive:
    case T::Yun139:
    case T::Premiumize:
    case T::Drive123:
    case T::Drive115:
    case T::Drive189:
        return true;
    default:
        return false;
    }
}

bool needCustomizePath(FileSourceProviderType type) {
    return isFileIDBased(type);
}

std::optional<int64_t> hashProviderCode(FileSourceProviderType type) {
    switch (type) {
    case T::AliyunDrive:
        return 0;
    case T::BaiduDrive:
        return 1;
    case T::Dropbox:
        return 2;
    case T::GoogleDrive:
        return 3;
    case T::OneDrive:
        return 4;
    case T::Yun139:
        return 5;
    case T::Drive123:
        return 6;
    case T::Drive115:
        return 7;
    case T::Drive189:
        return 8;
    default:
        return std::nullopt;
    }
}

std::string title(FileSourceProviderType type) {
    // The table's keys keep their historical spelling.
    switch (type) {
    case T::BaiduDrive:
        return Bundle::main().localizedString("FileSoureType.Title.BaiduNetDisk");
    case T::otherDrives:
        return Bundle::main().localizedString("FileSourceType.Title.OtherDrives");
    default:
        return Bundle::main().localizedString("FileSoureType.Title." + rawValue(type));
    }
}

std::string ownerTitle(FileSourceProviderType type) {
    return Bundle::main().localizedString("Owner.Title") + title(type);
}

std::string iconName(FileSourceProviderType type) {
    return kIconNames[static_cast<size_t>(type)];
}
std::string enabledIconName(FileSourceProviderType type) {
    return kEnabledIconNames[static_cast<size_t>(type)];
}

std::optional<SchemaType> SchemaTypeFromRawValue(std::string_view raw) {
    if (raw == "http") return SchemaType::http;
    if (raw == "https") return SchemaType::https;
    return std::nullopt;
}

std::string rawValue(SchemaType type) {
    return type == SchemaType::http ? "http" : "https";
}

std::optional<MediaServerType> MediaServerTypeFromRawValue(std::string_view raw) {
    static constexpr std::array<const char*, 4> names{"Emby", "Jellyfin", "Plex", "FNOS"};
    if (auto i = indexOf(names, raw)) return static_cast<MediaServerType>(*i);
    return std::nullopt;
}

std::string rawValue(MediaServerType type) {
    static constexpr std::array<const char*, 4> names{"Emby", "Jellyfin", "Plex", "FNOS"};
    return names[static_cast<size_t>(type)];
}

std::string title(MediaServerType type) {
    static constexpr std::array<const char*, 4> keys{
        "MediaServerType.Title.Emby", "MediaServerType.Title.Jellyfin", "MediaServerType.Title.Plex",
        "MediaServerType.Title.fnOS"};
    return Bundle::main().localizedString(keys[static_cast<size_t>(type)]);
}

void to_json(nlohmann::json& j, FileSourceProviderType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, FileSourceProviderType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = FileSourceProviderTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no provider type named \"" + text + "\"");
    value = *type;
}

void to_json(nlohmann::json& j, SchemaType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, SchemaType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = SchemaTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no scheme named \"" + text + "\"");
    value = *type;
}

void to_json(nlohmann::json& j, MediaServerType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, MediaServerType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = MediaServerTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no media server type named \"" + text + "\"");
    value = *type;
}
