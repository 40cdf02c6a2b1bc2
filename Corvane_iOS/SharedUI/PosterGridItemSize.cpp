/*
 * Works out the size of a poster tile. posterGridItemSize gathers the inputs from the live view,
 * device and window, and posterGridLayout turns them into numbers without reading any UI state.
 */
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

PosterGridLayout posterGridLayout(double gridWidth, bool pad, bool landscape, double widthRatio) {
    const double r = pad ? widthRatio : 1;
    const double c = pad ? (landscape ? 8 : 6) : 3;
    const double g = pad ? (landscape ? 7 : 5) : 2;
    PosterGridLayout out;
    // std::lround rounds halves away from zero.
    out.columns = std::lround(r * c);
    // Scaled and rounded apart from the columns: a portrait tablet at ratio 0.5 gets 3 columns,
    // and 2.5 gaps round to 3.
    out.gaps = std::lround(r * g);
    // A window too narrow for one column still gets one tile a row; the gaps keep their count.
    out.columns = std::max<long>(out.columns, 1);
    // Rounding down keeps the row within the grid: a 390-point phone gives (390 - 40 - 24) / 3 =
    // 108.67, so 108 wide and 205.2 high.
    const double width =
        std::max(1.0, std::floor((gridWidth - 40 - 12 * static_cast<double>(out.gaps)) / static_cast<double>(out.columns)));
    out.itemSize = {width, width * 1.9};
    return out;
}

CGSize posterGridItemSize(const UIView& view) {
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    double ratio = 1;
    if (pad)
        if (auto window = KitFoundation::mainWindow()) {
            const double screen = UIScreen::main()->bounds().width();
            // Without a window or a screen width the ratio stays 1, which also avoids dividing by
            // zero.
            if (screen > 0) ratio = window->frame().width() / screen;
        }
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    return posterGridLayout(view.frame().width(), pad, landscape, ratio).itemSize;
}
