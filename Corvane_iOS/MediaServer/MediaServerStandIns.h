#pragma once
// Stand-ins until the media-server detail and search screens land: the combined search and an
// item's detail page. Each keeps the fields it was given and
// shows what it is; the real screens replace them under the same storyboard identifiers.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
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

enum class MediaServerDetailStateChangedType { watched, favorite };

// An item's detail page: keeps what the opener gave it and shows the item's name; a test
// reports a change through stateChanged as the real page does after a mark changed.
class MediaServerItemDetailVC : public UIViewController {
public:
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::optional<MediaServerItem> mediaServerItem;
    MediaServerType mediaServerType = MediaServerType::Emby;
    std::function<void(MediaServerDetailStateChangedType)> stateChanged;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;
};

// Escape pops `screen` when it is the top of a navigation stack of more than one.
UIKeyCommand escapeGoesBack(const UIViewController& screen);
