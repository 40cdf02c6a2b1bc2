#pragma once
// Escape as the back button of the media-server screens.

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

// Escape pops `screen` when it is the top of a navigation stack of more than one.
UIKeyCommand escapeGoesBack(const UIViewController& screen);
