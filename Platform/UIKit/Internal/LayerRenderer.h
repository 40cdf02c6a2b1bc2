#pragma once
// Draws a layer tree with cairo: presentation values at one clock time, colours resolved
// with the traits of the nearest owning view.

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <cairo.h>

namespace layerrenderer {

// Draws `layer` and its sublayers; the context's current transform is the layer's
// superlayer space (or the root space for a root layer).
void render(cairo_t* cr, CALayer& layer, double now, const UITraitCollection& traits);

} // namespace layerrenderer
