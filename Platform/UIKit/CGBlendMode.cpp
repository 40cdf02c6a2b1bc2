#include "Platform/UIKit/CGBlendMode.h"

#include "Platform/UIKit/Internal/UIImageImpl.h"

namespace {

cairo_operator_t operatorFor(CGBlendMode mode) {
    switch (mode) {
    case CGBlendMode::normal:
        return CAIRO_OPERATOR_OVER;
    case CGBlendMode::multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case CGBlendMode::screen:
        return CAIRO_OPERATOR_SCREEN;
    case CGBlendMode::sourceIn:
        return CAIRO_OPERATOR_IN;
    case CGBlendMode::sourceOut:
        return CAIRO_OPERATOR_OUT;
    case CGBlendMode::sourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case CGBlendMode::destinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case CGBlendMode::destinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case CGBlendMode::destinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case CGBlendMode::destinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case CGBlendMode::clear:
        return CAIRO_OPERATOR_CLEAR;
    case CGBlendMode::copy:
        return CAIRO_OPERATOR_SOURCE;
    }
    return CAIRO_OPERATOR_OVER;
}

} // namespace

void drawImage(cairo_t* cr, const UIImage& image, const CGRect& rect, CGBlendMode mode, double alpha) {
    // The picture is drawn into a group of its own first: vector pictures draw with several
    // operations, and only their finished result may be combined with the target.
    cairo_save(cr);
    cairo_push_group(cr);
    image.impl().draw(cr, rect, std::nullopt);
    cairo_pattern_t* picture = cairo_pop_group(cr);
    // Like the platform, the operation reaches only the picture's rectangle (cairo's
    // destination modes would otherwise clear everything outside it).
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_set_source(cr, picture);
    cairo_set_operator(cr, operatorFor(mode));
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
}
