#pragma once
// The app in the real desktop window, used as a person uses it: the window opened around a root
// controller, and mouse and key events pushed into SDL's queue, which the window host handles in
// its next turn exactly as it handles the user's own. Header-only: only test programs that link
// the UI kit include it.

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

inline void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A press or a release of `button` at a point of the window; `clicks` is SDL's click count, so
// that the second of two presses reads as a double click.
inline void button(Uint32 type, CGPoint at, Uint8 which = SDL_BUTTON_LEFT, int clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.clicks = Uint8(clicks);
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    push(e);
}

// The pointer moved to a point with the left button held, as in a drag.
inline void drag(CGPoint to) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(to.x);
    e.motion.y = int(to.y);
    e.motion.state = SDL_BUTTON_LMASK;
    push(e);
}

// The pointer moved to a point with no button held.
inline void move(CGPoint to) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(to.x);
    e.motion.y = int(to.y);
    push(e);
}

// `times` presses and releases in a row: 2 is a double click. The pointer first comes onto the
// point, as a real one does before it clicks.
inline void click(CGPoint at, int times = 1, Uint8 which = SDL_BUTTON_LEFT) {
    move(at);
    for (int i = 0; i < times; ++i) {
        button(SDL_MOUSEBUTTONDOWN, at, which, i + 1);
        button(SDL_MOUSEBUTTONUP, at, which, i + 1);
    }
}

inline void rightClick(CGPoint at) { click(at, 1, SDL_BUTTON_RIGHT); }

// A person's click: the pointer moves onto the point first (click itself does so).
inline void pointAndClick(CGPoint at) { click(at); }

// The view a navigation bar or toolbar shows for its item titled `title`; none while hidden.
inline std::shared_ptr<UIView> barItemView(UIView& bar, const std::string& title) {
    for (auto& view : bar.subviews())
        if (view->accessibilityIdentifier == title && !view->isHidden()) return view;
    return nullptr;
}

// A key pressed and released with modifiers held (KMOD_CTRL, KMOD_SHIFT, ...).
inline void key(SDL_Keycode code, Uint16 modifiers = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    e.key.keysym.mod = modifiers;
    push(e);
    e.type = SDL_KEYUP;
    push(e);
}

// Text typed on the keyboard: SDL sends the text, and for each plain character its key too, as
// a real keyboard does.
inline void typeText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    for (const char* c = text; *c; ++c) {
        if (*c <= ' ' || *c >= 127) continue;
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.keysym.sym = SDL_Keycode(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        down.key.keysym.mod = *c >= 'A' && *c <= 'Z' ? KMOD_SHIFT : KMOD_NONE;
        push(down);
    }
    push(e);
}

// The window opened at `size` around `root`, made key and visible; `pump` turns the host until a
// condition holds or the wait runs out.
class Window {
public:
    explicit Window(double wait) : wait_(wait) {}

    // Empty when the window opened; otherwise SDL's reason.
    Status open(CGSize size, std::shared_ptr<UIViewController> root) {
        UIApplication::shared().resetForTesting();
        if (auto failed = host.open("Lumora", size)) return failed;
        ui = UIWindow::make(host.scene());
        ui->setRootViewController(std::move(root));
        ui->makeKeyAndVisible();
        return {};
    }

    // Gives `size` again until the scene has it: a display smaller than the size asked for
    // keeps a new window inside it, and the size is set as a user dragging the corner sets it.
    bool reach(CGSize size) {
        if (host.scene()->size() != size) {
            // SDL's units are the display's pixels, more than one to a point on a scaled desktop.
            SDL_Window* window = SDL_GetWindowFromID(host.windowID());
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            const double units = host.scene()->size().width > 0 ? w / host.scene()->size().width : 1;
            SDL_SetWindowSize(window, int(std::lround(size.width * units)), int(std::lround(size.height * units)));
        }
        return pump([&] { return host.scene()->size() == size; });
    }

    bool pump(const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                host.runOnce(0.005);
                // Cells asked for right after a reload are those of the new layout.
                ui->layoutIfNeeded();
                return done();
            },
            wait_);
    }

    // The centre of a view in window points, after a layout pass so that it is where it is drawn.
    CGPoint centre(const UIView& view) {
        ui->layoutIfNeeded();
        const auto b = view.bounds();
        return view.convert(CGPoint{b.midX(), b.midY()}, nullptr);
    }

    SDLWindowHost host;
    std::shared_ptr<UIWindow> ui;

private:
    double wait_;
};

} // namespace desktop
