// The app's own alert in the desktop window, answered with the keys: Return and keypad Enter
// are its confirm button ("View Tutorial" of the Files tab's first visit), Escape its cancel
// button ("Skip"); an alert with the confirm button alone takes Escape as that button.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIViewController.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AlertKeysWindow, ReturnAndEnterConfirmTheSharedAlertAndEscapeCancelsIt) {
    registerAppInterfaceFiles();
    struct Case {
        const char* name;
        SDL_Keycode key;
        bool withCancel;
        const char* runs;
    };
    const Case cases[] = {
        {"Return", SDLK_RETURN, true, "confirm"},
        {"keypad Enter", SDLK_KP_ENTER, true, "confirm"},
        {"Escape", SDLK_ESCAPE, true, "cancel"},
        {"Return with no cancel button", SDLK_RETURN, false, "confirm"},
        {"Escape with no cancel button", SDLK_ESCAPE, false, "confirm"},
    };
    desktop::Window window(10);
    ASSERT_EQ(window.open({1280, 800}, UIViewController::make()), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ran;
        auto alert = CXAlert::show(
            std::nullopt, std::string("New to Lumora? A short tutorial shows how."), CXAlertType::info,
            localized("LumoraTurorial.NewUser.ViewTutorial"), std::string("Skip"), std::nullopt, c.withCancel,
            [&] { ran = "confirm"; }, [&] { ran = "cancel"; });
        ASSERT_TRUE(window.pump([&] { return alert->superview() && alert->alpha() > 0.99; }));
        desktop::key(c.key);
        ASSERT_TRUE(window.pump([&] { return !ran.empty() && !alert->superview(); })) << "the alert stayed";
        EXPECT_EQ(ran, c.runs);
    }
}

} // namespace
