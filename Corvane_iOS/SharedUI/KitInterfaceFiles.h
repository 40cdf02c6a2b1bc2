#pragma once
// The UI kit's interface files, written as builders: one nib per alert-like view (named after
// its class) and the main storyboard with the tab-bar root. registerKitInterfaceFiles() is
// idempotent; loadFromNib and the app's start call it.

#include "Platform/UIKit/CGGeometry.h"

void registerKitInterfaceFiles();

// The size a nib's root view is drawn at: the screen of the first scene (a phone's when none).
CGSize interfaceCanvasSize();
