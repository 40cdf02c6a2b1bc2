#pragma once
// The Preferences tab's navigation controller, with the settings root at its root. It gives
// its bar the app's look. Main queue only.

#include "Platform/UIKit/UINavigationController.h"

#include <memory>

class SettingsNC : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
    // With the settings root of the storyboard "Settings".
    static std::shared_ptr<SettingsNC> make();
    void viewDidLoad() override;
};
