/*
 * Keeps the layer tree, runs keyed animations and computes what a layer shows at a given time. An
 * added animation is copied, listed in animations_ and, if it ends, given a timer; presentation()
 * then lays each listed animation's current value over the model fields, which stay unchanged.
 * Removal and the timer both end in stop(), which asks for a redraw and reports to the delegate
 * and completion. A process-wide registry of layers with animations and a display generation
 * counter let hosts decide whether to draw.
 */
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CAVideoPicture.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/DrawnState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {
// Changed only together with the registry's list under its mutex, but atomic so that the count can
// be read without the lock.
std::atomic<size_t> gAnimatingLayers{0};
// The layers counted in gAnimatingLayers, for the question which tree they stand in. Never
// destroyed: a screen that background work kept alive may release its layers on a worker while
// exit runs the static destructors.
struct AnimatingLayers {
    std::mutex mutex;
    std::vector<const CALayer*> layers;
};
AnimatingLayers& animating() {
    static NoDestructor<AnimatingLayers> registry;
    return *registry;
}

// Call only when a layer's animation list turns from empty to filled or back, not per animation:
// the count rises by one per call and the list must hold a layer once. The pointer is not owning,
// so a layer has to leave before it dies.
void noteAnimating(const CALayer* layer, bool isAnimating) {
    auto& registry = animating();
    std::lock_guard lock(registry.mutex);
    if (isAnimating) {
        ++gAnimatingLayers;
        registry.layers.push_back(layer);
    } else {
        --gAnimatingLayers;
        std::erase(registry.layers, layer);
    }
}
std::atomic<uint64_t> gDisplayGeneration{0};

// The smallest upright box around the four transformed corners. A 10 by 20 rectangle turned by 90
// degrees gives a box 20 wide and 10 high.
CGRect boxOf(const CGRect& r, const CGAffineTransform& t) {
    CGPoint pts[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}), t.apply({r.minX(), r.maxY()}),
                      t.apply({r.maxX(), r.maxY()})};
    CGFloat x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (auto& p : pts) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The layer's transform within its superlayer: about the anchor point, then to position.
CGAffineTransform localTransform(const CGRect& bounds, CGPoint position, CGPoint anchor, const CGAffineTransform& t) {
    // The anchor point is moved to the origin first so that `t` turns and scales about it. With
    // bounds 100 by 50, anchor (0.5, 0.5), position (200, 100) and no transform, the corner (0, 0)
    // goes to (-50, -25) and then to (150, 75). Because the bounds origin is part of `a`, a
    // scrolled layer keeps its place.
    CGPoint a{bounds.minX() + anchor.x * bounds.width(), bounds.minY() + anchor.y * bounds.height()};
    return CGAffineTransform::translation(-a.x, -a.y).concatenating(t).concatenating(
        CGAffineTransform::translation(position.x, position.y));
}
} // namespace

size_t CALayer::animatingLayerCount() { return gAnimatingLayers.load(); }

bool CALayer::animatingUnder(const CALayer& root) {
    // Spares the lock and the walk in the common case that nothing animates.
    if (gAnimatingLayers.load() == 0) return false;
    auto& registry = animating();
    std::lock_guard lock(registry.mutex);
    // A clear layer shows nothing either, unless an animation of its own may be fading it in.
    auto shows = [](const CALayer* l) { return !l->isHidden && (l->opacity > 0 || !l->animations_.empty()); };
    for (const CALayer* layer : registry.layers) {
        // Climbs to the top of the layer's tree. One hidden or clear ancestor is enough to rule
        // the layer out, and the top itself must be `root`, so passing a layer from the middle of
        // a tree finds nothing.
        const CALayer* top = layer;
        bool shown = shows(layer);
        while (top->superlayer_) {
            top = top->superlayer_;
            shown = shown && shows(top);
        }
        if (shown && top == &root) return true;
    }
    return false;
}

// Moves two counters: the layer's own, for a canvas that redraws single layers, and the global
// one, by which a host sees that some layer changed.
void CALayer::setNeedsDisplay() {
    ++displayCount_;
    ++gDisplayGeneration;
}
uint64_t CALayer::displayGeneration() { return gDisplayGeneration.load(); }

