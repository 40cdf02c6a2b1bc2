#pragma once
// The server menu of a server's tabs: one entry per saved server in the store's order, Plex
// included, with the type icon, replaced by the server's own picture as a 30-point round badge
// once it arrived; the current server is checked. Main queue.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>
#include <memory>
#include <optional>

std::shared_ptr<UIMenu> makeMediaServerSwitchMenu(const std::optional<UUID>& current,
                                                  std::function<void(const MediaServer&)> choose, double screenScale);
