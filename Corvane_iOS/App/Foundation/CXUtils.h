#pragma once
// Named folders of the user's Documents folder, and re-rooting of stored download locations
// (the container path changes between installs). Stateless; any queue.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DispatchQueue;
struct FileSourceProvider;
struct VideoFileObject;

// A namespace, so that the areas above add their own helpers under the same name: screen control
// and the prompts (SharedUI/CXUtils+Prompts.h), the idle rule (Playback/CXUtils+ScreenSleep.h).
namespace CXUtils {

URL documentsDirectory();
// Documents/<name>, created with intermediate folders when missing. A regular file of that
// name makes creation fail, and the error is returned.
Result<URL> documentsSubfolder(const std::string& name);
inline Result<URL> localScrapperFolder() { return documentsSubfolder("LocalScrapper"); }
inline Result<URL> localSubtitlesFolder() { return documentsSubfolder("Local_Subs"); }
inline Result<URL> onlineSubtitlesFolder() { return documentsSubfolder("Online_Subs"); }
// Documents/<kind>_Subs, e.g. SMB_Subs; Unknown_Subs without a provider (Model/CXUtils+SubtitlesFolder.cpp).
Result<URL> subtitlesFolder(const FileSourceProvider* provider);
// A stored URL of a file in a "Lumora_Downloads" folder becomes the same file in the
// current Documents/Lumora_Downloads; any other URL comes back unchanged.
URL relocatedDownloadURL(const URL& url);

// Fetches a cloud-drive file's thumbnail link and keeps it as a JPEG in the thumbnail cache
// under the name the player and lists look up. Runs on saveCloudThumbnailQueue, one at a
// time; every failure is silent. Written beside the thumbnail cache it fills
// (Playback/CXUtils+CloudThumbnail.cpp), which the library store also calls.
void saveCloudThumbnail(const VideoFileObject& file);
const std::shared_ptr<DispatchQueue>& saveCloudThumbnailQueue();

} // namespace CXUtils

// With an empty separator: the path below the Documents folder, with its leading "/"
// (".../Documents/Movies/a.mkv" gives "/Movies/a.mkv"); a path without "/Documents/" is
// returned unchanged. With a separator: the text after its last occurrence.
std::optional<std::string> trailingPath(std::string_view path, std::string_view separator);
