/*
 * Converts PQ-coded RGB48 rows to opaque 8-bit BGRA through two lookup tables, so that no power
 * function runs per pixel. Each pixel goes from code to linear light by the first table, through
 * the optional primaries matrix, gets one common scale from the filmic curve and leaves through
 * the second table. The tables are built on the first call and only read afterwards.
 */
#include "KZPlayerCore/Output/ToneMapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kReferenceWhiteNits = 100;
constexpr double kPQPeakNits = 10000;
constexpr double kToneMapPeakNits = 1000;
constexpr int kOutputSteps = 1 << 16;

// SMPTE ST 2084's EOTF: code value 0...1 to nits.
double pqToNits(double code) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    double p = std::pow(std::clamp(code, 0.0, 1.0), 1 / m2);
    // Small codes make p - c1 negative, and a fractional power of that would be NaN. Code 1 gives
    // p = 1 and a quotient of 1, hence 10000 nits.
    return kPQPeakNits * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

float hable(float x) {
    constexpr float a = 0.15f, b = 0.50f, c = 0.10f, d = 0.20f, e = 0.02f, f = 0.30f;
    // Subtracting e / f brings the curve to 0 at x = 0.
    return (x * (x * a + b * c) + d * e) / (x * (x * a + b) + d * f) - e / f;
}

struct Tables {
    std::vector<float> linear;   // 16-bit code -> linear light, 1.0 = reference white
    std::vector<uint8_t> coded;  // linear 0...1 in kOutputSteps -> 8-bit BT.1886 code
    float peakCurve = 0;

    // The second table has one entry more than steps, because a value of 1.0 rounds to index
    // 65536.
    Tables() : linear(65536), coded(kOutputSteps + 1) {
        for (int i = 0; i < 65536; ++i) linear[size_t(i)] = float(pqToNits(i / 65535.0) / kReferenceWhiteNits);
        for (int i = 0; i <= kOutputSteps; ++i)
            coded[size_t(i)] = uint8_t(std::lround(255 * std::pow(double(i) / kOutputSteps, 1 / 2.4)));
        peakCurve = hable(float(kToneMapPeakNits / kReferenceWhiteNits));
    }
};

const Tables& tables() {
    static const Tables built;
    return built;
}

// Linear BT.2020 to linear BT.709 (ITU-R BT.2087).
constexpr std::array<float, 9> k2020To709 = {1.660491f,  -0.587641f, -0.072850f, -0.124550f, 1.132900f,
                                             -0.008349f, -0.018151f, -0.100579f, 1.118730f};

} // namespace

void toneMapPQToSDR(const uint8_t* rgb48, size_t sourceStride, bool bt2020, int width, int height, uint8_t* bgra,
                    size_t destinationStride) {
    const Tables& t = tables();
    const float* lin = t.linear.data();
    const uint8_t* coded = t.coded.data();
    auto code = [coded](float v) {
        // The primaries matrix can yield negative components, which would index before the table.
        v = std::clamp(v, 0.0f, 1.0f);
        return coded[int(v * kOutputSteps + 0.5f)];
    };
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(rgb48 + size_t(y) * sourceStride);
        uint8_t* out = bgra + size_t(y) * destinationStride;
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            float r = lin[in[0]], g = lin[in[1]], b = lin[in[2]];
            if (bt2020) {
                const auto& m = k2020To709;
                float r709 = m[0] * r + m[1] * g + m[2] * b;
                float g709 = m[3] * r + m[4] * g + m[5] * b;
                float b709 = m[6] * r + m[7] * g + m[8] * b;
                r = r709, g = g709, b = b709;
            }
            // The floor keeps black from dividing by zero below.
            float signal = std::max({r, g, b, 1e-6f});
            float scale = hable(signal) / t.peakCurve / signal;
            out[0] = code(b * scale);
            out[1] = code(g * scale);
            out[2] = code(r * scale);
            out[3] = 255;
        }
    }
}
