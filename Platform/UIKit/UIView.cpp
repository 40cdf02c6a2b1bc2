/*
 * Keeps a tree of views and the matching tree of layers in step, and turns property changes into
 * layer animations while an animation block runs. Setters read the on-screen value, write the
 * layer's model value, then hand the old value to animateChange, which finds duration and curve in
 * the innermost entry of gContexts. Tree changes go through insertSubview and removeFromSuperview,
 * which call the "will" hooks before the links change and the "did" hooks after. Size changes
 * resize subviews and mark layout, and layoutIfNeeded later works the marks off from the top down.
 * Hit testing, coordinate conversion, traits and safe area are worked out on demand from the same
 * tree.
 */
#include "Platform/UIKit/UIView.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/Internal/AnimationRecording.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/OwnLayout.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by the animations started in one animate call. It counts those still running and calls
// the completion when the last one ends, with true if none of them was cut short.
struct AnimationGroup {
    int pending = 0;
    bool allFinished = true;
    bool sealed = false;
    std::function<void(bool)> completion;

    void done(bool finished) {
        allFinished = allFinished && finished;
        if (--pending == 0 && sealed && completion) {
            // The callback is moved out before it is called, so a further done from inside it
            // finds no completion and cannot run it twice.
            auto c = std::move(completion);
            completion = nullptr;
            c(allFinished);
        }
    }
};

// Settings of one running animate call. It lives on that call's stack, and gContexts holds a plain
// pointer to it, so it must be popped before the call returns.
struct AnimationContext {
    double duration;
    double delay;
    unsigned options;
    std::shared_ptr<AnimationGroup> group;
    AnimationRecording::Touched* touched = nullptr;
};

// Innermost block last: in nested animate calls a change takes the duration and curve of the inner
// block, and the outer one applies again once that is popped.
std::vector<AnimationContext*> gContexts;
AnimationRecording::Touched* gRecorder = nullptr;
// A depth count and not a flag, so leaving an inner performWithoutAnimation does not switch
// animations back on for the outer one.
int gAnimationsDisabled = 0;

CAMediaTimingFunction curveFor(unsigned options) {
    // The mask keeps the two curve bits and drops the other options. For curveEaseOut | repeat, (2
    // << 16) | 8 is cut to 2 << 16 and gives easeOut. curveEaseInOut is 0, so it lands in the
    // default along with options that name no curve.
    switch (options & (3u << 16)) {
    case UIViewAnimationOptions::curveEaseIn: return CAMediaTimingFunction::named(CAMediaTimingFunction::Name::easeIn);
    case UIViewAnimationOptions::curveEaseOut: return CAMediaTimingFunction::named(CAMediaTimingFunction::Name::easeOut);
    case UIViewAnimationOptions::curveLinear: return CAMediaTimingFunction::named(CAMediaTimingFunction::Name::linear);
    default: return CAMediaTimingFunction::named(CAMediaTimingFunction::Name::easeInEaseOut);
    }
}

// Inside an animation block: animates `keyPath` of `layer` from `from` to its new model value.
void animateChange(CALayer& layer, const std::string& keyPath, const CAValue& from) {
    if (gContexts.empty() || gAnimationsDisabled > 0) return;
    AnimationContext& ctx = *gContexts.back();
    // The target is read back from the layer, so the caller must have written the new model value
    // before calling this, and must have read `from` before writing it.
    auto to = layer.modelValue(keyPath);
    if (!to) return;
    auto anim = CABasicAnimation::make(keyPath);
    anim->fromValue = from;
    anim->toValue = *to;
    anim->duration = ctx.duration;
    anim->beginTime = Clock::currentTime() + ctx.delay;
    // The model already holds the new value. Without the backwards fill the layer would show that
    // value during the delay and jump back when the animation starts.
    if (ctx.delay > 0) anim->fillMode = CAFillMode::backwards;
    anim->timingFunction = curveFor(ctx.options);
    if (ctx.options & UIViewAnimationOptions::repeat) anim->repeatCount = FLT_MAX;
    anim->autoreverses = (ctx.options & UIViewAnimationOptions::autoreverse) != 0;
    auto group = ctx.group;
    // Counted before the animation is added: if adding it ends an earlier animation of the same
    // property, that one's done call must not bring the count to zero while this one is still to
    // run.
    ++group->pending;
    // The callback shares ownership of the group, which has to outlive the animate call that made
    // it.
    anim->completion = [group](bool finished) { group->done(finished); };
    // The key path is also the animation's key, so a later animation of the same property on this
    // layer replaces this one.
    layer.add(anim, keyPath);
    // The recorder gets a weak reference, so recording a layer does not keep it alive.
    if (ctx.touched) ctx.touched->emplace_back(layer.weak_from_this(), keyPath);
}

