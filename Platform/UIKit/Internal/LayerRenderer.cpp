#include "Platform/UIKit/Internal/LayerRenderer.h"

#include "Platform/UIKit/CAVideoPicture.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <typeinfo>
#include <utility>
#include <vector>

namespace layerrenderer {

namespace {

UIRectCorner cornersOf(CACornerMask m) { return static_cast<UIRectCorner>(static_cast<unsigned>(m)); }

// The blurred mask of a shape depends only on the shape relative to its box, the blur and the
// scale, and most shadows on screen are the same tile shape drawn again each frame: keep the
// last masks made rather than blur them anew (blurring is most of a frame's cost otherwise).
class ShadowMaskCache {
public:
    using Key = std::vector<double>;
    ~ShadowMaskCache() {
        for (auto& [key, mask] : entries_) cairo_surface_destroy(mask);
    }
    static Key keyOf(const UIBezierPath& shape, const CGRect& box, double blur, double scale, int w, int h) {
        Key key{blur, scale, double(w), double(h)};
        key.reserve(4 + shape.elements().size() * 10);
        for (const auto& e : shape.elements()) {
            key.push_back(double(static_cast<int>(e.op)));
            for (const auto& point : e.p) {
                key.push_back(point.x - box.minX());
                key.push_back(point.y - box.minY());
            }
            key.insert(key.end(), {e.radius, e.start, e.end, e.clockwise ? 1.0 : 0.0});
        }
        return key;
    }
    // A new reference to the kept mask, or null.
    cairo_surface_t* find(const Key& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return cairo_surface_reference(it->second);
            }
        return nullptr;
    }
    void keep(Key key, cairo_surface_t* mask) {
        entries_.emplace_front(std::move(key), cairo_surface_reference(mask));
        if (entries_.size() > kLimit) {
            cairo_surface_destroy(entries_.back().second);
            entries_.pop_back();
        }
    }

private:
    static constexpr size_t kLimit = 48;
    std::list<std::pair<Key, cairo_surface_t*>> entries_;
};

// Whole device pixels [x0, x1) x [y0, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 - x0 >= 1 && y1 - y0 >= 1); }
};
constexpr Box kEverywhere{-1e9, -1e9, 1e9, 1e9};

Box meet(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The whole device pixels of a rectangle under an upright `m`, rounded inward.
Box wholePixels(const cairo_matrix_t& m, const CGRect& r) {
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return {std::ceil(x0), std::ceil(y0), std::floor(x1), std::floor(y1)};
}

// The whole device pixels a rounded rectangle (`rect` with corners of `inset`) surely fills: the
// cross of its two bands between the corners.
struct Cross {
    Box wide, tall;
};
Cross crossOf(const cairo_matrix_t& m, const CGRect& rect, double inset) {
    return {wholePixels(m, rect.insetBy(0, inset)), wholePixels(m, rect.insetBy(inset, 0))};
}
Cross meet(const Cross& a, const Cross& b) {
    return {meet(a.wide, b.wide), meet(a.tall, b.tall)};
}

// Leaves the pixels of `cross` out of what is drawn until the next restore.
void clipOut(cairo_t* cr, Cross cross) {
    if (cross.wide.empty() && cross.tall.empty()) return;
    if (cross.wide.empty()) cross.wide = cross.tall;
    if (cross.tall.empty()) cross.tall = cross.wide;
    const Box &w = cross.wide, &t = cross.tall;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Whole pixels on both sides keep the clip a set of boxes, which pixman composites through
    // as fast as no clip.
    cairo_identity_matrix(cr);
    double ex0, ey0, ex1, ey1;
    cairo_clip_extents(cr, &ex0, &ey0, &ex1, &ey1);
    ex0 = std::floor(std::min({ex0, w.x0, t.x0})), ey0 = std::floor(std::min({ey0, w.y0, t.y0}));
    ex1 = std::ceil(std::max({ex1, w.x1, t.x1})), ey1 = std::ceil(std::max({ey1, w.y1, t.y1}));
    cairo_new_path(cr);
    cairo_rectangle(cr, ex0, ey0, ex1 - ex0, ey1 - ey0);
    // The two bands' union, one outline round the cross (the tall band is the narrower).
    const double outline[][2] = {{t.x0, t.y0}, {t.x1, t.y0}, {t.x1, w.y0}, {w.x1, w.y0},
                                 {w.x1, w.y1}, {t.x1, w.y1}, {t.x1, t.y1}, {t.x0, t.y1},
                                 {t.x0, w.y1}, {w.x0, w.y1}, {w.x0, w.y0}, {t.x0, w.y0}};
    cairo_move_to(cr, outline[0][0], outline[0][1]);
    for (size_t i = 1; i < std::size(outline); ++i)
        cairo_line_to(cr, outline[i][0], outline[i][1]);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_matrix(cr, &m);
}

// Leaves out of what is drawn, until the next restore, the whole device pixels that a rounded
// rectangle (`rect` with corners of `inset`) surely fills.
void clipOut(cairo_t* cr, const CGRect& rect, double inset) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return;
    clipOut(cr, crossOf(m, rect, inset));
}

