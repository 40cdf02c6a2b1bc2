#pragma once
// Touches and the events that carry them. The desktop host has one pointer, so an event
// carries at most one touch; tests make the same events through the headless host.

#include "Platform/UIKit/CGGeometry.h"

#include <memory>
#include <vector>

class UIView;
class UIWindow;
class UIGestureRecognizer;

class UITouch {
public:
    enum class Phase { began, moved, stationary, ended, cancelled };

    Phase phase = Phase::began;
    double timestamp = 0; // clock time
    int tapCount = 1;
    std::weak_ptr<UIView> view;     // the hit view when the touch began
    std::weak_ptr<UIWindow> window;
    CGPoint locationInWindow;
    CGPoint previousLocationInWindow;
    // Recognizers that take part in this touch (the hit view's and its ancestors').
    std::vector<std::weak_ptr<UIGestureRecognizer>> gestureRecognizers;

    CGPoint location(const UIView* in) const;
    CGPoint previousLocation(const UIView* in) const;
};

class UIEvent {
public:
    enum class Type { touches, presses, scroll };
    Type type = Type::touches;
    double timestamp = 0;
    std::vector<std::shared_ptr<UITouch>> allTouches;
    // Scroll wheel deltas in points (scroll events).
    CGPoint scrollDelta;
};
