#pragma once
// The library store's launch housekeeping: local sources follow the Documents folder when the
// container moved, and side-file records whose file is gone are dropped. Both belong with the
// store (LocalDBManager) and live here until its owner takes them over. Any thread: the work
// runs on the store's context (waited for).

class LocalDBManager;

namespace LibraryHousekeeping {

// Every local file source and local provider whose Documents-relative path is stored gets the
// absolute path under the current Documents folder (a new update date when it changed); saved
// when anything changed.
void fixLocalSourcePaths(LocalDBManager& store);

// Deletes the side-file records whose stored local file no longer exists (records without a
// local path are kept); saved when anything was deleted.
void removeMissingLocalScrapperFiles(LocalDBManager& store);

} // namespace LibraryHousekeeping
