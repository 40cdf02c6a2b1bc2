// Return, keypad Enter and Escape on an alert with no text field, pressed through the window
// host as a desktop's keys: Return and Enter answer its default button, Escape its cancel
// button; an alert without one default button leaves Return.
#include "Platform/UIKit/UIAlertController.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kWait = 10;

struct Action {
    const char* title;
    UIAlertAction::Style style;
};

TEST(AlertKeysWindow, ReturnAndEnterPressTheDefaultButtonAndEscapeTheCancelOne) {
    using Style = UIAlertAction::Style;
    // One row per key press; each row gets its own window, presenting controller and alert.
    struct Case {
        const char* name;
        std::vector<Action> actions;
        SDL_Keycode key;
        const char* runs; // nullptr: the alert stays
    };
    const std::vector<Action> intro = {{"Cancel", Style::cancel}, {"Open Settings", Style::defaultStyle}};
    const std::vector<Action> single = {{"OK", Style::defaultStyle}};
    // Neither button has the default style, so Return has nothing to press.
    const std::vector<Action> removal = {{"Cancel", Style::cancel}, {"Delete", Style::destructive}};
    // Two default buttons leave Return without a single answer.
    const std::vector<Action> choice = {
        {"Cancel", Style::cancel}, {"Movie", Style::defaultStyle}, {"Show", Style::defaultStyle}};
    const Case cases[] = {
        {"Return on cancel and default", intro, SDLK_RETURN, "Open Settings"},
        {"keypad Enter on cancel and default", intro, SDLK_KP_ENTER, "Open Settings"},
        {"Escape on cancel and default", intro, SDLK_ESCAPE, "Cancel"},
        {"Return on a lone OK", single, SDLK_RETURN, "OK"},
        {"Escape on a lone OK", single, SDLK_ESCAPE, "OK"},
        {"Return on a destructive choice", removal, SDLK_RETURN, nullptr},
        {"Escape on a destructive choice", removal, SDLK_ESCAPE, "Cancel"},
        {"Return on two choices", choice, SDLK_RETURN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::make();
        desktop::Window window(kWait);
        ASSERT_EQ(window.open({800, 600}, root), std::nullopt);
        auto screen = UIViewController::make();
        screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        root->present(screen, false);
        // The alert is presented from this screen, so its view must be in the window first.
        ASSERT_TRUE(window.pump([&] { return screen->view()->window() != nullptr; }));
        std::vector<std::string> ran;
        auto alert =
            UIAlertController::make(std::string("A New Player Engine"),
                                    std::string("Turn it on in Settings."), UIAlertController::Style::alert);
        for (const auto& a : c.actions)
            alert->addAction(UIAlertAction::make(
                a.title, a.style, [&ran](UIAlertAction& action) { ran.push_back(action.title); }));
        screen->present(alert, true);
        // The alert comes up animated; the key is sent only after the presentation has ended, so
        // that it meets a settled alert.
        ASSERT_TRUE(window.pump([&] { return alert->isVisible() && !alert->isBeingPresented(); }));

        desktop::key(c.key);
        if (c.runs) {
            // Waits for both the handler and the dismissal, without assuming which comes first.
            ASSERT_TRUE(window.pump([&] { return !ran.empty() && !screen->presentedViewController(); }))
                << "the alert stayed";
            // Comparing the whole list also catches a handler that ran twice or a second button
            // that ran too.
            EXPECT_EQ(ran, std::vector<std::string>{c.runs});
        } else {
            // The key's turn, then a few more: the alert is still up, nothing ran.
            int turns = 0;
            // Nothing happening can't be waited for, so the condition counts its own calls and
            // turns true on the 21st.
            window.pump([&] { return ++turns > 20; });
            EXPECT_TRUE(ran.empty());
            EXPECT_EQ(screen->presentedViewController(), alert);
        }
        // The application object is shared between rows, so what this one left in it is reset
        // before the next.
        UIApplication::shared().resetForTesting();
    }
}

} // namespace