// Adds the model fields that affect the look. Values that show only under a condition are added
// only then, so changing the border colour of a layer without a border does not count as a change.
void CALayer::addDrawnState(DrawnState& s) const {
    s.add(bounds), s.add(position), s.add(anchorPoint), s.add(transform), s.add(zPosition);
    s.add(opacity), s.add(masksToBounds), s.add(backgroundColor), s.add(cornerRadius), s.add(maskedCorners);
    s.add(borderWidth);
    if (borderWidth > 0) s.add(borderColor);
    // The count goes before the items, so that a filter list of another length cannot run together
    // with the values after it.
    s.add(filters.size());
    for (Filter f : filters)
        s.add(int(f));
    s.add(shadowOpacity);
    if (shadowOpacity > 0) {
        s.add(shadowColor), s.add(shadowOffset), s.add(shadowRadius), s.add(shadowPath.has_value());
        if (shadowPath) s.add(*shadowPath);
    }
    // Pictures are never changed in place: a new one is a new object.
    s.add(static_cast<const void*>(contents.get()));
    if (contents) s.add(contentsGravity), s.add(contentsTint);
    s.add(static_cast<const void*>(videoPicture.get()));
    if (videoPicture) s.add(contentsGravity);
}

// Makes the image on the first request and keeps it. The flag, not the pointer, records the
// attempt, so a maker that returned null is not called again.
std::shared_ptr<UIImage> CAVideoPicture::image() const {
    if (!imageMade_ && makeImage) {
        image_ = makeImage();
        imageMade_ = true;
    }
    return image_;
}

CALayer::~CALayer() {
    // Sublayers may outlive this layer through other owners, and their back pointers would dangle.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    for (auto& r : animations_)
        if (r.timer) MainLoop::cancelTimer(r.timer);
    // Must match the count taken in add(), or the registry would keep a pointer to a dead layer.
    if (!animations_.empty()) noteAnimating(this, false);
}

CGRect CALayer::frame() const {
    // The bounds origin is left out, since localTransform() cancels it anyway: scrolling does not
    // move the frame.
    return boxOf({0, 0, bounds.width(), bounds.height()},
                 localTransform({0, 0, bounds.width(), bounds.height()}, position, anchorPoint, transform));
}

void CALayer::setFrame(const CGRect& f) {
    // As on the platform, the frame of a transformed layer sets size and position only.
    bounds.size = {f.width(), f.height()};
    // The inverse of frame() for an untransformed layer: the frame (150, 75, 100, 50) with a
    // centred anchor gives position (200, 100). The bounds origin, and with it the scroll offset,
    // stays.
    position = {f.minX() + anchorPoint.x * f.width(), f.minY() + anchorPoint.y * f.height()};
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // `layer` may refer to an element of the very list that removal erases from, so an own
    // reference is taken first.
    auto keep = layer;
    if (layer->superlayer_) layer->removeFromSuperlayer();
    // Clamped after the removal, which may have shortened this same list: re-adding the last of
    // three sublayers asks for index 3, but only 2 is left as the end.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
    keep->superlayer_ = this;
}

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, const CALayer* below) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == below; });
    // If `below` is not a sublayer here, the layer goes to the front of the list.
    insertSublayer(layer, it == sublayers_.end() ? 0 : size_t(it - sublayers_.begin()));
}

void CALayer::removeFromSuperlayer() {
    CALayer* parent = superlayer_;
    if (!parent) return;
    // The parent's list may hold the last reference; without this one the erase would destroy the
    // layer before superlayer_ is cleared.
    auto self = shared_from_this();
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& s) { return s.get() == this; }), list.end());
    superlayer_ = nullptr;
}

