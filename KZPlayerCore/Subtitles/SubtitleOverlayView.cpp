/*
 * Shows the manager's cues as child views and keeps those views across updates. Each publication
 * of entries reaches show, which computes the items, matches them to the existing children by
 * entry address, applies the new placements and ends in layoutSubviews. Image children get their
 * frame straight from their placement; text children are measured with Pango and stacked by
 * layoutSubviews. Measuring and drawing build their layout in the same way, so that a frame fits
 * the text drawn into it.
 */
#include "KZPlayerCore/Subtitles/SubtitleOverlayView.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleImage.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <map>

namespace {

// Gives nullptr for an empty size or too short a pixel buffer, which leaves the layer without
// contents. The size_t cast comes before the multiplication so that large dimensions can't
// overflow int.
std::shared_ptr<UIImage> imageOf(const SubtitleImage& image) {
    std::vector<uint8_t> rgba = image.straightRGBA8();
    int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) return nullptr;
    // Straight RGBA to premultiplied BGRA, in place.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // All four channels are read before any is written, since blue and red swap places. Adding
        // 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        unsigned r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
        rgba[i] = static_cast<uint8_t>((b * a + 127) / 255);
        rgba[i + 1] = static_cast<uint8_t>((g * a + 127) / 255);
        rgba[i + 2] = static_cast<uint8_t>((r * a + 127) / 255);
    }
    return UIImage::fromBGRA(rgba.data(), width, height, width * 4);
}

// Stretches the bitmap over the whole frame without keeping its aspect; the proportions are
// already settled by the placement's frame.
class SubtitleImageView : public UIView {
public:
    SubtitleImageView() { setUserInteractionEnabled(false); }
    void apply(const SubtitleImagePlacement& placement) {
        // A cue keeps its image object while on show: convert it once.
        if (placement.image != source_) {
            source_ = placement.image;
            layer().contents = source_ ? imageOf(*source_) : nullptr;
        }
        layer().contentsGravity = CALayerContentsGravity::resize;
        setFrame(placement.frame);
    }

private:
    // Shared ownership keeps the address from being reused by another image, so comparing pointers
    // in apply is enough to detect a change.
    std::shared_ptr<const SubtitleImage> source_;
};

