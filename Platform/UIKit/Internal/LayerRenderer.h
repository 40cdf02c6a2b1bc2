#pragma once
// Draws a layer tree with cairo: presentation values at one clock time, colours resolved
// with the traits of the nearest owning view.

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <cairo.h>

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

struct CAVideoPicture;

namespace layerrenderer {

// A video picture left to the host: the tree leaves `target` clear for it.
struct VideoPlacement {
    std::shared_ptr<const CAVideoPicture> picture;
    int x = 0, y = 0, width = 0, height = 0;                  // target pixels it fills
    double sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;  // the part of the picture shown there
};

// While one lives on the (main) thread, video pictures drawn upright and unblended go into
// `placements` instead of being drawn; others are drawn as images as usual.
class VideoCollector {
public:
    explicit VideoCollector(std::vector<VideoPlacement>& placements);
    ~VideoCollector();
    VideoCollector(const VideoCollector&) = delete;
    VideoCollector& operator=(const VideoCollector&) = delete;
};

// While one lives on the (main) thread, layers in `skipped` are left out with their sublayers
// (they lie outside the part being redrawn), and every layer drawn is counted in `drawn`.
class Culling {
public:
    Culling(const std::unordered_set<const CALayer*>& skipped, size_t& drawn);
    ~Culling();
    Culling(const Culling&) = delete;
    Culling& operator=(const Culling&) = delete;
};

// While one lives on the (main) thread, what the roots would draw before the last layer whose
// opaque background covers the whole clip of `cr` is left out: nothing of it could be seen.
// The context's transform is the roots' space, as for render. Layers in a group, a picture
// left to the host, a turned or clipped cover end the search for a cover.
class Occlusion {
public:
    // The roots in drawing order, each with the traits render is given for it.
    Occlusion(cairo_t* cr, const std::vector<std::pair<CALayer*, UITraitCollection>>& roots, double now);
    ~Occlusion();
    Occlusion(const Occlusion&) = delete;
    Occlusion& operator=(const Occlusion&) = delete;
    // Whether a layer covers the clip: the ground under the roots need not be painted.
    bool covers() const { return covers_; }

private:
    bool covers_ = false;
};

// Where drawing `layer` alone (not its sublayers) may leave ink, in its own coordinates:
// its bounds, contents placed past them, its content's own reach and its shadow.
CGRect inkBounds(const CALayer& layer, const CALayer::Presentation& p);

// How many pictures drawn on this thread so far had their pixels over a known ground copied
// from their composition over its colour instead of blended there.
size_t picturesCopiedOverGround();

// Draws `layer` and its sublayers; the context's current transform is the layer's
// superlayer space (or the root space for a root layer).
void render(cairo_t* cr, CALayer& layer, double now, const UITraitCollection& traits);

} // namespace layerrenderer
