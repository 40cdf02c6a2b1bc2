/*
 * Turns a stored number into a dynamic range, and a range into its label and colour space. For
 * example, 3 becomes hlg, then "HLG" and the BT.2100 HLG space.
 */
#include "KZPlayerCore/Output/ColorRange.h"

std::optional<ColorRange> colorRange(int32_t rawValue) {
    switch (rawValue) {
    case 0:
        return ColorRange::sdr;
    case 2:
        return ColorRange::hdr10;
    case 3:
        return ColorRange::hlg;
    case 5:
        return ColorRange::dolbyVision;
    default:
        // Numbers such as 1 or 4 end here, so an unknown stored value is not taken for SDR.
        return std::nullopt;
    }
}

std::string description(ColorRange range) {
    switch (range) {
    case ColorRange::sdr:
        return "SDR";
    case ColorRange::hdr10:
        return "HDR10";
    case ColorRange::hlg:
        return "HLG";
    case ColorRange::dolbyVision:
        return "Dolby Vision";
    }
    // Reached only by a value cast from a number that names no case.
    return "SDR";
}

std::shared_ptr<const CGColorSpace> cgColorSpace(ColorRange range) {
    switch (range) {
    case ColorRange::hdr10:
    case ColorRange::dolbyVision:
        return CGColorSpace::named(CGColorSpaceName::ITUR_2100_PQ);
    case ColorRange::hlg:
        return CGColorSpace::named(CGColorSpaceName::ITUR_2100_HLG);
    case ColorRange::sdr:
        break;
    }
    // SDR breaks out to here, as does a value outside the enum.
    return CGColorSpace::deviceRGB();
}

std::shared_ptr<const CGColorSpace> colorSpace2020_PQ() {
    return CGColorSpace::named(CGColorSpaceName::ITUR_2100_PQ);
}
std::shared_ptr<const CGColorSpace> colorSpace2020_HLG() {
    return CGColorSpace::named(CGColorSpaceName::ITUR_2100_HLG);
}
std::shared_ptr<const CGColorSpace> colorSpaceBt709() {
    return CGColorSpace::named(CGColorSpaceName::ITUR_709_PQ);
}
