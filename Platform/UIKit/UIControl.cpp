/*
 * Turns touches and programmatic state changes into action calls. A touch that begins on an
 * enabled control sets tracking_; the move, end and cancel handlers do nothing without it, and the
 * last two clear it before an action runs. Each state setter ignores an unchanged value, and
 * otherwise stores it first and then calls stateDidChange, so an override already sees the new
 * state.
 */
#include "Platform/UIKit/UIControl.h"

void UIControl::addTarget(Action action, unsigned events) { targets_.emplace_back(events, std::move(action)); }

void UIControl::sendActions(unsigned events) {
    // An action may release the control or change its targets, so the loop holds the control and
    // walks a copy of the list.
    auto keep = shared();
    auto targets = targets_;
    for (auto& [mask, action] : targets)
        if (mask & events) action(*this);
}

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    stateDidChange();
}
void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}
void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned UIControl::state() const {
    // The flags combine: a control both highlighted and disabled gives 1 | 2 = 3.
    unsigned s = UIControlState::normal;
    if (highlighted_) s |= UIControlState::highlighted;
    if (!enabled_) s |= UIControlState::disabled;
    if (selected_) s |= UIControlState::selected;
    return s;
}

std::shared_ptr<UIView> UIControl::hitTest(const CGPoint& point, UIEvent* event) {
    auto hit = UIView::hitTest(point, event);
    // A control takes the touches of its own decoration (labels, images) itself.
    if (hit && hit.get() != this && !std::dynamic_pointer_cast<UIControl>(hit)) return shared();
    return hit;
}

void UIControl::touchesBegan(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
    sendActions(UIControlEvents::touchDown);
}

void UIControl::touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    if (!tracking_ || touches.empty()) return;
    // The platform keeps a control highlighted within a margin around it.
    CGPoint p = touches.front()->location(this);
    // Negative insets widen the bounds: a control 100 wide accepts x from -70 to 170.
    setHighlighted(bounds().insetBy(-70, -70).contains(p));
}

void UIControl::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    // A control disabled during the touch still loses its highlight but sends no action.
    if (!enabled_ || touches.empty()) return;
    CGPoint p = touches.front()->location(this);
    sendActions(bounds().insetBy(-70, -70).contains(p) ? UIControlEvents::touchUpInside | UIControlEvents::primaryActionTriggered
                                                       : UIControlEvents::touchUpOutside);
}

void UIControl::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActions(UIControlEvents::touchCancel);
}
