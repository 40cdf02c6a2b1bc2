/*
 * Appends whole lines to a numbered set of log files, opening lazily and rotating before the line
 * that would overflow the current file. The first write opens and empties the current file; later
 * ones go by the running size_ and not by asking the system again. A failed open sets failed_,
 * after which every write is refused.
 */
#include "Platform/Foundation/RotatingLogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

RotatingLogFile::RotatingLogFile(std::string folder, std::string stem, LogFileLimits limits)
    : folder_(std::move(folder)), stem_(std::move(stem)), limits_(limits) {
    // Zero would make the `maximumNumberOfLogFiles - 1` in rotate() wrap round to a huge
    // generation.
    if (limits_.maximumNumberOfLogFiles == 0) limits_.maximumNumberOfLogFiles = 1;
}

std::string RotatingLogFile::nameOf(size_t generation) const {
    return generation == 0 ? stem_ + ".log" : stem_ + "." + std::to_string(generation) + ".log";
}

bool RotatingLogFile::open(bool empty) {
    // The folder is opened once and kept, so later opens and renames stay in the same directory
    // even if its path is renamed.
    if (!directory_) {
        auto folder = ContainerFile::openFolder(folder_, true);
        if (!folder) return false;
        directory_ = std::move(*folder);
    }
    auto file = ContainerFile::openFileIn(
        directory_.get(), nameOf(0), O_WRONLY | O_CREAT | O_APPEND | (empty ? O_TRUNC : 0), 0644, path());
    if (!file) return false;
    struct stat info {};
    size_ = ::fstat(file->get(), &info) == 0 ? uint64_t(info.st_size) : 0;
    file_ = std::move(*file);
    return true;
}

void RotatingLogFile::rotate() {
    file_ = ContainerFile::Descriptor();
    const int folder = directory_.get();
    size_t oldest = limits_.maximumNumberOfLogFiles - 1;
    // With a single file allowed there is no older name to move to, so the current one is deleted.
    if (oldest == 0) {
        ::unlinkat(folder, nameOf(0).c_str(), 0);
        return;
    }
    // Renames move the entries themselves: a link among them is moved, never written through.
    for (size_t generation = oldest; generation >= 1; --generation)
        ::renameat(folder, nameOf(generation - 1).c_str(), folder, nameOf(generation).c_str());
    // What the older files add beyond the quota goes, oldest first.
    uint64_t total = 0;
    // Counts from the newest older file; the current one is left out. With a quota of 100 and
    // sizes 60, 50 and 10, the total reaches 110 at generation 2, so 2 and 3 both go.
    for (size_t generation = 1; generation <= oldest; ++generation) {
        struct stat info {};
        if (::fstatat(folder, nameOf(generation).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        total += uint64_t(info.st_size);
        if (total > limits_.diskQuota) ::unlinkat(folder, nameOf(generation).c_str(), 0);
    }
}

bool RotatingLogFile::write(std::string_view line) {
    if (failed_) return false;
    if (!file_ && !open(true)) {
        failed_ = true;
        return false;
    }
    // An empty file takes a line of any length, else an overlong one would rotate for nothing. At
    // a limit of 100, 80 + 20 still fits and 81 + 20 rotates.
    if (size_ > 0 && size_ + line.size() > limits_.maximumFileSize) {
        rotate();
        if (!open(true)) {
            failed_ = true;
            return false;
        }
    }
    const char* bytes = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(file_.get(), bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        left -= size_t(n);
    }
    size_ += line.size();
    return true;
}
