#pragma once
// Stand-ins until the tab screens land: the settings tab's navigation controller of the main
// interface file (recognised by class; the Home, Files and Media-server tabs' are real), the
// per-server tab bar screen and its bounce animation. Each
// later subsystem replaces its part: media-server search (MediaServerTabBarVC,
// makeTabBarBounceAnimation) and settings (SettingsNC).

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITabBarController.h"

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
