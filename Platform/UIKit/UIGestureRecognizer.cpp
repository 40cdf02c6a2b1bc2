#include "Platform/UIKit/UIGestureRecognizer.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

CGPoint UIGestureRecognizer::location(const UIView* in) const {
    UIWindow* w = view_ ? view_->window() : nullptr;
    if (!in || !w) return lastLocation_;
    return in->convertFrom(lastLocation_, w);
}

void UIGestureRecognizer::setState(State state) {
    if (state_ == State::possible && (state == State::began || state == State::ended) && shouldBegin &&
        !shouldBegin(*this)) {
        state_ = State::failed;
        return;
    }
    state_ = state;
    if (state == State::began || state == State::changed || state == State::ended || state == State::cancelled) {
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
    if (state_ == State::began || state_ == State::changed) setState(State::cancelled);
    else state_ = State::failed;
}
void UIGestureRecognizer::reset() { state_ = State::possible; }

static double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

void UITapGestureRecognizer::touchesMoved(const UITouch& t) {
    UIGestureRecognizer::touchesMoved(t);
    if (state() == State::possible && distance(t.locationInWindow, startLocation_) > 10) setState(State::failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    if (state() != State::possible) return;
    if (t.tapCount >= numberOfTapsRequired && (numberOfTapsRequired == 1 || t.tapCount % numberOfTapsRequired == 0))
        setState(State::ended);
    else if (numberOfTapsRequired == 1)
        setState(State::failed);
}

void UILongPressGestureRecognizer::touchesBegan(const UITouch& t) {
    UIGestureRecognizer::touchesBegan(t);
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
    ++generation_;
    UIGestureRecognizer::reset();
}

CGPoint UIPanGestureRecognizer::translation(const UIView*) const {
    return {lastLocation_.x - origin_.x, lastLocation_.y - origin_.y};
}

void UIPanGestureRecognizer::setTranslation(CGPoint t, const UIView*) {
    origin_ = {lastLocation_.x - t.x, lastLocation_.y - t.y};
}

CGPoint UIPanGestureRecognizer::velocity(const UIView*) const { return velocity_; }

CGPoint UIPanGestureRecognizer::predictedEndLocation(const UIView* in) const {
    CGPoint at = location(in);
    return {at.x + velocity_.x / 4, at.y + velocity_.y / 4};
}

void UIHoverGestureRecognizer::pointerMoved(CGPoint at) {
    lastLocation_ = at;
    if (state() == State::began || state() == State::changed) {
        setState(State::changed);
        return;
    }
    startLocation_ = at;
    reset();
    setState(State::began);
}

void UIHoverGestureRecognizer::pointerExited() {
    if (state() == State::began || state() == State::changed) setState(State::ended);
    reset();
}

void UIPanGestureRecognizer::touchesMoved(const UITouch& t) {
    CGPoint previous = lastLocation_;
    UIGestureRecognizer::touchesMoved(t);
    double dt = t.timestamp - lastTime_;
    if (dt > 0) velocity_ = {(t.locationInWindow.x - previous.x) / dt, (t.locationInWindow.y - previous.y) / dt};
    lastTime_ = t.timestamp;
    if (state() == State::possible) {
        if (distance(t.locationInWindow, startLocation_) >= minimumDistance) {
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

void UISwipeGestureRecognizer::touchesMoved(const UITouch& t) {
    UIGestureRecognizer::touchesMoved(t);
    if (state() != State::possible) return;
    double dx = t.locationInWindow.x - startLocation_.x, dy = t.locationInWindow.y - startLocation_.y;
    double ax = std::fabs(dx), ay = std::fabs(dy);
    unsigned moved = 0;
    if (ax >= 50 && ay < ax / 2) moved = dx > 0 ? Direction::right : Direction::left;
    if (ay >= 50 && ax < ay / 2) moved = dy > 0 ? Direction::down : Direction::up;
    if (moved == 0) return;
    if (moved & direction) setState(State::ended);
    else setState(State::failed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouch& t) {
    UIGestureRecognizer::touchesEnded(t);
    if (state() == State::possible) setState(State::failed);
}

void UIPinchGestureRecognizer::pinch(CGPoint at, double factor) {
    startLocation_ = lastLocation_ = at;
    setState(State::began);
    if (state() != State::began) return reset();
    scale *= factor;
    setState(State::changed);
    setState(State::ended);
    reset();
}

void UIPinchGestureRecognizer::magnify(CGPoint at, double factor) {
    startLocation_ = lastLocation_ = at;
    scale = factor;
    setState(State::began);
    if (state() == State::began) setState(State::ended);
    reset();
}
