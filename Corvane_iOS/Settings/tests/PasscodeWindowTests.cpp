// The passcode screen in the desktop window, used as a person does through the window host:
// digits typed on the keyboard and clicked with the mouse, Backspace, a wrong code that shakes
// the dots, the right one that closes the screen, and Escape that cancels.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/Settings/SecuritySettingsVC.h"
#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace desktop;

namespace {

// Each test starts with the passcode 3690 stored. The screen's callbacks write into results and
// cancels, which the tests wait on and count.
class PasscodeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        CXPasscodeStore::removePasscode();
        ASSERT_EQ(CXPasscodeStore::setPasscode("3690"), std::nullopt);
        // The record of played sounds is shared, so it is emptied here. The later check for
        // exactly one vibration then covers this test alone.
        AudioServicesRecord::clear();
    }
    void TearDown() override { CXPasscodeStore::removePasscode(); }

    std::shared_ptr<PasswordProtectionVC> present(Window& desktop,
                                                  const std::shared_ptr<UIViewController>& root) {
        auto screen = PasswordProtectionVC::fromInterfaceFile();
        screen->verifyType = PasswordVerifyType::DisableApp;
        // The callbacks refer to the fixture, so several screens can report into the same list.
        // Results are added in order, and results.back() is the latest check.
        screen->verifyResult = [this](bool ok) { results.push_back(ok); };
        screen->cancelled = [this] { ++cancels; };
        screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        root->present(screen, false);
        // Typed keys reach the screen only once it is first responder, so no test may type before
        // this wait ends. It uses EXPECT because ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(desktop.pump([&] { return screen->view()->isFirstResponder(); }))
            << "the screen takes the keyboard";
        return screen;
    }
    // The shake is found by its key on the layer that holds the dots.
    static bool shaking(PasswordProtectionVC& screen) {
        auto keys = screen.passcodeStackView.lock()->layer().animationKeys();
        return std::find(keys.begin(), keys.end(), "shake") != keys.end();
    }

    std::vector<bool> results;
    int cancels = 0;
};