void CALayer::add(const std::shared_ptr<CAAnimation>& original, std::optional<std::string> key) {
    if (!original) return;
    auto animation = original->copy();
    double now = Clock::currentTime();
    // A begin time of zero means now. It is fixed on the copy, so the original can be added again
    // later and start afresh.
    if (animation->beginTime == 0) animation->beginTime = now;
    // The old animation goes before the emptiness check below, which keeps the registry count
    // right when a key replaces the only animation.
    if (key) removeAnimation(*key);
    // The serial identifies this run to its timer, since a key may be missing or reused. An empty
    // key counts as no key: lookups and removal by key pass over it.
    Running running{key.value_or(""), animation, 0, nextSerial_++};
    double active = animation->activeDuration();
    // An endless animation gets no timer and stays until it is removed. One that begins at 10 and
    // is active for 0.3 seconds finishes at 10.3. The timer holds the layer weakly, so it does not
    // prolong its life.
    if (std::isfinite(active)) {
        std::weak_ptr<CALayer> weak = weak_from_this();
        uint64_t serial = running.serial;
        running.timer = MainLoop::scheduleTimer(animation->beginTime + active, [weak, serial] {
            if (auto layer = weak.lock()) layer->finishedRunning(serial);
        });
    }
    if (animations_.empty()) noteAnimating(this, true);
    animations_.push_back(running);
    setNeedsDisplay();
    // Called last, so that a delegate which changes the layer's animations finds this one already
    // stored and counted.
    if (auto d = animation->delegate.lock()) d->animationDidStart(*animation);
}

std::shared_ptr<CAAnimation> CALayer::animation(const std::string& key) const {
    for (auto& r : animations_)
        if (!r.key.empty() && r.key == key) return r.animation;
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& r : animations_)
        if (!r.key.empty()) keys.push_back(r.key);
    return keys;
}

void CALayer::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return !r.key.empty() && r.key == key; });
    if (it == animations_.end()) return;
    // Copied because the erase destroys the entry, while the timer and the report still need it.
    Running r = *it;
    animations_.erase(it);
    if (animations_.empty()) noteAnimating(this, false);
    if (r.timer) MainLoop::cancelTimer(r.timer);
    stop(r, false);
}

void CALayer::removeAllAnimations() {
    // The list is emptied before anything is stopped. The explicit clear() matters because a
    // moved-from vector need not be empty.
    auto all = std::move(animations_);
    animations_.clear();
    if (!all.empty()) noteAnimating(this, false);
    for (auto& r : all) {
        if (r.timer) MainLoop::cancelTimer(r.timer);
        stop(r, false);
    }
}

void CALayer::finishedRunning(uint64_t serial) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r.serial == serial; });
    if (it == animations_.end()) return;
    Running r = *it;
    // The timer has fired, so its id is dropped and nobody cancels it later. This matters for an
    // animation that stays after completion: it remains listed, keeps supplying its value and
    // keeps the layer counted as animating.
    it->timer = 0;
    if (r.animation->isRemovedOnCompletion) {
        animations_.erase(it);
        if (animations_.empty()) noteAnimating(this, false);
    }
    stop(r, true);
}

void CALayer::stop(Running r, bool finished) {
    // The model value shows from now on; the last frame drawn showed an animated one.
    setNeedsDisplay();
    // The captured copy keeps the animation alive after it has left the list, until a delayed
    // report has run. The delegate hears of the end before the completion does.
    auto report = [r, finished] {
        if (auto d = r.animation->delegate.lock()) d->animationDidStop(*r.animation, finished);
        if (r.animation->completion) r.animation->completion(finished);
    };
    // An interrupted animation is reported on the next turn of the main queue, as on the
    // platform: the code that interrupted it has finished setting its new model values by then.
    if (finished) report();
    else DispatchQueue::main()->async(report);
}

std::optional<CAValue> CALayer::modelValue(const std::string& k) const {
    if (k == "opacity") return opacity;
    if (k == "position") return position;
    if (k == "position.x") return position.x;
    if (k == "position.y") return position.y;
    if (k == "bounds") return bounds;
    if (k == "bounds.size") return bounds.size;
    if (k == "transform") return transform;
    // Scale, rotation and translation paths answer with the neutral value, not a part of the model
    // transform, because presentation() applies the animated value on top of that transform.
    if (k == "transform.scale" || k == "transform.scale.x" || k == "transform.scale.y") return 1.0;
    if (k == "transform.rotation" || k == "transform.rotation.z") return 0.0;
    if (k == "transform.translation.x" || k == "transform.translation.y") return 0.0;
    if (k == "backgroundColor") return backgroundColor.value_or(UIColor::clear());
    if (k == "cornerRadius") return cornerRadius;
    if (k == "shadowOpacity") return shadowOpacity;
    return std::nullopt;
}

CALayer::Presentation CALayer::presentation() const { return presentation(Clock::currentTime()); }

