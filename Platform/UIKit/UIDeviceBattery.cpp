/*
 * Reads the battery from a power-supply folder and keeps a cached level and state current while
 * monitoring is on. Switching it on reads at once and starts a chain of delayed main-queue polls,
 * each scheduling the next. A notification is posted only for a value that differs from the cached
 * one.
 */
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

std::string firstWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

} // namespace

UIDevice::BatteryReading UIDevice::readBattery(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> supplies;
    // With the error code, a missing folder ends the loop with no supplies instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        supplies.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice of the first battery repeatable,
    // BAT0 ahead of BAT1.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        if (firstWord(supply / "type") != "Battery") continue;
        BatteryReading reading;
        std::ifstream capacity(supply / "capacity");
        int percent = 0;
        // A reading of 57 gives 0.57 and 104 is held to 1.0; an unreadable number leaves the
        // default level.
        if (capacity >> percent) reading.level = std::clamp(percent, 0, 100) / 100.0f;
        std::string status = firstWord(supply / "status");
        if (status == "Charging")
            reading.state = UIDevice::BatteryState::charging;
        else if (status == "Full")
            reading.state = UIDevice::BatteryState::full;
        else if (status == "Discharging" || status == "Not") // "Not charging": plugged in but held
            reading.state = UIDevice::BatteryState::unplugged;
        return reading;
    }
    return {};
}

void UIDevice::setBatteryMonitoringEnabled(bool enabled) {
    if (enabled == batteryMonitoring_) return;
    batteryMonitoring_ = enabled;
    // A poll still waiting from an earlier generation stops when it fires, so switching off and on
    // again leaves one chain, not two.
    ++batteryPollGeneration_;
    if (enabled) {
        refreshBattery();
        scheduleBatteryPoll();
    } else {
        batteryLevel_ = -1;
        batteryState_ = BatteryState::unknown;
    }
}

float UIDevice::batteryLevel() const { return batteryMonitoring_ ? batteryLevel_ : -1; }

UIDevice::BatteryState UIDevice::batteryState() const {
    return batteryMonitoring_ ? batteryState_ : BatteryState::unknown;
}

void UIDevice::refreshBattery() {
    ProcessInfo::processInfo().refreshPowerState();
    if (!batteryMonitoring_) return;
    BatteryReading reading = readBattery(powerSupplyPath);
    // Both values are compared, then both stored, before either post, so an observer of one change
    // reads the new pair.
    bool levelChanged = reading.level != batteryLevel_, stateChanged = reading.state != batteryState_;
    batteryLevel_ = reading.level;
    batteryState_ = reading.state;
    auto center = NotificationCenter::defaultCenter();
    if (stateChanged) center->post(batteryStateDidChangeNotification);
    if (levelChanged) center->post(batteryLevelDidChangeNotification);
}

void UIDevice::scheduleBatteryPoll() {
    uint64_t generation = batteryPollGeneration_;
    DispatchQueue::main()->asyncAfter(batteryPollSeconds, [this, generation] {
        if (generation != batteryPollGeneration_ || !batteryMonitoring_) return;
        refreshBattery();
        scheduleBatteryPoll();
    });
}
