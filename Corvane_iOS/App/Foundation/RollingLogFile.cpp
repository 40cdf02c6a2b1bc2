/*
 * Writes log messages as time-stamped lines to files that roll over by age and size, and deletes
 * the oldest files beyond a count or disk quota. Each file name carries its creation time, so
 * sorting names gives the files by age and a restart can tell how old the newest one is. Files
 * open lazily: rolling only closes the current one, and the next message continues or creates a
 * file. Methods ending in Locked expect mutex_ to be held, as it is when spdlog calls the sink's
 * own hooks.
 */
#include "Corvane_iOS/App/Foundation/RollingLogFile.h"

#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

const char* kExtension = ".log";

std::tm localTime(double seconds) {
    std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    localtime_r(&whole, &parts);
    return parts;
}

int milliseconds(double seconds) {
    // Cut off, not rounded: 0.9996 gives 999, where 1000 would need a fourth digit and upset the
    // sorting of names.
    int ms = static_cast<int>((seconds - std::floor(seconds)) * 1000);
    return std::clamp(ms, 0, 999);
}

// "2024-05-01--12-00-00-123": sorts as it was created.
std::string fileStamp(double seconds) {
    std::tm t = localTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d--%02d-%02d-%02d-%03d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds(seconds));
    return text;
}

// "2024/05/01 12:00:00:123"
std::string lineStamp(double seconds) {
    std::tm t = localTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds(seconds));
    return text;
}

// The creation time written in a file's name by fileStamp; nullopt for another name.
std::optional<double> stampTime(const std::string& path, const std::string& prefix) {
    std::string name = std::filesystem::path(path).filename().string();
    if (!name.starts_with(prefix)) return std::nullopt;
    std::tm t{};
    int ms = 0;
    // All seven fields must be read; a name that merely shares the prefix gives nullopt.
    if (std::sscanf(name.c_str() + prefix.size(), "%4d-%2d-%2d--%2d-%2d-%2d-%3d", &t.tm_year, &t.tm_mon,
                    &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec, &ms) != 7) {
        return std::nullopt;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving time applied on that date, as the name holds
    // local time without saying so.
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t)) + ms / 1000.0;
}

