#include "Platform/UIKit/UIWindow.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIDragSession.h"
#include "Platform/UIKit/UIFocus.h"
#include "Platform/UIKit/UIKeyboardFocus.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::shared_ptr<UIWindow> UIWindow::make(const std::shared_ptr<UIWindowScene>& scene) {
    auto w = std::make_shared<UIWindow>(CGRect{0, 0, scene->size().width, scene->size().height});
    w->setWindowScene(scene);
    return w;
}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {}

UIWindow::~UIWindow() {
    if (auto s = scene_.lock()) s->detach(this);
}

void UIWindow::setWindowScene(const std::shared_ptr<UIWindowScene>& scene) {
    if (auto old = scene_.lock()) old->detach(this);
    scene_ = scene;
    if (scene) {
        scene->attach(std::static_pointer_cast<UIWindow>(shared()));
        setFrame({0, 0, scene->size().width, scene->size().height});
    }
    updateTraitsRecursively();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> vc) {
    if (rootViewController_ == vc) return;
    bool visible = isKeyWindow() || (rootViewController_ && rootViewController_->isVisible());
    if (rootViewController_) {
        auto old = rootViewController_;
        if (visible) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    rootViewController_ = std::move(vc);
    if (!rootViewController_) return;
    auto v = rootViewController_->view();
    v->setFrame(bounds());
    v->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    insertSubview(v, 0);
    if (visible) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
}

void UIWindow::makeKeyAndVisible() {
    auto self = std::static_pointer_cast<UIWindow>(shared());
    UIApplication::shared().retainWindow(self);
    UIApplication::shared().setKeyWindow(self);
    setHidden(false);
    if (rootViewController_ && !rootViewController_->isVisible()) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
}

bool UIWindow::isKeyWindow() const { return UIApplication::shared().keyWindow().get() == this; }

UITraitCollection UIWindow::baseTraits() const {
    if (auto s = scene_.lock()) return s->traitCollection();
    return {};
}

UIEdgeInsets UIWindow::windowSafeAreaInsets() const {
    if (auto s = scene_.lock()) return s->safeAreaInsets();
    return {};
}

void UIWindow::layoutSubviews() {
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto v = rootViewController_->view();
        if (v->superview() == this) v->setFrame(bounds());
    }
}

// ---- Input --------------------------------------------------------------------------------

void UIWindow::sendTouch(UITouch::Phase phase, CGPoint point) {
    auto keep = shared();
    double now = Clock::currentTime();
    if (phase == UITouch::Phase::began) {
        // A touch puts the keyboard's focus away, as the platform hides it for a finger.
        UIKeyboardFocus::shared().clear();
        layoutIfNeeded();
        auto touch = std::make_shared<UITouch>();
        touch->phase = phase;
        touch->timestamp = now;
        touch->window = std::static_pointer_cast<UIWindow>(shared());
        touch->locationInWindow = touch->previousLocationInWindow = point;
        // Taps close together in time and place count up (double taps).
        bool near = std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) < 20;
        touch->tapCount = (lastTapTime_ >= 0 && now - lastTapTime_ < UITapGestureRecognizer::multipleTapInterval && near) ? lastTapCount_ + 1 : 1;
        // Points come in the scene's coordinates; a window off the origin (the floating
        // button's) hit-tests in its own.
        auto hit = hitTest(convertFrom(point, nullptr), nullptr);
        touch->view = hit;
        bool onControl = std::dynamic_pointer_cast<UIControl>(hit) != nullptr;
        for (UIView* v = hit.get(); v; v = v->superview()) {
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled) continue;
                // Hover is the pointer's own input: a hover that began as the pointer came onto
                // the view neither takes this press nor cancels it.
                if (dynamic_cast<UIHoverGestureRecognizer*>(r.get())) continue;
                // A control keeps its taps from the tap recognizers of the views around it.
                if (onControl && v != hit.get() && dynamic_cast<UITapGestureRecognizer*>(r.get())) continue;
                if (r->shouldReceiveTouch && !r->shouldReceiveTouch(*r, *touch)) continue;
                touch->gestureRecognizers.push_back(r);
            }
        }
        activeTouch_ = touch;
        touchCancelledInView_ = false;
    }
    auto touch = activeTouch_;
    if (!touch) return;
    touch->previousLocationInWindow = touch->locationInWindow;
    touch->locationInWindow = point;
    touch->phase = phase;
    touch->timestamp = now;
    deliverTouch(touch);
    if (phase == UITouch::Phase::ended || phase == UITouch::Phase::cancelled) {
        if (phase == UITouch::Phase::ended) {
            lastTapTime_ = now;
            lastTapPoint_ = point;
            lastTapCount_ = touch->tapCount;
        }
        for (auto& w : touch->gestureRecognizers)
            if (auto r = w.lock()) r->reset();
        activeTouch_.reset();
    }
}