bool animating() { return !gContexts.empty() && gAnimationsDisabled == 0; }

} // namespace

void UIView::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    // Negative times are raised to 0. The recorder is read here once, so a block keeps the one
    // that was set when it began.
    AnimationContext ctx{std::max(0.0, duration), std::max(0.0, delay), options, group, gRecorder};
    gContexts.push_back(&ctx);
    if (animations) animations();
    gContexts.pop_back();
    // Sealing comes after the block has run. Until then done holds the completion back, since the
    // block may still add animations after the first ones have ended.
    group->sealed = true;
    if (group->pending == 0 && group->completion) {
        // Nothing animated: the completion still comes, on the next turn of the main queue.
        auto c = std::move(group->completion);
        group->completion = nullptr;
        DispatchQueue::main()->async([c] { c(true); });
    }
}

void AnimationRecording::setRecorder(Touched* touched) { gRecorder = touched; }

void UIView::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, 0, animations, std::move(completion));
}

// The changes still reach the layers' model values, but animateChange returns early, so they show
// at once even inside an animate block.
void UIView::performWithoutAnimation(const std::function<void()>& changes) {
    ++gAnimationsDisabled;
    changes();
    --gAnimationsDisabled;
}

bool UIView::areAnimationsEnabled() { return gAnimationsDisabled == 0; }

UIView::UIView(const CGRect& frame) : UIView(frame, CALayer::make()) {}

// The layer gets a plain pointer back to the view as its delegate, which the destructor has to
// clear.
UIView::UIView(const CGRect& frame, std::shared_ptr<CALayer> layer) : layer_(std::move(layer)) {
    layer_->delegate = this;
    layer_->setFrame(frame);
    layer_->bounds.origin = {0, 0};
}

UIView::~UIView() {
    // The layer, subviews and recognizers are shared and may outlive this view, so their plain
    // pointers to it are cleared here.
    layer_->delegate = nullptr;
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& r : recognizers_) r->view_ = nullptr;
}

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(const CGRect& f) {
    CGRect b{layer_->bounds.origin, {f.width(), f.height()}};
    // The position is where the anchor point lies in the superview. With an anchor of (0.5, 0.5),
    // the frame (10, 20, 100, 50) gives the position (60, 45).
    CGPoint pos{f.minX() + layer_->anchorPoint.x * f.width(), f.minY() + layer_->anchorPoint.y * f.height()};
    if (!layer_->transform.isIdentity()) {
        // A transformed view keeps its transform: the frame moves the centre and sets the size
        // the transform is applied to.
        CGRect box = frame();
        // Here frame() is the box around the transformed view, so the position is shifted by the
        // distance between the old and new box centres and not computed from the anchor.
        pos = {layer_->position.x + f.midX() - box.midX(), layer_->position.y + f.midY() - box.midY()};
        b.size = layer_->bounds.size;
    }
    setGeometry(&b, &pos, true);
}

CGRect UIView::bounds() const { return layer_->bounds; }
void UIView::setBounds(const CGRect& b) { setGeometry(&b, nullptr, true); }
CGPoint UIView::center() const { return layer_->position; }
void UIView::setCenter(const CGPoint& c) { setGeometry(nullptr, &c, false); }

