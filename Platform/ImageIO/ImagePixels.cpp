/*
 * Draws a picture onto an opaque black cairo surface and copies the result out as tightly packed
 * rows.
 */
#include "Platform/ImageIO/ImagePixels.h"

#include "Platform/UIKit/Internal/UIImageImpl.h"

#include <cstring>

std::optional<ImagePixels> ImagePixels::of(const UIImage& image) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    if (width <= 0 || height <= 0) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through the surface's status, not a null pointer, and even a failed
    // surface has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    image.impl().draw(cr, {0, 0, double(width), double(height)}, std::nullopt);
    cairo_destroy(cr);
    // Drawing must be finished and flushed before the surface's memory is read directly.
    cairo_surface_flush(surface);
    ImagePixels out;
    out.width = width;
    out.height = height;
    out.bgra.resize(static_cast<size_t>(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo may pad its rows, so they are copied one at a time, each losing whatever lies beyond
    // width * 4 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.bgra.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    cairo_surface_destroy(surface);
    return out;
}
