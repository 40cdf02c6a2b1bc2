/*
 * Sorts a network link into a kind by probing its directory below the sysfs root and then its
 * ARPHRD type. The first test that matches wins, so the order of the tests is part of the result.
 */
#include "Platform/Network/NWInterface.h"

#include <filesystem>
#include <fstream>
#include <net/if_arp.h>
#include <string>

namespace {

// The error_code overload does not throw; a lookup that fails counts as not present.
bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool ueventSaysWwan(const std::filesystem::path& dir) {
    std::ifstream in(dir / "uevent");
    std::string line;
    while (std::getline(in, line)) {
        if (line == "DEVTYPE=wwan") return true;
    }
    return false;
}

} // namespace

NWInterface::InterfaceType classifyInterface(const std::string& sysfsNetRoot, const std::string& name,
                                             unsigned arpType) {
    using Type = NWInterface::InterfaceType;
    const std::filesystem::path dir = std::filesystem::path(sysfsNetRoot) / name;
    // Wi-Fi links usually carry the Ethernet ARPHRD type and have a device as well, so this test
    // must come before the wired one.
    if (present(dir / "wireless") || present(dir / "phy80211")) return Type::wifi;
    if (ueventSaysWwan(dir)) return Type::cellular;
    if (arpType == ARPHRD_LOOPBACK) return Type::loopback;
#ifdef ARPHRD_RAWIP
    // Modems (qmi_wwan, mhi) expose raw IP links.
    if (arpType == ARPHRD_RAWIP) return Type::cellular;
#endif
    // A hardware NIC has a device behind it; bridges, veth pairs and tunnels do not.
    if (arpType == ARPHRD_ETHER && present(dir / "device")) return Type::wiredEthernet;
    return Type::other;
}
