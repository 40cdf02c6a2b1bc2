// Row sizes by device, orientation and the window's share of the screen.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

// Works out how wide and tall the tiles of a home row are and how far apart they sit.
// sectionMetrics is pure arithmetic on its arguments, while currentWidthRatio and isLandscape read
// the live window and orientation in the form it takes. invalidateCollectionLayout makes the
// collection view lay out again after such an input or the rows change.
HomeSectionMetrics HomeVC::sectionMetrics(std::optional<MediaDisplayType> displayType, bool pad, bool landscape,
                                          double widthRatio) {
    if (!displayType) return {1, 6, 1, false};
    double columns = 0;
    HomeSectionMetrics metrics;
    if (*displayType == MediaDisplayType::recentlyPlayed) {
        columns = pad ? (landscape ? 4.2 : 3.0) : 1.2;
        metrics.interGroupSpacing = 16;
        metrics.heightRatio = 89.0 / 124.0;
        metrics.groupPaging = true;
    } else if (rawValue(*displayType) <= rawValue(MediaDisplayType::favorite)) {
        columns = pad ? (landscape ? 10 : 8) : 4;
        metrics.interGroupSpacing = 12;
        metrics.heightRatio = 87.0 / 44.0;
    } else {
        columns = pad ? (landscape ? 3.6 : 2.4) : 1.1;
        metrics.interGroupSpacing = 12;
        metrics.heightRatio = 0.4;
    }
    // A zero or negative ratio counts as a full-width window, which keeps the division below
    // finite.
    const double w = widthRatio > 0 ? widthRatio : 1;
    // Dividing by the ratio keeps a tile's width in points steady when the window shrinks: 4.2
    // columns give 0.238 of a full window and 0.476 of a half-width one.
    metrics.groupWidthFraction = 1 / (w * columns);
    return metrics;
}

double HomeVC::currentWidthRatio() {
    if (UIDevice::current().userInterfaceIdiom() != UIUserInterfaceIdiom::pad) return 1;
    auto window = KitFoundation::mainWindow();
    const double screen = UIScreen::main()->bounds().width();
    if (!window || screen <= 0) return 1;
    return window->bounds().width() / screen;
}

bool HomeVC::isLandscape() {
    const auto& scenes = UIApplication::shared().connectedScenes();
    if (!scenes.empty() && scenes.front()) {
        auto orientation = scenes.front()->interfaceOrientation();
        return orientation == UIInterfaceOrientation::landscapeLeft || orientation == UIInterfaceOrientation::landscapeRight;
    }
    // Without a connected scene the device's own attitude decides, and lying flat counts as not
    // landscape.
    auto orientation = UIDevice::current().orientation();
    return orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
}

void HomeVC::invalidateCollectionLayout() {
    if (mediaCollectionView) mediaCollectionView->collectionViewLayout().invalidateLayout();
}
