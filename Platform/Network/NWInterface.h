#pragma once
// One network interface of the machine and the kind of link it is.

#include <string>

struct NWInterface {
    enum class InterfaceType { other, wifi, cellular, wiredEthernet, loopback };

    std::string name;
    InterfaceType type = InterfaceType::other;
    int index = 0;

    bool operator==(const NWInterface& other) const = default;
};

// The kind of the interface `name`, from what the kernel shows under `sysfsNetRoot`
// (normally /sys/class/net): wireless/ or phy80211 -> wifi; a "wwan" device type -> cellular;
// loopback -> loopback; a hardware Ethernet device -> wiredEthernet; virtual links (bridges,
// veth, tunnels) and the rest -> other. `arpType` is the link's ARPHRD_* type.
NWInterface::InterfaceType classifyInterface(const std::string& sysfsNetRoot, const std::string& name,
                                             unsigned arpType);