// `covered`: the rounded rectangle (its rectangle and corner inset) where the layer's opaque
// background is painted over the shadow next.
void drawShadow(cairo_t* cr, const UIBezierPath& shape, const CALayer& layer, const CALayer::Presentation& p,
                const UITraitCollection& traits, const std::optional<std::pair<CGRect, double>>& covered) {
    UIColor color = layer.shadowColor.resolvedColor(traits);
    double alpha = color.alpha * p.shadowOpacity;
    if (alpha <= 0) return;
    // Render the shape into an alpha mask in device space, blur it, and paint it offset.
    double blur = std::max(0.0, layer.shadowRadius);
    CGRect box = shape.bounds();
    double ux = 1, uy = 1;
    cairo_user_to_device_distance(cr, &ux, &uy);
    double scale = std::max(std::fabs(ux), std::fabs(uy));
    double pad = blur * 2 + 2;
    int w = std::max(1, int(std::ceil((box.width() + 2 * pad) * scale)));
    int h = std::max(1, int(std::ceil((box.height() + 2 * pad) * scale)));
    if (w > 8192 || h > 8192) return;
    thread_local ShadowMaskCache cache;
    auto key = ShadowMaskCache::keyOf(shape, box, blur, scale, w, h);
    cairo_surface_t* mask = cache.find(key);
    if (!mask) {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mc = cairo_create(mask);
        cairo_scale(mc, scale, scale);
        cairo_translate(mc, pad - box.minX(), pad - box.minY());
        cairosupport::addPath(mc, shape);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        cairo_fill(mc);
        cairo_destroy(mc);
        if (blur > 0) cairosupport::blurAlpha(mask, blur * scale);
        cache.keep(std::move(key), mask);
    }
    cairo_save(cr);
    if (covered) clipOut(cr, covered->first, covered->second);
    cairo_translate(cr, box.minX() - pad + layer.shadowOffset.width, box.minY() - pad + layer.shadowOffset.height);
    cairo_scale(cr, 1 / scale, 1 / scale);
    // A blurred mask placed between device pixels would be resampled pixel by pixel (pixman's
    // slowest path, most of a frame of shadowed tiles); half a pixel of a blur is not seen.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (std::fabs(m.xy) < 1e-9 && std::fabs(m.yx) < 1e-9 && std::fabs(m.xx - 1) < 1e-9 &&
        std::fabs(m.yy - 1) < 1e-9)
        cairo_translate(cr, std::round(m.x0) - m.x0, std::round(m.y0) - m.y0);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

CGRect gravityRect(const CGRect& bounds, CGSize content, CALayerContentsGravity g) {
    if (content.width <= 0 || content.height <= 0) return bounds;
    switch (g) {
    case CALayerContentsGravity::resize: return bounds;
    case CALayerContentsGravity::center:
        return {bounds.midX() - content.width / 2, bounds.midY() - content.height / 2, content.width, content.height};
    case CALayerContentsGravity::resizeAspect:
    case CALayerContentsGravity::resizeAspectFill: {
        double sx = bounds.width() / content.width, sy = bounds.height() / content.height;
        double s = g == CALayerContentsGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        double w = content.width * s, h = content.height * s;
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    }
    }
    return bounds;
}