// Common path of the frame, bounds and centre setters. A null pointer leaves that part as it is,
// and an equal value starts no animation.
void UIView::setGeometry(const CGRect* b, const CGPoint* pos, bool) {
    // Taken before either value is written, so a change made during a running animation starts
    // from what is on screen and does not jump.
    CALayer::Presentation before = layer_->presentation();
    CGSize oldSize = layer_->bounds.size;
    if (b && !(*b == layer_->bounds)) {
        layer_->bounds = *b;
        animateChange(*layer_, "bounds", before.bounds);
    }
    if (pos && !(*pos == layer_->position)) {
        layer_->position = *pos;
        animateChange(*layer_, "position", before.position);
    }
    // A change of the bounds origin alone, as in scrolling, neither resizes subviews nor asks for
    // layout. Inside an animation block the subviews' new frames animate too, because
    // resizeSubviews goes through setFrame.
    if (!(oldSize == layer_->bounds.size)) {
        resizeSubviews(oldSize);
        setNeedsLayout();
        if (superview_) superview_->invalidateIntrinsicContentSize();
    }
}

void UIView::resizeSubviews(const CGSize& oldSize) {
    double dw = layer_->bounds.size.width - oldSize.width, dh = layer_->bounds.size.height - oldSize.height;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask;
        if (m == UIViewAutoresizing::none) continue;
        CGRect f = s->frame();
        // Splits a size change evenly among the flexible parts of one axis. With a delta of 30 and
        // flexible width and right margin the result is {0, 15, 15}: the origin stays, the width
        // grows by 15, and the right margin takes the rest without being stored.
        auto share = [](double delta, bool a, bool b, bool c) -> std::array<double, 3> {
            int n = int(a) + int(b) + int(c);
            if (n == 0) return {0, 0, 0};
            return {a ? delta / n : 0, b ? delta / n : 0, c ? delta / n : 0};
        };
        auto h = share(dw, m & UIViewAutoresizing::flexibleLeftMargin, m & UIViewAutoresizing::flexibleWidth,
                       m & UIViewAutoresizing::flexibleRightMargin);
        auto v = share(dh, m & UIViewAutoresizing::flexibleTopMargin, m & UIViewAutoresizing::flexibleHeight,
                       m & UIViewAutoresizing::flexibleBottomMargin);
        // Sizes stop at 0, so shrinking too far is not undone by growing back: a flexible width of
        // 10 goes to 0 at -30 and then to 30 at +30.
        s->setFrame({f.minX() + h[0], f.minY() + v[0], std::max(0.0, f.width() + h[1]), std::max(0.0, f.height() + v[1])});
    }
}

CGAffineTransform UIView::transform() const { return layer_->transform; }
void UIView::setTransform(const CGAffineTransform& t) {
    CGAffineTransform before = layer_->presentation().transform;
    layer_->transform = t;
    animateChange(*layer_, "transform", before);
}

double UIView::alpha() const { return layer_->opacity; }
void UIView::setAlpha(double a) {
    double before = layer_->presentation().opacity;
    // Out-of-range values are clamped, so 1.5 is stored as 1. Unlike setGeometry there is no test
    // for equality, so setting the same alpha in a block still adds an animation.
    layer_->opacity = std::clamp(a, 0.0, 1.0);
    animateChange(*layer_, "opacity", before);
}

bool UIView::isHidden() const { return layer_->isHidden; }
void UIView::setHidden(bool hidden) {
    if (layer_->isHidden == hidden) return;
    layer_->isHidden = hidden;
    // Hiding takes effect at once, even in an animation block. The superview is marked for layout
    // because its arrangement may depend on which subviews show.
    if (superview_) superview_->invalidateIntrinsicContentSize();
}

bool UIView::clipsToBounds() const { return layer_->masksToBounds; }
void UIView::setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }

std::optional<UIColor> UIView::backgroundColor() const { return backgroundColor_; }
void UIView::setBackgroundColor(std::optional<UIColor> color) {
    auto before = layer_->presentation().backgroundColor;
    backgroundColor_ = color;
    layer_->backgroundColor = color;
    // With no colour on screen the fade starts from clear, as an animation needs a start value.
    if (animating()) animateChange(*layer_, "backgroundColor", before.value_or(UIColor::clear()));
}

UIColor UIView::tintColor() const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v->tintColor_) return *v->tintColor_;
    return UIColor::systemBlue();
}

void UIView::setTintColor(std::optional<UIColor> color) {
    tintColor_ = color;
    tintColorDidChange();
    for (auto& s : subviews_) s->superviewTintChanged();
}

