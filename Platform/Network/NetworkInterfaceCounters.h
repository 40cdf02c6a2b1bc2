#pragma once
// The kernel's per-interface traffic counters (64-bit, from sysfs), summed over the interfaces
// that are up. Any thread.

#include <cstdint>
#include <string>
#include <vector>

struct NetworkInterfaceCounters {
    // Bytes received by every link-layer interface that is up, loopback included; 0 when the
    // interface list cannot be read. `sysfsNetRoot` is where the counters are read.
    static uint64_t totalReceivedBytes(const std::string& sysfsNetRoot = "/sys/class/net");

    struct Interface {
        std::string name;
        uint64_t receivedBytes = 0;
        uint64_t sentBytes = 0;
    };
    // Every interface below `sysfsNetRoot` with its counters, whether up or not, sorted by name;
    // empty when the folder cannot be read. An interface whose counters cannot be read is left out.
    static std::vector<Interface> interfaces(const std::string& sysfsNetRoot = "/sys/class/net");
};
