#pragma once
// The Files tab's navigation controller: the file sources list at its root, the browsers and
// the set-up screens pushed above it. Main queue only.

#include "Platform/UIKit/UINavigationController.h"

#include <memory>

class FilesNC : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
    // With the sources list of the storyboard "Files" as its root.
    static std::shared_ptr<FilesNC> make();
    // Gives the bar the app's appearance (background, title and hairline colours) and tint.
    void viewDidLoad() override;
};
