#include "Corvane_iOS/Settings/DeviceFeatures.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

namespace DeviceFeatures {

std::optional<std::string> whyNoHaptics() {
    if (UIImpactFeedbackGenerator::isSupported()) return std::nullopt;
    return localized("Preferences.Unavailable.Haptics");
}

std::optional<std::string> whyNoPictureInPicture() {
    if (AVPictureInPictureController::isPictureInPictureSupported()) return std::nullopt;
    return localized("Preferences.Unavailable.PictureInPicture");
}

std::optional<std::string> whyNoHardwareDecoding() {
    // Both engines decode in software on this platform (the player core has no VideoToolbox,
    // and the classic engine draws through mpv's software renderer).
    return localized("Preferences.Unavailable.HardwareDecoding");
}

std::optional<std::string> whyNoMobileData() {
    const auto& monitor = NetworkInfoDetector::shared().pathMonitor();
    if (monitor && monitor->currentPath().usesInterfaceType(NWInterface::InterfaceType::cellular))
        return std::nullopt;
    return localized("Preferences.Unavailable.MobileData");
}

} // namespace DeviceFeatures
