/*
 * Turns touches, scroll steps, pointer moves and pinches into gesture states and action calls.
 * Touch handlers let the base class record the location, then move the state through setState,
 * which asks shouldBegin, stamps the recognition time and runs the actions; reset makes a
 * recognizer ready for the next gesture. Long presses, delayed taps and the end of a scroll are
 * decided later on the main queue, where weak pointers and generation counters or times drop
 * decisions that are out of date. A recognizer must be owned by a shared_ptr, since setState calls
 * shared_from_this.
 */
#include "Platform/UIKit/UIGestureRecognizer.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

CGPoint UIGestureRecognizer::location(const UIView* in) const {
    UIWindow* w = view_ ? view_->window() : nullptr;
    // Without a view to convert to, or a window to convert from, the answer stays in window
    // coordinates.
    if (!in || !w) return lastLocation_;
    return in->convertFrom(lastLocation_, w);
}

void UIGestureRecognizer::requireToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

void UIGestureRecognizer::setState(State state) {
    // shouldBegin is asked only when leaving possible. A refusal ends in failed with no action
    // run, so a caller that goes on after began must check the state, as scrolled, pinch and
    // magnify do.
    if (state_ == State::possible && (state == State::began || state == State::ended) && shouldBegin &&
        !shouldBegin(*this)) {
        state_ = State::failed;
        return;
    }
    // Delayed taps compare this time with the end of their own touch to see whether a required
    // recognizer won.
    if (state_ == State::possible && (state == State::began || state == State::ended))
        lastRecognizedTime_ = Clock::currentTime();
    state_ = state;
    if (state == State::began || state == State::changed || state == State::ended || state == State::cancelled) {
        // An action may drop the last reference to this recognizer or change its action list; the
        // held pointer and the copied list keep the loop valid.
        auto keep = shared_from_this();
        auto actions = actions_;
        for (auto& a : actions) a(*this);
    }
}

void UIGestureRecognizer::touchesBegan(const UITouch& t) {
    startLocation_ = lastLocation_ = t.locationInWindow;
    startTime_ = t.timestamp;
}
void UIGestureRecognizer::touchesMoved(const UITouch& t) { lastLocation_ = t.locationInWindow; }
void UIGestureRecognizer::touchesEnded(const UITouch& t) { lastLocation_ = t.locationInWindow; }
void UIGestureRecognizer::touchesCancelled(const UITouch&) {
    // Only a gesture that had begun reports the cancel to its actions; otherwise it fails
    // silently.
    if (state_ == State::began || state_ == State::changed) setState(State::cancelled);
    else state_ = State::failed;
}
void UIGestureRecognizer::reset() { state_ = State::possible; }

static double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

void UITapGestureRecognizer::touchesBegan(const UITouch& t) {
    UIGestureRecognizer::touchesBegan(t);
    takenByOther_ = false;
    // A touch continues the count when it starts within multipleTapInterval of the last tap's end
    // and under 20 points from it. A negative lastTapEnd_ means there is no tap to follow.
    const bool follows = lastTapEnd_ >= 0 && t.timestamp - lastTapEnd_ < multipleTapInterval &&
                         distance(t.locationInWindow, lastTapPoint_) < 20;
    pendingTapCount_ = follows ? tapCount_ + 1 : 1;
}

void UITapGestureRecognizer::touchTakenByOther() {
    takenByOther_ = true;
    if (state() == State::possible) setState(State::failed);
}

