// The privacy and security screen over the real passcode store and user defaults, its passcode
// screens driven by taps on their keys.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/Settings/SecuritySettingsVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/LocalAuthentication/LAContextFake.h"

namespace {

// Works the security screen as a user would: open() pushes it, flip() taps a switch, and enter()
// or cancel() answers the passcode screen that may come up over it. The passcode and the lock
// settings live in shared stores, so they are cleared before and after a test. A test that needs a
// passcode from the start stores it before open(). The helpers other than clearLock() read the
// screen field, so open() has to come first.
class SecuritySettings : public SettingsScreenTest {
protected:
    // The settings these tests leave behind. A test that makes the screen write another key has to
    // add it here, or the value carries over into the next test.
    static constexpr const char* kLockKeys[] = {"useBiometricsUnlockApp", "requirePasswordWhenOpenApp",
                                                "requirePasswordWhenShowPrivacyFolders", "showPrivacyFolders",
                                                "hasShowPrivacyFolderPasswordSwitchTips"};
    void SetUp() override {
        SettingsScreenTest::SetUp();
        clearLock();
    }
    void TearDown() override {
        // The screen is null when a test ended before open(). A passcode screen still up after a
        // failed check is dismissed before the base class tears the rest down.
        if (screen && screen->presentedViewController()) screen->dismiss(false);
        SettingsScreenTest::TearDown();
        clearLock();
    }
    static void clearLock() {
        // The passcode is kept by its own store and not under the keys above, so it needs a
        // removal of its own.
        CXPasscodeStore::removePasscode();
        // Storing nullopt leaves a key without a value, which is different from false: the
        // open-app lock and the privacy folder display count as on when nothing is stored.
        for (const char* key : kLockKeys)
            CXDefaults::set(std::nullopt, key);
    }
    void open() { screen = push<SecuritySettingsVC>("SecuritySettingsVC"); }
    // The user flips the switch.
    void flip(const std::weak_ptr<UISwitch>& outlet) {
        // The tap reaches the switch through the window host, so it changes first and the screen
        // reacts afterwards. It may have been put back by the time this returns. A failed ASSERT
        // ends flip() but not the calling test.
        auto control = outlet.lock();
        ASSERT_TRUE(control);
        ASSERT_TRUE(host->tap(*control));
        settle();
    }
    std::shared_ptr<PasswordProtectionVC> passcodeScreen() {
        // Null when nothing is presented or something else is, so tests use it both to reach the
        // passcode screen and to check that it is still open.
        return std::dynamic_pointer_cast<PasswordProtectionVC>(screen->presentedViewController());
    }
    // Types one complete passcode; '2' - '0' gives key 2, so pass digits and nothing else. The
    // passcode screen is looked up again on each call, which lets two calls in a row serve the
    // entry and its repetition.
    void enter(const std::string& digits) {
        auto passcode = passcodeScreen();
        ASSERT_TRUE(passcode);
        for (char c : digits)
            ASSERT_TRUE(host->tap(*passcode->digitButton(c - '0')));
        // The check goes on after the last key. Reading the switches or the store before it ends
        // would see the old state. The local pointer keeps the passcode screen alive while it is
        // polled, even if it closes itself.
        ASSERT_TRUE(MainLoop::runUntil([&] { return !passcode->isChecking(); }, 30));
        closeOver();
    }
    void cancel() {
        auto passcode = passcodeScreen();
        ASSERT_TRUE(passcode);
        ASSERT_TRUE(host->tap(*passcode->cancelBtn.lock()));
        closeOver();
    }
    void closeOver() {
        // Host time has to pass for a closing screen to go away; without it
        // presentedViewController() could still return the old one.
        host->advance(1);
        settle();
    }
    static bool on(const std::weak_ptr<UISwitch>& s) { return s.lock()->isOn(); }
    static bool enabled(const std::weak_ptr<UISwitch>& s) { return s.lock()->isEnabled(); }

