#pragma once
// How much of its own logging the app keeps on disk, for the app's log and the engine's alike: a
// file is ended at `maximumFileSize` and a new one begun, and the newest `maximumNumberOfLogFiles`
// are kept within `diskQuota` bytes.

#include <cstddef>
#include <cstdint>

struct LogFileLimits {
    uint64_t maximumFileSize = 1024 * 1024;
    size_t maximumNumberOfLogFiles = 5;
    uint64_t diskQuota = 20 * 1024 * 1024;
};