void UIView::superviewTintChanged() {
    // A view with its own tint shields its whole subtree: everything below it resolves to that
    // tint or a nearer one, so nothing there has changed.
    if (tintColor_) return;
    tintColorDidChange();
    for (auto& s : subviews_) s->superviewTintChanged();
}

// ---- Hierarchy ----------------------------------------------------------------------------

UIWindow* UIView::window() const {
    // Climbs to the root of the tree. A root that is not a UIWindow makes the cast give null,
    // which is how a detached view is recognised.
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

// Any index past the end will do, since insertSubview cuts it to the list's length. A view that is
// already a child therefore moves to the front.
void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size() + 1); }

void UIView::addFullSizeSubview(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    addSubview(view);
    view->translatesAutoresizingMaskIntoConstraints = false;
    // With one flexible part per axis the size takes the whole change: if this view grows 20
    // wider, so does the subview, and its origin stays.
    view->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view->setFrame(bounds());
}

void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) {
    // The last test refuses an ancestor of this view, which would close the tree into a loop and
    // make every walk up the superviews endless.
    if (!view || view.get() == this || isDescendant(view.get())) return;
    // A copy, because the argument may refer to an element of subviews_ itself, as in
    // bringSubviewToFront, and the erase below would destroy it.
    auto keep = view;
    bool sameParent = keep->superview_ == this;
    UIWindow* oldWindow = keep->window();
    UIWindow* newWindow = window();
    if (sameParent) {
        // Re-inserting moves it (adding an existing subview brings it to the front).
        auto it = std::find(subviews_.begin(), subviews_.end(), keep);
        size_t old = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the removal. Moving A to 2 in [A, B, C] erases
        // position 0, so the index becomes 1 and the result is [B, A, C], with A still just before
        // C.
        if (index > old) --index;
        keep->layer_->removeFromSuperlayer();
    } else {
        keep->willMoveToSuperview(this);
        // Runs while the old superview link still stands, so the "will" hooks see the view in its
        // old place.
        if (oldWindow != newWindow) keep->moveToWindow(oldWindow, newWindow);
        if (UIView* old = keep->superview_) {
            old->willRemoveSubview(keep.get());
            auto& list = old->subviews_;
            list.erase(std::remove(list.begin(), list.end(), keep), list.end());
            keep->layer_->removeFromSuperlayer();
            keep->superview_ = nullptr;
            old->invalidateIntrinsicContentSize();
        }
    }
    index = std::min(index, subviews_.size());
    // The view's layer goes just below the layer of the subview it is inserted before; free
    // layers added straight to this layer keep their place.
    size_t layerIndex = layer_->sublayers().size();
    // Looked up after the view's own layer has left its old place, or the index could be one too
    // high. With a free layer g in [g, a, b], inserting before the first subview gives layer index
    // 1, above g.
    if (index < subviews_.size()) {
        auto& sl = layer_->sublayers();
        auto it = std::find(sl.begin(), sl.end(), subviews_[index]->layer_);
        if (it != sl.end()) layerIndex = size_t(it - sl.begin());
    }
    subviews_.insert(subviews_.begin() + long(index), keep);
    layer_->insertSublayer(keep->layer_, layerIndex);
    // A move within the same parent changes neither window, traits nor size, so no hooks run and
    // no layout is asked for.
    if (sameParent) return;
    keep->superview_ = this;
    didAddSubview(keep.get());
    keep->didMoveToSuperview();
    if (oldWindow != newWindow) {
        // Tells the subtree, parents first, once superview_ is set, so window() already answers
        // the new window inside the hooks.
        std::function<void(UIView*)> moved = [&](UIView* v) {
            v->didMoveToWindow();
            for (auto& s : v->subviews_) moved(s.get());
        };
        moved(keep.get());
    }
    // Traits are inherited through the superview, so the new place in the tree may change them for
    // the whole subtree.
    keep->updateTraitsRecursively();
    keep->setNeedsLayout();
    invalidateIntrinsicContentSize();
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const UIView* below) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == below; });
    // If `below` is not a subview, the view goes to the back. In insertSubviewAbove an unknown
    // sibling sends it to the front instead.
    insertSubview(view, it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const UIView* above) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == above; });
    insertSubview(view, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void UIView::bringSubviewToFront(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it != subviews_.end()) insertSubview(*it, subviews_.size());
}

