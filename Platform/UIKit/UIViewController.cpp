/*
 * Runs the life of a screen controller: loading its root view, nesting child controllers,
 * reporting appearance, and presenting or dismissing other controllers modally. A presentation
 * goes from the controller to the static present or dismiss of PresentationTransition, which
 * builds a transition object, links the two controllers and calls start(). An animator then moves
 * the view, or without one the view is placed at once, and both paths end in completeTransition().
 * The two controllers share presented_, presenting_, presentationController_ and transition_, so
 * these must be set before start() and are undone when a dismissal completes. Sheets, full-screen
 * covers and the default slide or dissolve are implemented here as well.
 */
#include "Platform/UIKit/UIViewController.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/Internal/PresentationTransition.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cstdio>

UIViewController::UIViewController() = default;

// The view and the children are shared objects that may outlive this controller, while their links
// back to it are plain pointers. Clearing those links here keeps them from pointing at a destroyed
// controller.
UIViewController::~UIViewController() {
    if (view_) view_->setOwningViewController(nullptr);
    for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<UIView> UIViewController::view() {
    // The flag stops recursion: a loadView that calls view() gets whatever is set so far, possibly
    // null, instead of starting a second load.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // An override of loadView may leave the view unset, so an empty one stands in and
        // viewDidLoad can rely on having a view.
        if (!view_) setView(UIView::make());
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

// The old view loses its owner before the new one gains it. Passing null returns the controller to
// the unloaded state, so the next view() call loads again and viewDidLoad runs once more.
void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view_) view_->setOwningViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setOwningViewController(this);
}

void UIViewController::loadView() {
    // Without a connected scene the view is 390 by 844; otherwise it takes the first scene's size.
    CGSize size{390, 844};
    auto& scenes = UIApplication::shared().connectedScenes();
    if (!scenes.empty()) size = scenes.front()->size();
    auto v = UIView::make({0, 0, size.width, size.height});
    v->setBackgroundColor(UIColor::systemBackground());
    setView(v);
}

// Goes depth first through the children and then the presented controller, passing one shared
// coordinator. An override that does not call this base method cuts off everything below it.
void UIViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    for (auto& c : children_) c->viewWillTransitionToSize(size, coordinator);
    if (presented_) presented_->viewWillTransitionToSize(size, coordinator);
}

// A loaded view answers for the controller. Before that, the traits come from the parent, or from
// the first scene when there is no parent, and this controller's overrides are applied on top.
// Asking does not load the view.
UITraitCollection UIViewController::traitCollection() const {
    if (view_) return view_->traitCollection();
    UITraitCollection t;
    if (parent_) t = parent_->traitCollection();
    else if (!UIApplication::shared().connectedScenes().empty())
        t = UIApplication::shared().connectedScenes().front()->traitCollection();
    return traitOverrides_.applied(t);
}

// Replaces the whole set, including a style set earlier through setOverrideUserInterfaceStyle,
// which changes just that one field. A view that is not loaded yet needs no update.
void UIViewController::setTraitOverrides(const UITraitOverrides& overrides) {
    traitOverrides_ = overrides;
    if (view_) view_->updateTraitsRecursively();
}

void UIViewController::setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    traitOverrides_.userInterfaceStyle = style;
    if (view_) view_->updateTraitsRecursively();
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    // The title is read when the item is first made. Changing it afterwards does not rebuild the
    // item.
    if (!tabBarItem_) tabBarItem_ = std::make_shared<UITabBarItem>(title, nullptr, nullptr);
    return tabBarItem_;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }

// ---- Containment --------------------------------------------------------------------------

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    // Adding a child again is a no-op, so it keeps its place in the list and gets no second
    // callback.
    if (child->parent_ == this) return;
    // A controller has one parent at a time, so it leaves the old one first and hears
    // didMoveToParent(nullptr) before willMoveToParent(this). The matching didMoveToParent(this)
    // is not sent from here.
    child->removeFromParent();
    child->willMoveToParent(this);
    children_.push_back(child);
    child->parent_ = this;
}

void UIViewController::removeFromParent() {
    UIViewController* p = parent_;
    if (!p) return;
    // The parent's list may hold the last reference. This copy keeps the controller alive through
    // the erase and the callback, and is also the value the erase searches for.
    auto keep = shared();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_ = nullptr;
    didMoveToParent(nullptr);
}

