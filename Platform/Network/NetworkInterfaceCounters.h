#pragma once
// The kernel's per-interface traffic counters (64-bit, from sysfs), summed over the interfaces
// that are up. Any thread.

#include <cstdint>
#include <string>

struct NetworkInterfaceCounters {
    // Bytes received by every link-layer interface that is up, loopback included; 0 when the
    // interface list cannot be read. `sysfsNetRoot` is where the counters are read.
    static uint64_t totalReceivedBytes(const std::string& sysfsNetRoot = "/sys/class/net");
};
