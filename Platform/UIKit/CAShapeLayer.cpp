/*
 * Draws a path with an optional fill and stroke and can stroke just a stretch of it. The stroke
 * range comes from the presentation, so animating strokeStart or strokeEnd draws the path
 * progressively, while path, colours and line style come from the model.
 */
#include "Platform/UIKit/CAShapeLayer.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <algorithm>

std::optional<CAValue> CAShapeLayer::modelValue(const std::string& keyPath) const {
    if (keyPath == "strokeStart") return strokeStart;
    if (keyPath == "strokeEnd") return strokeEnd;
    if (keyPath == "lineWidth") return lineWidth;
    // Paths this layer does not know go to the base class, without which opacity or position could
    // not be animated here.
    return CALayer::modelValue(keyPath);
}

void CAShapeLayer::drawContent(cairo_t* cr, const Presentation& p, const UITraitCollection& traits) {
    if (!path || path->isEmpty()) return;
    cairosupport::addPath(cr, *path);
    if (fillColor) {
        cairosupport::setColor(cr, fillColor->resolvedColor(traits));
        // Preserving keeps the path for the stroke, which is drawn over the fill.
        cairo_fill_preserve(cr);
    }
    if (strokeColor && lineWidth > 0 && p.strokeEnd > p.strokeStart) {
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_cap(cr, lineCap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                               : lineCap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
        if (!lineDashPattern.empty()) cairo_set_dash(cr, lineDashPattern.data(), int(lineDashPattern.size()), 0);
        // The dash set here replaces lineDashPattern while part of the path is stroked.
        if (p.strokeStart > 0 || p.strokeEnd < 1) {
            // Partial strokes: a dash that covers the wanted stretch of the flattened path.
            cairo_path_t* flat = cairo_copy_path_flat(cr);
            double length = 0;
            double lastX = 0, lastY = 0, startX = 0, startY = 0;
            // Each element's length counts its header and points, so adding it reaches the next
            // header. Flattening has turned curves into lines, leaving only moves, lines and
            // closes.
            for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
                auto& h = flat->data[i].header;
                if (h.type == CAIRO_PATH_MOVE_TO) {
                    lastX = startX = flat->data[i + 1].point.x, lastY = startY = flat->data[i + 1].point.y;
                } else if (h.type == CAIRO_PATH_LINE_TO) {
                    double x = flat->data[i + 1].point.x, y = flat->data[i + 1].point.y;
                    length += std::hypot(x - lastX, y - lastY), lastX = x, lastY = y;
                } else if (h.type == CAIRO_PATH_CLOSE_PATH) {
                    // Closing draws a line back to the start of the subpath, which counts towards
                    // the length.
                    length += std::hypot(startX - lastX, startY - lastY), lastX = startX, lastY = startY;
                }
            }
            cairo_path_destroy(flat);
            // For a length of 200 and a stroke from 0.25 to 0.75, the dash is 100 on and 201 off,
            // shifted by -50, so ink runs from 50 to 150. The gap exceeds the whole length, so no
            // second dash appears.
            double dashes[2] = {std::max(1e-6, (p.strokeEnd - p.strokeStart) * length), length + 1};
            cairo_set_dash(cr, dashes, 2, -p.strokeStart * length);
        }
        cairosupport::setColor(cr, strokeColor->resolvedColor(traits));
        cairo_stroke_preserve(cr);
    }
    // The preserved path would otherwise join whatever is drawn next.
    cairo_new_path(cr);
}

CGRect CAShapeLayer::drawnContentBounds(const Presentation& p) const {
    if (!path || path->isEmpty()) return p.bounds;
    // Strokes reach half their width past the path, miter joins further: a full width covers
    // the usual joins.
    double reach = strokeColor ? std::max(1.0, lineWidth * 2) : 1.0;
    CGRect ink = path->bounds().insetBy(-reach, -reach);
    const CGRect& b = p.bounds;
    double x0 = std::min(b.minX(), ink.minX()), y0 = std::min(b.minY(), ink.minY());
    return {x0, y0, std::max(b.maxX(), ink.maxX()) - x0, std::max(b.maxY(), ink.maxY()) - y0};
}

void CAShapeLayer::addDrawnState(DrawnState& s) const {
    CALayer::addDrawnState(s);
    s.add(path), s.add(fillColor), s.add(strokeColor), s.add(lineWidth), s.add(strokeStart), s.add(strokeEnd);
    s.add(lineCap), s.add(lineDashPattern);
}
