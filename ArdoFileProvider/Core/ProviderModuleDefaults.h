#pragma once
// Module-wide queues and texts the drive providers start from. Each queue is
// serial and made once, on first use.

#include <memory>

class DispatchQueue;

namespace ProviderModuleDefaults {

// Aliyun: recursive folder walks, and single-file detail requests.
std::shared_ptr<DispatchQueue> aliyunRecursiveSearchQueue();
std::shared_ptr<DispatchQueue> aliyunGetFileDetailQueue();
// Baidu: gathering a video's play sources (user-initiated).
std::shared_ptr<DispatchQueue> baiduGetMediaSourcesQueue();

// Google Drive "fields" selections of the list and single-file requests.
inline constexpr const char* googleDriveFileListField =
    "nextPageToken, files(id,name,createdTime,modifiedTime,size,mimeType,kind,fileExtension,parents,"
    "webContentLink,webViewLink,thumbnailLink,videoMediaMetadata,teamDriveId,shortcutDetails)";
inline constexpr const char* googleDriveFileAttributeField =
    "id,name,createdTime,modifiedTime,size,mimeType,kind,fileExtension,parents,webContentLink,webViewLink,"
    "thumbnailLink,videoMediaMetadata,trashed,teamDriveId,shortcutDetails";

// Aliyun request permits per API family.
inline constexpr int aliyunOtherApiPermits = 13;
inline constexpr int aliyunListFileApiPermits = 80;
inline constexpr int aliyunGetDownloadUrlApiPermits = 20;

} // namespace ProviderModuleDefaults
