#pragma once
// The app's rolling log files: one folder, files named "<app> <local creation time>.log",
// a new file after `rollingFrequency` seconds or once a file reaches `maximumFileSize`, and at
// most `maximumNumberOfLogFiles` files within `logFilesDiskQuota` bytes (oldest deleted first).
//
// An spdlog sink: each record becomes one line "yyyy/MM/dd HH:mm:ss:SSS  <text>" in local time.
// Rolling by time is judged on Date::now(), so tests move it instead of waiting a day.
// Thread-safe (spdlog's sink mutex).

#include "Platform/Foundation/LogFileLimits.h"

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RollingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RollingLogFile(std::string directory, std::string applicationName);
    ~RollingLogFile() override;

    void setRollingFrequency(double seconds);
    void setMaximumNumberOfLogFiles(size_t count);
    void setMaximumFileSize(uint64_t bytes);
    void setLogFilesDiskQuota(uint64_t bytes);

    const std::string& logsDirectory() const { return directory_; }
    // Paths of the current log files, oldest first.
    std::vector<std::string> sortedLogFilePaths();
    // Starts a new file at the next line.
    void rollLogFile();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::vector<std::string> sortedPathsLocked() const;
    void openFileLocked(double now);
    void closeFileLocked();
    void deleteOldFilesLocked();

    std::string directory_;
    std::string applicationName_;
    double rollingFrequency_ = 86400;
    size_t maximumNumberOfLogFiles_ = LogFileLimits{}.maximumNumberOfLogFiles;
    uint64_t maximumFileSize_ = LogFileLimits{}.maximumFileSize;
    uint64_t diskQuota_ = LogFileLimits{}.diskQuota;

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string currentPath_;
    double currentCreated_ = 0;
    uint64_t currentSize_ = 0;
};