static bool isPlainPan(const UIGestureRecognizer& r) {
    return dynamic_cast<const UIPanGestureRecognizer*>(&r) && !dynamic_cast<const UIScrollView*>(r.view());
}

// A touch that a long press or a pan took is no tap any more.
static void failTapsIfTaken(const UITouch& touch) {
    bool taken = false;
    for (auto& w : touch.gestureRecognizers)
        if (auto r = w.lock(); r && r->hasRecognized() && !dynamic_cast<UITapGestureRecognizer*>(r.get())) taken = true;
    if (!taken) return;
    for (auto& w : touch.gestureRecognizers)
        if (auto r = w.lock(); r && dynamic_cast<UITapGestureRecognizer*>(r.get())) r->touchTakenByOther();
}

void UIWindow::deliverTouch(const std::shared_ptr<UITouch>& touch) {
    UIEvent event;
    event.type = UIEvent::Type::touches;
    event.timestamp = touch->timestamp;
    event.allTouches = {touch};
    bool recognized = false;
    // A long press recognizes on a timer, between deliveries.
    failTapsIfTaken(*touch);
    for (auto& w : touch->gestureRecognizers) {
        auto r = w.lock();
        if (!r || !r->view()) continue;
        // One pan per touch: the deepest view's, which sees the touch first. Scroll views keep
        // theirs, nested ones share a drag by their own rules.
        if (isPlainPan(*r) && !r->hasRecognized())
            for (auto& o : touch->gestureRecognizers)
                if (auto other = o.lock(); other && other != r && other->hasRecognized() && isPlainPan(*other))
                    r->touchTakenByOther();
        bool had = r->hasRecognized();
        switch (touch->phase) {
        case UITouch::Phase::began: r->touchesBegan(*touch); break;
        case UITouch::Phase::moved:
        case UITouch::Phase::stationary: r->touchesMoved(*touch); break;
        case UITouch::Phase::ended: r->touchesEnded(*touch); break;
        case UITouch::Phase::cancelled: r->touchesCancelled(*touch); break;
        }
        if ((had || r->hasRecognized()) && r->cancelsTouchesInView) recognized = true;
    }
    failTapsIfTaken(*touch);
    auto view = touch->view.lock();
    if (!view || touchCancelledInView_) return;
    if (touch->phase == UITouch::Phase::began) {
        held_.reset();
        auto held = std::make_shared<HeldTouch>();
        for (auto& w : touch->gestureRecognizers)
            if (auto r = w.lock(); r && r->delaysTouchesBegan && r->view() && r->state() == UIGestureRecognizer::State::possible)
                held->delayers.push_back(r);
        if (!held->delayers.empty()) held_ = held;
    }
    if (recognized) {
        touchCancelledInView_ = true;
        // A view that never heard the touch begin hears nothing of it.
        const bool viewHeardIt = !held_ && touch->phase != UITouch::Phase::began;
        held_.reset();
        if (viewHeardIt) view->touchesCancelled({touch}, &event);
        return;
    }
    if (held_) {
        held_->phases.push_back(std::make_shared<UITouch>(*touch));
        if (held_->delayersPending()) {
            if (touch->phase == UITouch::Phase::ended)
                decideHeld(std::exchange(held_, nullptr), touch->timestamp);
            else if (touch->phase == UITouch::Phase::cancelled)
                held_.reset();
            return;
        }
        // Every delaying recognizer gave up: the view hears the touch so far, then goes on live.
        auto phases = std::move(held_->phases);
        held_.reset();
        for (auto& phase : phases) deliverToView(*view, *phase);
        return;
    }
    deliverToView(*view, *touch);
}

bool UIWindow::HeldTouch::delayersPending() const {
    for (auto& w : delayers)
        if (auto r = w.lock(); r && r->view() && r->isEnabled && r->state() == UIGestureRecognizer::State::possible)
            return true;
    return false;
}

void UIWindow::deliverToView(UIView& view, const UITouch& touch) {
    UIEvent event;
    event.type = UIEvent::Type::touches;
    event.timestamp = touch.timestamp;
    auto copy = std::make_shared<UITouch>(touch);
    event.allTouches = {copy};
    std::vector<std::shared_ptr<UITouch>> touches{copy};
    switch (touch.phase) {
    case UITouch::Phase::began: view.touchesBegan(touches, &event); break;
    case UITouch::Phase::moved:
    case UITouch::Phase::stationary: view.touchesMoved(touches, &event); break;
    case UITouch::Phase::ended: view.touchesEnded(touches, &event); break;
    case UITouch::Phase::cancelled: view.touchesCancelled(touches, &event); break;
    }
}