struct Collecting {
    std::vector<VideoPlacement>* placements = nullptr;
    int groups = 0;  // opacity groups open: a picture inside one is blended, not placed
};
thread_local Collecting collecting;

// Leaves the picture to the host when it lands on an axis-aligned rectangle of the target
// and nothing blends it; false when it must be drawn here.
bool placeVideo(cairo_t* cr, const std::shared_ptr<const CAVideoPicture>& picture, const CGRect& target) {
    if (!collecting.placements || collecting.groups > 0) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9 || m.xx <= 0 || m.yy <= 0) return false;
    if (target.width() <= 0 || target.height() <= 0) return true;
    double x0 = target.minX(), y0 = target.minY(), x1 = target.maxX(), y1 = target.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_user_to_device(cr, &cx0, &cy0);
    cairo_user_to_device(cr, &cx1, &cy1);
    // Whole pixels, so that the clear rectangle and the host's picture meet without a seam.
    int left = int(std::lround(std::max(x0, cx0))), top = int(std::lround(std::max(y0, cy0)));
    int right = int(std::lround(std::min(x1, cx1))), bottom = int(std::lround(std::min(y1, cy1)));
    if (right <= left || bottom <= top) return true;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    VideoPlacement placed;
    placed.picture = picture;
    placed.x = left, placed.y = top, placed.width = right - left, placed.height = bottom - top;
    double sx = picture->width / (x1 - x0), sy = picture->height / (y1 - y0);
    placed.sourceX = (left - x0) * sx, placed.sourceY = (top - y0) * sy;
    placed.sourceW = placed.width * sx, placed.sourceH = placed.height * sy;
    collecting.placements->push_back(std::move(placed));
    return true;
}

} // namespace

VideoCollector::VideoCollector(std::vector<VideoPlacement>& placements) { collecting = {&placements, 0}; }
VideoCollector::~VideoCollector() { collecting = {}; }

namespace {
struct CullingState {
    const std::unordered_set<const CALayer*>* skipped = nullptr;
    size_t* drawn = nullptr;
};
thread_local CullingState culling;

CGRect unite(const CGRect& a, const CGRect& b) {
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}
} // namespace

Culling::Culling(const std::unordered_set<const CALayer*>& skipped, size_t& drawn) { culling = {&skipped, &drawn}; }
Culling::~Culling() { culling = {}; }

namespace {

struct CoverState {
    const CALayer* cover = nullptr;
    std::unordered_set<const CALayer*> above; // the cover's superlayers: passed through, not drawn
    bool reached = false;
};
thread_local CoverState covering;

// As render places a layer in its superlayer's space.
cairo_matrix_t placed(const cairo_matrix_t& outer, const CALayer& layer, const CALayer::Presentation& p) {
    const CGRect& b = p.bounds;
    cairo_matrix_t m = outer, step;
    cairo_matrix_init_translate(&step, p.position.x, p.position.y);
    cairo_matrix_multiply(&m, &step, &m);
    cairo_matrix_init(&step, p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx, p.transform.ty);
    cairo_matrix_multiply(&m, &step, &m);
    cairo_matrix_init_translate(&step, -(b.minX() + layer.anchorPoint.x * b.width()),
                                -(b.minY() + layer.anchorPoint.y * b.height()));
    cairo_matrix_multiply(&m, &step, &m);
    return m;
}

struct CoverSearch {
    double now = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the clip's device box
    const CALayer* found = nullptr;
    bool closed = false;

