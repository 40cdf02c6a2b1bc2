#pragma once
// The capacity of the volume that holds a folder, read with statvfs: its total size and what
// is available for important use (the blocks an unprivileged user may still fill; there is no
// purgeable space to add on Linux). None when the folder's volume cannot be read. Any thread.

#include <cstdint>
#include <optional>
#include <string>

struct VolumeCapacity {
    int64_t total = 0;
    int64_t availableForImportantUsage = 0;

    static std::optional<VolumeCapacity> ofVolume(const std::string& path);
    // The volume of the app's home folder.
    static std::optional<VolumeCapacity> ofHomeVolume();
};
