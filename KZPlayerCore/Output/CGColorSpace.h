#pragma once
// Core Graphics colour spaces, by the platform's names. Stand-in until a Core Graphics layer
// exists: a space is its name, which is what pictures and attachments carry here.

#include <memory>
#include <string>
#include <string_view>

namespace CGColorSpaceName {
inline constexpr std::string_view SRGB = "kCGColorSpaceSRGB";
inline constexpr std::string_view ITUR_709 = "kCGColorSpaceITUR_709";
inline constexpr std::string_view ITUR_709_PQ = "kCGColorSpaceITUR_709_PQ";
inline constexpr std::string_view ITUR_2020 = "kCGColorSpaceITUR_2020";
inline constexpr std::string_view ITUR_2100_PQ = "kCGColorSpaceITUR_2100_PQ";
inline constexpr std::string_view ITUR_2100_HLG = "kCGColorSpaceITUR_2100_HLG";
inline constexpr std::string_view DisplayP3 = "kCGColorSpaceDisplayP3";
inline constexpr std::string_view DisplayP3_PQ = "kCGColorSpaceDisplayP3_PQ";
inline constexpr std::string_view DisplayP3_HLG = "kCGColorSpaceDisplayP3_HLG";
inline constexpr std::string_view DeviceRGB = "kCGColorSpaceDeviceRGB";
} // namespace CGColorSpaceName

// The attachment of a picture's colour space; its value is the space's name.
inline constexpr std::string_view kCVImageBufferCGColorSpaceKey = "CVImageBufferCGColorSpace";

class CGColorSpace {
public:
    // Null for a name that is not one of the names above.
    static std::shared_ptr<const CGColorSpace> named(std::string_view name);
    static std::shared_ptr<const CGColorSpace> deviceRGB() { return named(CGColorSpaceName::DeviceRGB); }

    explicit CGColorSpace(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool operator==(const CGColorSpace& other) const { return name_ == other.name_; }

private:
    std::string name_;
};

// The space a picture's colour tags describe, from its primaries and transfer function (the
// Core Video attachment texts): BT.2020 gives BT.2100 PQ or HLG for those transfers and BT.2020
// otherwise; BT.709, SMPTE C and EBU primaries give BT.709 (BT.709 PQ for PQ). Null for other
// primaries.
std::shared_ptr<const CGColorSpace> colorSpaceFor(std::string_view primaries, std::string_view transfer);
