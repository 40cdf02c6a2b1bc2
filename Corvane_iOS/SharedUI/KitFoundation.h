#pragma once
// What the UI kit needs of the app foundation: the main window (the application delegate's),
// and reading and requesting orientations (stand-ins until callers switch to the app
// foundation's orientation helpers).

#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <memory>

class UIWindow;

namespace KitFoundation {

// AppSceneState::mainWindow() in the app. Where the app's delegate is not running (the kit's own
// tests), the first normal-level window of the first connected scene; nullptr when none.
std::shared_ptr<UIWindow> mainWindow();

// The device orientation from the first window scene's interface orientation (portrait 1 → 1,
// upside-down 2 → 2, landscape-right 3 → 4, landscape-left 4 → 3, other → 0), or the device's
// own when no scene is connected.
UIDeviceOrientation currentDeviceOrientation();

// Asks the first window scene for a geometry update to `mask` (errors ignored).
void requestOrientation(UIInterfaceOrientation orientation, unsigned mask);

} // namespace KitFoundation
