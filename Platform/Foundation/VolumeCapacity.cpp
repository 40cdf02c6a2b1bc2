/*
 * Turns statvfs block counts into byte counts, for a given path or for the home folder.
 */
#include "Platform/Foundation/VolumeCapacity.h"

#include "Platform/Foundation/FileManager.h"

#include <filesystem>

#include <sys/statvfs.h>

std::optional<VolumeCapacity> VolumeCapacity::ofVolume(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return std::nullopt;
    // POSIX counts f_blocks and f_bavail in f_frsize units: 1000 blocks of 4096 are 4,096,000
    // bytes. f_bsize stands in for a zero.
    const auto unit = int64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    return VolumeCapacity{int64_t(vfs.f_blocks) * unit, int64_t(vfs.f_bavail) * unit};
}

std::optional<VolumeCapacity> VolumeCapacity::ofHomeVolume() {
    // A home folder not made yet lives on the volume of its nearest existing parent.
    std::filesystem::path path = FileManager::defaultManager().homeDirectory();
    // The error_code overload keeps exists() from throwing.
    std::error_code error;
    while (!path.empty() && !std::filesystem::exists(path, error) && path != path.parent_path()) path = path.parent_path();
    return ofVolume(path.string());
}
