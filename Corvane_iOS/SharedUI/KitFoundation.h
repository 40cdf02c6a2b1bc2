#pragma once
// What the UI kit needs of the app foundation that the foundation does not offer yet: the main
// window, and reading and requesting orientations. Stand-in until the app foundation's
// application delegate (mainWindow) and its orientation helpers land; they then replace these
// three functions and callers switch over.

#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <memory>

class UIWindow;

namespace KitFoundation {

// The first window, in the scene's window order, of the first connected window scene whose
// level is the normal level; nullptr when there is none.
std::shared_ptr<UIWindow> mainWindow();

// The device orientation from the first window scene's interface orientation (portrait 1 → 1,
// upside-down 2 → 2, landscape-right 3 → 4, landscape-left 4 → 3, other → 0), or the device's
// own when no scene is connected.
UIDeviceOrientation currentDeviceOrientation();

// Asks the first window scene for a geometry update to `mask` (errors ignored).
void requestOrientation(UIInterfaceOrientation orientation, unsigned mask);

} // namespace KitFoundation
