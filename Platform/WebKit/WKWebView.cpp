/*
 * Turns the parsed blocks of a page into pango layouts, stacks them from top to bottom and draws
 * them with cairo. A load replaces the document and drops the layouts; relayout builds them again
 * for the current width and colour style, and drawing and link lookup both call it first, so they
 * work on layouts that match the document. Laid blocks and document blocks share their indexes,
 * which is how a point in a layout leads back to the spans and the link under it. A tap runs
 * linkAt and then activateLink, which hands the address to the delegate or to the application.
 */
#include "Platform/WebKit/WKWebView.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGestureRecognizer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr double margin = 16, blockGap = 10, indentPerLevel = 22;

UIFont fontFor(HTMLBlock::Kind kind) {
    switch (kind) {
    case HTMLBlock::Kind::heading1: return UIFont::boldSystemFont(24);
    case HTMLBlock::Kind::heading2: return UIFont::boldSystemFont(20);
    case HTMLBlock::Kind::heading3: return UIFont::boldSystemFont(17);
    case HTMLBlock::Kind::preformatted: return UIFont("monospace", 12);
    default: return UIFont::systemFont(15);
    }
}

double indentFor(const HTMLBlock& block) { return block.kind == HTMLBlock::Kind::listItem ? indentPerLevel * block.listDepth : 0; }

// Pango takes colour channels as 16-bit numbers: 0.5 becomes 32767. Clamping first keeps a value
// outside 0 to 1 from overflowing the cast.
guint16 channel(double value) { return guint16(std::clamp(value, 0.0, 1.0) * 65535); }

// One pango context for layouts that are measured and drawn later on any cairo target.
PangoContext* sharedContext() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        return pango_font_map_create_context(map);
    }();
    return context;
}

} // namespace

// The laid-out page, owning one reference to each layout. Block holds plain pointers, so copying
// one takes no new reference; clear, which the destructor also runs, is what releases them.
struct WKWebView::Laid {
    struct Block {
        PangoLayout* layout = nullptr;
        PangoLayout* marker = nullptr;
        double x = 0, y = 0, height = 0;
    };
    std::vector<Block> blocks;
    // No view is -1 wide, so this value marks the layouts as stale and makes the next relayout
    // build them.
    double width = -1;
    bool dark = false;

    ~Laid() { clear(); }
    void clear() {
        for (auto& b : blocks) {
            if (b.layout) g_object_unref(b.layout);
            if (b.marker) g_object_unref(b.marker);
        }
        blocks.clear();
        width = -1;
    }
};

WKWebView::WKWebView(const CGRect& frame, WKWebViewConfiguration configuration)
    : UIScrollView(frame), configuration_(configuration), laid_(std::make_unique<Laid>()) {
    tap_ = std::make_shared<UITapGestureRecognizer>([this](UIGestureRecognizer& tap) {
        // Only a finished tap counts. The location is taken in this view's own coordinates, the
        // ones linkAt expects.
        if (tap.state() != UIGestureRecognizer::State::ended) return;
        if (auto action = linkAt(tap.location(this))) activateLink(*action);
    });
    addGestureRecognizer(tap_);
}

// Defined here, where Laid is a complete type, because unique_ptr needs that to delete it.
WKWebView::~WKWebView() = default;

bool WKWebView::load(const URLRequest& request) {
    // Cleared before any check, so that each early return below leaves nothing of the previous
    // page: no blocks, address, layouts or scroll offset.
    document_ = {};
    url_.reset();
    laid_->clear();
    setContentSize({0, 0});
    setContentOffset({0, 0});
    setNeedsDisplay();
    if (!request.url || !request.url->isFileURL()) return false;
    std::ifstream in(request.url->path(), std::ios::binary);
    if (!in) return false;
    std::stringstream html;
    html << in.rdbuf();
    // An empty file sets the fail bit of html, not the bad bit of in, so it still goes on to
    // loadHTMLString with an empty string.
    if (in.bad()) return false;
    loadHTMLString(html.str(), request.url);
    return true;
}

