#pragma once
// A picture's pixels as the encoders take them: 8-bit B, G, R, A, rows packed, drawn over
// black so that the result is opaque (JPEG and GIF frames have no transparency here).

#include <optional>
#include <vector>

class UIImage;

struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgra;

    // At the image's pixel size; none for an empty picture.
    static std::optional<ImagePixels> of(const UIImage& image);
};