    std::shared_ptr<SecuritySettingsVC> screen;
};

TEST_F(SecuritySettings, AFirstVisitWithoutPasscodeShowsProtectionOffAndItsSwitchesDisabled) {
    open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(on(screen->protectionSwitch));
    EXPECT_FALSE(on(screen->biometryEnableSwitch));
    for (auto* outlet : {&screen->biometryEnableSwitch, &screen->openAppPasswordSwitch,
                         &screen->privateFolderPasswordSwitch})
        EXPECT_FALSE(enabled(*outlet));
    // This switch stays usable without a passcode and starts on, in contrast to the three lock
    // switches above.
    EXPECT_TRUE(on(screen->showPrivateFolderSwitch));
    EXPECT_TRUE(enabled(screen->showPrivateFolderSwitch));
    // No biometrics on this system: their row takes no room.
    EXPECT_FALSE(screen->evaluated);
    EXPECT_EQ(collapsedRows(*screen),
              std::vector<IndexPath>{IndexPath::forRow(SecuritySettingsVC::kBiometricsRow, 0)});
    // The change row does nothing without a passcode.
    screen->didSelectRowAt(*screen->tableView(),
                           IndexPath::forRow(SecuritySettingsVC::kChangePasscodeRow, 0));
    // Gives a presentation the chance to happen, so that the check for none means something.
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

// Follows protection through its whole life: an abandoned set-up, a finished one, an abandoned
// removal, a wrong entry and the removal itself.
TEST_F(SecuritySettings, TurningProtectionOnNeedsACompletedSetUpAndOffNeedsThePasscode) {
    open();
    flip(screen->protectionSwitch);
    ASSERT_TRUE(passcodeScreen());
    EXPECT_TRUE(passcodeScreen()->isSetup);
    cancel();
    // The tap had turned the switch on, so cancel has to turn it off again, and the dependent
    // switches must stay disabled.
    EXPECT_FALSE(on(screen->protectionSwitch));
    EXPECT_FALSE(enabled(screen->openAppPasswordSwitch));

    flip(screen->protectionSwitch);
    enter("2468");
    // The second entry repeats the first to confirm it; the passcode screen is still up between
    // the two.
    enter("2468");
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    EXPECT_TRUE(on(screen->protectionSwitch));
    EXPECT_TRUE(on(screen->openAppPasswordSwitch)) << "the open-app lock defaults to on with a passcode";
    for (auto* outlet : {&screen->biometryEnableSwitch, &screen->openAppPasswordSwitch,
                         &screen->privateFolderPasswordSwitch})
        EXPECT_TRUE(enabled(*outlet));

    // Off: asked for the passcode; cancel puts the switch back on.
    flip(screen->protectionSwitch);
    ASSERT_TRUE(passcodeScreen());
    EXPECT_EQ(passcodeScreen()->verifyType, PasswordVerifyType::DisableApp);
    cancel();
    EXPECT_TRUE(on(screen->protectionSwitch));
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    flip(screen->protectionSwitch);
    enter("1111");
    EXPECT_TRUE(passcodeScreen()) << "a wrong entry keeps the screen for another try";
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    // Typed into the same passcode screen that refused "1111", so the wrong digits must have been
    // discarded for these four to match.
    enter("2468");
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    EXPECT_FALSE(on(screen->protectionSwitch));
    EXPECT_FALSE(enabled(screen->openAppPasswordSwitch));
}

TEST_F(SecuritySettings, TurningTheOpenAppAndPrivacyFolderLocksOffNeedsThePasscode) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1357"), std::nullopt);
    // Unlike the open-app lock, this one is off unless stored, so it is set here to make both
    // switches start on.
    CXDefaults::set(true, "requirePasswordWhenShowPrivacyFolders");
    open();
    // A pointer to member names the outlet, so the table can be written without a screen and one
    // loop serves both switches.
    struct Case {
        std::weak_ptr<UISwitch> SecuritySettingsVC::*outlet;
        const char* key;
    } cases[] = {{&SecuritySettingsVC::openAppPasswordSwitch, "requirePasswordWhenOpenApp"},
                 {&SecuritySettingsVC::privateFolderPasswordSwitch, "requirePasswordWhenShowPrivacyFolders"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The raw pointer is needed because shared_ptr has no ->* operator.
        auto& outlet = screen.get()->*c.outlet;
        ASSERT_TRUE(on(outlet));
        flip(outlet);
        cancel();
        EXPECT_TRUE(on(outlet)) << "cancel puts it back on";
        // The default of true means a missing key passes too; the check fails when false has been
        // stored.
        EXPECT_TRUE(CXDefaults::boolForKey(c.key, true)) << "not stored off";
        flip(outlet);
        enter("0000");
        EXPECT_TRUE(on(outlet)) << "a wrong entry puts it back on";
        // No new flip is needed: the wrong entry put the switch back, yet the passcode screen
        // remembers what was asked and the right entry completes it.
        enter("1357");
        // Read with the opposite default, so it passes only if false was really stored. The check
        // after turning the lock on uses the same trick with false.
        EXPECT_FALSE(CXDefaults::boolForKey(c.key, true));
        EXPECT_FALSE(screen->presentedViewController());
        flip(outlet);
        EXPECT_TRUE(CXDefaults::boolForKey(c.key, false)) << "turning it on asks nothing";
        EXPECT_FALSE(screen->presentedViewController());
    }
}

TEST_F(SecuritySettings, ThePrivacyFolderPasscodeTipShowsOnce) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1357"), std::nullopt);
    open();
    // Nothing is stored for this lock yet, so the first flip turns it on, which asks for no
    // passcode and brings up the tip.
    flip(screen->privateFolderPasswordSwitch);
    EXPECT_TRUE(CXDefaults::boolForKey("requirePasswordWhenShowPrivacyFolders", false));
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowPrivacyFolderPasswordSwitchTips", false));
    auto alert = CXAlert::shared();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageLabel->text(),
              localized("Preferences.PrivacySecurity.RequirePasswordShowPrivacyTips"));
    alert->confirmAction();
    host->advance(1);
    // Off (with the passcode) and on again: no second tip.
    flip(screen->privateFolderPasswordSwitch);
    enter("1357");
    // The shared alert keeps its last message, so it is blanked to reveal whether the next flip
    // writes a new one.
    alert->messageLabel->setText("");
    flip(screen->privateFolderPasswordSwitch);
    EXPECT_EQ(alert->messageLabel->text(), "");
}

