#pragma once
// Stand-ins until the tab screens land: the settings tab's navigation controller of the main
// interface file (recognised by class; the Home, Files and Media-server tabs' are real), which
// the settings replace (SettingsNC).

#include "Platform/UIKit/UINavigationController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A placeholder screen: its title and a line saying what will be here.
class PlaceholderScreenVC : public UIViewController {
public:
    PlaceholderScreenVC(std::string titleKey, std::string note);
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::string titleKey_;
    std::string note_;
};

class SettingsNC : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
};
