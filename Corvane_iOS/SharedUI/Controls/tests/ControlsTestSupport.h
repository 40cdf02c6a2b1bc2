#pragma once
// Helpers of the controls' tests: pixel colour checks and where screenshots go.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

inline bool nearColor(const UIColor& a, const UIColor& b, double tol = 0.04) {
    return std::abs(a.red - b.red) < tol && std::abs(a.green - b.green) < tol &&
           std::abs(a.blue - b.blue) < tol && std::abs(a.alpha - b.alpha) < tol;
}

// The pixel at a point (in points) of an image drawn at `scale`.
inline UIColor pixelAt(const UIImage& image, double x, double y, double scale = 1) {
    auto p = image.pixel(int(x * scale), int(y * scale));
    EXPECT_TRUE(p.has_value()) << "no pixel at " << x << "," << y;
    return p.value_or(UIColor::clear());
}

#define EXPECT_COLOR(actual, expected)                                                                       \
    EXPECT_TRUE(nearColor((actual), (expected)))                                                             \
        << (actual).description() << " vs " << (expected).description()

// build/<dir>/screenshots (LUMORA_BUILD_DIR from CTest), else ./screenshots.
inline std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}
