#pragma once
// Fills and pictures beyond the basic ones: a linear gradient, a stroked rounded outline and
// a picture stretched to its frame. Main thread only.

#include "Platform/Declarative/View.h"

#include <memory>
#include <vector>

class UIImage;

// Colours spread evenly from `start` to `end` (unit points of the view); takes all the space
// offered.
AnyView LinearGradient(std::vector<UIColor> colors, CGPoint start, CGPoint end);
// The outline of a rounded rectangle filling the space offered; takes no touches.
AnyView StrokedRoundedRectangle(double cornerRadius, UIColor color, double lineWidth);
// A picture stretched to the whole space offered, its aspect ratio not kept.
AnyView StretchedImage(std::shared_ptr<UIImage> image);
