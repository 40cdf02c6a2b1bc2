#pragma once
// Drawing a picture with a blend mode into a cairo context, for views that composite their own
// content (an image used as a mask for a fill, for example). Main thread only.

#include "Platform/UIKit/CGGeometry.h"

typedef struct _cairo cairo_t;
class UIImage;

enum class CGBlendMode {
    normal,
    multiply,
    screen,
    sourceIn,
    sourceOut,
    sourceAtop,
    destinationOver,
    destinationIn,
    destinationOut,
    destinationAtop,
    clear,
    copy
};

// Draws `image` scaled into `rect` onto what the context already holds, combined by `mode`
// at `alpha`. The operation reaches only `rect`: destinationIn keeps what lies under the
// picture's opaque parts and clears the rest of the rectangle, nothing outside it.
void drawImage(cairo_t* cr, const UIImage& image, const CGRect& rect, CGBlendMode mode, double alpha = 1);
