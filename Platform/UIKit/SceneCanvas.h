#pragma once
// A kept picture of a window scene that redraws only what changed. Each update lays the
// windows out and records, per layer drawn, a digest of everything its pixels depend on (its
// look, its content, its place in the drawing order, its ancestors' look and geometry, its
// animations) and the pixels it may ink. Where a record changed, appeared or went, the old
// and the new pixels are damaged; the tree is then drawn again clipped to the damage, leaving
// out the layers that lie wholly outside it. A turn with nothing damaged draws nothing. A new
// size or scale, the first update and a forced one redraw everything. Main thread only.

#include "Platform/UIKit/CGGeometry.h"

#include <cstddef>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
class UIImage;
class UIWindowScene;

class SceneCanvas {
public:
    explicit SceneCanvas(std::shared_ptr<UIWindowScene> scene);
    ~SceneCanvas();
    SceneCanvas(const SceneCanvas&) = delete;
    SceneCanvas& operator=(const SceneCanvas&) = delete;

    struct Frame {
        // The pixel rectangles drawn again (none: the picture did not change).
        std::vector<CGRect> damage;
        // Layers drawn into them.
        size_t layersDrawn = 0;
        bool full = false;
        bool drawn() const { return !damage.empty(); }
    };
    // Brings the picture up to date at `scale` pixels per point; `full` draws it all again.
    Frame update(double scale, bool full = false);

    // The picture (premultiplied ARGB, the scene's size at the last update's scale); null
    // before the first update.
    cairo_surface_t* surface() const;
    // A copy of the picture.
    std::shared_ptr<UIImage> image() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
