#pragma once
// Vector pictures rasterised where they land on the pixel grid, kept for the next draw. Filling
// an SVG document's shapes (its gradients above all) costs far more than composing its pixels,
// and a grid draws the same few pictures in every tile of every frame. A kept raster is found
// again only for the same document at the same size, scale and sub-pixel phase, so it holds
// exactly the pixels a new rasterisation would make; a tint is applied when composing, never
// kept. The least recently drawn go first once the rasters held pass a byte limit.
// Thread-safe (drawing is on the main thread, image redraws may run on others).

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstddef>

namespace vectorimagecache {

// Where a document lands: its viewport is `width` x `height` user units, scaled by `scaleX`,
// `scaleY` to device pixels, its origin `phaseX`, `phaseY` (in [0, 1)) past the pixel it
// starts in.
struct Placement {
    double width = 0, height = 0;
    double scaleX = 1, scaleY = 1;
    double phaseX = 0, phaseY = 0;
    // The raster's size: whole pixels from the one the origin lies in to the one the far
    // corner lies in.
    int pixelWidth() const;
    int pixelHeight() const;
};

// The document's pixels for `placement` (premultiplied ARGB, the raster's size, its (0, 0)
// the pixel the origin lies in): a new reference the caller destroys, kept from an earlier
// draw or made now. Null when the raster could not be made.
cairo_surface_t* rasterised(RsvgHandle* svg, const Placement& placement);

// How many rasters have been made so far (documents filled, not found among those kept).
size_t rasterisations();
// The bytes of pixels kept now.
size_t bytesKept();
// The most bytes kept (0: nothing is kept, every draw rasterises anew). Lowering it lets the
// least recently drawn go at once.
size_t byteLimit();
void setByteLimit(size_t bytes);

} // namespace vectorimagecache