// A touch that ended while a recognizer still waited for more (a second tap) reaches its view
// once that recognizer has not recognized within the tap interval.
void UIWindow::decideHeld(std::shared_ptr<HeldTouch> held, double touchEnd) {
    std::weak_ptr<UIView> weak = shared();
    DispatchQueue::main()->asyncAfter(UITapGestureRecognizer::multipleTapInterval, [weak, held, touchEnd] {
        auto self = std::static_pointer_cast<UIWindow>(weak.lock());
        if (!self) return;
        for (auto& w : held->delayers)
            if (auto r = w.lock(); r && r->lastRecognizedTime() >= touchEnd) return;
        // A later touch on the same recognizers is still down: it decides first.
        if (auto active = self->activeTouch_)
            for (auto& a : active->gestureRecognizers)
                for (auto& d : held->delayers)
                    if (!a.owner_before(d) && !d.owner_before(a) && d.lock()) return self->decideHeld(held, touchEnd);
        auto view = held->phases.empty() ? nullptr : held->phases.front()->view.lock();
        if (!view || view->window() != self.get()) return;
        for (auto& phase : held->phases) self->deliverToView(*view, *phase);
    });
}

void UIWindow::sendScroll(CGPoint point, CGPoint delta) {
    auto keep = shared();
    layoutIfNeeded();
    auto hit = hitTest(convertFrom(point, nullptr), nullptr);
    // The host cannot tell a touchpad's scroll from a wheel's, so every scroll counts as the
    // continuous kind.
    for (UIView* v = hit.get(); v; v = v->superview()) {
        for (auto& r : std::vector<std::shared_ptr<UIGestureRecognizer>>(v->gestureRecognizers())) {
            auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(r);
            if (pan && pan->isEnabled && (pan->allowedScrollTypesMask & UIPanGestureRecognizer::ScrollType::continuous)) {
                pan->scrolled(point, delta);
                return;
            }
        }
        // A list whose rows scroll sideways on their own needs to know which row is under the pointer.
        if (auto list = dynamic_cast<UICollectionView*>(v)) {
            if (list->scrollWheelAt(list->convertFrom(point, this), delta)) return;
            continue;
        }
        if (v->scrollWheel(delta)) return;
    }
}

void UIWindow::sendMagnify(CGPoint point, double factor) {
    auto keep = shared();
    layoutIfNeeded();
    auto hit = hitTest(convertFrom(point, nullptr), nullptr);
    for (UIView* v = hit.get(); v; v = v->superview()) {
        for (auto& r : std::vector<std::shared_ptr<UIGestureRecognizer>>(v->gestureRecognizers())) {
            auto pinch = std::dynamic_pointer_cast<UIPinchGestureRecognizer>(r);
            if (pinch && pinch->isEnabled) {
                pinch->magnify(point, factor);
                return;
            }
        }
    }
}

void UIWindow::sendSecondaryClick(CGPoint point) {
    auto keep = shared();
    layoutIfNeeded();
    auto hit = hitTest(convertFrom(point, nullptr), nullptr);
    for (UIView* v = hit.get(); v; v = v->superview()) {
        for (auto& r : std::vector<std::shared_ptr<UIGestureRecognizer>>(v->gestureRecognizers())) {
            if (r->isEnabled && r->secondaryClick(point)) return;
        }
    }
}

void UIWindow::sendPointerMove(CGPoint point) {
    auto keep = shared();
    std::vector<std::shared_ptr<UIHoverGestureRecognizer>> now;
    auto hit = hitTest(convertFrom(point, nullptr), nullptr);
    for (UIView* v = hit.get(); v; v = v->superview())
        for (auto& r : v->gestureRecognizers())
            if (auto hover = std::dynamic_pointer_cast<UIHoverGestureRecognizer>(r); hover && hover->isEnabled)
                now.push_back(hover);
    auto previous = std::move(hovering_);
    hovering_.clear();
    for (auto& weak : previous) {
        auto hover = weak.lock();
        if (hover && std::find(now.begin(), now.end(), hover) == now.end()) hover->pointerExited();
    }
    for (auto& hover : now) {
        hovering_.push_back(hover);
        hover->pointerMoved(point);
    }
}

