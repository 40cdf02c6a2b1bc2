#pragma once
// The media-server tab's navigation controller: the server list at its root, its side screens
// pushed above it. Main queue only.

#include "Platform/UIKit/UINavigationController.h"

#include <memory>

class MediaServerNC : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
    // With the server list of the storyboard "MediaServer" as its root.
    static std::shared_ptr<MediaServerNC> make();
    void viewDidLoad() override;
};

// Registers the storyboard "MediaServer" (list, add form, combined search, tab bar) and the
// cells' nibs; idempotent.
void registerMediaServerInterfaceFiles();
// The nibs of the additional-part tile, the suggestion row and the playlist picker.
void registerMediaServerSmallViewNibs();
