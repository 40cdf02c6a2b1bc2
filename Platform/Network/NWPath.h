#pragma once
// What the machine can currently reach the network through.

#include "Platform/Network/NWInterface.h"

#include <vector>

struct NWPath {
    enum class Status { satisfied, unsatisfied, requiresConnection };

    Status status = Status::unsatisfied;
    // The interfaces the path may use, preferred first.
    std::vector<NWInterface> availableInterfaces;

    bool usesInterfaceType(NWInterface::InterfaceType type) const {
        for (const auto& interface : availableInterfaces) {
            if (interface.type == type) return true;
        }
        return false;
    }

    bool operator==(const NWPath& other) const = default;
};