    // Whether `rect` fills every pixel of the clip, whatever the antialiasing of its edges.
    bool holds(const cairo_matrix_t& m, const CGRect& rect) const {
        if (m.xy != 0 || m.yx != 0) return false;
        double ax = rect.minX(), ay = rect.minY(), bx = rect.maxX(), by = rect.maxY();
        cairo_matrix_transform_point(&m, &ax, &ay);
        cairo_matrix_transform_point(&m, &bx, &by);
        return std::min(ax, bx) <= x0 && std::min(ay, by) <= y0 && std::max(ax, bx) >= x1 && std::max(ay, by) >= y1;
    }

    // `open`: nothing above blends or clips what the layer draws.
    void visit(const CALayer& layer, const cairo_matrix_t& outer, const UITraitCollection& inherited, bool open) {
        if (closed || layer.isHidden) return;
        if (culling.skipped && culling.skipped->count(&layer)) return;
        CALayer::Presentation p = layer.presentation(now);
        if (p.opacity <= 0.001) return;
        // A picture the host fills in where the tree leaves it clear must keep its place.
        if (layer.videoPicture) {
            closed = true;
            return;
        }
        UITraitCollection traits = layer.delegate ? layer.delegate->traitsForLayer() : inherited;
        const cairo_matrix_t m = placed(outer, layer, p);
        open = open && p.opacity >= 1 && layer.filters.empty() && !layer.mask;
        const CGRect& b = p.bounds;
        // Inside the rounded corners the outline is whole.
        const double inset = std::clamp(p.cornerRadius, 0.0, std::min(b.width(), b.height()) / 2);
        const CGRect inner = CGRect{b.minX(), b.minY(), b.width(), b.height()}.insetBy(inset, inset);
        if (open && p.backgroundColor && p.backgroundColor->resolvedColor(traits).alpha >= 1 && holds(m, inner))
            found = &layer;
        if (layer.masksToBounds) open = open && holds(m, inner);
        std::vector<const CALayer*> order;
        for (auto& s : layer.sublayers()) order.push_back(s.get());
        std::stable_sort(order.begin(), order.end(),
                         [](const CALayer* x, const CALayer* y) { return x->zPosition < y->zPosition; });
        for (const CALayer* s : order) visit(*s, m, traits, open);
    }
};

} // namespace

Occlusion::Occlusion(cairo_t* cr, const std::vector<std::pair<CALayer*, UITraitCollection>>& roots, double now) {
    covering = {};
    CoverSearch search;
    search.now = now;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &search.x0, &search.y0, &search.x1, &search.y1);
    cairo_restore(cr);
    if (!(search.x1 > search.x0 && search.y1 > search.y0)) return;
    for (const auto& [root, traits] : roots) search.visit(*root, m, traits, true);
    if (!search.found) return;
    covering.cover = search.found;
    for (const CALayer* up = search.found->superlayer(); up; up = up->superlayer()) covering.above.insert(up);
    covers_ = true;
}

Occlusion::~Occlusion() { covering = {}; }

CGRect inkBounds(const CALayer& layer, const CALayer::Presentation& p) {
    const CGRect& b = p.bounds;
    CGRect ink = unite(b, layer.drawnContentBounds(p));
    if (layer.contents) ink = unite(ink, gravityRect(b, layer.contents->size(), layer.contentsGravity));
    if (layer.videoPicture) ink = unite(ink, gravityRect(b, layer.videoPicture->displaySize, layer.contentsGravity));
    if (p.shadowOpacity > 0) {
        std::optional<UIBezierPath> shape = layer.shadowPath ? layer.shadowPath : layer.implicitShadowShape(p);
        if (shape && !shape->isEmpty()) {
            // As drawShadow pads its mask.
            double pad = std::max(0.0, layer.shadowRadius) * 2 + 2;
            ink = unite(ink, shape->bounds().insetBy(-pad, -pad).offsetBy(layer.shadowOffset.width,
                                                                         layer.shadowOffset.height));
        }
    }
    return ink;
}

