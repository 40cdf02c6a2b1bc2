#pragma once
// The Trakt user's avatar for the settings screens: fetched through the shared image downloader
// (whose request modifier keeps media servers' tokens on their own origins) and decoded.

#include "Platform/UIKit/UIImage.h"

#include <functional>
#include <memory>
#include <string>

// Hands the picture to `done` on the main queue; a failed load or bytes that are no image are
// logged and call nothing. The address comes from Trakt's answer, so only a web address is
// loaded: the downloader reads file addresses straight from this device's disk.
void loadTraktAvatar(const std::string& address, std::function<void(std::shared_ptr<UIImage>)> done);