bool UIWindow::sendDrop(CGPoint point, const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
    auto keep = shared();
    layoutIfNeeded();
    // Drops look past hit testing: a layer that takes no touches may still take files.
    std::shared_ptr<UIView> under = shared();
    for (;;) {
        std::shared_ptr<UIView> next;
        auto children = under->subviews();
        for (auto it = children.rbegin(); it != children.rend() && !next; ++it) {
            auto& child = *it;
            if (child->isHidden()) continue;
            if (child->bounds().contains(child->convertFrom(point, this))) next = child;
        }
        if (!next) break;
        under = next;
    }
    for (UIView* v = under.get(); v; v = v->superview()) {
        if (v->dropHandler) {
            auto handler = v->dropHandler;
            return handler(providers);
        }
    }
    return false;
}

void UIWindow::sendPointerExit() {
    auto keep = shared();
    auto previous = std::move(hovering_);
    hovering_.clear();
    for (auto& weak : previous)
        if (auto hover = weak.lock()) hover->pointerExited();
}

// Whether a responder is on screen in `window`: a view in it, or a controller whose view is.
static bool inWindow(const UIResponder* responder, const UIWindow* window) {
    if (auto* view = dynamic_cast<const UIView*>(responder)) return view->window() == window;
    if (auto* vc = dynamic_cast<const UIViewController*>(responder))
        return vc->isViewLoaded() && const_cast<UIViewController*>(vc)->view()->window() == window;
    return true;
}

// The innermost controller on screen: down from the root through presented controllers and the
// children whose views are in the window (a tab's selected page, a stack's top; of several side
// by side, the last).
static std::shared_ptr<UIViewController> shownController(std::shared_ptr<UIViewController> vc, const UIWindow* window) {
    for (int depth = 0; vc && depth < 64; ++depth) {
        if (auto presented = vc->presentedViewController(); presented && !presented->isBeingDismissed()) {
            vc = presented;
            continue;
        }
        std::shared_ptr<UIViewController> next;
        for (auto& child : vc->children())
            if (child->isViewLoaded() && child->view()->window() == window && !child->view()->isHidden()) next = child;
        if (!next) break;
        vc = next;
    }
    return vc;
}

// Tab and Shift+Tab: the next or previous one-line field of the form or dialog that holds
// `field`, in reading order (top to bottom, then left to right), round from the last to the
// first. A dialog laid over the window keeps the keys among its own fields.
// False when the field is the only one of its screen.
static bool moveToNeighbourField(UITextField& field, UIWindow& window, bool backwards) {
    UIView* scope = &field;
    while (scope->superview() && scope->superview() != &window) scope = scope->superview();
    std::vector<std::shared_ptr<UITextField>> fields;
    auto collect = [&](auto&& self, UIView& view) -> void {
        if (view.isHidden() || view.alpha() <= 0 || !view.isUserInteractionEnabled()) return;
        if (auto f = std::dynamic_pointer_cast<UITextField>(view.shared()); f && f->canBecomeFirstResponder())
            fields.push_back(f);
        for (auto& sub : view.subviews()) self(self, *sub);
    };
    collect(collect, *scope);
    auto place = [&](const UITextField& f) {
        CGRect r = f.convert(f.bounds(), nullptr);
        return std::pair{std::lround(r.minY()), r.minX()};
    };
    std::stable_sort(fields.begin(), fields.end(), [&](auto& a, auto& b) { return place(*a) < place(*b); });
    auto at = std::find_if(fields.begin(), fields.end(), [&](auto& f) { return f.get() == &field; });
    if (at == fields.end() || fields.size() < 2) return false;
    size_t i = size_t(at - fields.begin()), n = fields.size();
    fields[backwards ? (i + n - 1) % n : (i + 1) % n]->becomeFirstResponder();
    return true;
}

