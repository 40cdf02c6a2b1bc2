#pragma once
// Named folders of the user's Documents folder, and re-rooting of stored download locations
// (the container path changes between installs). Stateless; any queue.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DispatchQueue;
struct FileSourceProvider;
struct VideoFileObject;
class UIImage;

class CXUtils {
public:
    CXUtils() = delete;

    static URL documentsDirectory();
    // Documents/<name>, created with intermediate folders when missing. A regular file of that
    // name makes creation fail, and the error is returned.
    static Result<URL> documentsSubfolder(const std::string& name);
    static Result<URL> localScrapperFolder() { return documentsSubfolder("LocalScrapper"); }
    static Result<URL> localSubtitlesFolder() { return documentsSubfolder("Local_Subs"); }
    static Result<URL> onlineSubtitlesFolder() { return documentsSubfolder("Online_Subs"); }
    // Documents/<kind>_Subs, e.g. SMB_Subs; Unknown_Subs without a provider (Model/CXUtils+SubtitlesFolder.cpp).
    static Result<URL> subtitlesFolder(const FileSourceProvider* provider);
    // A stored URL of a file in a "Lumora_Downloads" folder becomes the same file in the
    // current Documents/Lumora_Downloads; any other URL comes back unchanged.
    static URL relocatedDownloadURL(const URL& url);

    // Screen control, confirmations and small fetches (App/Launch/CXUtils+Prompts.cpp).
    static UIDeviceOrientation currentDeviceOrientation();
    static void requestOrientation(UIDeviceOrientation orientation, unsigned mask);
    // Both act on the main queue. The idle timer comes back only when nothing long-running
    // (scan, source refresh, TMDB refresh, sync, playback) is busy.
    static void keepScreenAwake();
    static void allowScreenSleepIfIdle();
    // Runs `completion` when a download may go ahead: at once unless on mobile data without
    // "allowsCellularAccess", else after the user confirms (which stores the key).
    static void checkCellularAccessBeforeDownload(std::function<void()> completion);
    // The asking form: `answer` hears true to proceed.
    static void checkCellularAccessBeforeDownloadAsync(std::function<void(bool)> answer);
    static void remindAliyunThirdPartyDownloadPermission(std::function<void()> completion);
    static void remindAliyunThirdPartyDownloadPermissionAsync(std::function<void(bool)> answer);
    static void setMediaServerDownloadDisclaimerShown(std::function<void()> then = {});
    // Fetches the what's-new document (setting "WhatsNewURL") and shows its notice for
    // `appKey` in the user's language; only an https link is offered.
    static void checkWhatsNew(const std::string& appKey);
    // What checkWhatsNew shows, from the document's data; no value when nothing qualifies.
    struct WhatsNewNotice {
        std::string title, content, url, buttonTitle;
    };
    static std::optional<WhatsNewNotice> whatsNewNotice(const std::string& json, const std::string& appKey,
                                                        const std::string& languageCode);
    // The image at `url`, or no value when it cannot be loaded or is no image; the completion
    // always runs, on the shared session's queue.
    static void fetchData(const URL& url, std::function<void(std::shared_ptr<UIImage>)> completion);
    // Fetches a cloud-drive file's thumbnail link and keeps it as a JPEG in the thumbnail cache
    // under the name the player and lists look up. Runs on saveCloudThumbnailQueue, one at a
    // time; every failure is silent.
    static void saveCloudThumbnail(const VideoFileObject& file);
    static const std::shared_ptr<DispatchQueue>& saveCloudThumbnailQueue();
};

// With an empty separator: the path below the Documents folder, with its leading "/"
// (".../Documents/Movies/a.mkv" gives "/Movies/a.mkv"); a path without "/Documents/" is
// returned unchanged. With a separator: the text after its last occurrence.
std::optional<std::string> trailingPath(std::string_view path, std::string_view separator);
