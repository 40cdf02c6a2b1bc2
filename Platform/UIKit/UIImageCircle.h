#pragma once
// A picture as a round badge (a server's picture in a menu): drawn opaque into a square of
// `side` points at `screenScale`, then clipped to the circle inside that square on a
// transparent ground at the picture's own scale.

#include "Platform/UIKit/UIImage.h"

#include <memory>

// nullptr for an empty picture or side.
std::shared_ptr<UIImage> circledImage(const UIImage& picture, double side, double screenScale);