void UIWindow::sendKey(const UIKey& key) {
    auto keep = shared();
    // Escape first ends a drag under way (its button may still be held).
    if (key.code == UIKey::Code::escape && UIDragSession::cancelCurrent()) return;
    // A shown menu takes the arrows that open and close its submenus.
    if (auto menu = UIMenuView::current(); menu && menu->handleKey(key)) return;
    // Escape closes what is on top, before any screen's command for the key: a menu, an alert,
    // a sheet; a menu over the player closes alone.
    if (key.code == UIKey::Code::escape) {
        // A menu shown inside a view rather than over the window is on top all the same.
        if (auto menu = UIMenuView::current(); menu && menu->superview() != this) {
            menu->accessibilityPerformEscape();
            return;
        }
        std::shared_ptr<UIView> top;
        for (auto it = subviews().rbegin(); it != subviews().rend() && !top; ++it)
            if (!(*it)->isHidden() && (*it)->alpha() > 0) top = *it;
        if (top && top->accessibilityPerformEscape()) return;
    }
    auto first = UIResponder::currentFirstResponder();
    // Return answers the default button of an alert on top, unless a text field of it takes
    // the key (its own Return does that when its text allows).
    if (key.code == UIKey::Code::returnKey && !key.control && !key.alt && !key.command &&
        !(first && first->isTextInput() && inWindow(first.get(), this))) {
        std::shared_ptr<UIView> top;
        for (auto it = subviews().rbegin(); it != subviews().rend() && !top; ++it)
            if (!(*it)->isHidden() && (*it)->alpha() > 0) top = *it;
        if (top && top->accessibilityActivate()) return;
    }
    // A responder whose screen has left the window (a page popped while it had the keys) hears
    // nothing more; the keys go to what is shown now.
    if (!inWindow(first.get(), this)) first.reset();
    std::shared_ptr<UIResponder> chain = first;
    if (!chain) chain = shownController(rootViewController_, this);
    if (first && first->isTextInput()) {
        if (key.code == UIKey::Code::backspace) {
            first->deleteBackward();
            return;
        }
        // Editing keys are the field's before any screen's command (Ctrl+A, arrows, Home).
        if (auto field = std::dynamic_pointer_cast<UITextField>(first); field && field->handleEditingKey(key)) return;
        if (auto field = std::dynamic_pointer_cast<UITextField>(first);
            field && key.code == UIKey::Code::tab && !key.control && !key.alt && !key.command) {
            if (moveToNeighbourField(*field, *this, key.shift)) return;
            // A field alone (a search field) hands Tab on to the screen's next group.
            field->resignFirstResponder();
            UIKeyboardFocus::shared().setFocusedGroup(field);
        }
    }
    // A matching key command along the chain acts instead of a press.
    auto command = [&](bool priority) {
        for (UIResponder* r = chain.get(); r; r = r->nextResponder()) {
            for (auto& c : r->keyCommands()) {
                if (c.wantsPriorityOverSystemBehavior != priority || !c.matches(key)) continue;
                if (c.action) c.action();
                return true;
            }
        }
        return false;
    };
    if (command(true)) return;
    // With a focused view, keys act as a remote's presses on it.
    if (UIFocusSystem::shared().handleKey(key)) return;
    // Tab between the groups of the top screen, arrows and Return on what Tab focused.
    if (UIKeyboardFocus::shared().handleKey(*this, key)) return;
    if (command(false)) return;
    if (chain) chain->pressesBegan(key);
}

void UIWindow::sendText(const std::string& text) {
    auto first = UIResponder::currentFirstResponder();
    if (first && first->isTextInput()) first->insertText(text);
}

std::shared_ptr<UIImage> UIWindow::renderImage(double scale) {
    layoutIfNeeded();
    CGRect b = bounds();
    int w = std::max(1, int(std::lround(b.width() * scale))), h = std::max(1, int(std::lround(b.height() * scale)));
    auto impl = std::make_shared<UIImage::Impl>();
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    impl->size = b.size;
    impl->scale = scale;
    cairo_t* cr = cairo_create(impl->surface);
    cairo_scale(cr, scale, scale);
    // A window sits at the origin of its scene: draw its layer's content, not its geometry.
    CALayer::Presentation p = layer().presentation();
    cairo_translate(cr, -p.position.x + layer().anchorPoint.x * b.width(), -p.position.y + layer().anchorPoint.y * b.height());
    layerrenderer::render(cr, layer(), Clock::currentTime(), traitCollection());
    cairo_destroy(cr);
    cairo_surface_flush(impl->surface);
    return std::make_shared<UIImage>(impl);
}

// ---- Status bar ---------------------------------------------------------------------------

std::shared_ptr<UIViewController> UIWindow::statusBarStyleController() const {
    auto vc = rootViewController_;
    for (int depth = 0; vc && depth < 64; ++depth) {
        // A controller presented over the whole screen decides; sheets and popovers leave it
        // to what they cover.
        if (auto presented = vc->presentedViewController();
            presented && (presented->modalPresentationStyle == UIModalPresentationStyle::fullScreen ||
                          presented->modalPresentationStyle == UIModalPresentationStyle::overFullScreen)) {
            vc = presented;
            continue;
        }
        auto child = vc->childViewControllerForStatusBarStyle();
        if (!child) break;
        vc = child;
    }
    return vc;
}

void UIWindow::updateStatusBarAppearance() {
    auto vc = statusBarStyleController();
    statusBarStyle_ = vc ? vc->preferredStatusBarStyle() : UIStatusBarStyle::defaultStyle;
    ++statusBarStyleUpdates_;
}
