#pragma once
// The entrance and exit every alert-like view of the kit shares, each 0.2 s: a pop-in (opacity
// to 1 and a slight overshoot in scale, then back to the normal size) and a fade-out (opacity
// to 0, then off the window). Main thread.

#include <memory>

class UIView;
class UIWindow;

namespace AlertAnimations {

// Opacity to 1 and scale 1.05 over 0.2 s; once that finished (and only then), scale back to
// identity over 0.2 s.
void popIn(UIView& view);

// Opacity to 0 over 0.2 s; the view leaves its superview when that finished. A fade-out that
// is interrupted while the view stays invisible also removes it: a transparent alert left in the
// window would sit over the screen for nothing (it takes no touches either way).
void fadeOut(const std::shared_ptr<UIView>& view);

// Frames `view` to the window's bounds and adds it to the window (an alert already there comes
// to the front).
void placeInWindow(UIView& view, UIWindow& window);

} // namespace AlertAnimations
