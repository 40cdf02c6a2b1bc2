// The desktop host on SDL's offscreen driver: it draws frames, and mouse, wheel and keyboard
// events reach the views as touches, scrolls and text.
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

struct Wheel : UIView {
    using UIView::UIView;
    CGPoint total;
    bool scrollWheel(const CGPoint& delta) override {
        total.x += delta.x;
        total.y += delta.y;
        return true;
    }
};

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << "event 0x" << std::hex << e.type << " filtered: " << SDL_GetError(); }

TEST(SDLWindowHost, DrawsAndTurnsMouseWheelAndKeysIntoInput) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto wheel = std::make_shared<Wheel>(CGRect{0, 200, 320, 280});
    auto button = UIButton::make();
    button->setTitle(std::string("Tap"));
    button->setFrame({10, 10, 100, 44});
    int taps = 0;
    button->addTarget([&](UIControl&) { ++taps; }, UIControlEvents::touchUpInside);
    auto field = UITextField::make({10, 100, 200, 40});
    window->addSubview(button);
    window->addSubview(field);
    window->addSubview(wheel);
    window->makeKeyAndVisible();
    host.runOnce(0.01);
    EXPECT_GE(host.framesDrawn(), 1u);

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 30;
    down.button.y = 30;
    push(down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    push(up);
    host.runOnce(0.01);
    EXPECT_EQ(taps, 1);

    field->becomeFirstResponder();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "héllo");
    push(text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    push(key);
    host.runOnce(0.01);
    EXPECT_EQ(field->text(), "héll");

    SDL_Event scroll{};
    scroll.wheel.mouseX = 100;
    scroll.wheel.mouseY = 300;
    scroll.type = SDL_MOUSEWHEEL;
    scroll.wheel.windowID = 0;
    scroll.wheel.y = -1;
    scroll.wheel.preciseY = -1;
    push(scroll);
    host.runOnce(0.01);
    EXPECT_EQ(wheel->total.y, 40); // one notch down: content moves up three lines' worth

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(host.runOnce(0.01));
    UIApplication::shared().resetForTesting();
}

} // namespace
