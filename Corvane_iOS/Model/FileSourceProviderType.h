#pragma once
// The kinds of source and server, stored and serialised by case name (matched exactly).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

enum class FileSourceProviderType {
    Local,
    SMB,
    WebDAV,
    Dropbox,
    OneDrive,
    GoogleDrive,
    BaiduDrive,
    AliyunDrive,
    Premiumize,
    Yun139,
    Drive123,
    Drive115,
    Drive189,
    otherDrives,
};

inline constexpr std::array<FileSourceProviderType, 14> FileSourceProviderTypeAllCases{
    FileSourceProviderType::Local,      FileSourceProviderType::SMB,
    FileSourceProviderType::WebDAV,     FileSourceProviderType::Dropbox,
    FileSourceProviderType::OneDrive,   FileSourceProviderType::GoogleDrive,
    FileSourceProviderType::BaiduDrive, FileSourceProviderType::AliyunDrive,
    FileSourceProviderType::Premiumize, FileSourceProviderType::Yun139,
    FileSourceProviderType::Drive123,   FileSourceProviderType::Drive115,
    FileSourceProviderType::Drive189,   FileSourceProviderType::otherDrives};

std::optional<FileSourceProviderType> FileSourceProviderTypeFromRawValue(std::string_view raw);
std::string rawValue(FileSourceProviderType type);

// The ten cloud drives.
bool isCloudDrive(FileSourceProviderType type);
// Drives that address files by identifier rather than by path.
bool isFileIDBased(FileSourceProviderType type);
// Same set as isFileIDBased: the browser lets the user pick the folder path.
bool needCustomizePath(FileSourceProviderType type);
// Code of a drive kind in the scrape server's content-hash endpoints; none for kinds it does not know.
std::optional<int64_t> hashProviderCode(FileSourceProviderType type);
inline std::optional<int64_t> hashScrapeProviderType(FileSourceProviderType type) {
    return hashProviderCode(type);
}
// Localised display name of the kind.
std::string title(FileSourceProviderType type);
// "Owner.Title" followed by the display name: the default account name.
std::string ownerTitle(FileSourceProviderType type);
std::string iconName(FileSourceProviderType type);
std::string enabledIconName(FileSourceProviderType type);

// URL scheme of a server address.
enum class SchemaType { http, https };
std::optional<SchemaType> SchemaTypeFromRawValue(std::string_view raw);
std::string rawValue(SchemaType type);

// Kind of a media server, by raw text.
enum class MediaServerType { Emby, Jellyfin, Plex, FNOS };
inline constexpr std::array<MediaServerType, 4> MediaServerTypeAllCases{
    MediaServerType::Emby, MediaServerType::Jellyfin, MediaServerType::Plex, MediaServerType::FNOS};
std::optional<MediaServerType> MediaServerTypeFromRawValue(std::string_view raw);
std::string rawValue(MediaServerType type);
std::string title(MediaServerType type);

// Serialised as the raw text; any other text throws (data corrupted).
void to_json(nlohmann::json& j, FileSourceProviderType value);
void from_json(const nlohmann::json& j, FileSourceProviderType& value);
void to_json(nlohmann::json& j, SchemaType value);
void from_json(const nlohmann::json& j, SchemaType& value);
void to_json(nlohmann::json& j, MediaServerType value);
void from_json(const nlohmann::json& j, MediaServerType& value);
