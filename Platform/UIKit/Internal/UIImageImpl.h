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
    // The tint draw fills the picture's shape with, if any.
    std::optional<UIColor> tintFor(const std::optional<UIColor>& tint) const;
    // Where draw would paint a kept raster of a vector picture in its own colours: a new
    // reference to it, with the device pixel its (0, 0) goes to. Null otherwise.
    cairo_surface_t* keptRaster(cairo_t* cr, const CGRect& rect, const std::optional<UIColor>& tint,
                                double& left, double& top) const;
};