double toSeconds(spdlog::log_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

RollingLogFile::RollingLogFile(std::string directory, std::string applicationName)
    : directory_(std::move(directory)), applicationName_(std::move(applicationName)) {}

RollingLogFile::~RollingLogFile() = default;

void RollingLogFile::setRollingFrequency(double seconds) {
    std::lock_guard lock(mutex_);
    rollingFrequency_ = seconds;
}

void RollingLogFile::setMaximumNumberOfLogFiles(size_t count) {
    std::lock_guard lock(mutex_);
    // A count of 0 becomes 1, as the file being written is kept in any case.
    maximumNumberOfLogFiles_ = std::max<size_t>(count, 1);
}

void RollingLogFile::setMaximumFileSize(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    maximumFileSize_ = bytes;
}

void RollingLogFile::setLogFilesDiskQuota(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    diskQuota_ = bytes;
}

std::vector<std::string> RollingLogFile::sortedLogFilePaths() {
    std::lock_guard lock(mutex_);
    return sortedPathsLocked();
}

void RollingLogFile::rollLogFile() {
    std::lock_guard lock(mutex_);
    closeFileLocked();
}

std::vector<std::string> RollingLogFile::sortedPathsLocked() const {
    std::vector<std::string> paths;
    auto names = FileManager::defaultManager().contentsOfDirectory(directory_);
    if (!names) return paths;
    const std::string prefix = applicationName_ + " ";
    for (const auto& name : *names) {
        // The 4 is the length of ".log": at least one character must stand between prefix and
        // extension.
        if (name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(kExtension)) {
            paths.push_back(directory_ + "/" + name);
        }
    }
    // Zero-padded stamps make text order time order: the front is the oldest file, the back the
    // newest.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// currentCreated_ keeps its value, which tells sink_it_ that a file was already opened in this run
// and that a new one is due.
void RollingLogFile::closeFileLocked() {
    if (file_) std::fflush(file_.get());
    file_.reset();
    currentPath_.clear();
    currentSize_ = 0;
}

void RollingLogFile::openFileLocked(double now) {
    // Names must sort in creation order: a file started within the millisecond of the newest
    // one (or while the clock reads earlier) is stamped a millisecond after it.
    double stamp = now;
    // If the newest file is stamped 12:00:00.500 and the clock reads 12:00:00.200, the new one is
    // stamped a millisecond after .500.
    auto existing = sortedPathsLocked();
    if (!existing.empty()) {
        if (auto newest = stampTime(existing.back(), applicationName_ + " ")) {
            stamp = std::max(stamp, *newest + 0.001);
        }
    }
    std::string path;
    // The empty path forces a first pass; each name already taken then moves the stamp on by one
    // millisecond.
    for (int n = 0; path.empty() || std::filesystem::exists(path); ++n) {
        path = directory_ + "/" + applicationName_ + " " + fileStamp(stamp + n * 0.001) + kExtension;
    }
    // Made with its folders, none of them through a link.
    file_.reset(ContainerFile::openStream(path, "a"));
    // After a failed open file_ stays empty: this message is dropped and the next one tries again.
    if (!file_) return;
    currentPath_ = path;
    currentCreated_ = now;
    currentSize_ = 0;
    // Runs once the new file exists, so that file counts towards the limits: with a maximum of 3
    // and 3 older files, the oldest goes.
    deleteOldFilesLocked();
}

void RollingLogFile::deleteOldFilesLocked() {
    auto paths = sortedPathsLocked();
    auto& files = FileManager::defaultManager();
    uint64_t total = 0;
    for (const auto& path : paths) {
        if (auto attributes = files.attributesOfItem(path)) total += attributes->size;
    }
    size_t count = paths.size();
    for (const auto& path : paths) {
        // Deletion goes from the oldest on and stops as soon as both limits hold.
        if (count <= maximumNumberOfLogFiles_ && total <= diskQuota_) break;
        // The open file is passed over, even when it alone exceeds the quota.
        if (path == currentPath_) continue;
        uint64_t size = 0;
        if (auto attributes = files.attributesOfItem(path)) size = attributes->size;
        if (!files.removeItem(path)) {
            --count;
            // The size is read a second time and may have grown since the sum; min keeps the
            // unsigned total from wrapping below zero.
            total -= std::min(total, size);
        }
    }
}

void RollingLogFile::sink_it_(const spdlog::details::log_msg& msg) {
    double now = Date::now().timeIntervalSince1970();
    // A clock set back to before the file's creation also rolls it, since its age would be
    // negative and the frequency test would not fire for a long time.
    if (file_ && (now - currentCreated_ >= rollingFrequency_ || now < currentCreated_)) closeFileLocked();
    // A file removed under us (the cache clearing takes the Logs folder) would swallow every
    // later line: start a new one instead.
    std::error_code gone;
    if (file_ && !std::filesystem::exists(currentPath_, gone)) closeFileLocked();
    if (!file_) {
        // At start-up the newest file is continued while it is young and small enough.
        auto paths = sortedPathsLocked();
        // currentCreated_ is 0 only until the first file is opened, so a file closed by a roll is
        // not picked up again.
        if (!paths.empty() && currentCreated_ == 0) {
            auto attributes = FileManager::defaultManager().attributesOfItem(paths.back());
            auto created = stampTime(paths.back(), applicationName_ + " ");
            if (attributes && created && attributes->size < maximumFileSize_ && now >= *created &&
                now - *created < rollingFrequency_) {
                // A link in the newest file's place is set aside, not appended to.
                file_.reset(ContainerFile::openStream(paths.back(), "a"));
                struct stat opened {};
                if (file_ && ::fstat(fileno(file_.get()), &opened) == 0) {
                    currentPath_ = paths.back();
                    // Taken from the name, not from now, so restarts do not extend a file's life:
                    // with a frequency of 86400 s, a file made 7200 s ago has 79200 s left.
                    currentCreated_ = *created;
                    currentSize_ = uint64_t(opened.st_size);
                }
            }
        }
        if (!file_) openFileLocked(now);
        if (!file_) return;
    }
    // Uses the time the message was logged, which can be earlier than now.
    std::string line = lineStamp(toSeconds(msg.time));
    line += "  ";
    line.append(msg.payload.data(), msg.payload.size());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_.get());
    currentSize_ += line.size();
    // Tested after the write, so a line is never split across files: with a limit of 1000, a
    // 30-byte line at 990 ends the file at 1020 bytes.
    if (currentSize_ >= maximumFileSize_) closeFileLocked();
}

void RollingLogFile::flush_() {
    if (file_) std::fflush(file_.get());
}
