#pragma once
// The source refresh: brings one file source, or one folder of it, in line with the library.
// It connects the source's account, walks the folder, queues every new video on the add-new
// scrape queues, enables stored items found again while hidden, replaces items whose file moved,
// and deletes the items of the walked scope that the walk did not report. An item whose file is
// gone keeps its id at a new file of the walk that is it: the same name and size (moved), or the
// same size and modification date in the same folder (renamed), when neither side has a second
// candidate; new videos are held until the walk has ended to know that. Side files (NFOs,
// artwork) are brought in line too: new ones recorded, missing ones' records removed. Callers learn of it
// through "kScrapperRefreshFileStart", "kScrapperChanged", "kMediaItemUpdated" and
// "kScrapperRefreshFileFinished".
//
// Nothing is deleted after a walk that was cut short: one that ended with an error, was stopped
// (its source was disabled or deleted meanwhile), or passed a folder it could not read. Nothing
// is touched when the library's rows of the scope cannot be read.
//
// Thread-safety: any thread may start one. The walk starts run one at a time on the
// coordinator's refreshAllMediaItemFilesQueue; the walks on their providers' queues.

#include "Corvane_iOS/Model/FileSource.h"

#include <optional>
#include <string>

namespace SourceRefresh {

// The refresh of `fileSource`, or of the provider path `folderPath` in it; `readablePath` is the
// folder's readable path on a file-id based drive. A request for a target (the source's id text
// followed by the folder path) that is refreshing has no effect: the target is listed at entry,
// in one step with that test.
void start(const FileSource& fileSource, const std::optional<std::string>& folderPath,
           const std::optional<std::string>& readablePath);

// Called by the add-new queues' observers: ends the refresh when the scrape queues have drained
// and no refresh walk is running; `fromSideFileQueue` when the side-file queue's observer calls.
void finishRefreshAllMediaItemFiles(const UUID& fileSourceID, bool fromSideFileQueue);

} // namespace SourceRefresh
