/*
 * Turns hardware key presses into the callbacks its owner has set, with full screen handled here
 * through the window's scene. The view takes first responder status on entering a window, which is
 * what brings it the keys. Arrow steps are summed across quick presses and reported as a running
 * total, then once more when a one-shot timer finds that the presses have stopped.
 */
#include "KZPlayerUI/KeyResponder.h"

#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

KeyResponder::ResponderView::ResponderView(const CGRect& frame) : UIView(frame) {}

KeyResponder::ResponderView::~ResponderView() {
    // A total still waiting for its timer is dropped with the view; `onArrowEnd` is not called for
    // it.
    if (arrowTimer) arrowTimer->invalidate();
}

void KeyResponder::ResponderView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // The call also comes when the view leaves its window, hence the check.
    if (window()) becomeFirstResponder();
}

std::vector<UIKeyCommand> KeyResponder::ResponderView::keyCommands() const {
    // Weak, so that a command kept by the system does not keep the view alive. The cast drops
    // const because the handlers change the view.
    std::weak_ptr<ResponderView> weak =
        std::static_pointer_cast<ResponderView>(const_cast<ResponderView*>(this)->shared_from_this());
    auto command = [&](const char* input, void (ResponderView::*action)(), unsigned modifiers = 0) {
        UIKeyCommand c;
        c.input = input;
        c.modifierFlags = modifiers;
        c.action = [weak, action] {
            if (auto self = weak.lock()) ((*self).*action)();
        };
        // Otherwise the system's own use of arrows and space, such as moving focus or scrolling,
        // could take the press first.
        c.wantsPriorityOverSystemBehavior = true;
        return c;
    };
    // Modifiers are part of the match, so F with shift needs its own entry beside plain F.
    return {command(" ", &ResponderView::handleSpace), command(UIKeyInputLeftArrow, &ResponderView::handleLeft),
            command(UIKeyInputRightArrow, &ResponderView::handleRight),
            command(UIKeyInputUpArrow, &ResponderView::handleUp),
            command(UIKeyInputDownArrow, &ResponderView::handleDown), command("f", &ResponderView::handleFullScreen),
            command("f", &ResponderView::handleFullScreen, UIKeyModifierFlags::shift),
            command(UIKeyInputF11, &ResponderView::handleFullScreen),
            command(UIKeyInputEscape, &ResponderView::handleEscape)};
}

void KeyResponder::ResponderView::handleSpace() {
    if (onPressSpace) onPressSpace();
}

void KeyResponder::ResponderView::handleUp() {
    if (onArrowUp) onArrowUp();
}

void KeyResponder::ResponderView::handleDown() {
    if (onArrowDown) onArrowDown();
}

void KeyResponder::ResponderView::handleFullScreen() {
    auto scene = window() ? window()->windowScene() : nullptr;
    if (scene) scene->setFullScreen(!scene->isFullScreen());
}

void KeyResponder::ResponderView::handleEscape() {
    // One press does one step: an overlay that closes ends it here, then full screen is left, and
    // only a press with neither to undo reaches `onEscape`.
    if (onCloseOverlay && onCloseOverlay()) return;
    auto scene = window() ? window()->windowScene() : nullptr;
    if (scene && scene->isFullScreen()) {
        scene->setFullScreen(false);
        return;
    }
    if (onEscape) onEscape();
}

void KeyResponder::ResponderView::arrowDelta(int step) {
    accumulatedDelta += step;
    if (onArrowDelta) onArrowDelta(accumulatedDelta);
    // Each press restarts the wait, so steps of 10, 10 and -10 in quick succession report 10, 20
    // and 10, then end once with 10.
    if (arrowTimer) arrowTimer->invalidate();
    std::weak_ptr<ResponderView> weak = std::static_pointer_cast<ResponderView>(shared_from_this());
    arrowTimer = Timer::scheduledTimer(timeout, false, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->arrowTimerFired();
    });
}

void KeyResponder::ResponderView::arrowTimerFired() {
    // Reported before the reset, since the total is cleared for the next run of presses.
    if (onArrowEnd) onArrowEnd(accumulatedDelta);
    accumulatedDelta = 0;
    arrowTimer.reset();
}

std::shared_ptr<KeyResponder::ResponderView> KeyResponder::makeUIView() const {
    // Must be owned by a shared pointer, as the key commands and the arrow timer call
    // `shared_from_this()`.
    auto view = std::make_shared<ResponderView>();
    view->onPressSpace = onPressSpace;
    view->onArrowDelta = onArrowDelta;
    view->onArrowEnd = onArrowEnd;
    view->onArrowUp = onArrowUp;
    view->onArrowDown = onArrowDown;
    return view;
}
