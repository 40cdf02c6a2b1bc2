#pragma once
// The GIF size choices of the capture settings ("GifRES" stores the pixel width). A plain value.

#include <array>
#include <optional>
#include <string>

enum class GifResolution : int { GIF_144P = 0, GIF_240P = 1, GIF_360P = 2, GIF_480P = 3 };

namespace GifResolutions {

inline constexpr std::array<GifResolution, 4> allCases = {GifResolution::GIF_144P, GifResolution::GIF_240P,
                                                          GifResolution::GIF_360P, GifResolution::GIF_480P};

// None outside 0 to 3.
inline std::optional<GifResolution> fromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<GifResolution>(rawValue);
}

inline constexpr int pixelSize(GifResolution resolution) {
    constexpr int sizes[] = {144, 240, 360, 480};
    return sizes[static_cast<int>(resolution)];
}

// "144p", "240p", ...
inline std::string description(GifResolution resolution) { return std::to_string(pixelSize(resolution)) + "p"; }

} // namespace GifResolutions