// Starts at the parent, so a navigation controller asking for its own gets an enclosing one or
// null. The nearest match wins.
UINavigationController* UIViewController::navigationController() const {
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto nav = dynamic_cast<UINavigationController*>(p)) return nav;
    return nullptr;
}

UITabBarController* UIViewController::tabBarController() const {
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto tab = dynamic_cast<UITabBarController*>(p)) return tab;
    return nullptr;
}

// ---- Appearance ---------------------------------------------------------------------------

std::vector<std::shared_ptr<UIViewController>> UIViewController::appearanceChildren() const {
    std::vector<std::shared_ptr<UIViewController>> list;
    if (!view_) return list;
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendant(view_.get()) && !c->view_->isHidden()) list.push_back(c);
    return list;
}

// Moves the state to appearing or disappearing and tells this controller before its children. A
// repeated call in the same direction is ignored, so callbacks do not double up, but a call in the
// other direction is accepted midway: disappearing can turn straight into appearing.
void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearState_ == AppearState::appeared || appearState_ == AppearState::appearing) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearState_ = AppearState::appearing;
        // Kept because the matching end call takes no argument and still has to pass the flag on
        // to viewDidAppear or viewDidDisappear.
        appearAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearState_ == AppearState::disappeared || appearState_ == AppearState::disappearing) return;
        appearState_ = AppearState::disappearing;
        appearAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// Finishes what beginAppearanceTransition started, children before this controller. In a settled
// state neither branch matches, so a stray call does nothing.
void UIViewController::endAppearanceTransition() {
    // A callback may drop the last outside reference to this controller, so it holds itself until
    // the end.
    auto keep = shared();
    if (appearState_ == AppearState::appearing) {
        appearState_ = AppearState::appeared;
        for (auto& c : appearanceChildren()) c->endAppearanceTransition();
        viewDidAppear(appearAnimated_);
    } else if (appearState_ == AppearState::disappearing) {
        appearState_ = AppearState::disappeared;
        // Walks the full child list, not appearanceChildren(): a view may have been hidden or
        // taken out since the transition began, and its controller must still finish. Children
        // that are not in transition ignore the call.
        for (auto& c : children_) c->endAppearanceTransition();
        viewDidDisappear(appearAnimated_);
    }
}

// ---- Orientation --------------------------------------------------------------------------

unsigned UIViewController::supportedInterfaceOrientations() const {
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad
               ? UIInterfaceOrientationMask::all
               : UIInterfaceOrientationMask::allButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
    auto& scenes = UIApplication::shared().connectedScenes();
    return scenes.empty() ? UIInterfaceOrientation::portrait : scenes.front()->interfaceOrientation();
}

void UIViewController::attemptRotationToDeviceOrientation() {
    // A desktop window has no device orientation to follow; it turns only on a geometry request.
}

// Events go on from the view's superview, then to the parent for a view that has none. An unloaded
// controller without a parent ends the chain.
UIResponder* UIViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    return nullptr;
}

// ---- Presentation -------------------------------------------------------------------------

UIViewControllerTransitionCoordinator* UIViewController::transitionCoordinator() const {
    // Looks for an unfinished transition nearest first: its own, then that of the controller it
    // presents, then up through the parents. A child of a presented container therefore finds the
    // container's coordinator.
    if (transition_ && !transition_->finished) return transition_.get();
    if (presented_ && presented_->transition_ && !presented_->transition_->finished) return presented_->transition_.get();
    if (parent_) return parent_->transitionCoordinator();
    return nullptr;
}

bool UIViewController::isBeingPresented() const { return transition_ && transition_->presenting && !transition_->finished; }
bool UIViewController::accessibilityPerformEscape() {
    // A copy, because completing the dismissal resets the member while the completion below still
    // needs the controller.
    auto controller = presentationController_;
    if (!controller || !presenting_.lock()) return false;
    auto style = controller->presentationStyle();
    if (style != UIModalPresentationStyle::pageSheet && style != UIModalPresentationStyle::formSheet &&
        style != UIModalPresentationStyle::popover)
        return false;
    // It closes only its own way: the key goes on to it as any key does.
    if (isModalInPresentation) return false;
    auto delegate = controller->delegate.lock();
    // A refusal by the delegate still counts as handled, so the key does not travel on to
    // something else.
    if (delegate && !delegate->presentationControllerShouldDismiss(*controller)) return true;
    dismiss(true, [controller, delegate] {
        if (delegate) delegate->presentationControllerDidDismiss(*controller);
    });
    return true;
}

