#pragma once
// The UI kit's interface files, written as builders: one nib per alert-like view (named after
// its class). The main storyboard with the tab-bar root knows every tab, so the launch registers
// it (App/Launch/AppInterfaceFiles.h). registerKitInterfaceFiles() is idempotent; loadFromNib
// and the app's start call it.

#include "Platform/UIKit/CGGeometry.h"

void registerKitInterfaceFiles();

// The size a nib's root view is drawn at: the screen of the first scene (a phone's when none).
CGSize interfaceCanvasSize();