void UITapGestureRecognizer::touchesMoved(const UITouch& t) {
    UIGestureRecognizer::touchesMoved(t);
    if (state() == State::possible && distance(t.locationInWindow, startLocation_) > 10) setState(State::failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    tapCount_ = pendingTapCount_;
    lastTapEnd_ = t.timestamp;
    lastTapPoint_ = t.locationInWindow;
    // The count, time and place are stored above even for a failed or taken touch, so the next
    // touch can still follow it.
    if (state() != State::possible || takenByOther_) return;
    const int taps = tapCount_;
    // With one tap required every tap counts; with two required, taps 2 and 4 recognize and tap 3
    // does not.
    if (taps >= numberOfTapsRequired && (numberOfTapsRequired == 1 || taps % numberOfTapsRequired == 0)) {
        if (requiredToFail_.empty()) setState(State::ended);
        else recognizeAfterRequiredFail(t);
    } else if (numberOfTapsRequired == 1) {
        setState(State::failed);
    }
}

void UITapGestureRecognizer::recognizeAfterRequiredFail(const UITouch& t) {
    // A required multiple tap that wants more taps than this touch made may still get them
    // within the interval; one that has its count decides on this touch, after every
    // recognizer has seen it.
    double wait = 0;
    // With a double tap required to fail, the first tap waits (2 > 1), while the second is decided
    // on the next turn of the main queue (2 > 2 is false).
    for (auto& w : requiredToFail_)
        if (auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(w.lock()))
            if (tap->isEnabled && tap->view() && tap->numberOfTapsRequired > tapCount_) wait = multipleTapInterval;
    const double touchEnd = t.timestamp;
    const CGPoint at = t.locationInWindow;
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    auto decide = [weak, touchEnd, at] {
        auto self = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock());
        if (!self || !self->view() || !self->isEnabled) return;
        // A newer touch on this recognizer carries the decision on.
        if (self->startTime_ > touchEnd) return;
        // A required recognizer that recognized at or after the end of this touch wins, and this
        // tap is dropped.
        for (auto& w : self->requiredToFail_)
            if (auto other = w.lock(); other && other->lastRecognizedTime() >= touchEnd) return;
        self->lastLocation_ = at;
        // setState asks shouldBegin and stamps the time only from possible, so the state is put
        // back there first; the reset afterwards readies the next tap.
        self->reset();
        self->setState(State::ended);
        self->reset();
    };
    if (wait > 0) DispatchQueue::main()->asyncAfter(wait, decide);
    else DispatchQueue::main()->async(decide);
}