bool UIViewController::isBeingDismissed() const { return transition_ && !transition_->presenting && !transition_->finished; }

void UIViewController::present(const std::shared_ptr<UIViewController>& vc, bool animated, std::function<void()> completion) {
    // Presentations come from the top of a containment tree, as on the platform.
    UIViewController* top = this;
    while (top->parent_) top = top->parent_;
    PresentationTransition::present(top->shared(), vc, animated, std::move(completion));
}

// Climbs to the nearest controller that was itself presented, or to the root. What that one
// presents goes first; otherwise it goes itself. For a child inside a presented navigation
// controller, the first call closes any screen on top of it and a second closes the navigation
// controller. With nothing to dismiss, the completion runs at once.
void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    UIViewController* top = this;
    while (top->parent_ && !top->presenting_.lock()) top = top->parent_;
    // A copy: finishing an earlier transition inside the call may reset the member.
    if (auto presented = top->presented_) PresentationTransition::dismiss(presented, animated, std::move(completion));
    else if (top->presenting_.lock()) PresentationTransition::dismiss(top->shared(), animated, std::move(completion));
    else if (completion) completion();
}

// ---- Built-in presentations ---------------------------------------------------------------

namespace {

// The container a presentation adds to the window; it tells the presentation controller
// about its layouts.
// The controller and the controllers it holds, outermost first.
void collectControllers(const std::shared_ptr<UIViewController>& vc, std::vector<std::shared_ptr<UIViewController>>& out) {
    out.push_back(vc);
    for (auto& child : vc->children()) collectControllers(child, out);
}

class UITransitionView : public UIView {
public:
    using UIView::UIView;
    // Weak because the presentation controller owns this container through container_; a strong
    // reference back would form a cycle.
    std::weak_ptr<UIPresentationController> controller;
    bool accessibilityPerformEscape() override {
        auto c = controller.lock();
        auto presented = c ? c->presentedViewController() : nullptr;
        if (!presented) return false;
        // A dismissal under way: the key is spent on it, not on what lies beneath.
        if (presented->isBeingDismissed()) return true;
        // A screen's own Escape command (a chooser that cancels its request) comes first.
        UIKey escape;
        escape.code = UIKey::Code::escape;
        // Gathered into a list of strong references first, so the controllers stay alive while a
        // command runs. Outer controllers are asked before the children they contain, and the
        // first match ends the search.
        std::vector<std::shared_ptr<UIViewController>> controllers;
        collectControllers(presented, controllers);
        for (auto& vc : controllers)
            for (auto& command : vc->keyCommands())
                if (command.matches(escape) && command.action) {
                    command.action();
                    return true;
                }
        return presented->accessibilityPerformEscape();
    }
    bool accessibilityActivate() override {
        auto c = controller.lock();
        auto presented = c ? c->presentedViewController() : nullptr;
        if (!presented) return false;
        if (presented->isBeingDismissed()) return true;
        return presented->accessibilityActivate();
    }
    // Runs on each layout of the container, which is how a presented view gets a new frame after
    // the window changes size.
    void layoutSubviews() override {
        auto c = controller.lock();
        if (!c) return;
        c->containerViewWillLayoutSubviews();
        c->containerViewDidLayoutSubviews();
    }
};

class FullScreenPresentationController : public UIPresentationController {
public:
    FullScreenPresentationController(const std::shared_ptr<UIViewController>& presented,
                                     const std::shared_ptr<UIViewController>& presenting, bool removesPresenter)
        : UIPresentationController(presented, presenting), removes_(removesPresenter) {}
    bool shouldRemovePresentersView() const override { return removes_; }
    void containerViewWillLayoutSubviews() override {
        if (auto v = presentedView()) v->setFrame(frameOfPresentedViewInContainerView());
    }

private:
    // True for the fullScreen style alone; overFullScreen and the other styles served by this
    // class leave the presenter visible and its appearance state unchanged.
    bool removes_;
};

// A centred form where the width is regular (a pad's full window), otherwise a card from near
// the top, over a dimmed background. A pad window made narrow gets the card, as a split view does.
class SheetPresentationController : public UIPresentationController {
public:
    using UIPresentationController::UIPresentationController;
    CGRect frameOfPresentedViewInContainerView() const override {
        UIView* c = containerView();
        if (!c) return {};
        CGRect b = c->bounds();
        if (traitCollection().horizontalSizeClass == UIUserInterfaceSizeClass::regular) {
            // Centred and capped at 540 by 620. In a 1024 by 768 container the frame is x 242, y
            // 74, 540 wide and 620 high; in one 500 high the form shrinks to 500 and starts at y
            // 0.
            double w = std::min(540.0, b.width()), h = std::min(620.0, b.height());
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        // The card fills the width down to the bottom edge. With a top inset of 47 in a 390 by 844
        // container it starts at y 57 and is 787 high.
        double top = c->safeAreaInsets().top + 10;
        return {0, top, b.width(), b.height() - top};
    }
    void presentationTransitionWillBegin() override {
        dimming_ = UIView::make(containerView()->bounds());
        dimming_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        dimming_->setBackgroundColor(UIColor(0, 0.4));
        dimming_->setAlpha(0);
        // Index 0 puts the dimming below the presented view, which is added on top later.
        containerView()->insertSubview(dimming_, 0);
        // The block captures this copy, so the view lives as long as the animation needs it. A
        // coordinator is found because transition_ is set before start() calls this hook; without
        // animation it runs the block at once.
        auto d = dimming_;
        if (auto coordinator = presentedViewController()->transitionCoordinator())
            coordinator->animateAlongsideTransition([d](auto&) { d->setAlpha(1); }, {});
        else d->setAlpha(1);
        if (auto v = presentedView()) {
            v->layer().cornerRadius = 10;
            v->layer().maskedCorners = CACornerMask::minXMinY | CACornerMask::maxXMinY;
            v->setClipsToBounds(true);
        }
    }
    void dismissalTransitionWillBegin() override {
        auto d = dimming_;
        if (!d) return;
        if (auto coordinator = presentedViewController()->transitionCoordinator())
            coordinator->animateAlongsideTransition([d](auto&) { d->setAlpha(0); }, {});
        else d->setAlpha(0);
    }
    void containerViewWillLayoutSubviews() override {
        if (auto v = presentedView()) v->setFrame(frameOfPresentedViewInContainerView());
    }

private:
    std::shared_ptr<UIView> dimming_;
};

// Cover vertical (slide up from the bottom) or cross-dissolve.
class DefaultAnimator : public UIViewControllerAnimatedTransitioning {
public:
    DefaultAnimator(bool presenting, UIModalTransitionStyle style) : presenting_(presenting), style_(style) {}
    double transitionDuration(const UIViewControllerContextTransitioning*) const override { return 0.35; }
    void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) override {
        using Key = UIViewControllerContextTransitioning::Key;
        auto vc = ctx->viewController(presenting_ ? Key::to : Key::from);
        auto v = vc->view();
        CGRect fin = presenting_ ? ctx->finalFrame(vc.get()) : v->frame();
        // The same frame pushed down until its top meets the container's bottom edge. For a
        // container 844 high and a frame at y 57 the shift is 787, so the view starts at y 844,
        // just out of sight.
        CGRect off = fin.offsetBy(0, ctx->containerView()->bounds().height() - fin.minY());
        if (presenting_) ctx->containerView()->addSubview(v);
        // Every style other than crossDissolve slides, including flipHorizontal and partialCurl.
        bool dissolve = style_ == UIModalTransitionStyle::crossDissolve;
        if (presenting_) {
            v->setFrame(dissolve ? fin : off);
            if (dissolve) v->setAlpha(0);
        }
        // The animation block refers to locals, so it has to run inside this call. The completion
        // holds the context by value and may come later; it completes the transition whatever the
        // finished flag says.
        UIView::animate(transitionDuration(ctx.get()), [&] {
            if (dissolve) v->setAlpha(presenting_ ? 1 : 0);
            else v->setFrame(presenting_ ? fin : off);
        }, [ctx](bool finished) { ctx->completeTransition(true); });
    }

private:
    bool presenting_;
    UIModalTransitionStyle style_;
};

UIModalPresentationStyle resolvedStyle(UIModalPresentationStyle s) {
    return s == UIModalPresentationStyle::automatic ? UIModalPresentationStyle::pageSheet : s;
}

} // namespace

