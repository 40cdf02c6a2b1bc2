#pragma once
// What the device is and how its battery stands: the model (with its kind and processor), the
// battery state and level. Kept beside UIDevice so that its many users do not rebuild with it.
// A desktop is none of the phone platform's models: it reports an unrecognised "Linux" of kind
// other. Tests set a fake model and battery. Any thread.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

class UIDeviceHardware {
public:
    static UIDeviceHardware& current();

    enum class Kind { phone, pad, podTouch, other };
    // Processors in the order of their generations; `unrecognised` for a model not known.
    enum class Processor {
        A4, A5, A5X, A6, A6X, A7, A8, A8X, A9, A9X, A10Fusion, A10XFusion, A11Bionic, A12Bionic,
        A12XBionic, A12ZBionic, A13Bionic, A14Bionic, A15Bionic, A16Bionic, A17Pro, A18, A18Pro,
        M1, M2, M3, M4, unrecognised
    };
    struct Model {
        std::string name; // as the phone platform names it: "iPhone 13", "iPad Pro (11-inch)", ...
        Kind kind = Kind::other;
        Processor processor = Processor::unrecognised;
    };
    Model model() const;

    enum class BatteryState { unknown, unplugged, charging, full };
    // While monitoring is off the state is unknown and the level -1, as on the phone.
    bool isBatteryMonitoringEnabled() const;
    void setBatteryMonitoringEnabled(bool enabled);
    // The kernel's first battery ("/sys/class/power_supply"); unknown without one.
    BatteryState batteryState() const;
    // 0...1, or -1 when unknown.
    float batteryLevel() const;

    // Tests: the device to stand for, and its battery (state, level 0...1); none: the real one.
    void setFakeModel(std::optional<Model> model);
    void setFakeBattery(std::optional<std::pair<BatteryState, float>> battery);

private:
    mutable std::mutex mutex_;
    bool monitoring_ = false;
    std::optional<Model> fakeModel_;
    std::optional<std::pair<BatteryState, float>> fakeBattery_;
};
