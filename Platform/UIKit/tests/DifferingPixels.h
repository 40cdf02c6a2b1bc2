#pragma once
// The count of 32-bit pixels that differ between two image surfaces of one size; -1 when their
// sizes differ.

#include <cairo.h>

#include <cstdint>

inline int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                     y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                     y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x)
            differing += ra[x] != rb[x];
    }
    return differing;
}
