#pragma once
// A video's dynamic range.

enum class ColorRange { sdr = 0, hdr10 = 1, hlg = 2, dolbyVision = 3 };