std::shared_ptr<UIViewController> PresentationTransition::viewController(Key key) const {
    // The two sides swap on dismissal: the presented controller is "to" on the way in and "from"
    // on the way out.
    if (presenting) return key == Key::to ? presented : presenter;
    return key == Key::to ? presenter : presented;
}

std::shared_ptr<UIView> PresentationTransition::view(Key key) const {
    auto vc = viewController(key);
    // Only the presented side's view is handed out: the presenter's view stays where it is.
    if (vc != presented) return nullptr;
    return vc->view();
}

CGRect PresentationTransition::initialFrame(const UIViewController* vc) const {
    // The presented controller has a known starting frame on dismissal and a known final frame on
    // presentation; any other question gets an empty rectangle.
    if (!presenting && vc == presented.get()) return controller->frameOfPresentedViewInContainerView();
    return {};
}

CGRect PresentationTransition::finalFrame(const UIViewController* vc) const {
    if (presenting && vc == presented.get()) return controller->frameOfPresentedViewInContainerView();
    return {};
}

// Runs the block with the transition's own duration, or immediately when it is not animated. The
// completion waits for completeTransition(). Once finished, nothing is run or stored and the
// answer is false.
bool PresentationTransition::animateAlongsideTransition(Block alongside, Block completion) {
    if (finished) return false;
    Context ctx{animated, false, duration};
    if (alongside) {
        if (animated) UIView::animate(duration, [&] { alongside(ctx); });
        else alongside(ctx);
    }
    if (completion) completions.push_back(std::move(completion));
    return true;
}

