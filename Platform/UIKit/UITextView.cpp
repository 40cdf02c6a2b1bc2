/*
 * Lays out wrapped text with pictures through Pango, then measures, scrolls and draws it. The
 * stored text never contains the pictures: lay builds a copy with a placeholder character at each
 * attachment and reserves the picture's size there. Measuring, drawing and attachmentFrame each
 * build their own layout, so they agree only while they use the same style and width. Attachments
 * stay sorted by byte location, which lay relies on.
 */
#include "Platform/UIKit/UITextView.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* replacement = "\xEF\xBF\xBC"; // U+FFFC, the attachment's place in the text
// Must match the byte length of replacement, because Pango's attribute ranges are in bytes.
constexpr size_t replacementBytes = 3;

CGSize drawnSize(const NSTextAttachment& attachment) {
    // Both sides must be positive to count: 40 by 0 falls back to the picture's own size, or to
    // zero without a picture.
    if (attachment.size.width > 0 && attachment.size.height > 0) return attachment.size;
    return attachment.image ? attachment.image->size() : CGSize{0, 0};
}

// Owns one reference to the Pango layout and releases it on destruction, so it is filled in place
// and not copied.
struct Layout {
    PangoLayout* layout = nullptr;
    std::vector<size_t> indices; // each attachment's byte index in the laid text
    ~Layout() {
        if (layout) g_object_unref(layout);
    }
};

// The text with a replacement character where each picture goes, shaped to its size.
void lay(Layout& out, const std::string& text, const std::vector<UITextView::Placed>& attachments,
         const cairosupport::TextStyle& style, double width) {
    std::string laid;
    size_t from = 0;
    for (const auto& placed : attachments) {
        // Needs ascending locations, as the unsigned difference would wrap otherwise. For "abcd"
        // with pictures at 1 and 3, the placeholders land at bytes 1 and 6 of the laid text.
        laid.append(text, from, placed.location - from);
        out.indices.push_back(laid.size());
        laid += replacement;
        from = placed.location;
    }
    laid.append(text, from, std::string::npos);
    out.layout = cairosupport::makeLayout(nullptr, laid, style, width);
    // The layout owns the list it returns, which may be null, so the shapes go into a copy that
    // keeps the style's attributes.
    PangoAttrList* list = pango_attr_list_copy(pango_layout_get_attributes(out.layout));
    if (!list) list = pango_attr_list_new();
    for (size_t i = 0; i < attachments.size(); ++i) {
        const CGSize size = drawnSize(attachments[i].attachment);
        // The negative y places the box above the baseline, with its bottom on it.
        PangoRectangle rect{0, -int(size.height * PANGO_SCALE), int(size.width * PANGO_SCALE), int(size.height * PANGO_SCALE)};
        PangoAttribute* shape = pango_attr_shape_new(&rect, &rect);
        shape->start_index = guint(out.indices[i]);
        shape->end_index = guint(out.indices[i] + replacementBytes);
        // The list takes ownership of the shape.
        pango_attr_list_insert(list, shape);
    }
    pango_layout_set_attributes(out.layout, list);
    // The layout holds its own reference by now, so this one is given up.
    pango_attr_list_unref(list);
}

} // namespace

UITextView::UITextView(const CGRect& frame) : UIScrollView(frame) {}

void UITextView::setText(std::string text) {
    text_ = std::move(text);
    // The locations are offsets into the old text, so they go with it.
    attachments_.clear();
    selectedRange = {};
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextView::setFont(const UIFont& font) {
    font_ = font;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextView::insertAttachment(const NSTextAttachment& attachment, size_t location) {
    location = std::min(location, text_.size());
    while (location > 0 && location < text_.size() && (static_cast<unsigned char>(text_[location]) & 0xC0) == 0x80) --location;
    // Finds the place after any attachment at the same location, which keeps the list sorted and
    // equal ones in insertion order.
    auto at = std::upper_bound(attachments_.begin(), attachments_.end(), location,
                               [](size_t l, const Placed& p) { return l < p.location; });
    attachments_.insert(at, Placed{location, attachment});
    setNeedsLayout();
    setNeedsDisplay();
}

CGSize UITextView::sizeThatFits(const CGSize& size) const {
    Layout laid;
    cairosupport::TextStyle style{font_, textColor, textAlignment, NSLineBreakMode::byWordWrapping, 0};
    // Without a positive width the insets are not subtracted and 0 is passed on.
    const double width = size.width > 0 ? size.width - textContainerInset.left - textContainerInset.right : 0;
    lay(laid, text_, attachments_, style, width);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(laid.layout, &w, &h);
    // Text measuring 100 by 40 gives 110 by 56 with the default insets.
    return {std::ceil(w + textContainerInset.left + textContainerInset.right),
            std::ceil(h + textContainerInset.top + textContainerInset.bottom)};
}

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGSize fits = sizeThatFits({bounds().width(), 0});
    // The content is as wide as the view, so only the height can exceed it.
    setContentSize({bounds().width(), fits.height});
}

void UITextView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    setNeedsDisplay();
}

CGRect UITextView::attachmentFrame(size_t index) const {
    if (index >= attachments_.size()) return {};
    Layout laid;
    cairosupport::TextStyle style{font_, textColor, textAlignment, NSLineBreakMode::byWordWrapping, 0};
    // Uses the same width as draw, or the picture could be placed on another line than its gap.
    lay(laid, text_, attachments_, style, bounds().width() - textContainerInset.left - textContainerInset.right);
    PangoRectangle pos;
    // Looks up the placeholder's index in the laid text, not the attachment's location, which
    // ignores earlier placeholders.
    pango_layout_index_to_pos(laid.layout, int(laid.indices[index]), &pos);
    const CGSize size = drawnSize(attachments_[index].attachment);
    // The shape sits on the line's baseline: its top is the baseline less its height.
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout);
    double baseline = 0;
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(iter, nullptr, &line);
        // A line of no height is treated as one unit high so that it can still match.
        if (pos.y >= line.y && pos.y < line.y + std::max(1, line.height)) {
            baseline = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE);
            break;
        }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return {textContainerInset.left + pos.x / double(PANGO_SCALE), textContainerInset.top + baseline - size.height, size.width,
            size.height};
}

void UITextView::draw(cairo_t* cr, const CGRect&) {
    cairosupport::TextStyle style{font_, textColor.resolvedColor(traitCollection()), textAlignment,
                                  NSLineBreakMode::byWordWrapping, 0};
    Layout laid;
    lay(laid, text_, attachments_, style, bounds().width() - textContainerInset.left - textContainerInset.right);
    cairosupport::setColor(cr, style.color);
    // The layout was made without this cairo context, so it is updated to the context's settings
    // before being shown.
    pango_cairo_update_layout(cr, laid.layout);
    cairo_move_to(cr, textContainerInset.left, textContainerInset.top);
    pango_cairo_show_layout(cr, laid.layout);
    // Pictures fill the gaps the text left. Each attachmentFrame call lays out the whole text
    // again, so the cost grows with the number of pictures.
    for (size_t i = 0; i < attachments_.size(); ++i)
        if (const auto& image = attachments_[i].attachment.image) image->impl().draw(cr, attachmentFrame(i), std::nullopt);
}

void UITextView::addDrawnState(DrawnState& s) const {
    s.add(text_), s.add(font_), s.add(textColor), s.add(textAlignment);
    // Scrolling moves the bounds origin, and the width decides where lines wrap.
    s.add(bounds().origin.y), s.add(bounds().width());
    s.add(double(attachments_.size()));
    for (const auto& placed : attachments_) s.add(double(placed.location));
}