// After a wrong entry the switch is back off; the right passcode still shows the folders.
TEST_F(SecuritySettings, ShowingProtectedPrivacyFoldersAsksThePasscodeAndAWrongTryDoesNotSpoilIt) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1357"), std::nullopt);
    CXDefaults::set(true, "requirePasswordWhenShowPrivacyFolders");
    // Has to be stored as false, since the folders are shown when the key has no value.
    CXDefaults::set(false, "showPrivacyFolders");
    open();
    EXPECT_FALSE(on(screen->showPrivateFolderSwitch));
    flip(screen->showPrivateFolderSwitch);
    ASSERT_TRUE(passcodeScreen());
    EXPECT_EQ(passcodeScreen()->verifyType, PasswordVerifyType::ShowPrivacyFolders);
    enter("0000");
    EXPECT_FALSE(on(screen->showPrivateFolderSwitch));
    // The default of true makes this prove that the stored false has survived the wrong entry.
    EXPECT_FALSE(CXDefaults::boolForKey("showPrivacyFolders", true));
    enter("1357");
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(CXDefaults::boolForKey("showPrivacyFolders", false));
    EXPECT_TRUE(on(screen->showPrivateFolderSwitch));

    // Hiding them never asks.
    flip(screen->showPrivateFolderSwitch);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(CXDefaults::boolForKey("showPrivacyFolders", true));
}

TEST_F(SecuritySettings, TheChangeRowOpensTheChangeModeWithAPasscode) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1357"), std::nullopt);
    open();
    screen->didSelectRowAt(*screen->tableView(),
                           IndexPath::forRow(SecuritySettingsVC::kChangePasscodeRow, 0));
    settle();
    ASSERT_TRUE(passcodeScreen());
    EXPECT_TRUE(passcodeScreen()->isModify);
    EXPECT_EQ(passcodeScreen()->modalPresentationStyle, UIModalPresentationStyle::fullScreen);
    // Changing takes three entries in this order: the current passcode, the new one, and the new
    // one again.
    enter("1357");
    enter("8642");
    enter("8642");
    EXPECT_TRUE(CXPasscodeStore::matches("8642"));
}

TEST_F(SecuritySettings, WithBiometricsTheRowShowsItsKindAndTheSwitchIsStored) {
    struct Case {
        LABiometryType kind;
        const char* label;
    } cases[] = {{LABiometryType::faceID, "Preferences.PrivacySecurity.UseFaceID"},
                 {LABiometryType::touchID, "Preferences.PrivacySecurity.UseTouchID"}};
    ASSERT_EQ(CXPasscodeStore::setPasscode("1357"), std::nullopt);
    for (const auto& c : cases) {
        // Has to exist before open(), because the screen looks at the biometrics while it comes
        // up. Its scope is one pass of the loop, so the next kind gets a fresh fake.
        LAContextFake biometrics(c.kind);
        open();
        EXPECT_TRUE(screen->evaluated);
        // The counterpart of the first-visit test, where the biometrics row is collapsed.
        EXPECT_TRUE(collapsedRows(*screen).empty());
        EXPECT_EQ(screen->biometryTypeLabel.lock()->text(), localized(c.label));
        flip(screen->biometryEnableSwitch);
        EXPECT_TRUE(CXDefaults::boolForKey("useBiometricsUnlockApp", false));
        flip(screen->biometryEnableSwitch);
        EXPECT_FALSE(CXDefaults::boolForKey("useBiometricsUnlockApp", true));
        // Takes the screen away so that the next pass pushes a new one, which reads the other
        // kind.
        nav->popViewController(false);
        settle();
    }
}

} // namespace
