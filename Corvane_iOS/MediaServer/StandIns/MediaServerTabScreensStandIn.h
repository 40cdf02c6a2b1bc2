#pragma once
// A stand-in for the Search tab of the server tab bar until the per-server search lands. It holds
// what the tab bar feeds it and shows the server's name; the real screen replaces it under the
// same class name. Main queue only.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>

class MediaServerTabBarVC;

class MediaServerSearchVC : public UIViewController {
public:
    std::optional<MediaServer> mediaServer;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
