#pragma once
// Colours from ASS subtitle colour texts and packed integers, and the text form colours are
// stored in. Pure; any thread.

#include "Platform/UIKit/UIColor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "&HAABBGGRR&" (leading zeros and the alpha byte may be missing; "&H" and the trailing "&"
// are optional); none when no hexadecimal digit can be read.
std::optional<UIColor> UIColorFromAssColor(std::string_view assColor);
// ASS byte order: red in the lowest byte, alpha counts transparency (00 opaque). Only the low
// 32 bits count.
UIColor UIColorFromABGR(int64_t abgr);

// "#RRGGBBAA" in upper-case hexadecimal, each component rounded to 8 bits.
std::string colorRawValue(const UIColor& color);
// The colour of a "#RRGGBBAA" text; the clear colour for anything else, so a stored value
// from an older format never fails a read.
UIColor colorFromRawValue(std::string_view rawValue);
