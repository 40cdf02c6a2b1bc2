#pragma once
// What this machine offers of the phone features that some settings steer. Each answer is the
// reason a feature does nothing here, in the user's words, or none when it works: haptics and
// picture in picture as the platform layer reports them, video decoding in software (no
// hardware decoder is used on this platform), and mobile data by whether the network path has
// a mobile-data link now. The settings screens show such a setting off and disabled with the
// reason, and leave its stored value alone. Main thread only (the path is the detector's).

#include <optional>
#include <string>

namespace DeviceFeatures {
std::optional<std::string> whyNoHaptics();
std::optional<std::string> whyNoPictureInPicture();
std::optional<std::string> whyNoHardwareDecoding();
std::optional<std::string> whyNoMobileData();
} // namespace DeviceFeatures
