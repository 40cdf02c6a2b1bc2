#pragma once
// The record of one download: what survives a restart. The manager writes the list of all its
// tasks' records as one value in the standard user defaults and reads it back at launch.
// Plain values; the store functions are thread-safe (user defaults is).

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class URL;

enum class DownloadTaskStatus : int { preparing = 0, finished = 1, downloading = 2, suspended = 3, resuming = 4, failed = 5 };
std::string statusText(DownloadTaskStatus status);

// The cause of a failure; kept in memory only.
enum class TaskFailedError : int { unknown = 0, taskBuildFailed = 1, taskCannotResume = 2, diskNoSpace = 3, rateLimit = 4 };
std::string failureText(TaskFailedError error);

enum class CXBackgroundTaskDriverType : int {
    Unknown = 0,
    SMB = 1,
    WebDAV = 2,
    Dropbox = 3,
    OneDrive = 4,
    GoogleDrive = 5,
    BaiduDrive = 6,
    AliyunDrive = 7,
    Premiumize = 8,
    Yun139 = 9,
    Drive123 = 10,
    Drive115 = 11,
    Drive189 = 12,
    MediaServer = 13,
};
CXBackgroundTaskDriverType driverTypeFor(FileSourceProviderType providerType);
// Values outside the known ones read as Unknown.
CXBackgroundTaskDriverType driverTypeFromRaw(int64_t raw);

struct CXDownloadTaskInfo {
    std::optional<UUID> mediaItemId;
    std::optional<std::string> cloudDriveFileID;
    std::string fileName;
    int64_t fileSize = 0;
    int64_t totalBytesWritten = 0;
    std::string downloadUrl;
    std::string sourcePath;
    std::optional<std::string> downloadedPath;
    std::optional<std::string> pickCode115;  // memory only
    CXBackgroundTaskDriverType driverType = CXBackgroundTaskDriverType::Unknown;
    std::optional<Date> startTime;
    DownloadTaskStatus status = DownloadTaskStatus::preparing;
    std::string taskIdentifier;
    std::optional<UUID> fileSourceProviderId;
    std::optional<UUID> fileSourceId;
    std::optional<std::string> basicAccessToken;   // never stored
    std::optional<std::string> bearerAccessToken;  // never stored
    std::optional<double> originalMediaItemProgress;

    bool operator==(const CXDownloadTaskInfo&) const = default;
};

// A fresh identity: a UUID's 32 upper-case hexadecimal digits without hyphens.
std::string makeDownloadTaskIdentifier();

inline constexpr const char* kDownloadTaskInfosKey = "CXDownloadDataTasks";

// Replaces the stored list; stored records that cannot be read are written back unchanged after
// the given ones. A list that cannot be encoded leaves the stored one as it was (and
// says so in the log): dropping it would lose every download's record.
void saveDownloadTaskInfos(const std::vector<CXDownloadTaskInfo>& infos);
// A link as the stored list keeps it: without user info and without the query items that carry
// a token or key ("access_token", "api_key", "X-Emby-Token", "X-Plex-Token").
std::string storedDownloadUrl(const std::string& link);
// The secret-store name under which a media-server download's whole link is kept.
std::string downloadLinkSecretName(const std::string& taskIdentifier);
// The stored list in stored order; empty when missing. A record that cannot be read is skipped
// (and logged); the others are read.
std::vector<CXDownloadTaskInfo> loadDownloadTaskInfos();

// A file URL in the same folder at which nothing exists: the URL itself, else name(1).ext,
// name(2).ext, ... always formed from the given name.
URL uniqueFileURL(const URL& url);