void PresentationTransition::present(const std::shared_ptr<UIViewController>& presenter,
                                     const std::shared_ptr<UIViewController>& vc, bool animated,
                                     std::function<void()> completion) {
    if (!vc || vc->presenting_.lock() || vc->parent_) {
        std::fprintf(stderr, "[UIKit] cannot present a controller that is already presented or a child\n");
        return;
    }
    // A dismissal still moving (an alert's entry that presents the next screen) ends now, so the
    // new screen starts from a settled state.
    if (auto leaving = presenter->presented_; leaving && leaving->transition_ && !leaving->transition_->finished &&
                                              !leaving->transition_->presenting)
        leaving->transition_->completeTransition(true);
    // Checked after the step above, because finishing a dismissal clears presented_. It can be set
    // again by then if that dismissal's completion presented something itself.
    if (presenter->presented_) {
        std::fprintf(stderr, "[UIKit] attempt to present on a controller that is already presenting\n");
        return;
    }
    UIWindow* window = presenter->view()->window();
    if (!window) {
        std::fprintf(stderr, "[UIKit] attempt to present from a controller whose view is not in a window\n");
        return;
    }
    auto t = std::make_shared<PresentationTransition>();
    t->presenting = true;
    t->animated = animated;
    t->presented = vc;
    t->presenter = presenter;
    t->userCompletion = std::move(completion);

    // The style can still change below, so the local variable counts from here on, not the
    // controller's property. A custom style whose delegate is missing or returns no controller
    // ends up with the full-screen controller, keeping the presenter visible.
    UIModalPresentationStyle style = resolvedStyle(vc->modalPresentationStyle);
    auto delegate = vc->transitioningDelegate.lock();
    std::shared_ptr<UIPresentationController> controller;
    if (style == UIModalPresentationStyle::custom && delegate)
        controller = delegate->presentationController(vc, presenter, presenter);
    if (controller) {
        // A custom presentation may adapt to the traits (to over-full-screen, say).
        if (auto adaptive = controller->delegate.lock()) {
            UIModalPresentationStyle adapted = adaptive->adaptivePresentationStyle(*controller, window->traitCollection());
            if (adapted != UIModalPresentationStyle::none) {
                style = adapted;
                controller.reset();
            }
        }
    }
    if (!controller && style == UIModalPresentationStyle::popover) {
        auto popover = vc->popoverPresentationController();
        // On a compact window a popover adapts unless its delegate keeps it (answers none).
        bool compact = window->traitCollection().horizontalSizeClass == UIUserInterfaceSizeClass::compact;
        auto adaptive = popover->delegate.lock();
        // A compact window defaults to full screen, and the delegate may choose another style or
        // none. In a wider window the delegate is not asked and the popover stays.
        UIModalPresentationStyle adapted = compact ? UIModalPresentationStyle::fullScreen : UIModalPresentationStyle::none;
        if (compact && adaptive) adapted = adaptive->adaptivePresentationStyle(*popover, window->traitCollection());
        if (adapted == UIModalPresentationStyle::none) {
            // The pending popover was created before the presenter was known, so it is filled in
            // now.
            popover->presenting_ = presenter;
            controller = popover;
        } else style = adapted;
        // The prepared popover is used up. While it runs it is found through
        // presentationController_, and a later presentation starts with a new one.
        vc->popover_.reset();
    }
    if (!controller) {
        if (style == UIModalPresentationStyle::pageSheet || style == UIModalPresentationStyle::formSheet)
            controller = std::make_shared<SheetPresentationController>(vc, presenter);
        else
            controller = std::make_shared<FullScreenPresentationController>(vc, presenter,
                                                                            style == UIModalPresentationStyle::fullScreen);
    }
    // Records the style left after adaptation. Escape handling and dismissal ask the presentation
    // controller for its style, not the controller's modalPresentationStyle.
    controller->style_ = static_cast<int>(style);
    t->controller = controller;

    if (animated) {
        if (style == UIModalPresentationStyle::custom && delegate)
            t->animator = delegate->animationController(vc, presenter, presenter);
        // Covers the built-in styles and a delegate that offers no animator. Without animation the
        // animator stays null, and start() takes that as the sign to finish at once.
        if (!t->animator) t->animator = std::make_shared<DefaultAnimator>(true, vc->modalTransitionStyle);
        t->duration = t->animator->transitionDuration(t.get());
    }

    auto container = std::make_shared<UITransitionView>(window->bounds());
    container->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    container->controller = controller;
    controller->container_ = container;
    window->addSubview(container);

    // Ownership runs one way: the presenter holds the presented controller strongly, and the link
    // back is weak.
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    vc->presentationController_ = controller;
    // Once linked (so the turn reaches it): a screen that covers the window and does not allow
    // its current orientation turns it, as the platform turns the device's interface for it.
    if (style == UIModalPresentationStyle::fullScreen || style == UIModalPresentationStyle::overFullScreen) {
        if (auto scene = window->windowScene()) {
            unsigned allowed = vc->supportedInterfaceOrientations();
            if (!(allowed & UIInterfaceOrientationMask::of(scene->interfaceOrientation()))) {
                unsigned preferred = UIInterfaceOrientationMask::of(vc->preferredInterfaceOrientationForPresentation());
                // Asks for the preferred orientation if it is among the allowed ones, otherwise
                // for the whole allowed set. A landscape-only screen shown in portrait whose
                // preference is also portrait therefore requests its landscape mask.
                scene->requestGeometryUpdate((preferred & allowed) ? preferred : allowed);
            }
        }
    }

    // Must come before start(), whose hooks and appearance callbacks look up the coordinator
    // through this member.
    vc->transition_ = t;
    t->start();
}

