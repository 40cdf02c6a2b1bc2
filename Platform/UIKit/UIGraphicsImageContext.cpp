/*
 * Gives drawing in points a cairo bitmap to land on: the constructor makes surface and context
 * together or leaves both null, and the drawing methods and image() test cr_ before they touch
 * either.
 */
#include "Platform/UIKit/UIGraphicsImageContext.h"

#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"

#include <cairo.h>

#include <cmath>

UIGraphicsImageContext::UIGraphicsImageContext(CGSize size, bool opaque, double scale)
    : size_(size), scale_(scale) {
    if (!(scale > 0) || !(size.width > 0) || !(size.height > 0)) return;
    // Pixels are whole, so the matrix below uses the rounded counts: 10.4 points at scale 3 give
    // 31 pixels and a factor of 31 / 10.4, which makes the size fill the bitmap exactly.
    const int width = int(std::lround(size.width * scale)), height = int(std::lround(size.height * scale));
    if (width <= 0 || height <= 0) return;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    cr_ = cairo_create(surface_);
    // A new image surface is transparent; an opaque one has no transparency to show.
    if (opaque) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
    }
    cairo_scale(cr_, double(width) / size.width, double(height) / size.height);
}

UIGraphicsImageContext::~UIGraphicsImageContext() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

// Clips add up: cairo_clip intersects with the clip already set, and nothing here widens it again.
void UIGraphicsImageContext::addClip(const UIBezierPath& path) {
    if (!cr_) return;
    cairo_new_path(cr_);
    cairosupport::addPath(cr_, path);
    cairo_clip(cr_);
}

void UIGraphicsImageContext::draw(const UIImage& image, const CGRect& rect) {
    if (!cr_ || image.size().width <= 0 || image.size().height <= 0) return;
    cairo_save(cr_);
    image.impl().draw(cr_, rect, std::nullopt);
    cairo_restore(cr_);
}

std::shared_ptr<UIImage> UIGraphicsImageContext::image() const {
    if (!cr_) return nullptr;
    cairo_surface_flush(surface_);
    // fromBGRA copies the rows, so later drawing leaves an image already taken out unchanged.
    return UIImage::fromBGRA(cairo_image_surface_get_data(surface_), cairo_image_surface_get_width(surface_),
                             cairo_image_surface_get_height(surface_),
                             cairo_image_surface_get_stride(surface_), scale_);
}
