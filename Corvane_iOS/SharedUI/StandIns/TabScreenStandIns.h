#pragma once
// Stand-ins until the tab screens land: the settings tab's navigation controller of the main
// interface file (recognised by class; the Home, Files and Media-server tabs' are real) and
// the app-lock screen's class, both replaced by the settings (SettingsNC, PasswordProtectionVC).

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
// The passcode screen's contract as the app lock uses it (settings replace the stand-in).
class PasswordProtectionVC : public UIViewController {
public:
    enum class VerifyType { EnterApp, EnterPrivacyFolder, ShowPrivacyFolders };
    bool isSetup = false;
    bool isModify = false;
    VerifyType verifyType = VerifyType::EnterApp;
    // Hears true once the passcode or biometrics were accepted, false on a failed try.
    std::function<void(bool)> verifyResult;
    // Hears the user leave without a passcode.
    std::function<void()> cancelled;
    int biometricsEvaluations = 0;
    void evaluateBiometrics() { ++biometricsEvaluations; }
};
