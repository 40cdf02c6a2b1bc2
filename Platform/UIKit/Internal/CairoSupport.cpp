#include "Platform/UIKit/Internal/CairoSupport.h"

#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cairosupport {

void addPath(cairo_t* cr, const UIBezierPath& path) {
    for (auto& e : path.elements()) {
        switch (e.op) {
        case UIBezierPath::Op::move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case UIBezierPath::Op::line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case UIBezierPath::Op::curve:
            cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            break;
        case UIBezierPath::Op::arc:
            // y points down on screen, so a clockwise arc grows the angle, as cairo_arc does.
            if (e.clockwise) cairo_arc(cr, e.p[0].x, e.p[0].y, e.radius, e.start, e.end);
            else cairo_arc_negative(cr, e.p[0].x, e.p[0].y, e.radius, e.start, e.end);
            break;
        case UIBezierPath::Op::close: cairo_close_path(cr); break;
        }
    }
}

void setColor(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

namespace {

void configure(PangoLayout* layout, const std::string& text, const TextStyle& style, double width) {
    PangoFontDescription* desc = pango_font_description_from_string(style.font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    switch (style.lineBreak) {
    case NSLineBreakMode::byCharWrapping: pango_layout_set_wrap(layout, PANGO_WRAP_CHAR); break;
    default: pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR); break;
    }
    // Unlimited lines never truncate (pango would cut an unbounded layout to one line).
    if (style.numberOfLines > 0) {
        if (width > 0 && style.lineBreak != NSLineBreakMode::byClipping) {
            PangoEllipsizeMode mode = style.lineBreak == NSLineBreakMode::byTruncatingHead     ? PANGO_ELLIPSIZE_START
                                      : style.lineBreak == NSLineBreakMode::byTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                      : (style.lineBreak == NSLineBreakMode::byWordWrapping ||
                                         style.lineBreak == NSLineBreakMode::byCharWrapping)
                                          ? PANGO_ELLIPSIZE_NONE
                                          : PANGO_ELLIPSIZE_END;
            pango_layout_set_ellipsize(layout, mode);
        }
    }
    if (style.numberOfLines > 0) pango_layout_set_height(layout, -style.numberOfLines);
    switch (style.alignment) {
    case NSTextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case NSTextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case NSTextAlignment::justified: pango_layout_set_justify(layout, true); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
}

std::mutex& measureMutex() {
    static std::mutex m;
    return m;
}

PangoContext* measureContext() {
    // One private font map and context, used under measureMutex(): pango objects are not
    // thread-safe, and measurement may run on any thread.
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, 72);
        // Unhinted metrics: text measures the same at every scale it is drawn at.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return ctx;
}

// Laying text out (shaping it) costs far more than drawing the glyphs, and the same labels are
// measured and drawn again and again (every frame that damages them): the layouts of recent
// texts are kept, keyed by everything that shapes them, the range colour included. Used under
// measureMutex(); the cache owns one reference to each layout.
class LayoutCache {
public:
    static constexpr size_t capacity = 512;
    PangoLayout* layout(const std::string& text, const TextStyle& style, double width) {
        std::string key = keyOf(text, style, width);
        auto found = index_.find(key);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return found->second->second;
        }
        PangoLayout* made = pango_layout_new(measureContext());
        ++made_;
        configure(made, text, style, width);
        if (style.rangeLength > 0 && style.rangeLocation < text.size()) {
            auto* attrs = pango_attr_list_new();
            auto channel = [](double v) { return guint16(std::clamp(v, 0.0, 1.0) * 65535); };
            auto* colour = pango_attr_foreground_new(channel(style.rangeColor.red), channel(style.rangeColor.green),
                                                     channel(style.rangeColor.blue));
            colour->start_index = guint(style.rangeLocation);
            colour->end_index = guint(std::min(text.size(), style.rangeLocation + style.rangeLength));
            pango_attr_list_insert(attrs, colour);
            pango_layout_set_attributes(made, attrs);
            pango_attr_list_unref(attrs);
        }
        order_.emplace_front(key, made);
        index_[std::move(key)] = order_.begin();
        if (order_.size() > capacity) {
            g_object_unref(order_.back().second);
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return made;
    }

    size_t made() const { return made_; }

private:
    static std::string keyOf(const std::string& text, const TextStyle& style, double width) {
        char fields[192];
        const bool ranged = style.rangeLength > 0 && style.rangeLocation < text.size();
        // Without a width nothing wraps or is cut short: the line-break mode shapes nothing then.
        const int lineBreak = width > 0 ? int(style.lineBreak) : -1;
        std::snprintf(fields, sizeof fields, "|%a|%d|%d|%d|%zu|%zu|%a|%a|%a", width > 0 ? width : 0.0, lineBreak,
                      style.numberOfLines, int(style.alignment), ranged ? style.rangeLocation : 0,
                      ranged ? style.rangeLength : 0, ranged ? style.rangeColor.red : 0,
                      ranged ? style.rangeColor.green : 0, ranged ? style.rangeColor.blue : 0);
        std::string key = style.font.pangoDescription();
        key += fields;
        key += '\n';
        key += text;
        return key;
    }
    std::list<std::pair<std::string, PangoLayout*>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, PangoLayout*>>::iterator> index_;
    size_t made_ = 0;
};

LayoutCache& layoutCache() {
    // Never destroyed: at exit pango's own state may already be gone.
    static LayoutCache* cache = new LayoutCache;
    return *cache;
}

} // namespace

PangoLayout* makeLayout(cairo_t*, const std::string& text, const TextStyle& style, double width) {
    // Laid out on the measuring context, so drawn text has exactly its measured size.
    PangoLayout* layout = pango_layout_new(measureContext());
    configure(layout, text, style, width);
    return layout;
}

size_t textLayoutsMade() {
    std::lock_guard lock(measureMutex());
    return layoutCache().made();
}

CGSize measure(const std::string& text, const TextStyle& style, double width, double height) {
    std::lock_guard lock(measureMutex());
    TextStyle plain = style;
    plain.rangeLength = 0; // colour does not change the size
    PangoRectangle logical;
    pango_layout_get_extents(layoutCache().layout(text, plain, width), nullptr, &logical);
    CGSize size{logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
    if (height > 0) size.height = std::min(size.height, height);
    return size;
}

namespace {

// Where pango would put a line of `lineWidth` in a layout of `layoutWidth` (both in pango
// units) with `alignment`, left to right.
int lineOffset(int layoutWidth, int lineWidth, NSTextAlignment alignment) {
    if (alignment == NSTextAlignment::right) return layoutWidth - lineWidth;
    if (alignment != NSTextAlignment::center) return 0;
    int offset = (layoutWidth - lineWidth) / 2;
    if (((layoutWidth | lineWidth) & (PANGO_SCALE - 1)) == 0) offset = PANGO_UNITS_ROUND(offset);
    return offset;
}

} // namespace

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const CGRect& rect) {
    if (text.empty()) return;
    std::lock_guard lock(measureMutex());
    // A one-line text that fits draws the layout its measuring made (no width, nothing cut
    // short), placed as pango would place it in the rect: a label is laid out once, not once
    // to be measured and again to be drawn.
    PangoLayout* layout = nullptr;
    int offset = 0;
    PangoRectangle logical;
    const int width = static_cast<int>(rect.width() * PANGO_SCALE);
    if (style.numberOfLines == 1) {
        PangoLayout* natural = layoutCache().layout(text, style, 0);
        pango_layout_get_extents(natural, nullptr, &logical);
        if (pango_layout_get_line_count(natural) == 1 && logical.width <= width &&
            pango_layout_get_line_readonly(natural, 0)->resolved_dir == PANGO_DIRECTION_LTR) {
            layout = natural;
            offset = lineOffset(width, logical.width, style.alignment);
        }
    }
    if (!layout) {
        layout = layoutCache().layout(text, style, rect.width());
        pango_layout_get_extents(layout, nullptr, &logical);
    }
    double h = logical.height / double(PANGO_SCALE);
    double y = rect.minY() + (rect.height() - h) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    setColor(cr, style.color);
    cairo_move_to(cr, rect.minX() + offset / double(PANGO_SCALE), y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

void blurAlpha(cairo_surface_t* surface, double radius) {
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int r = std::max(1, static_cast<int>(std::lround(radius / 2)));
    std::vector<unsigned char> tmp(static_cast<size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + y * stride;
            int sum = 0;
            for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[x] = static_cast<unsigned char>(sum / (2 * r + 1));
                sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
            }
            std::copy(tmp.begin(), tmp.begin() + w, row);
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -r; y <= r; ++y) sum += data[std::clamp(y, 0, h - 1) * stride + x];
            for (int y = 0; y < h; ++y) {
                tmp[y] = static_cast<unsigned char>(sum / (2 * r + 1));
                sum += data[std::min(y + r + 1, h - 1) * stride + x] - data[std::max(y - r, 0) * stride + x];
            }
            for (int y = 0; y < h; ++y) data[y * stride + x] = tmp[y];
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace cairosupport
