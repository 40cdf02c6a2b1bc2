#pragma once
// Stand-ins until their screens land: the per-server tab bar screen and its bounce animation,
// and the app-lock screen's class. Each later subsystem replaces its part: media-server search
// (MediaServerTabBarVC, makeTabBarBounceAnimation) and the app lock (PasswordProtectionVC).

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITabBarController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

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


// The icon bounce of the tab bars: "transform.scale" through 1.0, 1.3, 0.9, 1.0 in 0.3 s, cubic.
std::shared_ptr<CAKeyframeAnimation> makeTabBarBounceAnimation();

// The per-server tab bar screen: its one tab is the server's home (in a navigation controller)
// and a button quits it (clearing "selectedMediaServerId").
class MediaServerTabBarVC : public UITabBarController {
public:
    std::optional<MediaServer> mediaServer;
    void viewDidLoad() override;
    // Nothing for the server shown already; otherwise it becomes current, its id is stored
    // under "selectedMediaServerId" and the home shows it.
    void setMediaServer(const MediaServer& server);

private:
    void showServer();
};

// Registers the "MediaServer" storyboard's "MediaServerTabBarVC".
void registerMediaServerStandInScreens();
