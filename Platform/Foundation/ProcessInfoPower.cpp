/*
 * Keeps the low-power state as a cached optional that is filled at the first question or refresh.
 * File reads and notifications happen outside powerMutex_, which guards just the path and the
 * cached value.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <fstream>

bool ProcessInfo::readLowPowerMode() const {
    std::string path;
    {
        std::lock_guard lock(powerMutex_);
        path = powerProfilePath_;
    }
    std::ifstream in(path);
    std::string profile;
    if (!(in >> profile)) return false;
    return profile == "low-power" || profile == "power-saver";
}

bool ProcessInfo::isLowPowerModeEnabled() const {
    {
        std::lock_guard lock(powerMutex_);
        if (lowPowerMode_) return *lowPowerMode_;
    }
    // Called without the lock, since readLowPowerMode() takes it itself. If another thread stored
    // a value meanwhile, that one stands.
    bool on = readLowPowerMode();
    std::lock_guard lock(powerMutex_);
    if (!lowPowerMode_) lowPowerMode_ = on;
    return *lowPowerMode_;
}

void ProcessInfo::setPowerProfilePath(std::string path) {
    {
        std::lock_guard lock(powerMutex_);
        powerProfilePath_ = std::move(path);
    }
    refreshPowerState();
}

void ProcessInfo::refreshPowerState() {
    bool on = readLowPowerMode();
    bool changed;
    {
        std::lock_guard lock(powerMutex_);
        // The first reading is no change, so it posts nothing.
        changed = lowPowerMode_.has_value() && *lowPowerMode_ != on;
        lowPowerMode_ = on;
    }
    if (changed) NotificationCenter::defaultCenter()->post(powerStateDidChangeNotification);
}
