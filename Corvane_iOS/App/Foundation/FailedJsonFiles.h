#pragma once
// The folder "Failed_Json" in Caches: copies of legacy JSON files that could not be decoded,
// shared together with the logs.
//
// Stand-in until the drive-accounts utilities (SharedUtils) land: they own these three calls
// and will forward to (or replace) this one.

#include "Platform/Foundation/URL.h"

namespace FailedJsonFiles {

// Caches/Failed_Json, created with intermediate folders when missing. Never fails.
URL directory();
// True when the folder holds at least one entry. A listing failure is logged as
// "failed to get failed json files " with the error and gives false.
bool hasEntries();
// Copies `file` into the folder under its own name (replacing an older copy), on a global
// queue; returns at once.
void copyFailedJsonFile(const URL& file);

} // namespace FailedJsonFiles
