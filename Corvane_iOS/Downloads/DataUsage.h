#pragma once
// The machine's received and sent bytes on Wi-Fi and cellular links, from the kernel's 64-bit
// interface counters. Interfaces named "en", "eth" or "wl…" count as Wi-Fi (a wired link is the
// desktop's equivalent) and "wwan…" as cellular; loopback, bridges and tunnels count in neither.
// Any thread.

#include "Platform/Network/NetworkInterfaceCounters.h"

#include <cstdint>
#include <functional>
#include <vector>

struct DataUsageCounts {
    uint64_t wifiReceived = 0, wifiSent = 0, cellularReceived = 0, cellularSent = 0;
    bool operator==(const DataUsageCounts&) const = default;
};

class DataUsage {
public:
    using CounterSource = std::function<std::vector<NetworkInterfaceCounters::Interface>()>;
    static DataUsageCounts interfaceByteCounts();
    // Tests: where the counters come from; empty restores the kernel's.
    static void setCounterSource(CounterSource source);
};