// Runs the layer's filters over its flattened drawing, in place (premultiplied ARGB).
void applyFilters(cairo_pattern_t* drawn, const std::vector<CALayer::Filter>& filters) {
    cairo_surface_t* target = nullptr;
    if (cairo_pattern_get_surface(drawn, &target) != CAIRO_STATUS_SUCCESS || !target) return;
    cairo_surface_t* image = cairo_surface_map_to_image(target, nullptr);
    if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(image);
        unsigned char* data = cairo_image_surface_get_data(image);
        int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
        int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < width; ++x) {
                uint32_t px = row[x];
                uint32_t a = px >> 24, r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
                for (CALayer::Filter f : filters) {
                    if (f == CALayer::Filter::colorInvert) {
                        // Premultiplied: the inverse of c/a is (a - c)/a.
                        r = a - r, g = a - g, b = a - b;
                    } else {
                        // Black, as opaque as the colour is light (Rec. 709 weights).
                        a = std::min<uint32_t>(255, uint32_t(0.2126 * r + 0.7152 * g + 0.0722 * b + 0.5));
                        r = g = b = 0;
                    }
                }
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(image);
    }
    cairo_surface_unmap_image(target, image);
}

namespace {

// A picture drawn over one known colour (a tile's translucent picture over its card) costs a
// blend of every pixel in every frame; the same picture composed over that colour once gives
// the same pixels by a copy. Where the renderer knows what lies under a layer's picture, the
// picture's pixels there are copied from such a composition, kept for the next frames.

// Where a layer's picture lands on pixels of one colour: the whole pixels that an opaque
// background drawn just before it (its own, or a sibling's below it with nothing drawn in
// between) surely filled, inside every clip in force.
struct Ground {
    Cross pixels;
};

bool isNothing(const UIColor* colour, const UITraitCollection& traits) {
    return !colour || colour->resolvedColor(traits).alpha <= 0;
}

// Whether the layer's own drawing and its delegate's are surely empty: the kit's plain types,
// which draw nothing of their own.
bool drawsNoContent(const CALayer& layer) {
    if (typeid(layer) != typeid(CALayer)) return false;
    if (!layer.delegate) return true;
    const auto& type = typeid(*layer.delegate);
    return type == typeid(UIView) || type == typeid(UIImageView);
}

// Whether drawing the layer puts nothing on the target but its shadow and its background (no
// picture, border or sublayer, nothing blended as a group).
bool onlyBackground(const CALayer& layer) {
    return layer.filters.empty() && !layer.mask && !layer.contents && !layer.videoPicture &&
           layer.borderWidth <= 0 && layer.sublayers().empty() && drawsNoContent(layer);
}

std::optional<Ground> groundUnder(cairo_t* cr, const CALayer& layer, const CALayer::Presentation& p,
                                  double now, const UITraitCollection& inherited,
                                  const UITraitCollection& traits) {
    if (!layer.contents || !layer.contents->impl().svg || p.opacity < 1 || !layer.filters.empty() ||
        layer.mask)
        return std::nullopt;
    // Its shadow would be drawn under the picture after the ground.
    if (p.shadowOpacity > 0) return std::nullopt;
    cairo_matrix_t outer;
    cairo_get_matrix(cr, &outer);
    const cairo_matrix_t mine = placed(outer, layer, p);
    if (mine.xy != 0 || mine.yx != 0) return std::nullopt;
    auto inset = [](const CALayer::Presentation& q) {
        return std::clamp(q.cornerRadius, 0.0, std::min(q.bounds.width(), q.bounds.height()) / 2);
    };
    // The clips in force: boxes on whole pixels only.
    Box clip = kEverywhere;
    {
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
        const bool boxed = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
        if (boxed) {
            const auto& r = list->rectangles[0];
            clip = wholePixels(outer, CGRect{r.x, r.y, r.width, r.height});
        }
        cairo_rectangle_list_destroy(list);
        if (!boxed || outer.xy != 0 || outer.yx != 0) return std::nullopt;
    }
    const Cross drawn =
        layer.masksToBounds ? crossOf(mine, p.bounds, inset(p)) : Cross{kEverywhere, kEverywhere};
    const Cross inClip = meet(drawn, Cross{clip, clip});
    if (p.backgroundColor && !isNothing(&*p.backgroundColor, traits)) {
        if (p.backgroundColor->resolvedColor(traits).alpha < 1) return std::nullopt;
        return Ground{meet(inClip, crossOf(mine, p.bounds, inset(p)))};
    }
    const CALayer* parent = layer.superlayer();
    if (!parent) return std::nullopt;
    std::vector<const CALayer*> order;
    for (const auto& sub : parent->sublayers())
        order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const CALayer* x, const CALayer* y) { return x->zPosition < y->zPosition; });
    auto at = std::find(order.begin(), order.end(), &layer);
    if (at == order.end()) return std::nullopt;
    while (at != order.begin()) {
        const CALayer& below = **--at;
        if (below.isHidden) continue;
        if (culling.skipped && culling.skipped->count(&below)) return std::nullopt;
        const CALayer::Presentation q = below.presentation(now);
        if (q.opacity <= 0.001) continue;
        const UITraitCollection belowTraits = below.delegate ? below.delegate->traitsForLayer() : inherited;
        if (!onlyBackground(below)) return std::nullopt;
        const bool inks = q.backgroundColor && !isNothing(&*q.backgroundColor, belowTraits);
        if (!inks && q.shadowOpacity <= 0) continue;
        if (!inks || q.opacity < 1 || q.backgroundColor->resolvedColor(belowTraits).alpha < 1)
            return std::nullopt;
        const cairo_matrix_t theirs = placed(outer, below, q);
        if (theirs.xy != 0 || theirs.yx != 0) return std::nullopt;
        return Ground{meet(inClip, crossOf(theirs, q.bounds, inset(q)))};
    }
    return std::nullopt;
}

