#pragma once
// Facts about this process and machine. Thread-safe.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ProcessInfo {
public:
    static ProcessInfo& processInfo();

    // A snapshot of the environment at the time of the call.
    std::map<std::string, std::string> environment() const;
    // From /proc/self/cmdline: the program's arguments, program first.
    std::vector<std::string> arguments() const;
    std::string processName() const;
    int processIdentifier() const;
    std::string hostName() const;
    // "Linux 6.1.0-18-amd64 #1 SMP ..." (uname).
    std::string operatingSystemVersionString() const;
    uint64_t physicalMemory() const;
    int processorCount() const;
    int activeProcessorCount() const;
    // Seconds since boot.
    double systemUptime() const;
    // A new UUID-based text on every call.
    std::string globallyUniqueString() const;
    // Linux has no low-power mode to report.
    bool isLowPowerModeEnabled() const { return false; }

private:
    ProcessInfo() = default;
};