void UIView::sendSubviewToBack(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it != subviews_.end()) insertSubview(*it, 0);
}

// The "before" half of a window change, run through the subtree from the top down. The first
// responder gives up its role only when the subtree leaves for no window at all; a move between
// two windows keeps it.
void UIView::moveToWindow(UIWindow* from, UIWindow* to) {
    willMoveToWindow(to);
    if (!to) {
        auto first = UIResponder::currentFirstResponder();
        if (first.get() == this) resignFirstResponder();
    }
    for (auto& s : subviews_) s->moveToWindow(from, to);
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference. Without this one the erase below could
    // destroy the view in the middle of its own method.
    auto self = shared();
    UIWindow* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) moveToWindow(oldWindow, nullptr);
    parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    didMoveToSuperview();
    // Runs after superview_ is cleared, so window() no longer finds the old window in these hooks.
    // A view that was in no window gets no window hooks.
    if (oldWindow) {
        std::function<void(UIView*)> moved = [&](UIView* v) {
            v->didMoveToWindow();
            for (auto& s : v->subviews_) moved(s.get());
        };
        moved(this);
    }
    parent->invalidateIntrinsicContentSize();
}

// A view counts as its own descendant. insertSubview relies on this walk to refuse ancestors, and
// endEditing to find the first responder in its subtree.
bool UIView::isDescendant(const UIView* of) const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v == of) return true;
    return false;
}

// Searches depth first and tests the view before its subviews, so when tags repeat, the first
// match in that order wins.
std::shared_ptr<UIView> UIView::viewWithTag(int wanted) {
    if (tag == wanted) return shared();
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(wanted)) return v;
    return nullptr;
}

std::shared_ptr<UIView> UIView::viewWithIdentifier(const std::string& identifier) {
    if (accessibilityIdentifier == identifier) return shared();
    for (auto& s : subviews_)
        if (auto v = s->viewWithIdentifier(identifier)) return v;
    return nullptr;
}

// ---- Layout -------------------------------------------------------------------------------

namespace {
// The view whose own layout changes are under way (OwnLayoutChanges).
thread_local const UIView* quietLayoutView = nullptr;
} // namespace

// While this object lives, setNeedsLayout on the given view does nothing, so a view can change
// itself during layout without asking for another pass. Other views are still marked. The earlier
// view is kept and put back at the end, so scopes must end in reverse order, as locals do.
OwnLayoutChanges::OwnLayoutChanges(const UIView& view) : previous_(quietLayoutView) {
    quietLayoutView = &view;
}
OwnLayoutChanges::~OwnLayoutChanges() {
    quietLayoutView = previous_;
}

void UIView::setNeedsLayout() {
    if (this != quietLayoutView) needsLayout_ = true;
}

void UIView::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the callbacks, so a mark made during the layout survives and leads to
        // another layout at the next call.
        needsLayout_ = false;
        if (viewController_) viewController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (viewController_) viewController_->viewDidLayoutSubviews();
    }
    // Subviews may change while laid out (a layout that adds views).
    auto children = subviews_;
    // Goes down even when this view was not marked, since a mark is not passed up and a subview
    // may carry one on its own.
    for (auto& s : children) s->layoutIfNeeded();
}

void UIView::layoutSubviews() {}

CGSize UIView::sizeThatFits(const CGSize&) const {
    CGSize s = intrinsicContentSize();
    // One missing dimension is enough to fall back to the current size, so (80, -1) leaves
    // sizeToFit with nothing to change.
    if (s.width < 0 || s.height < 0) return bounds().size;
    return s;
}

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(bounds().size);
    CGRect f = frame();
    setFrame({f.minX(), f.minY(), s.width, s.height});
}

void UIView::invalidateIntrinsicContentSize() { setNeedsLayout(); }

// ---- Drawing ------------------------------------------------------------------------------

void UIView::drawLayer(CALayer&, cairo_t* cr) { draw(cr, bounds()); }

