// The desktop host on SDL's offscreen driver: it draws frames, and mouse, wheel and keyboard
// events reach the views as touches, scrolls and text.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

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

// The delegate's and the centre's view of the application's state changes.
struct StateRecorder : UIApplicationDelegate {
    std::vector<std::string> heard;
    void applicationDidBecomeActive(UIApplication&) override { heard.push_back("didBecomeActive"); }
    void applicationWillResignActive(UIApplication&) override { heard.push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { heard.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication&) override { heard.push_back("willEnterForeground"); }
};

SDL_Event windowEvent(unsigned windowID, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowID;
    e.window.event = what;
    return e;
}

TEST(SDLWindowHost, MinimisingAndHidingTheWindowMoveTheAppToTheBackgroundAndBack) {
    struct Case {
        const char* name;
        std::vector<Uint8> events;
        bool otherWindow;
        UIApplicationState start, end;
        std::vector<std::string> heard;
    } cases[] = {
        {"minimised",
         {SDL_WINDOWEVENT_MINIMIZED},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {"hidden",
         {SDL_WINDOWEVENT_HIDDEN},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {"minimised and restored",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
          SDL_WINDOWEVENT_FOCUS_GAINED},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {"willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive"}},
        {"hidden and shown",
         {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {"willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive"}},
        {"minimised twice",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        // Focus is not a state change, and the first showing does not jump ahead of the launch.
        {"focus only",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {}},
        {"shown while launching",
         {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED},
         false,
         UIApplicationState::inactive,
         UIApplicationState::inactive,
         {}},
        {"another window minimised",
         {SDL_WINDOWEVENT_MINIMIZED},
         true,
         UIApplicationState::active,
         UIApplicationState::active,
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::shared().resetForTesting();
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
        auto window = UIWindow::make(host.scene());
        window->makeKeyAndVisible();
        // The first turn also handles whatever SDL queued while making the window: none of
        // that may look like the user hiding it.
        auto recorder = std::make_shared<StateRecorder>();
        UIApplication::shared().delegate = recorder;
        UIApplication::shared().applicationState = c.start;
        std::vector<std::string> posted;
        auto center = NotificationCenter::defaultCenter();
        ObserverGuard observer(center, center->addObserver({}, nullptr, nullptr, [&](const Notification& n) {
            if (n.name.rfind("UIApplication", 0) == 0) posted.push_back(n.name);
        }));
        for (auto what : c.events)
            push(windowEvent(c.otherWindow ? host.windowID() + 1000 : host.windowID(), what));
        EXPECT_TRUE(host.runOnce(0.01));
        EXPECT_EQ(UIApplication::shared().applicationState, c.end);
        EXPECT_EQ(recorder->heard, c.heard);
        // Every delegate callback comes with its notification, in the same order.
        ASSERT_EQ(posted.size(), c.heard.size());
        for (size_t i = 0; i < posted.size(); ++i)
            EXPECT_NE(
                posted[i].find(std::string(1, char(std::toupper(c.heard[i][0]))) + c.heard[i].substr(1)),
                std::string::npos)
                << posted[i];
    }
    UIApplication::shared().resetForTesting();
}

} // namespace
