#pragma once
// Cairo and pango helpers shared by the kit's drawing code. Only .cpp files of the kit
// include this; headers keep cairo and pango out of their includers.

#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

namespace cairosupport {

void addPath(cairo_t* cr, const UIBezierPath& path);
void setColor(cairo_t* cr, const UIColor& resolved);

struct TextStyle {
    UIFont font;
    UIColor color = UIColor::black();
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreak = NSLineBreakMode::byTruncatingTail;
    int numberOfLines = 1; // 0: unlimited
    // Bytes [location, location + length) of the text drawn in rangeColor instead.
    size_t rangeLocation = 0, rangeLength = 0;
    UIColor rangeColor = UIColor::black();
};

// A pango layout of `text` for `width` (0 or less: unbounded). The caller unrefs it.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style, double width);
// Measures on a private context (no cairo target needed). Thread-safe.
CGSize measure(const std::string& text, const TextStyle& style, double width, double height);
// Draws `text` in `rect`, vertically centred like a label.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const CGRect& rect);
// How many texts measure() and drawText() have laid out (shaped) so far, not found among the
// layouts they keep. Thread-safe.
size_t textLayoutsMade();

// A box blur of an A8 surface in place (three passes approximate a gaussian of `radius`).
void blurAlpha(cairo_surface_t* surface, double radius);

} // namespace cairosupport
