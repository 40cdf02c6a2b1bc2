#pragma once
// Whether the on-screen keyboard is showing, from the keyboard notifications (the part of the
// keyboard-avoidance facility the kit uses). Main thread.

#include "Platform/Foundation/NotificationCenter.h"

class KeyboardState {
public:
    static KeyboardState& shared();
    bool isShowing() const { return showing_; }

private:
    KeyboardState();
    bool showing_ = false;
    ObserverGuard show_;
    ObserverGuard hide_;
};
