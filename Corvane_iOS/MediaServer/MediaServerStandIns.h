#pragma once
// Stand-ins until the media-server detail and search screens land: the add and edit form of an
// Emby, Jellyfin or fnOS server and the combined search. Each keeps the fields it was given and
// shows what it is; the real screens replace them under the same storyboard identifiers.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MediaServerAddVC : public UIViewController {
public:
    MediaServerType type = MediaServerType::Emby;
    std::optional<MediaServer> mediaServer;
    bool isEdit = false;
    void viewDidLoad() override;
};

class MediaServerCombinedSearchVC : public UIViewController {
public:
    std::vector<MediaServer> mediaServers;
    bool inMediaServer = false;
    void viewDidLoad() override;
};

class MediaServerCombinedSearchNC : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
};

// Escape pops `screen` when it is the top of a navigation stack of more than one.
UIKeyCommand escapeGoesBack(const UIViewController& screen);
