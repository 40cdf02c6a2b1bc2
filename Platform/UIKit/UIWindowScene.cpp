/*
 * Holds the size, scale, safe area and style that a group of windows share, passes changes of them
 * on to those windows, and draws the visible ones into one picture. Windows are held weakly, so
 * lists are built by locking the ones still alive. The setters store the new value before they
 * walk the windows, so whatever reads the scene during the walk sees the new state. Touch lookup,
 * digest and drawing start from windowsByLevel and lay a window out before they look at it.
 */
#include "Platform/UIKit/UIWindowScene.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/PresentationTransition.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::shared_ptr<UIWindowScene> UIWindowScene::make(CGSize size, double scale, UIEdgeInsets safeAreaInsets) {
    return std::make_shared<UIWindowScene>(size, scale, safeAreaInsets);
}

UIWindowScene::UIWindowScene(CGSize size, double scale, UIEdgeInsets safeAreaInsets)
    : size_(size), scale_(scale), safeAreaInsets_(safeAreaInsets) {}

std::vector<std::shared_ptr<UIWindow>> UIWindowScene::windows() const {
    std::vector<std::shared_ptr<UIWindow>> list;
    for (auto& w : windows_)
        if (auto s = w.lock()) list.push_back(s);
    return list;
}

// Joining again keeps the window's first place in the list, and that place decides the order among
// equal levels.
void UIWindowScene::attach(const std::shared_ptr<UIWindow>& window) {
    for (auto& w : windows_)
        if (w.lock() == window) return;
    windows_.push_back(window);
}

void UIWindowScene::detach(const UIWindow* window) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& w) {
                                      // Expired entries go in the same pass. A window already
                                      // being destroyed can no longer be locked, so the null test
                                      // is what removes it.
                                      auto s = w.lock();
                                      return !s || s.get() == window;
                                  }),
                   windows_.end());
}

UITraitCollection UIWindowScene::traitCollection() const {
    UITraitCollection t;
    t.userInterfaceStyle = style_;
    t.userInterfaceIdiom = idiom;
    t.displayScale = scale_;
    if (idiom == UIUserInterfaceIdiom::pad) {
        // A pad 700 points wide is regular and one 699 wide is compact; its height class stays
        // regular whatever the size.
        t.horizontalSizeClass = size_.width >= regularWidthMinimum ? UIUserInterfaceSizeClass::regular
                                                                   : UIUserInterfaceSizeClass::compact;
        t.verticalSizeClass = UIUserInterfaceSizeClass::regular;
    } else {
        // A phone is compact across; held sideways it is compact in height too.
        t.horizontalSizeClass = UIUserInterfaceSizeClass::compact;
        t.verticalSizeClass =
            size_.width > size_.height ? UIUserInterfaceSizeClass::compact : UIUserInterfaceSizeClass::regular;
    }
    return t;
}

void UIWindowScene::traitsChanged() {
    for (auto& w : windows()) w->updateTraitsRecursively();
}

void UIWindowScene::setUserInterfaceStyle(UIUserInterfaceStyle style) {
    style_ = style;
    traitsChanged();
}

void UIWindowScene::setIdiom(UIUserInterfaceIdiom newIdiom) {
    idiom = newIdiom;
    traitsChanged();
}

void UIWindowScene::setScale(double scale) {
    scale_ = scale;
    UIScreen::mainSceneScaleMayHaveChanged();
    traitsChanged();
}

void UIWindowScene::setSafeAreaInsets(UIEdgeInsets insets) {
    safeAreaInsets_ = insets;
    for (auto& w : windows()) {
        // A std::function, because the lambda has to call itself for the subviews. Views are only
        // marked here; the layout comes later.
        std::function<void(UIView*)> mark = [&](UIView* v) {
            v->setNeedsLayout();
            for (auto& s : v->subviews()) mark(s.get());
        };
        mark(w.get());
    }
}

void UIWindowScene::setSize(CGSize size) {
    // Hosts may report the same size again; without this, controllers would hear of a transition
    // that changes nothing.
    if (size == size_) return;
    size_ = size;
    auto coordinator = std::make_shared<SizeTransitionCoordinator>();
    for (auto& w : windows()) {
        // The controller hears of the change before its window gets the new frame, so it can still
        // measure the old layout while size() already gives the new one.
        if (auto root = w->rootViewController()) root->viewWillTransitionToSize(size, *coordinator);
        w->setFrame({0, 0, size.width, size.height});
    }
    traitsChanged();
    // The queued block shares ownership of the coordinator and finishes it on a later turn, once
    // every window has its frame and traits.
    DispatchQueue::main()->async([coordinator] { coordinator->finish(); });
}

UIInterfaceOrientation UIWindowScene::interfaceOrientation() const {
    return size_.width > size_.height ? UIInterfaceOrientation::landscapeRight : UIInterfaceOrientation::portrait;
}

