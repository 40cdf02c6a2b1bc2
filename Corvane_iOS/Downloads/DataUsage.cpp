/*
 * Adds up the byte counters of the network interfaces into Wi-Fi and cellular totals, sorted by
 * the prefix of the interface name, with a replaceable counter source guarded by a mutex.
 */
#include "Corvane_iOS/Downloads/DataUsage.h"

#include <mutex>
#include <string_view>

namespace {
std::mutex sourceMutex;
DataUsage::CounterSource& source() {
    static DataUsage::CounterSource current;
    return current;
}
bool startsWith(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }
} // namespace

void DataUsage::setCounterSource(CounterSource counters) {
    std::lock_guard lock(sourceMutex);
    source() = std::move(counters);
}

DataUsageCounts DataUsage::interfaceByteCounts() {
    CounterSource counters;
    {
        // The source is copied under the lock and called after its release, so a slow source does
        // not block setCounterSource, and one that calls it does not deadlock.
        std::lock_guard lock(sourceMutex);
        counters = source();
    }
    auto interfaces = counters ? counters() : NetworkInterfaceCounters::interfaces();
    DataUsageCounts counts;
    for (const auto& entry : interfaces) {
        if (startsWith(entry.name, "en") || startsWith(entry.name, "eth") || startsWith(entry.name, "wl")) {
            counts.wifiReceived += entry.receivedBytes;
            counts.wifiSent += entry.sentBytes;
        } else if (startsWith(entry.name, "wwan")) {
            counts.cellularReceived += entry.receivedBytes;
            counts.cellularSent += entry.sentBytes;
        }
    }
    return counts;
}