void UIView::setNeedsDisplay() {
    // A view out of any window shows nothing; joining one changes the tree's drawn state.
    if (window()) layer_->setNeedsDisplay();
}

std::shared_ptr<UIImage> UIView::snapshotImage(double scale) {
    // Pending layout is done first, or the image would show stale subview frames.
    layoutIfNeeded();
    CGRect b = bounds();
    // Rounded to whole pixels and at least 1, so an empty view still gives a 1 by 1 image. A width
    // of 10.3 at scale 2 gives 21 pixels, while the image's size stays 10.3 points.
    int w = std::max(1, int(std::lround(b.width() * scale))), h = std::max(1, int(std::lround(b.height() * scale)));
    auto impl = std::make_shared<UIImage::Impl>();
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    impl->size = b.size;
    impl->scale = scale;
    cairo_t* cr = cairo_create(impl->surface);
    cairo_scale(cr, scale, scale);
    // The view's own geometry is left out: the snapshot is of its bounds.
    CALayer::Presentation p = layer_->presentation();
    // Cairo applies the latest call first, so a superlayer point q ends up at inv(q - p) + a -
    // b.min, with p the position and a the anchor in bounds coordinates. For bounds (0, 0, 100,
    // 50), a centred anchor and a transform without translation, the position (60, 45) lands at
    // (50, 25), the middle of the image.
    CGPoint a{b.minX() + layer_->anchorPoint.x * b.width(), b.minY() + layer_->anchorPoint.y * b.height()};
    cairo_translate(cr, a.x - p.position.x, a.y - p.position.y);
    cairo_translate(cr, -b.minX(), -b.minY());
    // Undo the transform so the snapshot shows the view upright.
    CGAffineTransform inv = p.transform.inverted();
    cairo_translate(cr, p.position.x, p.position.y);
    cairo_matrix_t m{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
    cairo_transform(cr, &m);
    cairo_translate(cr, -p.position.x, -p.position.y);
    layerrenderer::render(cr, *layer_, Clock::currentTime(), traitCollection());
    cairo_destroy(cr);
    cairo_surface_flush(impl->surface);
    return std::make_shared<UIImage>(impl);
}

// ---- Hit testing and coordinates ----------------------------------------------------------

std::shared_ptr<UIView> UIView::hitTest(const CGPoint& point, UIEvent* event) {
    // These are model values, not on-screen ones: a view being animated to alpha 0 stops taking
    // touches as soon as the block sets it.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    // A point outside the bounds ends the search here, so subviews that stick out take no touches
    // there unless pointInside is overridden.
    if (!pointInside(point, event)) return nullptr;
    // Later subviews lie in front, so the list is searched from its end and the front view wins
    // where two overlap.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto child = *it;
        CGPoint p = convert(point, child.get());
        if (auto hit = child->hitTest(p, event)) return hit;
    }
    return shared();
}

bool UIView::pointInside(const CGPoint& point, UIEvent*) const { return bounds().contains(point); }

CGPoint UIView::convert(const CGPoint& point, const UIView* to) const {
    return layer_->convert(point, to ? to->layer_.get() : nullptr);
}

CGPoint UIView::convertFrom(const CGPoint& point, const UIView* from) const {
    // With no source view the point is taken in the root coordinates of the layer tree.
    if (!from) return layer_->transformToRoot().inverted().apply(point);
    return from->convert(point, this);
}

