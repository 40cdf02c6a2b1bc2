#pragma once
// What a UIImage holds, for the kit's drawing code.

#include "Platform/UIKit/UIImage.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

struct UIImage::Impl {
    cairo_surface_t* surface = nullptr; // ARGB32, owned; raster images
    RsvgHandle* svg = nullptr;          // owned; vector images
    CGSize size;                        // points
    double scale = 1;
    RenderingMode renderingMode = RenderingMode::automatic;
    std::optional<UIColor> tint;

    Impl() = default;
    Impl(const Impl& o);
    ~Impl();

    // Draws the picture scaled into `rect`; a template picture (or `tint`) fills its shape
    // with `tint` instead of its own colours.
    void draw(cairo_t* cr, const CGRect& rect, const std::optional<UIColor>& tint) const;
};
