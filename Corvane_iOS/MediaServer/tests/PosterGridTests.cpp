// The one poster-tile rule of the app's grids: columns and gaps per device, orientation and
// window share, and never fewer than one column however narrow the window.
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PosterGrid, ColumnsAndSizesPerDeviceOrientationAndWindowShare) {
    struct Case {
        const char* name;
        double width;
        bool pad, landscape;
        double ratio;
        long columns, gaps;
    };
    const Case cases[] = {
        {"phone portrait", 390, false, false, 1, 3, 2},
        {"phone landscape", 844, false, true, 1, 3, 2},
        {"phone ignores a share", 390, false, false, 0.5, 3, 2},
        {"tablet portrait", 820, true, false, 1, 6, 5},
        {"tablet landscape", 1180, true, true, 1, 8, 7},
        {"tablet half portrait", 410, true, false, 0.5, 3, 3},  // 2.5 gaps round away from zero
        {"tablet half landscape", 590, true, true, 0.5, 4, 4},  // 3.5 gaps
        {"tablet two thirds landscape", 787, true, true, 2.0 / 3, 5, 5},
        {"desktop sliver", 300, true, true, 0.06, 1, 0},        // 0.48 columns would be none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = posterGridLayout(c.width, c.pad, c.landscape, c.ratio);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.gaps, c.gaps);
        const double w = std::floor((c.width - 40 - 12.0 * c.gaps) / c.columns);
        EXPECT_EQ(layout.itemSize.width, w);
        EXPECT_DOUBLE_EQ(layout.itemSize.height, w * 1.9);
        // The row fits the grid's insets and spacing.
        EXPECT_LE(40 + c.columns * w + 12.0 * (c.columns - 1), c.width);
    }
}

TEST(PosterGrid, ANarrowWindowStillGetsAFiniteTileOfOnePoint) {
    // Under a twelfth of the screen on a tablet in portrait: no columns by the rounding alone.
    auto layout = posterGridLayout(60, true, false, 1.0 / 13);
    EXPECT_EQ(layout.columns, 1);
    EXPECT_TRUE(std::isfinite(layout.itemSize.width));
    EXPECT_EQ(layout.itemSize.width, 20);
    auto tiny = posterGridLayout(30, false, false, 1);
    EXPECT_EQ(tiny.itemSize.width, 1) << "never zero or negative";
    EXPECT_DOUBLE_EQ(tiny.itemSize.height, 1.9);
}

} // namespace
