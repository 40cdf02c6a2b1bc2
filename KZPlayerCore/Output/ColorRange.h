#pragma once
// A video's dynamic range. The raw values are stored and compared as they are: 1 and 4 are
// not used.

#include "KZPlayerCore/Output/CGColorSpace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class ColorRange : int32_t { sdr = 0, hdr10 = 2, hlg = 3, dolbyVision = 5 };

// None for raw values that name no case.
std::optional<ColorRange> colorRange(int32_t rawValue);
// "SDR", "HDR10", "HLG", "Dolby Vision".
std::string description(ColorRange range);
// Device RGB for SDR, BT.2100 PQ for HDR10 and Dolby Vision, BT.2100 HLG for HLG.
std::shared_ptr<const CGColorSpace> cgColorSpace(ColorRange range);

// The shared spaces of the dynamic ranges; each may be null where the system cannot make it.
std::shared_ptr<const CGColorSpace> colorSpace2020_PQ();
std::shared_ptr<const CGColorSpace> colorSpace2020_HLG();
std::shared_ptr<const CGColorSpace> colorSpaceBt709();