void PresentationTransition::dismiss(const std::shared_ptr<UIViewController>& vc, bool animated,
                                     std::function<void()> completion) {
    auto presenter = vc->presenting_.lock();
    if (!presenter || !vc->presentationController_) {
        if (completion) completion();
        return;
    }
    if (vc->transition_ && !vc->transition_->finished) {
        // Still moving: finish that first, so the dismissal starts from a settled state. A
        // dismissal already on its way is all that was asked.
        bool leaving = !vc->transition_->presenting;
        vc->transition_->completeTransition(true);
        if (leaving) {
            if (completion) completion();
            return;
        }
    }
    // Anything this one presents goes first, without animation. (A copy: finishing its own
    // running transition resets the member.)
    if (auto inner = vc->presented_) dismiss(inner, false, {});
    auto t = std::make_shared<PresentationTransition>();
    t->presenting = false;
    t->animated = animated;
    t->presented = vc;
    t->presenter = presenter;
    // The transition keeps its own reference, since completion clears the one in the presented
    // controller.
    t->controller = vc->presentationController_;
    t->userCompletion = std::move(completion);
    if (animated) {
        auto delegate = vc->transitioningDelegate.lock();
        // Tests the style that was actually used, so a custom presentation that adapted to a
        // built-in style also leaves with the built-in animation.
        if (t->controller->presentationStyle() == UIModalPresentationStyle::custom && delegate)
            t->animator = delegate->animationControllerForDismissed(vc);
        if (!t->animator) t->animator = std::make_shared<DefaultAnimator>(false, vc->modalTransitionStyle);
        t->duration = t->animator->transitionDuration(t.get());
    }
    vc->transition_ = t;
    t->start();
}