// Pictures composed over a colour, the most recently drawn kept up to a byte limit.
class GroundedCache {
public:
    ~GroundedCache() {
        for (auto& e : entries_)
            release(e);
    }
    // A new reference to `picture` composed over `pixel`.
    cairo_surface_t* find(cairo_surface_t* picture, uint32_t pixel) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->picture == picture && it->pixel == pixel) {
                entries_.splice(entries_.begin(), entries_, it);
                return cairo_surface_reference(it->grounded);
            }
        const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
        cairo_surface_t* grounded = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(grounded) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(grounded);
            return nullptr;
        }
        cairo_surface_flush(grounded);
        unsigned char* data = cairo_image_surface_get_data(grounded);
        const int stride = cairo_image_surface_get_stride(grounded);
        for (int y = 0; y < h; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)), w, pixel);
        cairo_surface_mark_dirty(grounded);
        cairo_t* c = cairo_create(grounded);
        cairo_set_source_surface(c, picture, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_flush(grounded);
        entries_.push_front({cairo_surface_reference(picture), pixel, grounded, size_t(stride) * size_t(h)});
        bytes_ += entries_.front().bytes;
        while (bytes_ > kByteLimit && entries_.size() > 1) {
            release(entries_.back());
            entries_.pop_back();
        }
        return cairo_surface_reference(grounded);
    }

private:
    // The picture is held, so that its address names it while it is kept here.
    struct Entry {
        cairo_surface_t* picture;
        uint32_t pixel;
        cairo_surface_t* grounded;
        size_t bytes;
    };
    void release(Entry& e) {
        bytes_ -= e.bytes;
        cairo_surface_destroy(e.picture);
        cairo_surface_destroy(e.grounded);
    }
    static constexpr size_t kByteLimit = 8u << 20;
    std::list<Entry> entries_;
    size_t bytes_ = 0;
};

thread_local size_t copiedOverGround = 0;

