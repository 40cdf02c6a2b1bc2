#pragma once
// Named folders of the user's Documents folder, and re-rooting of stored download locations
// (the container path changes between installs). Stateless; any queue.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

struct FileSourceProvider;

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
    // Documents/<kind>_Subs, e.g. SMB_Subs; Unknown_Subs without a provider.
    static Result<URL> subtitlesFolder(const FileSourceProvider* provider);
    // A stored URL of a file in a "Lumora_Downloads" folder becomes the same file in the
    // current Documents/Lumora_Downloads; any other URL comes back unchanged.
    static URL relocatedDownloadURL(const URL& url);
};

// With an empty separator: the path below the Documents folder, with its leading "/"
// (".../Documents/Movies/a.mkv" gives "/Movies/a.mkv"); a path without "/Documents/" is
// returned unchanged. With a separator: the text after its last occurrence.
std::optional<std::string> trailingPath(std::string_view path, std::string_view separator);
