/*
 * Reads byte counters from the statistics files below a sysfs root. totalReceivedBytes() takes the
 * interface names from getifaddrs() and sums those that are up, while interfaces() walks the
 * directory itself and ignores the link state.
 */
#include "Platform/Network/NetworkInterfaceCounters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

uint64_t NetworkInterfaceCounters::totalReceivedBytes(const std::string& sysfsNetRoot) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    uint64_t total = 0;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // One AF_PACKET entry per link; the others are its addresses.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !(entry->ifa_flags & IFF_UP))
            continue;
        // The link statistics getifaddrs hands over are 32-bit and wrap after 4 GB; sysfs has the
        // kernel's own 64-bit counter.
        std::ifstream counter(sysfsNetRoot + "/" + entry->ifa_name + "/statistics/rx_bytes");
        uint64_t bytes = 0;
        // A counter that cannot be opened or parsed adds nothing, and the sum goes on.
        if (counter >> bytes) total += bytes;
    }
    freeifaddrs(list);
    return total;
}

std::vector<NetworkInterfaceCounters::Interface> NetworkInterfaceCounters::interfaces(const std::string& sysfsNetRoot) {
    std::vector<Interface> out;
    std::error_code error;
    // The error_code overloads keep the walk from throwing. A folder that cannot be opened gives
    // an empty list; an error midway ends the walk with the entries read so far.
    for (std::filesystem::directory_iterator it(sysfsNetRoot, error), end; !error && it != end; it.increment(error)) {
        Interface entry{it->path().filename().string()};
        std::ifstream received(it->path() / "statistics" / "rx_bytes"), sent(it->path() / "statistics" / "tx_bytes");
        // Also passes over entries that are not interfaces, such as the bonding_masters file.
        if (!(received >> entry.receivedBytes) || !(sent >> entry.sentBytes)) continue;
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const Interface& a, const Interface& b) { return a.name < b.name; });
    return out;
}
