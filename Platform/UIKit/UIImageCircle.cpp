#include "Platform/UIKit/UIImageCircle.h"

#include "Platform/UIKit/Internal/UIImageImpl.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

std::shared_ptr<UIImage> circledImage(const UIImage& picture, double side, double screenScale) {
    const CGSize from = picture.size();
    if (!(side > 0) || !(screenScale > 0) || from.width <= 0 || from.height <= 0) return nullptr;
    const int square = int(std::lround(side * screenScale));
    if (square <= 0) return nullptr;
    auto opaque = UIImage::filledBGRA(
        square, square,
        [&](uint8_t* pixels, int stride) {
            cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, square, square, stride);
            cairo_t* cr = cairo_create(target);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            picture.impl().draw(cr, {0, 0, double(square), double(square)}, std::nullopt);
            cairo_destroy(cr);
            cairo_surface_flush(target);
            cairo_surface_destroy(target);
            return true;
        },
        screenScale);
    if (!opaque) return nullptr;
    const double scale = picture.scale() > 0 ? picture.scale() : 1;
    const int round = int(std::lround(side * scale));
    if (round <= 0) return nullptr;
    return UIImage::filledBGRA(
        round, round,
        [&](uint8_t* pixels, int stride) {
            cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, round, round, stride);
            cairo_t* cr = cairo_create(target);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            // A rounded rectangle whose radius is half the shorter side: the inscribed circle.
            cairo_arc(cr, round / 2.0, round / 2.0, round / 2.0, 0, 2 * M_PI);
            cairo_clip(cr);
            opaque->impl().draw(cr, {0, 0, double(round), double(round)}, std::nullopt);
            cairo_destroy(cr);
            cairo_surface_flush(target);
            cairo_surface_destroy(target);
            return true;
        },
        scale);
}
