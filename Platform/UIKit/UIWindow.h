#pragma once
// A window: the root of a view tree in a scene, with a root view controller and a level
// (windows of higher levels draw above). The window turns host input into touches, scrolls,
// key presses and text for its views. Main thread only.

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIViewController;
class UIWindowScene;
class UIHoverGestureRecognizer;

struct UIWindowLevel {
    static constexpr double normal = 0, statusBar = 1000, alert = 2000;
};

class UIWindow : public UIView {
public:
    // A window in `scene`, covering it.
    static std::shared_ptr<UIWindow> make(const std::shared_ptr<UIWindowScene>& scene);
    explicit UIWindow(const CGRect& frame);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // Puts the controller's view in the window, filling it; it appears when the window is visible.
    void setRootViewController(std::shared_ptr<UIViewController> vc);

    double windowLevel = UIWindowLevel::normal;
    std::shared_ptr<UIWindowScene> windowScene() const { return scene_.lock(); }
    void setWindowScene(const std::shared_ptr<UIWindowScene>& scene);
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    UIWindow* window() const override { return const_cast<UIWindow*>(this); }
    UITraitCollection baseTraits() const;
    UIEdgeInsets windowSafeAreaInsets() const;
    void layoutSubviews() override;

    // Input from the host, in window points. A touch sequence is began, moved..., ended.
    void sendTouch(UITouch::Phase phase, CGPoint point);
    // A wheel scroll at `point` by `delta` points (positive y: content moves up).
    void sendScroll(CGPoint point, CGPoint delta);
    // A magnify step at `point` (the desktop's pinch, `factor` since it began): the first
    // enabled pinch recognizer of the view under it and of its ancestors hears the step; the
    // pinch ends with UIPinchGestureRecognizer::endMagnify.
    void sendMagnify(CGPoint point, double factor);
    // A right click at `point`: the first recognizer from the view under it outwards that takes
    // it acts (a context menu opens there); nothing else hears it.
    void sendSecondaryClick(CGPoint point);
    // The pointer moved to `point` with no button held, or left the window: the hover
    // recognizers of the view under it and of its ancestors hear it enter, move and leave.
    void sendPointerMove(CGPoint point);
    void sendPointerExit();
    // One drop of items at `point`; false when no view there takes drops or its target
    // refused this one.
    bool sendDrop(CGPoint point, const std::vector<std::shared_ptr<NSItemProvider>>& providers);
    // A key press (return, escape, arrows...) for the first responder.
    void sendKey(const UIKey& key);
    // Typed text for the first responder.
    void sendText(const std::string& text);

    // The status-bar style last asked of the controller that decides it: from the root, down
    // through presented controllers and each one's childViewControllerForStatusBarStyle.
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    int statusBarStyleUpdateCount() const { return statusBarStyleUpdates_; }
    void updateStatusBarAppearance();
    std::shared_ptr<UIViewController> statusBarStyleController() const;

    // Lays out and draws the window at `scale` pixels per point at the current clock time.
    std::shared_ptr<UIImage> renderImage(double scale);

private:
    void deliverTouch(const std::shared_ptr<UITouch>& touch);
    // The phases of a touch held back from its view by recognizers that delay touches.
    struct HeldTouch {
        std::vector<std::shared_ptr<UITouch>> phases;
        std::vector<std::weak_ptr<UIGestureRecognizer>> delayers;
        bool delayersPending() const;
    };
    void deliverToView(UIView& view, const UITouch& touch);
    void decideHeld(std::shared_ptr<HeldTouch> held, double touchEnd);
    std::shared_ptr<HeldTouch> held_;
    std::shared_ptr<UIViewController> rootViewController_;
    std::weak_ptr<UIWindowScene> scene_;
    std::shared_ptr<UITouch> activeTouch_;
    std::vector<std::weak_ptr<UIHoverGestureRecognizer>> hovering_;
    bool touchCancelledInView_ = false;
    double lastTapTime_ = -1;
    CGPoint lastTapPoint_;
    int lastTapCount_ = 0;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::defaultStyle;
    int statusBarStyleUpdates_ = 0;
};
