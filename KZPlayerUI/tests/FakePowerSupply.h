#pragma once
// A power-supply folder and power profile of the test's own, laid out as the kernel's: the
// device reads them instead of the machine's. Removed, and the device restored, on scope exit.

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UIKit/UIApplication.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FakePowerSupply {
public:
    FakePowerSupply() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-power-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ + "/supply/AC");
        write("supply/AC/type", "Mains");
        write("supply/AC/online", "1");
        UIDevice::current().setBatteryMonitoringEnabled(false);
        UIDevice::current().powerSupplyPath = root_ + "/supply";
        ProcessInfo::processInfo().setPowerProfilePath(root_ + "/platform_profile");
    }
    ~FakePowerSupply() {
        UIDevice::current().setBatteryMonitoringEnabled(false);
        UIDevice::current().powerSupplyPath = "/sys/class/power_supply";
        ProcessInfo::processInfo().setPowerProfilePath(ProcessInfo::defaultPowerProfilePath);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakePowerSupply(const FakePowerSupply&) = delete;
    FakePowerSupply& operator=(const FakePowerSupply&) = delete;

    // A battery "BAT0" with its capacity in percent and its status line ("Charging", ...).
    void battery(int percent, const std::string& status) {
        std::filesystem::create_directories(root_ + "/supply/BAT0");
        write("supply/BAT0/type", "Battery");
        write("supply/BAT0/capacity", std::to_string(percent));
        write("supply/BAT0/status", status);
    }
    void removeBattery() { std::filesystem::remove_all(root_ + "/supply/BAT0"); }
    // "low-power", "balanced", ...; empty removes the profile.
    void profile(const std::string& name) {
        if (name.empty())
            std::filesystem::remove(root_ + "/platform_profile");
        else
            write("platform_profile", name);
    }

private:
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(root_ + "/" + relative) << text << "\n";
    }
    std::string root_;
};
