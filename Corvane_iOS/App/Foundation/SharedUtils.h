#pragma once
// The drive-accounts service: app information, the process-wide work queues and the shared
// folder list, and the backup of legacy JSON files that failed to decode. Free functions, so
// there is no service object to share; each is callable from any thread, and what they keep
// (queues, the folder list) is created once on first use and kept for the process.

#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <optional>
#include <string>

class FileProviderBasic;

namespace SharedUtils {

// "CFBundleShortVersionString" of the main bundle, "1.0" when missing or not a text.
std::string appVersion();
// This installation's vendor identifier as upper-case UUID text; none when the device
// gives none (callers that need a text use an empty one).
std::optional<std::string> deviceIdentifier();
// The text under "UUID" in the standard user defaults, made and stored on the first read
// of an installation (once, however many threads ask at once); returned as stored after.
std::string persistentUUID();

// Serial background queues: library items' access URLs, and same-folder subtitles.
const std::shared_ptr<DispatchQueue>& getMediaItemAccessURLQueue();
const std::shared_ptr<DispatchQueue>& getMediaItemSameFolderURLQueue();
// Disc folders already looked at, shared by the disc-folder lookups, each by discFolderKey.
const std::shared_ptr<ThreadSafeArray<std::string>>& handledDiscFolders();
// A disc folder as the provider that lists it sees it: two sources may hold the same path.
std::string discFolderKey(const FileProviderBasic& provider, const std::string& streamFolderPath);

// Caches/Failed_Json, created when missing (a failure to create it is not reported here:
// the copy into it then fails and is logged).
URL failedJSONFolderURL();
// Copies a legacy file that failed to decode into that folder under its own name,
// replacing an older copy, readable and writable by its owner only, on a global queue; returns
// at once. Outcomes are logged.
void backupFailedJSONFile(const URL& at);
// True when the folder lists anything, hidden files included.
bool hasFailedJSONFiles();

} // namespace SharedUtils
