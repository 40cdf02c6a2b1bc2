#pragma once
// Stand-ins for the Favourites and Search tabs of the server tab bar until the favourites list
// and the per-server search land. They hold what the tab bar feeds them and show the server's
// name; the real screens replace them under the same class names. Main queue only.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>

class MediaServerTabBarVC;

class MediaServerFavoriteVC : public UIViewController {
public:
    std::optional<MediaServer> mediaServer;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    bool hasLoad = false;
    // How often the bar was set up for a server (the tab bar asks after a switch).
    int setupNavigationBarCount = 0;
    void viewDidLoad() override;
    void setupNavigationBar();
};

class MediaServerSearchVC : public UIViewController {
public:
    std::optional<MediaServer> mediaServer;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
