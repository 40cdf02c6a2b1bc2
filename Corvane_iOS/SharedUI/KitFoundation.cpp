#include "Corvane_iOS/SharedUI/KitFoundation.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace KitFoundation {

std::shared_ptr<UIWindow> mainWindow() {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return nullptr;
    for (auto& w : scenes.front()->windows())
        if (w->windowLevel == UIWindowLevel::normal) return w;
    return nullptr;
}

UIDeviceOrientation currentDeviceOrientation() {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return UIDevice::current().orientation();
    switch (scenes.front()->interfaceOrientation()) {
    case UIInterfaceOrientation::portrait: return UIDeviceOrientation::portrait;
    case UIInterfaceOrientation::portraitUpsideDown: return UIDeviceOrientation::portraitUpsideDown;
    case UIInterfaceOrientation::landscapeRight: return UIDeviceOrientation::landscapeLeft;
    case UIInterfaceOrientation::landscapeLeft: return UIDeviceOrientation::landscapeRight;
    default: return UIDeviceOrientation::unknown;
    }
}

void requestOrientation(UIInterfaceOrientation, unsigned mask) {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return;
    scenes.front()->requestGeometryUpdate(mask, [](const NSError&) {});
}

} // namespace KitFoundation
