#pragma once
// Helpers of the subtitle parsers and the video frame processor.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Seconds of a SubRip time code such as "00:01:02,500" (hours only when the text has three or
// more ":"-separated parts). A field that cannot be read counts as 0; never fails.
double parseSubRipTimeCode(std::string_view text);

// One character per byte, the byte's value as its code point (ISO 8859-1), as UTF-8 text.
std::string textFromBytes(const std::vector<uint8_t>& bytes);
