#pragma once
// The floating download button: the root of a small window above every screen that shows the
// manager's status text and, only while something downloads, a looping animation. It starts at
// the trailing edge, clear of list rows' icons and names, and it rests over no control of the
// screen below (a row's tick, a switch, a form's buttons). A drag moves the
// window freely; let go, it snaps to the nearer side edge (kept clear of the top and bottom);
// a tap opens the downloads screen on the top screen's navigation stack. The app delegate owns
// the one controller and decides when its window shows. Main thread only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class AnimationView;
class Timer;

enum class floatWindowStatus { Out = 0, Adsorbed = 1 };

// `frame` moved, on its own side edge first, to the nearest height in [minY, maxY] where it lies
// over none of `controls` (window rectangles), else onto the other edge of a screen
// `screenWidth` wide; `frame` itself where it is clear already or nowhere is.
CGRect downloadFloatingFrameClearOf(const CGRect& frame, const std::vector<CGRect>& controls,
                                    double screenWidth, double minY, double maxY);

class CXDownloadFloatingVC : public UIViewController {
public:
    static constexpr const char* className = "CXDownloadFloatingVC";
    // Loads its layout; call through make() so the recognizers can reach the controller.
    static std::shared_ptr<CXDownloadFloatingVC> make();
    CXDownloadFloatingVC();
    ~CXDownloadFloatingVC() override;
    // Registers the layout; idempotent.
    static void registerNib();

    std::shared_ptr<AnimationView> animationView;
    std::shared_ptr<UILabel> downloadLabel;
    bool isCanDragOut = true;
    floatWindowStatus floatStatus = floatWindowStatus::Adsorbed;
    std::shared_ptr<UITapGestureRecognizer> tapGestureRecognizer;
    std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer;

    virtual void refreshStatus();
    virtual void handlePan(UIPanGestureRecognizer& recognizer);
    // Snaps the floating window to the nearer side edge of the main window, over 0.3 s.
    virtual void animateMove(CGPoint to);
    virtual void applyFloatStatusShape();
    // Moves the resting button off any control of the main window's screens it lies over: along
    // its edge to the nearest free height, else to the other edge; where none is free it stays.
    void keepClearOfControls();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
    bool shouldAutorotate() const override { return true; }
    void refreshSpeedInfo() { refreshStatus(); }
    void panGestureWithRecognizer(UIPanGestureRecognizer& recognizer) { handlePan(recognizer); }
    void tapGestureWithRecognizer();

    static constexpr double outCornerRadius = 14;
    static constexpr double adsorbedCornerRadius = 12;
    static constexpr double moveDuration = 0.3;

private:
    std::shared_ptr<Timer> refreshTimer_;
    std::weak_ptr<CXDownloadFloatingVC> weakSelf();
};
