#pragma once
// What FFmpeg's own chain shows an HDR10 or an SDR fixture as on an SDR display, and the
// comparison of an engine's drawn picture with it: the same for the core and the mpv engine.

#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct ToneMapCase {
    const char* name;
    bool hdr;
    std::string filters; // what ffmpeg shows the picture as on an SDR display
};

inline std::vector<ToneMapCase> toneMapCases() {
    return {
        {"HDR10", true,
         "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0:peak=10,"
         "zscale=t=bt709:m=bt709:r=full,format=gbrp"},
        {"SDR BT.709", false, "scale=in_color_matrix=bt709:in_range=tv"},
    };
}

// The first picture as 8-bit RGB by an ffmpeg filter chain.
inline std::string toneMapReferenceRGB(const std::string& path, const std::string& filters) {
    auto r = Subprocess::run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-vf",
                              filters + ",format=rgb24", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// `drawn(x, y)` gives a pixel's red, green and blue (0...255). The patches match; the bars'
// edges differ by chroma upsampling and are few.
template <class Drawn>
void expectDrawnLikeReference(const std::string& reference, int width, int height, Drawn drawn) {
    ASSERT_EQ(reference.size(), size_t(width) * height * 3);
    std::vector<int> differences;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<int, 3> colour = drawn(x, y);
            const auto* ref = reinterpret_cast<const uint8_t*>(reference.data()) + (size_t(y) * width + x) * 3;
            int worst = 0;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(colour[k] - int(ref[k])));
            differences.push_back(worst);
        }
    std::sort(differences.begin(), differences.end());
    const size_t n = differences.size();
    EXPECT_LE(differences[n / 2], 2);
    EXPECT_LE(differences[n * 9 / 10], 6);
}