// Lets the presentation controller prepare first, then begins the appearance changes, then moves
// the views. The presenter takes part only when its view is to be removed.
void PresentationTransition::start() {
    auto keep = shared_from_this();
    bool removes = controller->shouldRemovePresentersView();
    if (presenting) {
        controller->presentationTransitionWillBegin();
        presented->beginAppearanceTransition(true, animated);
        if (removes) presenter->beginAppearanceTransition(false, animated);
    } else {
        controller->dismissalTransitionWillBegin();
        presented->beginAppearanceTransition(false, animated);
        if (removes) {
            // Shown again before the animation, so it is already there behind the departing view.
            presenter->view()->setHidden(false);
            presenter->beginAppearanceTransition(true, animated);
        }
    }
    if (animator) {
        animator->animateTransition(keep);
    } else {
        // With no animator the view goes straight to its final place. A dismissal needs nothing
        // here because completeTransition() removes the view.
        if (presenting) {
            auto v = presented->view();
            containerView()->addSubview(v);
            v->setFrame(controller->frameOfPresentedViewInContainerView());
        }
        completeTransition(true);
    }
}

void PresentationTransition::completeTransition(bool didComplete) {
    // The first call wins. A transition ended early by a new present or dismiss is completed again
    // when its animation reports back, and that late call must do nothing.
    if (finished) return;
    finished = true;
    // Resetting transition_ below may drop the last reference to this object while it is still
    // running.
    auto keep = shared_from_this();
    bool removes = controller->shouldRemovePresentersView();
    if (presenting) {
        controller->presentationTransitionDidEnd(didComplete);
        // The presenter's view is hidden, not detached, so a dismissal just has to unhide it. This
        // waits until the new screen has arrived.
        if (removes) presenter->view()->setHidden(true);
        if (containerView()) containerView()->setNeedsLayout();
        presented->endAppearanceTransition();
        if (removes) presenter->endAppearanceTransition();
    } else {
        presented->view()->removeFromSuperview();
        if (auto c = controller->container_) c->removeFromSuperview();
        // The container has left the window but is still held, so this hook can reach it; the
        // reference goes a few lines down.
        controller->dismissalTransitionDidEnd(didComplete);
        // All links are cleared before the appearance callbacks and completions, so code run from
        // those can already present another screen from the same presenter.
        presenter->presented_.reset();
        presented->presenting_.reset();
        presented->presentationController_.reset();
        controller->container_.reset();
        presented->endAppearanceTransition();
        if (removes) presenter->endAppearanceTransition();
    }
    if (animator) animator->animationEnded(didComplete);
    Context ctx{animated, !didComplete, duration};
    // Moved into a local so that the blocks, and whatever they captured, are released when this
    // method returns.
    auto blocks = std::move(completions);
    for (auto& b : blocks) b(ctx);
    // A callback above may already have started another transition for this controller, such as a
    // dismiss from viewDidAppear. Only this transition's own entry is cleared.
    if (presented->transition_ == keep) presented->transition_.reset();
    // Runs last, when the links and the state are settled.
    if (userCompletion) userCompletion();
}

// A size change is not animated: the block runs at once with a zero duration, and the completion
// waits for finish().
bool SizeTransitionCoordinator::animateAlongsideTransition(Block alongside, Block completion) {
    Context ctx{false, false, 0};
    if (alongside) alongside(ctx);
    if (completion) completions.push_back(std::move(completion));
    return true;
}

void SizeTransitionCoordinator::finish() {
    Context ctx{false, false, 0};
    // Taken out before the loop, so a block that registers another completion does not change the
    // list being walked; the new one waits for the next finish().
    auto blocks = std::move(completions);
    for (auto& b : blocks) b(ctx);
}

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
    if (modalPresentationStyle != UIModalPresentationStyle::popover) return nullptr;
    // A running popover comes first, so callers reach the live one. If the presentation adapted to
    // another style the cast gives null, and a pending popover for a later presentation is
    // returned instead.
    if (auto running = std::dynamic_pointer_cast<UIPopoverPresentationController>(presentationController_))
        return running;
    if (!popover_) popover_ = std::make_shared<UIPopoverPresentationController>(shared(), nullptr);
    return popover_;
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
    ++statusBarAppearanceUpdates_;
    // The request is counted even without a view, but stops here so that view() below does not
    // load one just for the status bar.
    if (!isViewLoaded()) return;
    if (auto* window = view()->window()) window->updateStatusBarAppearance();
}
