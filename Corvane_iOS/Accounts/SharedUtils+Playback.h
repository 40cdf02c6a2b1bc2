#pragma once
// From a listed file, or a stored library item, to what a player opens: the access URL, the
// drive's play sources and subtitle tracks, the subtitle files beside the video (copied
// locally for network sources), the tokens media requests carry, link-file text and the main
// stream of a disc folder.
//
// Waits: a drive's link request and the Aliyun membership check wait at most 10 s on the
// shared clock; callers of the blocking calls here must not be on the main queue. A late
// answer writes into holders shared with the finished call only by ownership, never into the
// caller's result.
//
// Secrets: an smb access URL carries the account's password, and the WebDAV token is a Basic
// credential. Neither is ever logged or shown; callers that receive them (players, scraper,
// downloads) must keep it so.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "ArdoFileProvider/Drives/Drive115UserInfo.h"
#include "Corvane_iOS/Accounts/SharedUtils+StrmAddress.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileProvider;
class FileProviderBasic;

namespace SharedUtils {

// The bound of every wait on a drive, a token renewal or a share connection.
inline constexpr double kDriveWaitSeconds = 10.0;
// The subtitle auto-load setting: 0 none, 1 same-name files, 2 every file of the folder.
inline constexpr const char* kSubtitleAutoloadTypeKey = "subtitleAutoloadTypeMPV";

struct AccessURLResult {
    std::optional<URL> url;
    std::optional<NSError> error;
};

// The URL from which the file's bytes can be read, chosen by the provider's class (a subclass
// takes its base's way): local and iCloud file URLs, smb URLs with the account inside, the
// WebDAV server's streaming URL, a drive's listed download link or its link request. Makes at
// most one request and blocks at most 10 s for it. Never on the main queue.
AccessURLResult accessURL(const std::shared_ptr<FileObject>& fileObject,
                          const std::shared_ptr<FileProviderBasic>& fileProvider);
// The path of accessURL's URL, where it has one; a local or iCloud file's is made without the URL.
std::optional<std::string> accessPath(const std::shared_ptr<FileObject>& fileObject,
                                      const std::shared_ptr<FileProviderBasic>& fileProvider);

// ---- Subtitles beside the video -------------------------------------------------------------

// The subtitles whose name (without extension) belongs to the video's, in their given order.
std::vector<std::shared_ptr<FileObject>>
sameNameSubtitleFiles(const std::vector<std::shared_ptr<FileObject>>& files,
                      const std::shared_ptr<FileObject>& videoFile);
// The path of each file's access URL, in order; files without one are skipped.
std::vector<std::string> subtitleAccessPaths(const std::vector<std::shared_ptr<FileObject>>& files,
                                             const std::shared_ptr<FileProviderBasic>& fileProvider);
// The auto-load setting (2 when unset or not an integer).
int64_t subtitleAutoloadType();
// Whether subtitles of this source kind are copied locally: SMB, WebDAV and the drives.
bool copiesSubtitles(const std::optional<FileSourceProviderType>& kind);
// Which files to copy for a copying kind: every file under setting 2 (a 115 drive with more
// than 5 only the same-name ones), otherwise the same-name ones.
std::vector<std::shared_ptr<FileObject>>
subtitlesToCopy(FileSourceProviderType kind, int64_t setting,
                const std::vector<std::shared_ptr<FileObject>>& all,
                const std::vector<std::shared_ptr<FileObject>>& sameName);
// Documents/<kind>_Subs/<sha256 of the source id and the video's folder>; shared by every
// video of that folder. Nothing when the subtitle folder cannot be made.
std::optional<std::string> subtitleCopyFolder(const std::optional<FileSourceProvider>& fileSourceProvider,
                                              const FileObject& videoFile);
// Copies the files into the copy folder (a copy already there is reused, never fetched again)
// and calls the completion once, on the same-folder queue, with the local paths sorted. Only a
// 2xx answer is stored, under a temporary name renamed into place; a name from the server that
// is empty, "." or "..", or would leave the copy folder, is refused.
void downloadSubtitles(const std::vector<std::shared_ptr<FileObject>>& files,
                       const std::shared_ptr<FileObject>& videoFile,
                       const std::optional<FileSourceProvider>& fileSourceProvider,
                       const std::shared_ptr<FileProviderBasic>& fileProvider,
                       const std::optional<std::string>& googleToken,
                       const std::optional<std::string>& webDavToken,
                       std::function<void(std::vector<std::string>)> completion);

// ---- Drive membership ------------------------------------------------------------------------

// The pseudo source a base-level 115 account gets instead of the play list; the browser and
// the library word it differently.
CloudDriveMediaSource drive115UpgradeSource(bool libraryWording);
bool isDrive115BaseLevel(const std::optional<Drive115UserInfo>& info);
// Whether the Aliyun account has the third-party membership; false for other providers, on
// failure, or when no answer came within 10 s. Blocks: never on the main queue.
bool isAliyunThirdPartyVIPActive(const std::shared_ptr<FileProviderBasic>& fileProvider);
bool isAliyunThirdPartyVIPActive(const UUID& fileSourceProviderId);

// ---- Playback information (the file browser's road) -----------------------------------------

struct PlaybackInfo {
    std::optional<URL> url;
    std::any context;
    std::vector<std::string> subtitlePaths;
    std::vector<CloudDriveMediaSource> playSources;
    std::vector<CloudDriveSubtitle> cloudSubtitles;
    // "Authorization: Basic <token>", handed out only for a URL on the WebDAV server itself.
    std::optional<std::string> webDavToken;
    // "Authorization: Bearer <token>".
    std::optional<std::string> googleToken;
    std::optional<NSError> error;
};

// Blocks while drives answer (never on the main queue). The completion runs once: on the
// caller's thread, or on the same-folder queue when subtitles are copied.
void getPlaybackInfo(const std::shared_ptr<FileObject>& fileObject, std::any context,
                     const std::vector<std::shared_ptr<FileObject>>& subtitleFiles,
                     const std::shared_ptr<FileProviderBasic>& fileProvider,
                     const std::optional<FileSourceProvider>& fileSourceProvider,
                     std::function<void(PlaybackInfo)> completion);

// ---- Library items --------------------------------------------------------------------------

struct LibraryItemAccess {
    std::optional<URL> url;
    std::vector<std::string> subtitlePaths;
    std::vector<CloudDriveMediaSource> playSources;
    std::vector<CloudDriveSubtitle> cloudSubtitles;
    std::optional<AliyunVipInfo> aliyunVipInfo;
    std::optional<Drive115UserInfo> drive115UserInfo;
    std::optional<std::string> drive115VipLink;
    std::optional<std::string> webDavToken;
    std::optional<std::string> googleToken;
    std::optional<NSError> error;
};

// Resolves a stored item through its source and account records, one item at a time on the
// access-URL queue; returns at once. The completion runs once, on a background thread.
void getAccessURLFor(const std::optional<UUID>& fileSourceId, const std::optional<UUID>& fileSourceProviderId,
                     const std::optional<std::string>& path,
                     const std::optional<std::string>& cloudDriveFileId,
                     std::function<void(LibraryItemAccess)> completion);
// The ready provider of a stored source (SMB shares connected), or nothing; on the same queue.
void getFileProvider(const std::optional<UUID>& fileSourceId, const std::optional<UUID>& fileSourceProviderId,
                     std::function<void(std::shared_ptr<FileProvider>)> completion);

// ---- Link files and disc folders ------------------------------------------------------------

// The link file's text as read (line ends kept), decoded as UTF-8; nothing on any failure,
// including an answer outside 2xx. The completion runs exactly once.
void getStrmContentOf(const std::string& path, const std::shared_ptr<FileProviderBasic>& fileProvider,
                      std::function<void(std::optional<std::string>)> completion);

// The disc's name and its largest stream file, for a STREAM folder met by the scanner; once
// per folder in a run (a later call gets nothing and nothing). A failed listing leaves the
// folder to a later scan.
void findDiscMainStream(
    const std::string& streamFolderPath, FileSourceProviderType kind,
    const std::shared_ptr<FileProviderBasic>& fileProvider, const std::shared_ptr<FileObject>& streamFile,
    std::function<void(std::optional<std::string>, std::shared_ptr<FileObject>)> completion);

} // namespace SharedUtils
