#pragma once
// An avatar's round form: the picture drawn opaque into a square of `side` points at `scale`,
// then clipped to a circle (a rounded rectangle whose corner radius is half the side),
// transparent outside. nullptr for an empty picture. Any thread.

#include "Platform/UIKit/UIImage.h"

#include <memory>

std::shared_ptr<UIImage> roundedImage(const UIImage& image, double side, double scale);