// Draws the layer's picture, copying the pixels over `ground` from its composition over the
// ground's colour; false where it is to be drawn as usual.
bool drawOnGround(cairo_t* cr, const UIImage& picture, const CGRect& target,
                  const std::optional<UIColor>& tint, const Ground& ground) {
    cairo_surface_t* surface = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != surface ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return false;
    double dox = 0, doy = 0, dsx = 1, dsy = 1;
    cairo_surface_get_device_offset(surface, &dox, &doy);
    cairo_surface_get_device_scale(surface, &dsx, &dsy);
    if (dox != 0 || doy != 0 || dsx != 1 || dsy != 1) return false;
    double left = 0, top = 0;
    cairo_surface_t* raster = picture.impl().keptRaster(cr, target, tint, left, top);
    if (!raster) return false;
    const Box extent{left, top, left + cairo_image_surface_get_width(raster),
                     top + cairo_image_surface_get_height(raster)};
    const Box whole{0, 0, double(cairo_image_surface_get_width(surface)),
                    double(cairo_image_surface_get_height(surface))};
    Cross copied = meet(ground.pixels, Cross{meet(extent, whole), meet(extent, whole)});
    if (copied.wide.empty() && copied.tall.empty()) {
        cairo_surface_destroy(raster);
        return false;
    }
    if (copied.wide.empty()) copied.wide = copied.tall;
    if (copied.tall.empty()) copied.tall = copied.wide;
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) +
                      size_t(copied.wide.y0) * size_t(cairo_image_surface_get_stride(surface));
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[size_t(copied.wide.x0)];
    thread_local GroundedCache cache;
    cairo_surface_t* grounded = cache.find(raster, pixel);
    cairo_surface_destroy(raster);
    if (!grounded) return false;
    cairo_save(cr);
    clipOut(cr, copied);
    picture.impl().draw(cr, target, tint);
    cairo_restore(cr);
    // The copied pixels lie inside every clip in force, where it covers them wholly.
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const Box& b : {copied.wide, copied.tall})
        cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, grounded, left, top);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(grounded);
    ++copiedOverGround;
    return true;
}

} // namespace

size_t picturesCopiedOverGround() {
    return copiedOverGround;
}

