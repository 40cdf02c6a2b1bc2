/*
 * Renames an entry to a stamped sibling name and hands that name back. Both public functions take
 * the name from the same helper and differ in their test for a taken name: one works on a path,
 * the other relative to an open folder. A failed rename returns nothing and leaves the entry where
 * it was.
 */
#include "Platform/Foundation/DamagedFileAside.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>

namespace {

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// "<name>.<label>-<UTC time>", numbered when one of that second is already there.
template <class Taken> std::string asideName(const std::string& name, const char* label, Taken taken) {
    // The count starts at 2: "a.db.damaged-20240501-120000", then
    // "a.db.damaged-20240501-120000-2".
    std::string kept = name + "." + label + "-" + utcStamp();
    for (int n = 2; taken(kept); ++n)
        kept = name + "." + label + "-" + utcStamp() + "-" + std::to_string(n);
    return kept;
}

} // namespace

std::optional<std::string> setDamagedFileAside(const std::string& file, std::string* failure) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link also counts as a taken name.
    std::string kept = asideName(file, "damaged",
                                 [&](const std::string& p) { return fs::exists(fs::symlink_status(p, ec)); });
    fs::rename(file, kept, ec);
    if (ec) {
        if (failure) *failure = ec.message();
        return std::nullopt;
    }
    // Reached only after the main file has moved, so a failed rename never parts it from its
    // companions.
    for (const char* companion : {"-wal", "-shm"})
        if (fs::exists(file + companion, ec)) fs::rename(file + companion, kept + companion, ec);
    return kept;
}

std::optional<std::string> setLinkAside(int folder, const std::string& name, std::string* failure) {
    auto taken = [folder](const std::string& candidate) {
        struct stat st {};
        return ::fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    std::string kept = asideName(name, "link", taken);
    // No replace: another writer may have set it aside in the same second.
    if (::renameat2(folder, name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) != 0) {
        if (failure) *failure = std::strerror(errno);
        return std::nullopt;
    }
    return kept;
}
