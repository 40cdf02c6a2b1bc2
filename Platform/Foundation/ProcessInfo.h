#pragma once
// Facts about this process and machine. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A version as three numbers; parts the source does not give are 0.
struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    bool operator==(const OperatingSystemVersion&) const = default;
};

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
    // The kernel's release as uname reports it ("6.1.0-18-amd64" gives 6.1.0): the leading
    // dot-separated numbers, at most three.
    OperatingSystemVersion operatingSystemVersion() const;
    static OperatingSystemVersion versionFromRelease(const std::string& release);
    uint64_t physicalMemory() const;
    int processorCount() const;
    int activeProcessorCount() const;
    // Seconds since boot.
    double systemUptime() const;
    // A new UUID-based text on every call.
    std::string globallyUniqueString() const;
    // Low Power Mode follows the system's power profile: on while the profile file reads
    // "low-power" or "power-saver", off where none is exposed. The file is the ACPI platform
    // profile unless set (tests point it at a file of their own).
    bool isLowPowerModeEnabled() const;
    void setPowerProfilePath(std::string path);
    // Reads the profile again; a change posts powerStateDidChangeNotification on the calling
    // thread (observers may hear it on any thread).
    void refreshPowerState();
    static constexpr const char* powerStateDidChangeNotification = "NSProcessInfoPowerStateDidChangeNotification";
    static constexpr const char* defaultPowerProfilePath = "/sys/firmware/acpi/platform_profile";

private:
    ProcessInfo() = default;
    bool readLowPowerMode() const;

    mutable std::mutex powerMutex_;
    std::string powerProfilePath_ = defaultPowerProfilePath;
    mutable std::optional<bool> lowPowerMode_;
};