void UIWindowScene::requestGeometryUpdate(unsigned mask, std::function<void(const NSError&)> errorHandler) {
    auto fail = [&](const std::string& why) {
        if (errorHandler)
            errorHandler(NSError("UISceneErrorDomain", 101, {{NSLocalizedDescriptionKey, why}}));
    };
    UIInterfaceOrientation current = interfaceOrientation();
    if (mask & UIInterfaceOrientationMask::of(current)) return;
    bool wantLandscape = (mask & UIInterfaceOrientationMask::landscape) != 0;
    bool wantPortrait = (mask & (UIInterfaceOrientationMask::portrait | UIInterfaceOrientationMask::portraitUpsideDown)) != 0;
    bool landscapeNow = UIInterfaceOrientationIsLandscape(current);
    // Only the aspect can change. A portrait scene asked for upside-down alone has no landscape
    // bit to turn to and fails here, though the mask names a portrait form.
    if ((landscapeNow && !wantPortrait) || (!landscapeNow && !wantLandscape)) {
        fail("None of the requested orientations is available");
        return;
    }
    CGSize turned{size_.height, size_.width};
    if (!resizeHandler || !resizeHandler(turned)) {
        fail("The window cannot turn to the requested orientation");
        return;
    }
    // If the host already called setSize with this size from inside its handler, this call returns
    // at once.
    setSize(turned);
}

bool UIWindowScene::setFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return true;
    if (!fullScreenHandler) return false;
    // Set first: what hears the resize the host makes reads the new state.
    fullScreen_ = fullScreen;
    if (fullScreenHandler(fullScreen)) return true;
    // The early return above means the old state was the opposite one, so negating the request
    // restores it.
    fullScreen_ = !fullScreen;
    return false;
}

std::vector<std::shared_ptr<UIWindow>> UIWindowScene::windowsByLevel() const {
    auto list = windows();
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w->isHidden(); }), list.end());
    // The sort must be stable: of two windows at level 0, the one that joined later stays later
    // and is drawn on top.
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a->windowLevel < b->windowLevel; });
    return list;
}

bool UIWindowScene::animatesOnScreen() const {
    // With no animating layer at all, the walk through the layer trees is skipped.
    if (CALayer::animatingLayerCount() == 0) return false;
    for (const auto& window : windowsByLevel())
        if (CALayer::animatingUnder(window->layer())) return true;
    return false;
}

std::shared_ptr<UIWindow> UIWindowScene::windowForTouch(CGPoint point) const {
    auto list = windowsByLevel();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->layoutIfNeeded();
        if ((*it)->hitTest((*it)->convertFrom(point, nullptr), nullptr)) return *it;
    }
    // When no view takes the point, the topmost visible window still gets the touch; null means
    // that no window is visible.
    return list.empty() ? nullptr : list.back();
}

uint64_t UIWindowScene::layoutAndDigest() const {
    DrawnState state;
    state.add(size_), state.add(style_);
    for (auto& window : windowsByLevel()) {
        window->layoutIfNeeded();
        state.add(window->traitCollection().userInterfaceStyle);
        state.addTree(window->layer());
    }
    return state.digest();
}

namespace {

// Cairo tells user data apart by the key's address, so its content doesn't matter.
cairo_user_data_key_t ownedPixels;

// A picture whose pixels are left as they come: cairo's own are zeroed when made, a pass over
// a whole window's pixels that the ground painted over them makes pointless. Null if the
// memory is not there.
cairo_surface_t* unclearedSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Cairo gives a stride of -1 for a width it can't handle. The product is taken in size_t so
    // that large pictures don't overflow int.
    void* pixels = stride > 0 ? std::malloc(size_t(stride) * size_t(height)) : nullptr;
    if (!pixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                             width, height, stride);
    // Once the user data is set, the surface owns the pixels and frees them when it is destroyed.
    // If either step fails, they are still ours and are freed by hand, after the surface that
    // points to them.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &ownedPixels, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        std::free(pixels);
        return nullptr;
    }
    return s;
}

} // namespace

std::shared_ptr<UIImage> UIWindowScene::renderImage(double scale) const {
    // Sizes round to the nearest pixel but never below one: 0.4 points at scale 1 would round to 0
    // and becomes 1.
    int w = std::max(1, int(std::lround(size_.width * scale))), h = std::max(1, int(std::lround(size_.height * scale)));
    auto impl = std::make_shared<UIImage::Impl>();
    impl->surface = unclearedSurface(w, h);
    if (!impl->surface) impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    impl->size = size_;
    impl->scale = scale;
    cairo_t* cr = cairo_create(impl->surface);
    render(cr, scale);
    cairo_destroy(cr);
    cairo_surface_flush(impl->surface);
    return std::make_shared<UIImage>(impl);
}

void UIWindowScene::render(cairo_t* cr, double scale) const {
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    // One time is read for all windows, so their animations are drawn at the same instant.
    double now = Clock::currentTime();
    // This list keeps the windows alive while roots holds bare pointers to their layers.
    auto windows = windowsByLevel();
    std::vector<std::pair<CALayer*, UITraitCollection>> roots;
    for (auto& window : windows) {
        window->layoutIfNeeded();
        roots.emplace_back(&window->layer(), window->traitCollection());
    }
    layerrenderer::Occlusion occlusion(cr, roots, now);
    if (!occlusion.covers()) {
        // The ground replaces whatever the target held (renderImage's are not cleared).
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    for (const auto& [layer, traits] : roots) layerrenderer::render(cr, *layer, now, traits);
    cairo_restore(cr);
}
