#pragma once
// The library store's launch housekeeping: side-file records whose file is gone are dropped.
// It belongs with the store (LocalDBManager) and lives here until its owner takes it over. Any
// thread: the work runs on the store's context (waited for).

class LocalDBManager;

namespace LibraryHousekeeping {

// Deletes the side-file records whose stored local file no longer exists (records without a
// local path are kept); saved when anything was deleted.
void removeMissingLocalScrapperFiles(LocalDBManager& store);

} // namespace LibraryHousekeeping