void WKWebView::loadHTMLString(const std::string& html, std::optional<URL> baseURL) {
    document_ = HTMLDocument::parse(html);
    url_ = std::move(baseURL);
    // This also resets the stored width; without it relayout would see the same width and style as
    // before and keep the old page's layouts.
    laid_->clear();
    setContentOffset({0, 0});
    setNeedsLayout();
    // Run at once instead of waiting for the layout pass, so contentSize already fits the new page
    // when this returns.
    relayout();
    setNeedsDisplay();
}

// The page is drawn by this view itself, so a new offset needs a new drawing.
void WKWebView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    setNeedsDisplay();
}

void WKWebView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    relayout();
}

void WKWebView::relayout() {
    const double width = bounds().width();
    const bool dark = traitCollection().userInterfaceStyle == UIUserInterfaceStyle::dark;
    // Layout passes, drawing and link lookups all come through here, so the usual call, with
    // nothing changed, must end early. Scrolling changes neither value.
    if (width == laid_->width && dark == laid_->dark) return;
    laid_->clear();
    laid_->width = width, laid_->dark = dark;
    const UIColor linkColor = UIColor::systemBlue().resolvedColor(traitCollection());
    double y = margin;
    for (const auto& block : document_.blocks) {
        Laid::Block laid;
        const UIFont font = fontFor(block.kind);
        PangoFontDescription* description = pango_font_description_from_string(font.pangoDescription().c_str());
        laid.layout = pango_layout_new(sharedContext());
        pango_layout_set_font_description(laid.layout, description);
        pango_layout_set_text(laid.layout, block.text.c_str(), int(block.text.size()));
        laid.x = margin + indentFor(block);
        // A list item of depth 2 starts at 16 + 22 * 2 = 60, so in a view 390 wide its text wraps
        // at 390 - 60 - 16 = 314. The floor of 1 keeps a very narrow view from giving a negative
        // width; pango reads -1 as no wrapping.
        pango_layout_set_width(laid.layout, int(std::max(1.0, width - laid.x - margin) * PANGO_SCALE));
        pango_layout_set_wrap(laid.layout, block.kind == HTMLBlock::Kind::preformatted ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
        PangoAttrList* attributes = pango_attr_list_new();
        auto add = [&](PangoAttribute* a, const HTMLSpan& span) {
            // Spans and pango attributes both count UTF-8 bytes with an exclusive end, so the
            // offsets pass straight through: location 17 and length 6 cover bytes 17 to 22. The
            // list takes ownership of the inserted attribute.
            a->start_index = guint(span.location), a->end_index = guint(span.location + span.length);
            pango_attr_list_insert(attributes, a);
        };
        for (const auto& span : block.spans) {
            if (span.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), span);
            if (span.italic) add(pango_attr_style_new(PANGO_STYLE_ITALIC), span);
            if (span.code && block.kind != HTMLBlock::Kind::preformatted) add(pango_attr_family_new("monospace"), span);
            if (!span.link.empty()) {
                add(pango_attr_foreground_new(channel(linkColor.red), channel(linkColor.green), channel(linkColor.blue)), span);
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), span);
            }
        }
        pango_layout_set_attributes(laid.layout, attributes);
        pango_attr_list_unref(attributes);
        if (block.kind == HTMLBlock::Kind::listItem && !block.marker.empty()) {
            laid.marker = pango_layout_new(sharedContext());
            pango_layout_set_font_description(laid.marker, description);
            pango_layout_set_text(laid.marker, block.marker.c_str(), -1);
        }
        // Freed only now because the marker uses it too; each layout keeps its own copy.
        pango_font_description_free(description);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(laid.layout, &w, &h);
        const bool heading = block.kind == HTMLBlock::Kind::heading1 || block.kind == HTMLBlock::Kind::heading2;
        // Large headings get a second gap above, 10 + 10 = 20 after a paragraph, except at the top
        // of the page, where y still equals the margin.
        if (heading && y > margin) y += blockGap;
        laid.y = y, laid.height = h;
        y += h + (block.kind == HTMLBlock::Kind::listItem ? blockGap / 2 : blockGap);
        laid_->blocks.push_back(laid);
    }
    // y already includes the gap after the last block, which is taken off before the bottom margin
    // is added. A single paragraph 20 high leaves y at 16 + 20 + 10 = 46 and gives a height of 52.
    setContentSize({width, laid_->blocks.empty() ? 0 : y - blockGap + margin});
}