CALayer::Presentation CALayer::presentation(double now) const {
    const auto [strokeStart, strokeEnd] = modelStroke();
    // Starts from the model; the order of values must match the fields of Presentation.
    Presentation p{bounds,       position,      transform,   opacity,  backgroundColor,
                   cornerRadius, shadowOpacity, strokeStart, strokeEnd};
    // Runs in the order of adding. For plain values the last animation wins, while transform parts
    // build on what came before: scales of 2 and 1.5 give 3. A later "transform" animation
    // replaces all of that.
    for (auto& r : animations_) {
        const std::string& k = r.animation->keyPath();
        auto model = modelValue(k);
        // An unknown path, a moment for which the animation has no value, or a value of the wrong
        // type leaves the presentation as it stands.
        if (!model) continue;
        auto v = r.animation->value(now, *model);
        if (!v) continue;
        auto num = [&]() -> std::optional<double> {
            if (auto d = std::get_if<double>(&*v)) return *d;
            return std::nullopt;
        };
        if (k == "opacity" && num()) p.opacity = *num();
        else if (k == "position" && std::holds_alternative<CGPoint>(*v)) p.position = std::get<CGPoint>(*v);
        else if (k == "position.x" && num()) p.position.x = *num();
        else if (k == "position.y" && num()) p.position.y = *num();
        else if (k == "bounds" && std::holds_alternative<CGRect>(*v)) p.bounds = std::get<CGRect>(*v);
        else if (k == "bounds.size" && std::holds_alternative<CGSize>(*v)) p.bounds.size = std::get<CGSize>(*v);
        else if (k == "transform" && std::holds_alternative<CGAffineTransform>(*v))
            p.transform = std::get<CGAffineTransform>(*v);
        else if (k == "transform.scale" && num()) p.transform = p.transform.scaledBy(*num(), *num());
        else if (k == "transform.scale.x" && num()) p.transform = p.transform.scaledBy(*num(), 1);
        else if (k == "transform.scale.y" && num()) p.transform = p.transform.scaledBy(1, *num());
        else if ((k == "transform.rotation" || k == "transform.rotation.z") && num())
            p.transform = p.transform.rotated(*num());
        else if (k == "transform.translation.x" && num()) p.transform = p.transform.translatedBy(*num(), 0);
        else if (k == "transform.translation.y" && num()) p.transform = p.transform.translatedBy(0, *num());
        else if (k == "backgroundColor" && std::holds_alternative<UIColor>(*v)) p.backgroundColor = std::get<UIColor>(*v);
        else if (k == "cornerRadius" && num()) p.cornerRadius = *num();
        else if (k == "shadowOpacity" && num()) p.shadowOpacity = *num();
        else if (k == "strokeStart" && num()) p.strokeStart = *num();
        else if (k == "strokeEnd" && num()) p.strokeEnd = *num();
    }
    return p;
}

// Goes through the top layer's own transform as well, so the result lies in the space that holds
// the root. It uses model values and ignores running animations.
CGAffineTransform CALayer::transformToRoot() const {
    CGAffineTransform t = localTransform(bounds, position, anchorPoint, transform);
    // Bounds origin shifts the content (scrolling), so content at bounds.origin sits at 0.
    CGAffineTransform total = t;
    for (const CALayer* l = superlayer_; l; l = l->superlayer_) {
        total = total.concatenating(localTransform(l->bounds, l->position, l->anchorPoint, l->transform));
    }
    return total;
}

CGPoint CALayer::convert(CGPoint point, const CALayer* to) const {
    // Goes up to the root space and down again, so both layers must share a tree. A null target
    // leaves the point in root space.
    CGPoint root = transformToRoot().apply(point);
    if (!to) return root;
    return to->transformToRoot().inverted().apply(root);
}

std::optional<UIBezierPath> CALayer::implicitShadowShape(const Presentation& p) const {
    // Without a visible background there is no box to cast a shadow.
    if (!p.backgroundColor || p.backgroundColor->alpha <= 0) return std::nullopt;
    CGRect r{p.bounds.minX(), p.bounds.minY(), p.bounds.width(), p.bounds.height()};
    // The cast relies on both corner types using the same bits.
    UIRectCorner corners = static_cast<UIRectCorner>(static_cast<unsigned>(maskedCorners));
    return UIBezierPath::roundedRect(r, corners, p.cornerRadius);
}