CGRect UIView::convert(const CGRect& r, const UIView* to) const {
    CGPoint a = convert(CGPoint{r.minX(), r.minY()}, to), b = convert(CGPoint{r.maxX(), r.maxY()}, to);
    CGPoint c = convert(CGPoint{r.maxX(), r.minY()}, to), d = convert(CGPoint{r.minX(), r.maxY()}, to);
    // All four corners are needed because a rotation can make any of them the outermost. The
    // result is the upright box around them: 100 by 50 turned by 90 degrees gives 50 by 100.
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

CGRect UIView::convertFrom(const CGRect& r, const UIView* from) const {
    if (from) return from->convert(r, this);
    CGAffineTransform inv = layer_->transformToRoot().inverted();
    CGPoint a = inv.apply({r.minX(), r.minY()}), b = inv.apply({r.maxX(), r.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// ---- Traits and safe area -----------------------------------------------------------------

UITraitCollection UIView::traitCollection() const {
    UITraitCollection t;
    if (superview_) t = superview_->traitCollection();
    else if (auto w = dynamic_cast<const UIWindow*>(this)) t = w->baseTraits();
    // Later steps win: inherited traits first, then the controller's overrides, then this view's
    // own style. The result is worked out anew on every call, up to the root.
    if (viewController_) t = viewController_->traitOverrides().applied(t);
    if (overrideStyle_ != UIUserInterfaceStyle::unspecified) t.userInterfaceStyle = overrideStyle_;
    return t;
}

void UIView::setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    overrideStyle_ = style;
    updateTraitsRecursively();
}

void UIView::updateTraitsRecursively() {
    UITraitCollection now = traitCollection();
    // The first pass just records the traits, as there is nothing to compare with, so a new view
    // gets no change callback.
    if (lastTraits_ && !(*lastTraits_ == now)) {
        UITraitCollection previous = *lastTraits_;
        // Stored before the callbacks, so one that triggers another update does not report the
        // same change again.
        lastTraits_ = now;
        traitCollectionDidChange(&previous);
        if (viewController_) viewController_->traitCollectionDidChange(&previous);
    } else {
        lastTraits_ = now;
    }
    auto children = subviews_;
    for (auto& s : children) s->updateTraitsRecursively();
}

UIEdgeInsets UIView::safeAreaInsets() const {
    UIWindow* w = window();
    // Insets are measured in window coordinates, so a view outside any window has none.
    if (!w) return {};
    CGRect mine = convert(bounds(), w);
    CGRect safe = UIEdgeInsetsInsetRect(w->bounds(), w->windowSafeAreaInsets());
    for (const UIView* v = this; v; v = v->superview_) {
        if (v->additionalSafeAreaInsets == UIEdgeInsets{}) continue;
        CGRect r = UIEdgeInsetsInsetRect(v->convert(v->bounds(), w), v->additionalSafeAreaInsets);
        safe = CGRect(std::max(safe.minX(), r.minX()), std::max(safe.minY(), r.minY()), 0, 0);
        double maxX = std::min(UIEdgeInsetsInsetRect(w->bounds(), w->windowSafeAreaInsets()).maxX(), r.maxX());
        double maxY = std::min(UIEdgeInsetsInsetRect(w->bounds(), w->windowSafeAreaInsets()).maxY(), r.maxY());
        safe.size = {std::max(0.0, maxX - safe.minX()), std::max(0.0, maxY - safe.minY())};
    }
    // Only the overlap with the unsafe edge counts. With a window inset of 50 at the top, a view
    // starting at y = 0 gets 50, one at 30 gets 20, and one at 100 gets 0.
    return {std::max(0.0, safe.minY() - mine.minY()), std::max(0.0, safe.minX() - mine.minX()),
            std::max(0.0, mine.maxY() - safe.maxY()), std::max(0.0, mine.maxX() - safe.maxX())};
}

// ---- Gestures and responders --------------------------------------------------------------

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& r) {
    if (!r) return;
    // A recognizer belongs to one view at a time, so it leaves its old view first. Adding it again
    // to the same view does not list it twice.
    if (r->view_ && r->view_ != this) r->view_->removeGestureRecognizer(r.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), r) == recognizers_.end()) recognizers_.push_back(r);
    r->view_ = this;
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* r) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& x) { return x.get() == r; });
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

UIResponder* UIView::nextResponder() const {
    // The root view of a controller passes on to that controller instead of to its superview,
    // which puts the controller into the responder chain.
    if (viewController_) return viewController_;
    return superview_;
}

bool UIView::endEditing(bool) {
    auto first = UIResponder::currentFirstResponder();
    auto view = std::dynamic_pointer_cast<UIView>(first);
    // The result is false only if the responder in this subtree declines to resign. With no first
    // responder, or one elsewhere, there is nothing to end and the answer is true.
    if (view && view->isDescendant(this)) return view->resignFirstResponder();
    return true;
}
