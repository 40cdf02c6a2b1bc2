/*
 * Answers window and orientation questions from the first connected scene, except that
 * mainWindow() asks the app's scene state first. With no scene to ask, the functions fall back to
 * a null window, the device's own orientation, or no request at all.
 */
#include "Corvane_iOS/SharedUI/KitFoundation.h"

#include "Corvane_iOS/SharedUI/AppSceneState.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace KitFoundation {

std::shared_ptr<UIWindow> mainWindow() {
    // The app's own answer: the normal-level window of the scene its scene delegate connected.
    if (auto app = AppSceneState::shared()) return app->mainWindow();
    // Without the app's delegate (the kit on its own): the first connected scene's.
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return nullptr;
    for (auto& w : scenes.front()->windows())
        if (w->windowLevel == UIWindowLevel::normal) return w;
    // A scene with windows at other levels only yields none, rather than a window that floats
    // above the app's content.
    return nullptr;
}

UIDeviceOrientation currentDeviceOrientation() {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return UIDevice::current().orientation();
    switch (scenes.front()->interfaceOrientation()) {
    case UIInterfaceOrientation::portrait: return UIDeviceOrientation::portrait;
    case UIInterfaceOrientation::portraitUpsideDown: return UIDeviceOrientation::portraitUpsideDown;
    // Left and right swap because UIKit names them from opposite views: when the device is turned
    // to its left, the interface has to turn right to stay upright.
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
