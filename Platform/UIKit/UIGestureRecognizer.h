#pragma once
// Gesture recognizers: a view's recognizers (and its ancestors') see a touch before the view
// does. A recognizer that recognizes cancels the touch in the view (cancelsTouchesInView).
// Recognizers of ancestors do not take a tap that lands on a control: the control acts.
// Main thread only. Tap, long press and pan are here; more gestures follow their pattern.

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UIView;

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(UIGestureRecognizer&)>;

    explicit UIGestureRecognizer(Action action = {});
    virtual ~UIGestureRecognizer() = default;

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    State state() const { return state_; }
    // The view it is attached to (not owning; cleared when the view goes).
    UIView* view() const { return view_; }
    CGPoint location(const UIView* in) const;

    bool isEnabled = true;
    bool cancelsTouchesInView = true;
    // The view hears nothing of a touch while this recognizer may still take it: a double-tap
    // recognizer keeps a first tap from the view until the second tap has not come in time,
    // and the view never hears a touch that it took.
    bool delaysTouchesBegan = false;
    // Delegate decisions, each optional.
    std::function<bool(UIGestureRecognizer&)> shouldBegin;
    std::function<bool(UIGestureRecognizer&, const UITouch&)> shouldReceiveTouch;

    // Fed by the window.
    virtual void touchesBegan(const UITouch& touch);
    virtual void touchesMoved(const UITouch& touch);
    virtual void touchesEnded(const UITouch& touch);
    virtual void touchesCancelled(const UITouch& touch);
    virtual void reset();
    // A right click at a window point: a recognizer that stands for a context menu takes it
    // and answers true; the others let it pass.
    virtual bool secondaryClick(CGPoint) { return false; }
    // Whether it has taken the touch (began or recognized).
    bool hasRecognized() const { return state_ == State::began || state_ == State::changed || state_ == State::ended; }

    // This one recognizes only once `other` has failed: a single tap waits until a double tap
    // is ruled out, and gives way when it comes.
    void requireToFail(const std::shared_ptr<UIGestureRecognizer>& other);
    // Fed by the window: another recognizer of the same touch took it (a long press held or a
    // pan moved). A discrete gesture still undecided fails.
    virtual void touchTakenByOther() {}
    // Clock time it last recognized (began, or ended from possible); -1 before.
    double lastRecognizedTime() const { return lastRecognizedTime_; }

protected:
    // Moves to `state`, asking shouldBegin first for began/ended-from-possible, and calls the
    // actions for began, changed, ended and cancelled.
    void setState(State state);
    CGPoint startLocation_;
    CGPoint lastLocation_;
    double startTime_ = 0;
    std::vector<std::weak_ptr<UIGestureRecognizer>> requiredToFail_;
    double lastRecognizedTime_ = -1;

private:
    friend class UIView;
    UIView* view_ = nullptr;
    State state_ = State::possible;
    std::vector<Action> actions_;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    // Taps closer than this in time (and near each other) count up as one multiple tap.
    static constexpr double multipleTapInterval = 0.35;
    int numberOfTapsRequired = 1;
    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void touchTakenByOther() override;

private:
    // Recognizes now, or, while a required recognizer may still take a later tap, once it has
    // not by the end of the tap interval.
    void recognizeAfterRequiredFail(const UITouch& touch);
    bool takenByOther_ = false;
    // Taps are counted by the recogniser itself: a tap that first showed its view (a frame a
    // tap on the tile beneath revealed) is not the first of a double tap here.
    int tapCount_ = 0, pendingTapCount_ = 0;
    double lastTapEnd_ = -1;
    CGPoint lastTapPoint_;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void reset() override;

private:
    uint64_t generation_ = 0;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    struct ScrollType {
        static constexpr unsigned discrete = 1, continuous = 2;
    };
    using UIGestureRecognizer::UIGestureRecognizer;
    double minimumDistance = 10;
    // Which scroll input also pans: a touchpad's two-finger scroll is continuous, a mouse
    // wheel's notches are discrete. None by default.
    unsigned allowedScrollTypesMask = 0;
    // Fed by the window: one scroll step of a continuous scroll over the view. The first step
    // begins a pan, the next ones change it, and the pan ends once the scroll has rested for
    // `scrollEndDelay`.
    void scrolled(CGPoint locationInWindow, CGPoint delta);
    static constexpr double scrollEndDelay = 0.15;
    CGPoint translation(const UIView* in) const;
    void setTranslation(CGPoint translation, const UIView* in);
    // Points per second, from the last two moves.
    CGPoint velocity(const UIView* in) const;
    // Where the touch would come to rest if it went on for a quarter second at its velocity.
    CGPoint predictedEndLocation(const UIView* in) const;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    // Another pan took the touch: this one does not begin on it.
    void touchTakenByOther() override;

private:
    CGPoint origin_;
    CGPoint velocity_;
    double lastTime_ = 0;
    bool scrolling_ = false;
    uint64_t scrollGeneration_ = 0;
};

// A quick stroke in one of the allowed directions: recognized once the touch has moved 50
// points mostly along it.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    struct Direction {
        static constexpr unsigned right = 1, left = 2, up = 4, down = 8;
    };
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned direction = Direction::right;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
};

// The pointer over the view (a desktop's mouse with no button held): began when it enters the
// view, changed while it moves over it, ended when it leaves (or the window loses it).
class UIHoverGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    // Fed by the window.
    void pointerMoved(CGPoint locationInWindow);
    void pointerExited();
};

// Two-finger scaling. A desktop has one pointer: the host turns control + wheel into one pinch
// held for as long as control is (UIWindow::sendMagnify steps it, endMagnify ends it), as
// fingers spreading and closing would. Main thread only.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double scale = 1;
    // A step of the desktop's pinch, `factor` being the magnification since the pinch began:
    // the first step begins it (its actions may set the scale to start from), each step sets
    // the scale to that start times `factor` (changed). A step on another recognizer ends the
    // pinch held by the first.
    void magnify(CGPoint locationInWindow, double factor);
    // Ends the desktop's pinch in progress, if there is one.
    static void endMagnify();
    // A whole pinch of two fingers: began (its actions may set the scale to start from), then
    // the scale multiplied by `factor` (changed), then ended.
    void pinch(CGPoint locationInWindow, double factor);
    // Whether the pinch in progress is the desktop's, made in steps (control + wheel notches,
    // each one meant) rather than by fingers that spread a little by chance.
    bool isStepped() const { return stepped_; }

private:
    double magnifyStart_ = 1;
    bool stepped_ = false;
};
