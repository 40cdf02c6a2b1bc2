#pragma once
// A host without a screen: one window scene of a fixed size whose windows are driven by calls
// instead of a mouse, on a manual clock. Tests tap, type, advance time and take PNG
// screenshots; reviewers look at those. Construct on the main thread; one at a time.

#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <memory>
#include <string>
#include <vector>

class NSItemProvider;
class ScopedManualClock;
class UIImage;
class UIView;
class UIViewController;
class UIWindow;
class UIWindowScene;

class HeadlessHost {
public:
    // A phone-sized canvas by default, with a phone's safe-area insets.
    explicit HeadlessHost(CGSize size = {390, 844}, double scale = 2, UIEdgeInsets safeArea = {47, 0, 34, 0});
    // A canvas with the idiom given, without safe-area insets: (pad, {1280, 800}) is the
    // desktop window as the app opens it.
    HeadlessHost(UIUserInterfaceIdiom idiom, CGSize size, double scale = 1);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    const std::shared_ptr<UIWindowScene>& scene() const { return scene_; }
    // The main window: normal level, key and visible.
    const std::shared_ptr<UIWindow>& window() const { return window_; }
    void setRoot(const std::shared_ptr<UIViewController>& vc);

    // A tap (touch down and up) at a point of the scene, or at the centre of a view; false
    // when the view is not in a window or its centre lies outside the scene.
    void tap(CGPoint point);
    bool tap(const UIView& view);
    // A press held for `seconds` of clock time.
    void longPress(CGPoint point, double seconds);
    // A right click of the mouse.
    void rightClick(CGPoint point);
    // A drag in `steps` moves.
    void drag(CGPoint from, CGPoint to, int steps = 10);
    void scroll(CGPoint at, CGPoint delta);
    // The pointer moved to a point with no button held, or left the window.
    void hover(CGPoint point);
    void hoverExit();
    // Files dragged in from the desktop together and dropped at a point, as one drop with a
    // provider per file (in order); false when nothing took it.
    bool dropFiles(CGPoint point, const std::vector<std::string>& paths);
    bool dropFile(CGPoint point, const std::string& path) { return dropFiles(point, {path}); }
    // A drop of any items (none, or representations no file would give).
    bool drop(CGPoint point, const std::vector<std::shared_ptr<NSItemProvider>>& providers);
    // A whole desktop pinch (control + wheel, then control let go) of `factor` at a point.
    void pinch(CGPoint point, double factor);
    void type(const std::string& text);
    void press(const UIKey& key);

    // Runs due main-queue work and timers, without moving the clock.
    void drain();
    // Moves the manual clock in small steps, running what falls due at each.
    void advance(double seconds);
    double now() const;

    // The scene as the user sees it now.
    std::shared_ptr<UIImage> snapshot();
    // Writes the snapshot as PNG, making folders as needed.
    Status saveSnapshot(const std::string& path);

    void setDarkAppearance(bool dark);
    // Swaps width and height, as a turn of the device would.
    void rotate();
    // The user resized the window.
    void resize(CGSize size);
    // The display the canvas sits on: full screen (UIWindowScene::setFullScreen) takes its
    // size, and leaving it gives the canvas its size from before back.
    CGSize displaySize{1920, 1080};

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    double scale_;
    CGSize windowedSize_;
};
