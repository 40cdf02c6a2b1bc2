/*
 * Drives one window scene by calls instead of a screen. A pointer call asks the scene for the
 * window under its point, while text, keys and pointer exit go straight to the main window; each
 * then ends in drain(), so queued work and layout settle before the caller looks at the result.
 * Time stands still until drag() or advance() steps the manual clock. Hosts alive at once share a
 * list, and the newest among them resets the application when it ends.
 */
#include "Platform/UIKit/HeadlessHost.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cmath>
#include <vector>

namespace {

// The hosts alive, oldest first (main thread). A test that makes its next host before the last
// is gone ends the older one second: that one must leave the application to the newer.
std::vector<const HeadlessHost*>& liveHosts() {
    static std::vector<const HeadlessHost*> hosts;
    return hosts;
}

} // namespace

HeadlessHost::HeadlessHost(CGSize size, double scale, UIEdgeInsets safeArea)
    : clock_(std::make_unique<ScopedManualClock>(1000)), scale_(scale) {
    liveHosts().push_back(this);
    UIApplication::shared().resetForTesting();
    scene_ = UIWindowScene::make(size, scale, safeArea);
    scene_->resizeHandler = [](CGSize) { return true; };
    // The size is saved before setSize() replaces it, since leaving full screen reads it back.
    // displaySize is read at each call, so a test may change it after construction.
    scene_->fullScreenHandler = [this](bool fullScreen) {
        if (fullScreen) windowedSize_ = scene_->size();
        scene_->setSize(fullScreen ? displaySize : windowedSize_);
        return true;
    };
    UIApplication::shared().connect(scene_);
    window_ = UIWindow::make(scene_);
    window_->makeKeyAndVisible();
}

HeadlessHost::HeadlessHost(UIUserInterfaceIdiom idiom, CGSize size, double scale) : HeadlessHost(size, scale, {}) {
    scene_->setIdiom(idiom);
}

// The first drain() needs the scene and window still in place, so it comes before they are
// released.
HeadlessHost::~HeadlessHost() {
    drain();
    auto& hosts = liveHosts();
    // Decided before the erase, which takes this host off the list. With A then B alive, A's end
    // finds B at the back and skips the reset; B's own end does it.
    const bool newest = !hosts.empty() && hosts.back() == this;
    std::erase(hosts, this);
    if (newest) UIApplication::shared().resetForTesting();
    window_.reset();
    scene_.reset();
    // The queue is drained directly, as this class's drain() reads scene_, by now null.
    MainLoop::drain();
}

void HeadlessHost::setRoot(const std::shared_ptr<UIViewController>& vc) {
    window_->setRootViewController(vc);
    drain();
}

void HeadlessHost::tap(CGPoint point) {
    auto w = scene_->windowForTouch(point);
    if (!w) return;
    w->sendTouch(UITouch::Phase::began, point);
    w->sendTouch(UITouch::Phase::ended, point);
    drain();
}

// Layout runs first so that the centre comes from current frames: a view at (10, 20) of size 100 x
// 40 is tapped at (60, 40). True says only that the centre lay in the scene; whatever is on top
// there gets the touch.
bool HeadlessHost::tap(const UIView& view) {
    UIWindow* w = view.window();
    if (!w) return false;
    w->layoutIfNeeded();
    CGRect r = view.convert(view.bounds(), nullptr);
    CGPoint c{r.midX(), r.midY()};
    if (!CGRect(0, 0, scene_->size().width, scene_->size().height).contains(c)) return false;
    tap(c);
    return true;
}

// The window found at touch down also gets the touch up, even if the wait brings another window
// over the point.
void HeadlessHost::longPress(CGPoint point, double seconds) {
    auto w = scene_->windowForTouch(point);
    if (!w) return;
    w->sendTouch(UITouch::Phase::began, point);
    advance(seconds);
    w->sendTouch(UITouch::Phase::ended, point);
    drain();
}

void HeadlessHost::rightClick(CGPoint point) {
    if (auto w = scene_->windowForTouch(point)) w->sendSecondaryClick(point);
    drain();
}

void HeadlessHost::drag(CGPoint from, CGPoint to, int steps) {
    auto w = scene_->windowForTouch(from);
    if (!w) return;
    w->sendTouch(UITouch::Phase::began, from);
    // At least one step, as the loop divides by the count. From x 0 to 100 in 10 steps, the moves
    // land on 10, 20, ... 100 over 0.16 seconds.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        clock_->advance(0.016);
        w->sendTouch(UITouch::Phase::moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        drain();
    }
    w->sendTouch(UITouch::Phase::ended, to);
    drain();
}

void HeadlessHost::scroll(CGPoint at, CGPoint delta) {
    if (auto w = scene_->windowForTouch(at)) w->sendScroll(at, delta);
    drain();
}

void HeadlessHost::hover(CGPoint point) {
    if (auto w = scene_->windowForTouch(point)) w->sendPointerMove(point);
    drain();
}

void HeadlessHost::hoverExit() {
    window_->sendPointerExit();
    drain();
}

bool HeadlessHost::dropFiles(CGPoint point, const std::vector<std::string>& paths) {
    std::vector<std::shared_ptr<NSItemProvider>> providers;
    for (auto& path : paths) providers.push_back(NSItemProvider::forFileURL(URL::fileURLWithPath(path)));
    return drop(point, providers);
}

bool HeadlessHost::drop(CGPoint point, const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
    auto w = scene_->windowForTouch(point);
    bool taken = w && w->sendDrop(point, providers);
    drain();
    return taken;
}

void HeadlessHost::pinch(CGPoint point, double factor) {
    if (auto w = scene_->windowForTouch(point)) w->sendMagnify(point, factor);
    // Called on the class, not a window, so it runs even when no window is under the point.
    UIPinchGestureRecognizer::endMagnify();
    drain();
}

void HeadlessHost::type(const std::string& text) {
    window_->sendText(text);
    drain();
}

void HeadlessHost::press(const UIKey& key) {
    window_->sendKey(key);
    drain();
}

// The cap of 100 rounds ends the loop even if work keeps queueing more. Work queued by the layout
// below waits for the next drain.
void HeadlessHost::drain() {
    // Work may schedule more work; run until nothing is due.
    for (int i = 0; i < 100 && MainLoop::drain() > 0; ++i) {
    }
    // As a screen host would before its next frame.
    for (auto& w : scene_->windows()) w->layoutIfNeeded();
}

void HeadlessHost::advance(double seconds) {
    const double step = 1.0 / 60;
    drain();
    double target = clock_->now() + seconds;
    // Advancing 0.04 takes two steps of 1/60, then set() covers the remaining 0.0067 and lands
    // exactly on the target, without summed rounding.
    while (clock_->now() + step < target) {
        clock_->advance(step);
        drain();
    }
    clock_->set(target);
    drain();
}

double HeadlessHost::now() const { return clock_->now(); }

std::shared_ptr<UIImage> HeadlessHost::snapshot() {
    drain();
    return scene_->renderImage(scale_);
}

Status HeadlessHost::saveSnapshot(const std::string& path) { return snapshot()->writePNG(path); }

void HeadlessHost::setDarkAppearance(bool dark) {
    scene_->setUserInterfaceStyle(dark ? UIUserInterfaceStyle::dark : UIUserInterfaceStyle::light);
    drain();
}

void HeadlessHost::rotate() { resize({scene_->size().height, scene_->size().width}); }

void HeadlessHost::resize(CGSize size) {
    scene_->setSize(size);
    drain();
}
