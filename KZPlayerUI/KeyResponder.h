#pragma once
// The player screen's hardware keys: space, the four arrows, and on the desktop F, Shift+F and
// F11 (the window's full screen on and off) and Escape (what is shown over the video first, then
// out of full screen, then onEscape). Left and right presses are
// added up over a run (presses less than 0.25 s apart): the running total is reported after
// each press, and the final total once no arrow came for 0.25 s, so that the screen shows how
// far a repeated press will jump and seeks once at the end. Main thread only.

#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>

class Timer;

struct KeyResponder {
    std::function<void()> onPressSpace;
    std::function<void(int)> onArrowDelta;
    std::function<void(int)> onArrowEnd;
    std::function<void()> onArrowUp;
    std::function<void()> onArrowDown;

    // The first responder that offers the key commands; it asks to be first responder each
    // time it enters a window.
    class ResponderView : public UIView {
    public:
        explicit ResponderView(const CGRect& frame = {});
        ~ResponderView() override;

        std::function<void()> onPressSpace;
        std::function<void(int)> onArrowDelta;
        std::function<void(int)> onArrowEnd;
        std::function<void()> onArrowUp;
        std::function<void()> onArrowDown;
        // Escape closes what the screen shows over the video (a menu, a panel); true when there
        // was one.
        std::function<bool()> onCloseOverlay;
        // Escape with nothing over the video, outside full screen (the screen closes).
        std::function<void()> onEscape;
        int accumulatedDelta = 0;
        std::shared_ptr<Timer> arrowTimer;
        static constexpr double timeout = 0.25;

        bool canBecomeFirstResponder() const override { return true; }
        void didMoveToWindow() override;
        // Built anew on every call: space, the arrows and the window keys, ahead of the
        // system's own use of the keys.
        std::vector<UIKeyCommand> keyCommands() const override;

        void handleSpace();
        void handleLeft() { arrowDelta(-1); }
        void handleRight() { arrowDelta(+1); }
        void handleUp();
        void handleDown();
        void handleFullScreen();
        void handleEscape();

    private:
        void arrowDelta(int step);
        void arrowTimerFired();
    };

    // The platform view, with the closures copied in. Later updates pass nothing on.
    std::shared_ptr<ResponderView> makeUIView() const;
};