void UILongPressGestureRecognizer::touchesBegan(const UITouch& t) {
    UIGestureRecognizer::touchesBegan(t);
    // Each touch gets its own number, so a timer left from an earlier touch does not match and
    // cannot start a press on a later one.
    uint64_t generation = ++generation_;
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    DispatchQueue::main()->asyncAfter(minimumPressDuration, [weak, generation] {
        auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(weak.lock());
        if (self && self->generation_ == generation && self->state() == State::possible && self->view())
            self->setState(State::began);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouch& t) {
    UIGestureRecognizer::touchesMoved(t);
    // Movement can fail the press only before it begins; afterwards each move is reported as a
    // change.
    if (state() == State::possible && distance(t.locationInWindow, startLocation_) > allowableMovement)
        setState(State::failed);
    else if (state() == State::began || state() == State::changed)
        setState(State::changed);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) setState(State::failed);
}

void UILongPressGestureRecognizer::reset() {
    // Makes a timer that is still pending stale.
    ++generation_;
    UIGestureRecognizer::reset();
}

CGPoint UIPanGestureRecognizer::translation(const UIView*) const {
    return {lastLocation_.x - origin_.x, lastLocation_.y - origin_.y};
}

void UIPanGestureRecognizer::setTranslation(CGPoint t, const UIView*) {
    // Moves the origin so that translation answers t from here: at x 130, a t.x of 0 puts the
    // origin at 130 and a t.x of 10 puts it at 120.
    origin_ = {lastLocation_.x - t.x, lastLocation_.y - t.y};
}

CGPoint UIPanGestureRecognizer::velocity(const UIView*) const { return velocity_; }

CGPoint UIPanGestureRecognizer::predictedEndLocation(const UIView* in) const {
    CGPoint at = location(in);
    // Looks a quarter of a second ahead at the current velocity: 400 points per second lands 100
    // points further on.
    return {at.x + velocity_.x / 4, at.y + velocity_.y / 4};
}

void UIHoverGestureRecognizer::pointerMoved(CGPoint at) {
    lastLocation_ = at;
    if (state() == State::began || state() == State::changed) {
        setState(State::changed);
        return;
    }
    startLocation_ = at;
    // A hover that shouldBegin refused stands at failed; the reset lets the next move ask again.
    reset();
    setState(State::began);
}

void UIHoverGestureRecognizer::pointerExited() {
    if (state() == State::began || state() == State::changed) setState(State::ended);
    reset();
}

void UIPanGestureRecognizer::touchTakenByOther() {
    if (state() == State::possible) setState(State::failed);
}

void UIPanGestureRecognizer::touchesMoved(const UITouch& t) {
    // Read before the base class overwrites it, as the velocity needs the step between the two
    // points.
    CGPoint previous = lastLocation_;
    UIGestureRecognizer::touchesMoved(t);
    double dt = t.timestamp - lastTime_;
    // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
    if (dt > 0) velocity_ = {(t.locationInWindow.x - previous.x) / dt, (t.locationInWindow.y - previous.y) / dt};
    lastTime_ = t.timestamp;
    if (state() == State::possible) {
        if (distance(t.locationInWindow, startLocation_) >= minimumDistance) {
            // Counting from where the touch began, the first translation already includes the
            // distance moved before recognition.
            origin_ = startLocation_;
            setState(State::began);
        }
    } else if (state() == State::began || state() == State::changed) {
        setState(State::changed);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) setState(State::failed);
}

void UIPanGestureRecognizer::scrolled(CGPoint at, CGPoint delta) {
    const double now = Clock::currentTime();
    // The content moves by the scroll delta; the fingers moved the other way.
    if (!scrolling_) {
        reset();
        startLocation_ = lastLocation_ = origin_ = at;
        startTime_ = now;
        velocity_ = {-delta.x * 60, -delta.y * 60}; // the first step of a ~60 Hz stream
        // A delta.y of 10 gives a translation of -10, as if a finger had dragged the other way.
        lastLocation_ = {at.x - delta.x, at.y - delta.y};
        lastTime_ = now;
        scrolling_ = true;
        setState(State::began);
        // After a refusal nothing is held, so the next scroll step starts over and asks again.
        if (state() != State::began) {
            scrolling_ = false;
            reset();
            return;
        }
    } else {
        // The floor keeps steps that arrive together from giving a huge velocity: a delta of 5
        // with no time between gives -600 points per second.
        const double dt = std::max(now - lastTime_, 1.0 / 120);
        velocity_ = {-delta.x / dt, -delta.y / dt};
        lastLocation_ = {lastLocation_.x - delta.x, lastLocation_.y - delta.y};
        lastTime_ = now;
        setState(State::changed);
    }
    // Every step starts a new end timer and outdates the one before, so the pan ends only once no
    // step has come for scrollEndDelay.
    const uint64_t generation = ++scrollGeneration_;
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    DispatchQueue::main()->asyncAfter(scrollEndDelay, [weak, generation] {
        auto self = std::static_pointer_cast<UIPanGestureRecognizer>(weak.lock());
        if (!self || self->scrollGeneration_ != generation || !self->scrolling_) return;
        self->scrolling_ = false;
        if (self->state() == State::began || self->state() == State::changed) self->setState(State::ended);
        self->reset();
    });
}

void UISwipeGestureRecognizer::touchesMoved(const UITouch& t) {
    UIGestureRecognizer::touchesMoved(t);
    if (state() != State::possible) return;
    double dx = t.locationInWindow.x - startLocation_.x, dy = t.locationInWindow.y - startLocation_.y;
    double ax = std::fabs(dx), ay = std::fabs(dy);
    unsigned moved = 0;
    // A swipe needs 50 points along one axis and less than half of that across it: 60 right and 20
    // down is a right swipe, 60 and 40 is undecided and waits for more movement.
    if (ax >= 50 && ay < ax / 2) moved = dx > 0 ? Direction::right : Direction::left;
    if (ay >= 50 && ax < ay / 2) moved = dy > 0 ? Direction::down : Direction::up;
    if (moved == 0) return;
    // direction is a set of bits, so one recognizer can accept several directions; a clear swipe
    // in another one fails.
    if (moved & direction) setState(State::ended);
    else setState(State::failed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    if (state() == State::possible) setState(State::failed);
}

void UIPinchGestureRecognizer::pinch(CGPoint at, double factor) {
    stepped_ = false;
    startLocation_ = lastLocation_ = at;
    setState(State::began);
    if (state() != State::began) return reset();
    // Applied after began, onto whatever scale that action left.
    scale *= factor;
    setState(State::changed);
    setState(State::ended);
    reset();
}

namespace {
// The recognizer the desktop's pinch is held on: the desktop has one pointer, so one at a time.
std::weak_ptr<UIPinchGestureRecognizer> magnifying;
} // namespace

void UIPinchGestureRecognizer::magnify(CGPoint at, double factor) {
    auto self = std::static_pointer_cast<UIPinchGestureRecognizer>(shared_from_this());
    if (magnifying.lock() != self) {
        // Ends a pinch still held on another recognizer before this one begins.
        endMagnify();
        startLocation_ = lastLocation_ = at;
        scale = 1;
        stepped_ = true;
        setState(State::began);
        if (state() != State::began) return reset();
        // Read after began, so a scale set by that action becomes the base of the whole pinch.
        magnifyStart_ = scale;
        magnifying = self;
    }
    lastLocation_ = at;
    // The factor counts from the start of the pinch, not from the last step: from a base of 1,
    // factors of 1.2 and then 1.5 give 1.5, not 1.8.
    scale = magnifyStart_ * factor;
    setState(State::changed);
}

void UIPinchGestureRecognizer::endMagnify() {
    auto held = magnifying.lock();
    // Released before the ended action runs, so a call back into endMagnify from there finds
    // nothing to end.
    magnifying.reset();
    if (!held || (held->state() != State::began && held->state() != State::changed)) return;
    held->setState(State::ended);
    held->reset();
}
