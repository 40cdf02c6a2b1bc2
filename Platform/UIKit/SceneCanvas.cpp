#include "Platform/UIKit/SceneCanvas.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

using Box = cairo_rectangle_int_t;

bool isEmpty(const Box& b) { return b.width <= 0 || b.height <= 0; }

Box intersect(const Box& a, const Box& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

Box unite(const Box& a, const Box& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The whole pixels `r` touches through `toPixels`, one more all round for antialiasing and
// for drawing that strays a hair past its rectangle.
Box pixelBox(const CGRect& r, const CGAffineTransform& toPixels) {
    CGPoint corners[4] = {toPixels.apply({r.minX(), r.minY()}), toPixels.apply({r.maxX(), r.minY()}),
                          toPixels.apply({r.minX(), r.maxY()}), toPixels.apply({r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& c : corners)
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    // Kept within int range: a layer far off screen is clipped away afterwards anyway.
    auto clampPixel = [](double v) { return std::clamp(v, -1e8, 1e8); };
    int left = int(std::floor(clampPixel(x0))) - 1, top = int(std::floor(clampPixel(y0))) - 1;
    int right = int(std::ceil(clampPixel(x1))) + 1, bottom = int(std::ceil(clampPixel(y1))) + 1;
    return {left, top, right - left, bottom - top};
}

bool animating(const CALayer& layer) {
    if (layer.hasAnimations()) return true;
    if (layer.mask && animating(*layer.mask)) return true;
    return std::any_of(layer.sublayers().begin(), layer.sublayers().end(), [](auto& s) { return animating(*s); });
}

struct Record {
    uint64_t digest = 0;
    Box box{0, 0, 0, 0}; // the layer's own ink, clipped
};
using Records = std::unordered_map<const CALayer*, Record>;

struct Walk {
    double now = 0;
    Records records;
    // Each layer with the pixels its whole subtree may ink, for culling.
    std::vector<std::pair<const CALayer*, Box>> subtrees;

    // `context` digests all a layer's pixels depend on above it: its ancestors' records.
    Box visit(const CALayer& layer, const CGAffineTransform& parentToPixels, const Box& clip, uint64_t context,
              const CALayer* previous, UIUserInterfaceStyle inheritedStyle) {
        if (layer.isHidden) return {0, 0, 0, 0};
        CALayer::Presentation p = layer.presentation(now);
        if (p.opacity <= 0.001) return {0, 0, 0, 0}; // as the renderer leaves it out
        const CGRect& b = p.bounds;
        CGPoint anchor{b.minX() + layer.anchorPoint.x * b.width(), b.minY() + layer.anchorPoint.y * b.height()};
        CGAffineTransform toPixels = CGAffineTransform::translation(-anchor.x, -anchor.y)
                                         .concatenating(p.transform)
                                         .concatenating(CGAffineTransform::translation(p.position.x, p.position.y))
                                         .concatenating(parentToPixels);
        UIUserInterfaceStyle style = layer.delegate ? layer.delegate->traitsForLayer().userInterfaceStyle : inheritedStyle;

        DrawnState s;
        s.add(context);
        // Below whom it is drawn: a sibling moved before or after it changes what overlaps.
        s.add(static_cast<const void*>(previous));
        s.add(toPixels);
        s.add(p.bounds), s.add(p.opacity), s.add(p.backgroundColor), s.add(p.cornerRadius);
        s.add(p.shadowOpacity), s.add(p.strokeStart), s.add(p.strokeEnd);
        s.add(style);
        layer.addDrawnState(s);
        if (layer.delegate) layer.delegate->addDrawnState(s);
        s.add(layer.displayCount());
        // Animations may drive values no record holds: a running one redraws its layer each turn.
        if (layer.hasAnimations()) s.add(now);
        s.add(layer.mask != nullptr);
        if (layer.mask) {
            s.addTree(*layer.mask);
            if (animating(*layer.mask)) s.add(now);
        }
        const uint64_t digest = s.digest();
        Box own = intersect(pixelBox(layerrenderer::inkBounds(layer, p), toPixels), clip);
        records[&layer] = {digest, own};

        Box inner = layer.masksToBounds ? intersect(clip, pixelBox(b, toPixels)) : clip;
        Box subtree = own;
        const CALayer* before = nullptr;
        auto visitSub = [&](const CALayer& sub) {
            subtree = unite(subtree, visit(sub, toPixels, inner, digest, before, style));
            before = &sub;
        };
        const auto& subs = layer.sublayers();
        const bool ordered = std::all_of(subs.begin(), subs.end(),
                                         [&](auto& sub) { return sub->zPosition == subs.front()->zPosition; });
        if (ordered) {
            for (const auto& sub : subs) visitSub(*sub);
        } else {
            // By z position, keeping insertion order among equals, as the renderer draws them.
            std::vector<const CALayer*> order;
            for (const auto& sub : subs) order.push_back(sub.get());
            std::stable_sort(order.begin(), order.end(),
                             [](const CALayer* x, const CALayer* y) { return x->zPosition < y->zPosition; });
            for (const CALayer* sub : order) visitSub(*sub);
        }
        subtrees.emplace_back(&layer, subtree);
        return subtree;
    }
};

// Beyond this many rectangles one box around them all draws faster than the pieces.
constexpr int kMostRectangles = 8;
// Beyond this many changed boxes the change is a large one: one box around them all.
constexpr size_t kMostBoxes = 64;

} // namespace

struct SceneCanvas::Impl {
    std::shared_ptr<UIWindowScene> scene;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    double scale = 0;
    Records drawn;
    // The tree as the records saw it: while it digests the same, asks for no redraw and
    // nothing animates, the records stand and the walk is skipped.
    uint64_t digest = 0;
    uint64_t generation = 0;
    // Kept from turn to turn for their room.
    Records spare;
    std::vector<std::pair<const CALayer*, Box>> subtrees;

    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

SceneCanvas::SceneCanvas(std::shared_ptr<UIWindowScene> scene) : impl_(std::make_unique<Impl>()) {
    impl_->scene = std::move(scene);
}
SceneCanvas::~SceneCanvas() = default;

cairo_surface_t* SceneCanvas::surface() const { return impl_->surface; }

std::shared_ptr<UIImage> SceneCanvas::image() const {
    if (!impl_->surface) return nullptr;
    auto impl = std::make_shared<UIImage::Impl>();
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl_->width, impl_->height);
    cairo_t* cr = cairo_create(impl->surface);
    cairo_set_source_surface(cr, impl_->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(impl->surface);
    impl->size = impl_->scene->size();
    impl->scale = impl_->scale;
    return std::make_shared<UIImage>(impl);
}

SceneCanvas::Frame SceneCanvas::update(double scale, bool full) {
    Impl& d = *impl_;
    const CGSize size = d.scene->size();
    const int w = std::max(1, int(std::lround(size.width * scale)));
    const int h = std::max(1, int(std::lround(size.height * scale)));
    if (!d.surface || w != d.width || h != d.height || scale != d.scale) {
        if (d.surface) cairo_surface_destroy(d.surface);
        d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        d.width = w, d.height = h, d.scale = scale;
        full = true;
    }
    const Box canvas{0, 0, w, h};

    // While something animates the walk runs on every turn anyway, and the digest would only
    // be taken to be thrown away: it is left unknown, so the first still turn walks again.
    const bool animatingNow = d.scene->animatesOnScreen();
    const uint64_t digest = animatingNow ? 0 : d.scene->layoutAndDigest();
    const uint64_t generation = CALayer::displayGeneration();
    if (!full && !animatingNow && digest == d.digest && generation == d.generation) return {};
    d.digest = digest, d.generation = generation;

    Walk walk;
    walk.now = Clock::currentTime();
    walk.records.swap(d.spare);
    walk.records.clear();
    walk.subtrees.swap(d.subtrees);
    walk.subtrees.clear();
    auto windows = d.scene->windowsByLevel();
    const CALayer* before = nullptr;
    for (auto& window : windows) {
        window->layoutIfNeeded();
        const UIUserInterfaceStyle style = window->traitCollection().userInterfaceStyle;
        DrawnState root;
        root.add(style);
        walk.visit(window->layer(), CGAffineTransform::scale(scale, scale), canvas, root.digest(), before, style);
        before = &window->layer();
    }

    std::vector<Box> damage;
    auto add = [&](const Box& box) {
        Box inside = intersect(box, canvas);
        if (!isEmpty(inside)) damage.push_back(inside);
    };
    if (full) {
        add(canvas);
    } else {
        for (const auto& [layer, now] : walk.records) {
            auto was = d.drawn.find(layer);
            if (was == d.drawn.end()) {
                add(now.box);
            } else if (was->second.digest != now.digest || std::memcmp(&was->second.box, &now.box, sizeof(Box)) != 0) {
                add(was->second.box);
                add(now.box);
            }
        }
        for (const auto& [layer, was] : d.drawn)
            if (!walk.records.count(layer)) add(was.box); // gone: what it covered shows again
    }
    d.spare.swap(d.drawn);
    d.drawn.swap(walk.records);
    // Given back on every way out, for the next turn.
    struct GiveBack {
        std::vector<std::pair<const CALayer*, Box>>& from;
        std::vector<std::pair<const CALayer*, Box>>& to;
        ~GiveBack() { to.swap(from); }
    } giveBack{walk.subtrees, d.subtrees};

    Frame frame;
    frame.full = full;
    if (damage.empty()) return frame;
    // Overlapping boxes become the box around them, so that what is drawn is a few disjoint
    // rectangles: a band split of two boxes side by side would draw the tree once per band.
    if (damage.size() > kMostBoxes) {
        Box around = damage.front();
        for (const Box& box : damage) around = unite(around, box);
        damage.assign(1, around);
    }
    for (bool merged = true; merged && damage.size() > 1;) {
        merged = false;
        for (size_t i = 0; i < damage.size() && !merged; ++i)
            for (size_t j = i + 1; j < damage.size(); ++j)
                if (!isEmpty(intersect(damage[i], damage[j]))) {
                    damage[i] = unite(damage[i], damage[j]);
                    damage.erase(damage.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }
    if (damage.size() > size_t(kMostRectangles)) {
        Box around = damage.front();
        for (const Box& box : damage) around = unite(around, box);
        damage.assign(1, around);
    }

    // Each rectangle is drawn on its own: under a clip of one pixel-aligned rectangle cairo
    // composes exactly as it does unclipped, where a clip of many blends groups slightly apart.
    std::vector<std::pair<CALayer*, UITraitCollection>> roots;
    for (auto& window : windows) roots.emplace_back(&window->layer(), window->traitCollection());
    cairo_t* cr = cairo_create(d.surface);
    std::unordered_set<const CALayer*> skipped;
    for (const Box& r : damage) {
        frame.damage.push_back(CGRect(r.x, r.y, r.width, r.height));
        skipped.clear();
        for (const auto& [layer, box] : walk.subtrees)
            if (isEmpty(intersect(box, r))) skipped.insert(layer);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        // As the scene draws itself: black ground, then the windows from the lowest level up,
        // at the time the records were taken.
        cairo_scale(cr, scale, scale);
        {
            layerrenderer::Culling culling(skipped, frame.layersDrawn);
            layerrenderer::Occlusion occlusion(cr, roots, walk.now);
            if (!occlusion.covers()) {
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_paint(cr);
            }
            for (const auto& [layer, traits] : roots) layerrenderer::render(cr, *layer, walk.now, traits);
        }
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(d.surface);
    return frame;
}
