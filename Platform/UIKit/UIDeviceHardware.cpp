/*
 * Reports the device's model and battery, preferring a fake one when it is set. One mutex guards
 * the shared fields, and the battery getters release it before they read the kernel's files, so
 * slow file access does not hold up other callers. Nothing read from the files is cached here:
 * each call without a fake reads them afresh.
 */
#include "Platform/UIKit/UIDeviceHardware.h"

#include "Platform/UIKit/UIApplication.h"


namespace {
const char* const kernelSupplies = "/sys/class/power_supply";
} // namespace

UIDeviceHardware& UIDeviceHardware::current() {
    // Built on the first call; the language makes that initialisation thread-safe.
    static UIDeviceHardware device;
    return device;
}

UIDeviceHardware::Model UIDeviceHardware::model() const {
    std::lock_guard lock(mutex_);
    if (fakeModel_) return *fakeModel_;
    return {"Linux", Kind::other, Processor::unrecognised};
}

bool UIDeviceHardware::isBatteryMonitoringEnabled() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

void UIDeviceHardware::setBatteryMonitoringEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    monitoring_ = enabled;
}

UIDeviceHardware::BatteryState UIDeviceHardware::batteryState() const {
    {
        std::lock_guard lock(mutex_);
        // This check comes ahead of the fake, so a fake battery too stays unknown until monitoring
        // is on.
        if (!monitoring_) return BatteryState::unknown;
        if (fakeBattery_) return fakeBattery_->first;
    }
    switch (UIDevice::readBattery(kernelSupplies).state) {
    case UIDevice::BatteryState::charging: return BatteryState::charging;
    case UIDevice::BatteryState::full: return BatteryState::full;
    case UIDevice::BatteryState::unplugged: return BatteryState::unplugged;
    case UIDevice::BatteryState::unknown: break;
    }
    return BatteryState::unknown;
}

float UIDeviceHardware::batteryLevel() const {
    {
        std::lock_guard lock(mutex_);
        if (!monitoring_) return -1;
        if (fakeBattery_) return fakeBattery_->second;
    }
    return UIDevice::readBattery(kernelSupplies).level;
}

void UIDeviceHardware::setFakeModel(std::optional<Model> model) {
    std::lock_guard lock(mutex_);
    fakeModel_ = std::move(model);
}

void UIDeviceHardware::setFakeBattery(std::optional<std::pair<BatteryState, float>> battery) {
    std::lock_guard lock(mutex_);
    fakeBattery_ = battery;
}