void WKWebView::draw(cairo_t* cr, const CGRect& rect) {
    const_cast<WKWebView*>(this)->relayout();
    const UIColor text = UIColor::label().resolvedColor(traitCollection());
    const CGRect visible = bounds();
    for (const auto& block : laid_->blocks) {
        // Block positions are page coordinates and bounds moves with the scroll offset, so the two
        // compare directly. A block partly in view is drawn whole.
        if (block.y + block.height < visible.minY() || block.y > visible.maxY()) continue;
        cairo_set_source_rgba(cr, text.red, text.green, text.blue, text.alpha);
        // The layouts were made on a shared context that knows nothing of this target, so each is
        // first matched to the transformation and resolution of cr.
        pango_cairo_update_layout(cr, block.layout);
        cairo_move_to(cr, block.x, block.y);
        pango_cairo_show_layout(cr, block.layout);
        if (block.marker) {
            int w = 0, h = 0;
            pango_layout_get_pixel_size(block.marker, &w, &h);
            pango_cairo_update_layout(cr, block.marker);
            // Markers end 6 left of the text, so numbers line up on their right: at depth 1 the
            // text starts at 38, and a marker 9 wide starts at 38 - 9 - 6 = 23.
            cairo_move_to(cr, block.x - w - 6, block.y);
            pango_cairo_show_layout(cr, block.marker);
        }
    }
}

std::optional<WKNavigationAction> WKWebView::linkAt(CGPoint point) const {
    const_cast<WKWebView*>(this)->relayout();
    for (size_t i = 0; i < laid_->blocks.size() && i < document_.blocks.size(); ++i) {
        const auto& laid = laid_->blocks[i];
        // A point in the gap between two blocks matches neither and falls out of the loop with no
        // link.
        if (point.y < laid.y || point.y > laid.y + laid.height) continue;
        int index = 0, trailing = 0;
        // Pango answers false for a point beside the text of a line, even though it sets index to
        // the nearest character. Heeding the answer keeps the blank space after a link from acting
        // as the link.
        if (!pango_layout_xy_to_index(laid.layout, int((point.x - laid.x) * PANGO_SCALE), int((point.y - laid.y) * PANGO_SCALE),
                                      &index, &trailing))
            return std::nullopt;
        for (const auto& span : document_.blocks[i].spans) {
            if (span.link.empty() || size_t(index) < span.location || size_t(index) >= span.location + span.length) continue;
            // A relative href needs the page's address to resolve; a page loaded from a string
            // without one has only the href itself to go by.
            auto address = url_ ? URL::string(span.link, *url_) : URL::string(span.link);
            if (!address) return std::nullopt;
            WKNavigationAction action;
            action.request = URLRequest(*address);
            action.targetsNewWindow = span.target == "_blank";
            return action;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void WKWebView::activateLink(const WKNavigationAction& action) {
    if (!action.request.url) return;
    if (action.targetsNewWindow) {
        // The delegate is held weakly, so it may be gone; then the click does nothing, and the
        // link does not fall back to the application.
        auto delegate = uiDelegate.lock();
        if (!delegate) return;
        // The returned view goes through the same load as any other, so for an address that is not
        // a file it stays empty.
        if (auto opened = delegate->createWebView(*this, configuration_, action, WKWindowFeatures{}))
            opened->load(action.request);
        return;
    }
    UIApplication::shared().open(*action.request.url);
}

void WKWebView::pressesBegan(const UIKey& key) {
    // A page step keeps 40 of the old view in sight and never falls below 40: a height of 600
    // gives 560, a height of 60 gives 40.
    const double page = std::max(40.0, bounds().height() - 40);
    double delta = 0;
    switch (key.code) {
    case UIKey::Code::up: delta = -40; break;
    case UIKey::Code::down: delta = 40; break;
    case UIKey::Code::space: delta = key.shift ? -page : page; break;
    default: return UIScrollView::pressesBegan(key);
    }
    const CGPoint offset = contentOffset();
    setContentOffset(clampedOffset({offset.x, offset.y + delta}));
}