void render(cairo_t* cr, CALayer& layer, double now, const UITraitCollection& inherited) {
    if (layer.isHidden) return;
    if (culling.skipped && culling.skipped->count(&layer)) return;
    // Before the cover only the layers holding it are entered, to place it.
    bool passing = false;
    if (covering.cover && !covering.reached) {
        if (&layer == covering.cover) covering.reached = true;
        else if (covering.above.count(&layer)) passing = true;
        else return;
    }
    if (culling.skipped) ++*culling.drawn;
    CALayer::Presentation p = layer.presentation(now);
    if (p.opacity <= 0.001) return;
    UITraitCollection traits = layer.delegate ? layer.delegate->traitsForLayer() : inherited;
    const std::optional<Ground> ground = layer.contents && !passing && !collecting.groups
                                             ? groundUnder(cr, layer, p, now, inherited, traits)
                                             : std::nullopt;

    cairo_save(cr);
    CGRect b = p.bounds;
    CGPoint a{b.minX() + layer.anchorPoint.x * b.width(), b.minY() + layer.anchorPoint.y * b.height()};
    cairo_translate(cr, p.position.x, p.position.y);
    cairo_matrix_t m{p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx, p.transform.ty};
    cairo_transform(cr, &m);
    cairo_translate(cr, -a.x, -a.y);

    // A layer whose drawing (its sublayers' too, when they have none or it clips them to its
    // bounds) lies wholly outside the clip inks nothing: the rows of a list past the screen.
    if ((layer.sublayers().empty() || layer.masksToBounds) && layer.filters.empty() && !passing) {
        const CGRect ink = inkBounds(layer, p);
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        if (ink.maxX() <= cx0 || ink.minX() >= cx1 || ink.maxY() <= cy0 || ink.minY() >= cy1) {
            cairo_restore(cr);
            return;
        }
    }

    bool filtered = !layer.filters.empty();
    bool group = p.opacity < 1 || filtered;
    if (group) {
        cairo_push_group(cr);
        ++collecting.groups;
    }

    // A masked layer is drawn apart and painted through its mask's alpha.
    bool masked = layer.mask != nullptr;
    if (masked) {
        cairo_push_group(cr);
        ++collecting.groups;
    }

    CGRect rect{b.minX(), b.minY(), b.width(), b.height()};
    UIBezierPath outline = UIBezierPath::roundedRect(rect, cornersOf(layer.maskedCorners), p.cornerRadius);

    if (p.shadowOpacity > 0 && !passing) {
        std::optional<UIBezierPath> shape = layer.shadowPath ? layer.shadowPath : layer.implicitShadowShape(p);
        // An opaque background hides the shadow under it (a tile's, most of the shadow's pixels):
        // it is left out wherever the background's outline surely fills a pixel.
        std::optional<std::pair<CGRect, double>> covered;
        if (p.backgroundColor && p.backgroundColor->resolvedColor(traits).alpha >= 1)
            covered.emplace(rect, std::clamp(p.cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2));
        if (shape && !shape->isEmpty()) drawShadow(cr, *shape, layer, p, traits, covered);
    }
    if (p.backgroundColor && !passing) {
        UIColor bg = p.backgroundColor->resolvedColor(traits);
        if (bg.alpha > 0) {
            cairosupport::addPath(cr, outline);
            cairosupport::setColor(cr, bg);
            cairo_fill(cr);
        }
    }

    cairo_save(cr);
    if (layer.masksToBounds) {
        cairosupport::addPath(cr, outline);
        cairo_clip(cr);
    }
    if (layer.contents && !passing) {
        std::optional<UIColor> tint;
        if (layer.contentsTint) tint = layer.contentsTint->resolvedColor(traits);
        CGRect target = gravityRect(rect, layer.contents->size(), layer.contentsGravity);
        if (!ground || !drawOnGround(cr, *layer.contents, target, tint, *ground))
            layer.contents->impl().draw(cr, target, tint);
    }
    if (layer.videoPicture && !passing) {
        CGRect target = gravityRect(rect, layer.videoPicture->displaySize, layer.contentsGravity);
        if (!placeVideo(cr, layer.videoPicture, target))
            if (auto image = layer.videoPicture->image()) image->impl().draw(cr, target, std::nullopt);
    }
    if (!passing) layer.drawContent(cr, p, traits);
    if (layer.delegate && !passing) {
        // A view's own drawing fills its bounds, as a backing store of its size would: it
        // never inks past them (the damage a change of it leaves is known).
        cairo_save(cr);
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(cr);
        layer.delegate->drawLayer(layer, cr);
        cairo_restore(cr);
    }
    // Sublayers by z position, keeping insertion order among equals.
    std::vector<CALayer*> order;
    for (auto& s : layer.sublayers()) order.push_back(s.get());
    std::stable_sort(order.begin(), order.end(), [](CALayer* x, CALayer* y) { return x->zPosition < y->zPosition; });
    for (CALayer* s : order) render(cr, *s, now, traits);
    cairo_restore(cr);

    if (layer.borderWidth > 0) {
        UIColor bc = layer.borderColor.resolvedColor(traits);
        double inset = layer.borderWidth / 2;
        CGRect inner = rect.insetBy(inset, inset);
        cairosupport::addPath(cr, UIBezierPath::roundedRect(inner, cornersOf(layer.maskedCorners),
                                                            std::max(0.0, p.cornerRadius - inset)));
        cairosupport::setColor(cr, bc);
        cairo_set_line_width(cr, layer.borderWidth);
        cairo_stroke(cr);
    }

    if (masked) {
        --collecting.groups;
        cairo_pattern_t* drawn = cairo_pop_group(cr);
        cairo_push_group(cr);
        ++collecting.groups;
        render(cr, *layer.mask, now, traits);
        --collecting.groups;
        cairo_pattern_t* ink = cairo_pop_group(cr);
        cairo_set_source(cr, drawn);
        cairo_mask(cr, ink);
        cairo_pattern_destroy(ink);
        cairo_pattern_destroy(drawn);
    }

    if (group) {
        --collecting.groups;
        cairo_pattern_t* drawn = cairo_pop_group(cr);
        if (filtered) applyFilters(drawn, layer.filters);
        cairo_set_source(cr, drawn);
        cairo_paint_with_alpha(cr, p.opacity);
        cairo_pattern_destroy(drawn);
    }
    cairo_restore(cr);
}

} // namespace layerrenderer
