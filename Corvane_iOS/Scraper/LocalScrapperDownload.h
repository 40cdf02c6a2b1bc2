#pragma once
// Local copies of remote side files, under Documents/LocalScrapper/<source id><folder>/<name>,
// mirroring the source's folders.
//
// The folder and name come from the server, so the copy's path is checked: no empty, "." or
// ".." component, no name holding "/" or NUL, and the normalised result inside the source's
// own folder. A refused file is logged and not copied.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FileObject;
class FileProviderBasic;

// Seconds a drive download may take before it fails (60 when unset or not positive).
inline constexpr const char* kLocalScrapperDownloadTimeoutKey = "localScrapperDownloadTimeout";
// The most bytes an artwork side file may hold (64 MiB when unset or not positive); NFO files
// are held to the NFO reader's own bound.
inline constexpr const char* kLocalScrapperImageLimitKey = "localScrapperImageLimit";
inline constexpr int64_t kLocalScrapperDefaultImageLimit = int64_t(64) << 20;

// The absolute path of the copy of a file with this real path and name; none when refused
// (logged) or when the LocalScrapper folder cannot be made.
std::optional<std::string> localScrapperCopyPath(const UUID& fileSourceId, const std::string& realPath,
                                                 const std::string& name);

// Copies the side file (an existing copy is kept and reused, unless `replaceCopy`: the file
// changed, and its new bytes take the copy's place once whole, the old copy staying when the
// load fails) and gives the copy's absolute path;
// none when no copy could be made. A file past its kind's bound (above) is refused, from its
// listed size before any read, else when more arrives. Shares and Local read through the
// provider a piece at a time into the copy's part file; drives fetch the
// file's access URL (the time-out above), with the 115 user agent, and with the Google Drive
// bearer token only when the URL is https on the drive API's own host (its host setting); the
// session leaves the token behind on a redirect that leaves that origin. One download per copy
// path at a time. A failed load is logged with its address, without query or login.
// Awaits its transfers: call it in a task, never on the main queue.
std::optional<std::string> downloadFileToLocal(const UUID& fileSourceId,
                                               FileSourceProviderType fileSourceProviderType,
                                               const std::shared_ptr<FileObject>& fileObject,
                                               const std::shared_ptr<FileProviderBasic>& fileProvider,
                                               bool replaceCopy = false);
