#pragma once
// The item menu of the list screens (the search over all servers, a server's search and its
// favourites), said once. A screen hands over the item's clients and the edits of its own
// list; the menu runs each entry's server calls (MediaServerItemActions) and asks for an edit
// only once the server took the change. The edits find the item by its id where the screen
// keeps it now, so a list that changed under the menu (a new search, another deletion) never
// has the wrong tile edited. Main queue.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>
#include <memory>
#include <string>

class UIViewController;

struct MediaServerListMenuHost {
    std::weak_ptr<UIViewController> screen; // presenter; a step stops once the screen has gone
    MediaServerClients clients;
    bool favouritesList = false; // the reduced entries; removing a favourite removes the tile
    // Changes the item with this id and refreshes its tile; nothing when it has gone.
    std::function<void(const std::string& itemId, const std::function<void(MediaServerItem&)>& change)> changeItem;
    // Removes the item with this id with its tile (and whatever the screen removes with it).
    std::function<void(const std::string& itemId)> removeItem;
    // The version choice for a full item of several versions.
    std::function<void(const MediaServerItem& full)> selectVersionToDownload;
};

// The menu for `item` as it is now; empty when no entry applies.
std::shared_ptr<UIMenu> makeListItemMenu(const MediaServerItem& item, MediaServerListMenuHost host);
