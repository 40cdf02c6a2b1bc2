#pragma once
// The connection settings entered for one source or server, one record per kind. Credentials
// here are in the clear: they are what the account screens collected, before the provider
// record stores them enciphered. Making the provider object from a configuration belongs to
// the file-provider layer.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct SMBServerConfig {
    std::string name;
    std::string server;
    std::optional<std::string> description;
    std::optional<std::string> domain;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> share;
    bool showHiddenFiles = false;
};

struct WebDAVServerConfig {
    std::string name;
    std::string server;
    SchemaType httpScheme = SchemaType::http;
    int64_t httpPort = 80;
    std::optional<std::string> domain;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> description;
    std::optional<std::string> path;
    bool showHiddenFiles = false;
};

// Dropbox, OneDrive and Google Drive sign in with an e-mail account.
struct EmailDriveConfig {
    std::string name;
    std::string username;
    std::string token;
    std::string refreshToken;
    std::optional<Date> tokenExpireDate;
    std::string email;
    std::optional<std::string> description;
    bool showHiddenFiles = false;
};
struct DropboxConfig : EmailDriveConfig {};
struct OneDriveConfig : EmailDriveConfig {};
struct GoogleDriveConfig : EmailDriveConfig {};

// The drives that name an account by user name.
struct UserDriveConfig {
    std::string name;
    std::string username;
    std::string token;
    std::string refreshToken;
    std::optional<Date> tokenExpireDate;
    std::optional<std::string> description;
    bool showHiddenFiles = false;
};
struct BaiduDriveConfig : UserDriveConfig {};
struct AliyunDriveConfig : UserDriveConfig {};
struct PremiumizeConfig : UserDriveConfig {};
struct Drive123Config : UserDriveConfig {};
struct Drive115Config : UserDriveConfig {};
struct Yun139DriveConfig : UserDriveConfig {
    std::optional<std::string> deviceId;
};
struct Drive189Config : UserDriveConfig {
    std::optional<std::string> userCode;
};

struct MediaServerConfig {
    std::string name;
    bool isFunOS = false;
    std::optional<std::string> server;
    std::optional<SchemaType> httpScheme;
    std::optional<int64_t> httpPort;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> plexServerId;
    std::optional<std::string> plexAccessToken;
    std::optional<std::string> token;
    std::optional<std::string> userId;
    std::optional<std::string> path;
    bool showHiddenFiles = false;
    std::optional<std::string> primaryImage;
};

// One case per kind, in this order: windowsSMB, webDAV, dropbox, oneDrive, googleDrive,
// baiduDrive, aliyunDrive, premiumize, yun139Drive, drive123, drive115, drive189, mediaServer.
using CloudFileConfig =
    std::variant<SMBServerConfig, WebDAVServerConfig, DropboxConfig, OneDriveConfig, GoogleDriveConfig,
                 BaiduDriveConfig, AliyunDriveConfig, PremiumizeConfig, Yun139DriveConfig, Drive123Config,
                 Drive115Config, Drive189Config, MediaServerConfig>;

// The provider kind of a configuration; nothing for a media server, which is no file source.
std::optional<FileSourceProviderType> providerType(const CloudFileConfig& config);

// What a sign-in flow starts from.
struct FileSourceProviderInput {
    std::string name;
    SchemaType httpScheme = SchemaType::http;
    std::optional<std::string> server;
    int64_t port = 80;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> domain;
    std::optional<std::string> share;
    std::optional<std::string> path;
};

// One group of kinds on the add-source screen.
struct FileAddSourceGroup {
    std::string name;
    std::vector<FileSourceProviderType> types;
};