TEST_F(PasscodeWindow, TypedAndClickedDigitsAWrongCodeShakesTheRightOneClosesAndEscapeCancels) {
    Window desktop(30);
    auto root = UIViewController::make();
    ASSERT_EQ(desktop.open({390, 844}, root), std::nullopt);
    auto screen = present(desktop, root);

    // Two typed, one deleted with Backspace, then clicked: 3, 6 typed; 6 deleted; 1, 2, 3 clicked.
    typeText("36");
    // Waiting for both digits before Backspace makes sure that there is something to delete. The
    // size then drops from 2 to 1.
    ASSERT_TRUE(desktop.pump([&] { return screen->passcode.size() == 2; }));
    key(SDLK_BACKSPACE);
    ASSERT_TRUE(desktop.pump([&] { return screen->passcode.size() == 1; }));
    for (int digit : {1, 2, 3}) {
        const auto before = screen->passcode.size();
        click(desktop.centre(*screen->digitButton(digit)));
        // The first two clicks show as a longer passcode. The third completes 3123, and a complete
        // code goes to checking, so the length alone may not be seen to grow. Either sign counts
        // as the click having arrived.
        ASSERT_TRUE(desktop.pump([&] { return screen->passcode.size() > before || screen->isChecking(); }))
            << digit;
    }
    ASSERT_TRUE(desktop.pump([&] { return results.size() == 1; }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(shaking(*screen));
    EXPECT_EQ(AudioServicesRecord::played(), std::vector<SystemSoundID>{kSystemSoundID_Vibrate});
    EXPECT_EQ(screen->tipLabel.lock()->text(), localized("PasswordProtection.Tip.WrongPassword"));
    // A wrong code leaves the screen up, so the user can try again on the same one.
    EXPECT_EQ(root->presentedViewController(), screen);

    // The right code, typed: verified and closed.
    typeText("3690");
    // The wait covers both the result and the closing, since the result may arrive before the
    // screen has gone. Passing also shows that the wrong digits were cleared, as 3690 would
    // otherwise not have been read as a code of its own.
    ASSERT_TRUE(desktop.pump([&] { return results.size() == 2 && !root->presentedViewController(); }));
    EXPECT_EQ(results.back(), true);

    // A second screen, left with Escape.
    auto second = present(desktop, root);
    typeText("1");
    ASSERT_TRUE(desktop.pump([&] { return second->passcode.size() == 1; }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return cancels == 1 && !root->presentedViewController(); }));
    // The count stays at the two earlier results: the single digit typed before Escape was never
    // checked.
    EXPECT_EQ(results.size(), 2u) << "cancel verifies nothing";
}

TEST_F(PasscodeWindow, TheLaunchLockIgnoresEscape) {
    Window desktop(30);
    auto root = UIViewController::make();
    ASSERT_EQ(desktop.open({390, 844}, root), std::nullopt);
    // This screen is set up by hand because present() makes one of the DisableApp type, which can
    // be cancelled. With EnterApp a way out would open the app without the passcode.
    auto lock = PasswordProtectionVC::fromInterfaceFile();
    lock->verifyType = PasswordVerifyType::EnterApp;
    lock->cancelled = [this] { ++cancels; };
    lock->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    root->present(lock, false);
    ASSERT_TRUE(desktop.pump([&] { return lock->view()->isFirstResponder(); }));
    EXPECT_TRUE(lock->cancelBtn.lock()->isHidden());
    // Escape is sent before the digit on purpose. Once the 7 has arrived, the Escape ahead of it
    // has been handled too, so a cancel count of 0 is not just read too early.
    key(SDLK_ESCAPE);
    typeText("7");
    ASSERT_TRUE(desktop.pump([&] { return lock->passcode.size() == 1; }));
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(root->presentedViewController(), lock);
}

// The privacy screen in the window: the passcode switch clicked, a new passcode typed twice,
// then the switch clicked off and the passcode typed to confirm.
TEST_F(PasscodeWindow, ThePasscodeIsTurnedOnAndOffFromThePrivacyScreenWithTheMouseAndKeys) {
    // The fixture has stored a passcode, but this test has to begin without one, so that the first
    // click leads to setting one up.
    CXPasscodeStore::removePasscode();
    // The interface files have to be registered before the storyboard is asked for the Settings
    // screen.
    registerAppInterfaceFiles();
    Window desktop(30);
    auto nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    auto screen = std::dynamic_pointer_cast<SecuritySettingsVC>(
        UIStoryboard::named("Settings")->instantiateViewController("SecuritySettingsVC"));
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(desktop.pump([&] { return screen->isVisible(); }));
    auto protection = screen->protectionSwitch.lock();
    // The presented screen is looked up afresh on each call, as setting up and confirming use
    // different ones. The result is null while nothing is presented, which the waits below rely
    // on.
    auto passcode = [&] {
        return std::dynamic_pointer_cast<PasswordProtectionVC>(screen->presentedViewController());
    };

    click(desktop.centre(*protection));
    ASSERT_TRUE(desktop.pump([&] { return passcode() && passcode()->view()->isFirstResponder(); }));
    auto setup = passcode();
    typeText("5173");
    // The first entry is kept in setupPasscode for comparison with the second. Waiting for the
    // check to end as well keeps the second entry from being typed while the screen is still busy.
    ASSERT_TRUE(desktop.pump([&] { return setup->setupPasscode.has_value() && !setup->isChecking(); }));
    typeText("5173");
    // The switch may count as on only after both entries agree and the screen has closed.
    ASSERT_TRUE(desktop.pump([&] { return !screen->presentedViewController() && protection->isOn(); }));
    EXPECT_TRUE(CXPasscodeStore::matches("5173"));
    EXPECT_TRUE(screen->openAppPasswordSwitch.lock()->isEnabled());

    click(desktop.centre(*protection));
    ASSERT_TRUE(desktop.pump([&] { return passcode() && passcode()->view()->isFirstResponder(); }));
    auto confirm = passcode();
    for (int digit : {5, 1, 7, 3})
        click(desktop.centre(*confirm->digitButton(digit)));
    // The switch goes off only after the confirmed passcode has closed the screen. The stored
    // passcode is removed with it, and the switch for asking at launch is disabled again, as it
    // needs a passcode to ask for.
    ASSERT_TRUE(desktop.pump([&] { return !screen->presentedViewController() && !protection->isOn(); }));
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    EXPECT_FALSE(screen->openAppPasswordSwitch.lock()->isEnabled());
    // TearDown removes only the passcode, so this key is cleared here to keep it from reaching
    // other tests.
    CXDefaults::set(std::nullopt, "requirePasswordWhenOpenApp");
}

} // namespace