void setSource(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

class SubtitleTextView : public UIView {
public:
    SubtitleTextView() { setUserInteractionEnabled(false); }

    void apply(const SubtitleTextPlacement& placement) {
        // Kept as a copy, because measuring and drawing happen later than this call.
        placement_ = placement;
        setBackgroundColor(placement.backgroundColor);
        setNeedsDisplay();
    }
    const SubtitleTextPlacement& placement() const { return placement_; }

    // Only the width limits the text; the height passed in is ignored. The 1x1 surface exists to
    // give Pango a cairo context, and nothing is drawn on it.
    CGSize sizeThatFits(const CGSize& size) const override {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        PangoLayout* layout = makeLayout(cr, size.width);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return {std::min<double>(w, size.width), double(h)};
    }

    void draw(cairo_t* cr, const CGRect&) override {
        PangoLayout* layout = makeLayout(cr, bounds().width());
        // The shadow spreads its radius around the offset glyphs, so that the text keeps a dark
        // edge on every side over a bright picture (as the classic engine's border does); a
        // plain offset copy leaves the top and left edges white on white.
        if (placement_.shadowColor.alpha > 0) {
            cairo_save(cr);
            cairo_translate(cr, placement_.shadowOffset.x, placement_.shadowOffset.y);
            setSource(cr, placement_.shadowColor);
            pango_cairo_layout_path(cr, layout);
            if (placement_.shadowRadius > 0) {
                // A stroke is centred on the outline, so twice the radius reaches one radius
                // outwards. With radius 2 and offset (1, 1) the dark edge reaches 3 to the right
                // and below, and 1 to the left and above.
                cairo_set_line_width(cr, 2 * placement_.shadowRadius);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                // Keeps the outline for the fill that follows. That fill then clears the path, so
                // the text itself is drawn from the view's origin.
                cairo_stroke_preserve(cr);
            }
            cairo_fill(cr);
            cairo_restore(cr);
        }
        setSource(cr, placement_.textColor);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

private:
    // The caller owns the returned layout and must release it with g_object_unref. A width of zero
    // or less sets no limit, so lines then break only where the text itself breaks them.
    PangoLayout* makeLayout(cairo_t* cr, double width) const {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        UIFont font = UIFont::systemFont(placement_.fontSize, placement_.bold ? UIFont::Weight::bold
                                                                              : UIFont::Weight::regular);
        PangoFontDescription* desc = pango_font_description_from_string(font.pangoDescription().c_str());
        if (placement_.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        pango_layout_set_text(layout, placement_.text.c_str(), -1);
        // Pango counts in 1/PANGO_SCALE units. Wrapping by word, then by character, lets a word
        // wider than the line break instead of running out of the view.
        if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        switch (placement_.alignment.horizontalAlignment) {
        case TextAlignment::Horizontal::leading:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        case TextAlignment::Horizontal::center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Horizontal::trailing:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        }
        return layout;
    }

    SubtitleTextPlacement placement_;
};

} // namespace

std::shared_ptr<SubtitleOverlayView> SubtitleOverlayView::make(const std::shared_ptr<SubtitleManager>& manager,
                                                               const CGRect& frame) {
    auto view = std::make_shared<SubtitleOverlayView>(frame);
    // Set before subscribing, since show returns at once when it can't reach the manager. Without
    // a manager the view stays empty.
    view->manager_ = manager;
    if (!manager) return view;
    // The view owns the subscription, so a strong pointer in the callback would form a cycle and
    // keep the view alive for good.
    std::weak_ptr<SubtitleOverlayView> weakView = view;
    // The new value comes with the call: the manager still holds the old one while it is told.
    view->subscription_ = manager->entries().sink([weakView](const SubtitleEntries& entries) {
        if (auto view = weakView.lock()) view->show(entries);
    });
    return view;
}

SubtitleOverlayView::SubtitleOverlayView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

std::shared_ptr<UIView> SubtitleOverlayView::hitTest(const CGPoint&, UIEvent*) { return nullptr; }

std::shared_ptr<UIView> SubtitleOverlayView::viewFor(const SubtitleEntry* entry) const {
    for (const auto& child : children_)
        if (child.identity == entry) return child.view;
    return nullptr;
}

// Uses the entries passed in rather than the manager's own, which are still the old ones during
// the call. Images are placed for the manager's displaySize, not for this view's bounds.
void SubtitleOverlayView::show(const SubtitleEntries& entries) {
    auto manager = manager_.lock();
    if (!manager) return;
    static const KZOptions fallback;
    items_ = subtitleOverlayItems(entries, manager->displaySize, manager->options() ? *manager->options() : fallback);

    std::vector<Child> kept;
    for (const auto& item : items_) {
        bool isImage = item.image.has_value();
        if (!isImage && (!item.text || item.text->text.empty())) continue; // an empty cue clears
        std::shared_ptr<UIView> view;
        // Takes over the child of the same entry if it is of the right kind. Moving the view out
        // leaves a null behind, so a second item with the same identity gets a new view. If the
        // entry changed between image and text, the old view stays in children_ and is removed
        // below.
        for (auto& child : children_) {
            if (child.identity != item.identity || !child.view) continue;
            bool wasImage = dynamic_cast<SubtitleImageView*>(child.view.get()) != nullptr;
            if (wasImage == isImage) view = std::move(child.view);
            break;
        }
        if (!view) view = isImage ? std::shared_ptr<UIView>(std::make_shared<SubtitleImageView>())
                                  : std::shared_ptr<UIView>(std::make_shared<SubtitleTextView>());
        // The casts hold because a reused view has just been checked against isImage and a new one
        // is made to match it.
        if (isImage)
            static_cast<SubtitleImageView&>(*view).apply(*item.image);
        else
            static_cast<SubtitleTextView&>(*view).apply(*item.text);
        kept.push_back({item.identity, std::move(view)});
    }
    // Whatever was not moved into kept belongs to a cue that is gone, emptied or of another kind.
    for (auto& child : children_)
        if (child.view) child.view->removeFromSuperview();
    children_ = std::move(kept);
    for (auto& child : children_) addSubview(child.view);
    // Called directly so that text children have their frames before show returns.
    layoutSubviews();
}

void SubtitleOverlayView::layoutSubviews() {
    const CGSize size = bounds().size;
    // Going from 0x0 to 1280x720 is a first layout and calls nothing; 1280x720 to 1920x1080 calls
    // onResize. The new size is stored first, so a layout started from within the callback doesn't
    // call it again, and the children are walked afterwards, so any replaced by the callback are
    // the ones laid out.
    if (size != laidOutSize_) {
        const bool resized = laidOutSize_.width > 0 && laidOutSize_.height > 0;
        laidOutSize_ = size;
        if (resized && size.width > 0 && size.height > 0 && onResize) onResize();
    }
    // Texts of one vertical position are stacked in cue order, each inside its own margins.
    struct Placed {
        SubtitleTextView* view;
        CGRect area;
        CGSize size;
    };
    std::map<TextAlignment::Vertical, std::vector<Placed>> groups;
    for (auto& child : children_) {
        auto* text = dynamic_cast<SubtitleTextView*>(child.view.get());
        if (!text) continue;
        const auto& p = text->placement();
        CGRect b = bounds();
        CGRect area(b.minX() + p.insets.left, b.minY() + p.insets.top,
                    std::max(0.0, b.width() - p.insets.left - p.insets.right),
                    std::max(0.0, b.height() - p.insets.top - p.insets.bottom));
        CGSize size = text->sizeThatFits({area.width(), 0});
        // Rounded up so that the frame, whose width is the wrapping width when drawing, is no
        // narrower than the measured text.
        groups[p.alignment.verticalAlignment].push_back({text, area, {std::ceil(size.width), std::ceil(size.height)}});
    }
    for (auto& [vertical, placed] : groups) {
        // With two bottom texts of heights 40 and 30 and an area ending at 710, total is 70 and
        // the tops are 710 - 70 = 640 and 680: the first cue is uppermost and the last one touches
        // the margin. Centred in an area with its middle at 360, they start at 325 and 365.
        double total = 0;
        for (auto& p : placed) total += p.size.height;
        double y = 0;
        for (size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            double top;
            switch (vertical) {
            case TextAlignment::Vertical::top:
                top = p.area.minY() + y;
                break;
            case TextAlignment::Vertical::center:
                top = p.area.midY() - total / 2 + y;
                break;
            case TextAlignment::Vertical::bottom:
            default:
                top = p.area.maxY() - total + y;
                break;
            }
            y += p.size.height;
            double x;
            // Places the frame as a block; the alignment set in makeLayout arranges the lines
            // within it.
            switch (p.view->placement().alignment.horizontalAlignment) {
            case TextAlignment::Horizontal::leading:
                x = p.area.minX();
                break;
            case TextAlignment::Horizontal::trailing:
                x = p.area.maxX() - p.size.width;
                break;
            case TextAlignment::Horizontal::center:
            default:
                x = p.area.midX() - p.size.width / 2;
                break;
            }
            p.view->setFrame({x, top, p.size.width, p.size.height});
        }
    }
}
