#pragma once
// A stand-in until the combined search over all servers lands: it keeps the fields it was given
// and shows what it is; the real screen replaces it under the same storyboard identifier.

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

class MediaServerCombinedSearchVC : public UIViewController {
public:
    std::vector<MediaServer> mediaServers;
    bool inMediaServer = false;
    void viewDidLoad() override;
};

// Escape pops `screen` when it is the top of a navigation stack of more than one.
UIKeyCommand escapeGoesBack(const UIViewController& screen);
