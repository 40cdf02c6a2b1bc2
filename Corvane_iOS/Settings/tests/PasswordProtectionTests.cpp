// The passcode screen presented full screen in a headless window, over the real passcode store:
// set-up, change and the three verifications with their titles, tips, dots, shake and sound,
// biometrics through the test context, and the pad held by repeated wrong entries.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Date.h"
#include "Platform/LocalAuthentication/LAContextFake.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Drives the passcode screen as a user would, by tapping keys in a headless window, and compares
// what it shows and reports with the passcode store. A test stores a passcode if it needs one,
// calls show() to present the screen in one mode, then enter() to type digits and wait for the
// check. The screen's callbacks write into the fixture's results and counters, while small static
// helpers read its title, tip, dots and shake. The store, the biometrics setting, the clock and
// the sound record outlive a test, so SetUp and TearDown between them put these back.
class PasswordProtection : public ::testing::Test {
protected:
    void SetUp() override {
        CXPasscodeStore::removePasscode();
        CXDefaults::set(std::nullopt, "useBiometricsUnlockApp");
        AudioServicesRecord::clear();
        host.setRoot(root);
        host.drain();
    }
    void TearDown() override {
        // The callbacks set in show() hold a plain pointer to the fixture, so a screen still up is
        // taken down and the loop drained while the fixture exists.
        if (root->presentedViewController()) root->dismiss(false);
        host.drain();
        // An empty provider takes out a clock that a test installed, so the next test does not run
        // on it.
        Date::setNowProvider({});
        CXPasscodeStore::removePasscode();
        CXDefaults::set(std::nullopt, "useBiometricsUnlockApp");
    }

    // Mode, purpose and callbacks are all in place before the screen is presented. A set-up or
    // change passes nullopt as type, and a verification passes both flags as false. The drain and
    // the layout pass come last so that the keys have their frames when a test taps them.
    std::shared_ptr<PasswordProtectionVC> show(bool setup, bool modify,
                                               std::optional<PasswordVerifyType> type) {
        auto screen = PasswordProtectionVC::fromInterfaceFile();
        EXPECT_TRUE(screen);
        screen->isSetup = setup;
        screen->isModify = modify;
        screen->verifyType = type;
        // Results pile up over every screen shown in one test, so a loop over several screens
        // clears them at the start of each round.
        screen->verifyResult = [this](bool ok) { results.push_back(ok); };
        screen->cancelled = [this] { ++cancels; };
        screen->setupSucceed = [this] { ++setups; };
        screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        root->present(screen, false);
        host.drain();
        host.window()->layoutIfNeeded();
        return screen;
    }
    // Taps the four digits and waits for the check to come back.
    void enter(PasswordProtectionVC& screen, const std::string& digits) {
        // The difference to '0' turns the character into the key's number: '7' gives 7. A failing
        // ASSERT here leaves only enter(), not the calling test, which runs on to its own checks.
        for (char c : digits) {
            auto key = screen.digitButton(c - '0');
            ASSERT_TRUE(key);
            ASSERT_TRUE(host.tap(*key)) << c;
        }
        // The check does not finish within the last tap, so the loop runs until isChecking() turns
        // false, for at most 30 s. Without the wait a test would read the title, the tip and the
        // results of the entry before.
        ASSERT_TRUE(MainLoop::runUntil([&] { return !screen.isChecking(); }, 30));
        host.drain();
    }
    static std::string title(PasswordProtectionVC& screen) { return screen.titleLabel.lock()->text(); }
    // Both halves are needed: a hidden label may still hold the text of an earlier tip, and a
    // visible one may show a different tip.
    static bool tipShown(PasswordProtectionVC& screen, const std::string& key) {
        auto tip = screen.tipLabel.lock();
        return !tip->isHidden() && tip->text() == localized(key);
    }
    static int litDots(PasswordProtectionVC& screen) {
        return int(std::count_if(screen.passcodeImageViews.begin(), screen.passcodeImageViews.end(),
                                 [](auto& dot) { return dot->isHighlighted(); }));
    }
    // The animation is found by its key on the layer of the dots' stack, so this is true only
    // while it is attached there. Ask right after the entry, before moving time on.
    static bool shaking(PasswordProtectionVC& screen) {
        auto keys = screen.passcodeStackView.lock()->layer().animationKeys();
        return std::find(keys.begin(), keys.end(), "shake") != keys.end();
    }
    bool presented(const std::shared_ptr<PasswordProtectionVC>& screen) {
        return root->presentedViewController() == screen;
    }

    HeadlessHost host;
    std::shared_ptr<UIViewController> root = UIViewController::make();
    std::vector<bool> results;
    int cancels = 0, setups = 0;
};

// Walks one screen through a failed pair, 1234 then 4321, and a good pair, 4321 twice. The store
// is looked at after the mismatch and again after the next first entry, so a passcode stored too
// early would be noticed.
TEST_F(PasswordProtection, SetUpAsksTwiceAndStoresOnlyTwoEqualEntries) {
    auto screen = show(true, false, std::nullopt);
    EXPECT_TRUE(screen->biometricsBtn.lock()->isHidden());
    EXPECT_FALSE(screen->cancelBtn.lock()->isHidden());
    EXPECT_TRUE(screen->clearBtn.lock()->isHidden()) << "no digit yet";
    // A single digit is tapped directly: the entry stays incomplete, no check starts, and the
    // clear button can be seen to come and go with the digit.
    host.tap(*screen->digitButton(1));
    EXPECT_EQ(litDots(*screen), 1);
    EXPECT_FALSE(screen->clearBtn.lock()->isHidden());
    host.tap(*screen->clearBtn.lock());
    EXPECT_EQ(litDots(*screen), 0);
    EXPECT_TRUE(screen->clearBtn.lock()->isHidden());

    enter(*screen, "1234");
    EXPECT_EQ(title(*screen), localized("PasswordProtection.EnterAgain.Title"));
    EXPECT_EQ(litDots(*screen), 0);
    EXPECT_FALSE(shaking(*screen));
    enter(*screen, "4321");
    EXPECT_EQ(title(*screen), localized("PasswordProtection.Enter.Title"));
    EXPECT_TRUE(tipShown(*screen, "PasswordProtection.Tip.PasswordNotMatch"));
    EXPECT_TRUE(shaking(*screen));
    // Comparing the whole list proves exactly one vibration: SetUp emptied the record, and the
    // accepted first entry 1234 must not have added one.
    EXPECT_EQ(AudioServicesRecord::played(), std::vector<SystemSoundID>{kSystemSoundID_Vibrate});
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    // The mismatch starts over with two entries: this one is a first entry again.
    enter(*screen, "4321");
    EXPECT_EQ(title(*screen), localized("PasswordProtection.EnterAgain.Title"));
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    enter(*screen, "4321");
    EXPECT_EQ(setups, 1);
    EXPECT_TRUE(results.empty()) << "set-up reports no verification";
    EXPECT_TRUE(CXPasscodeStore::matches("4321"));
    // The store and the callback are checked before time moves. The extra second lets the closing
    // finish, so that the root no longer presents the screen.
    host.advance(1);
    EXPECT_FALSE(presented(screen));
}

TEST_F(PasswordProtection, ChangeChecksTheOldPasscodeThenSetsUpTheNewOne) {
    // setPasscode answers with an empty optional when it has stored the passcode, so nullopt is
    // the success value here and in the tests below.
    ASSERT_EQ(CXPasscodeStore::setPasscode("1111"), std::nullopt);
    auto screen = show(false, true, std::nullopt);
    enter(*screen, "2222");
    EXPECT_TRUE(tipShown(*screen, "PasswordProtection.Tip.WrongPassword"));
    EXPECT_TRUE(screen->isModify);
    EXPECT_TRUE(results.empty()) << "only verification reports failures";
    enter(*screen, "1111");
    EXPECT_EQ(title(*screen), localized("PasswordProtection.EnterNew.Title"));
    // After the old passcode matches, the same screen switches itself from change to set-up. The
    // next two entries therefore follow the set-up path, and the end is reported through
    // setupSucceed.
    EXPECT_FALSE(screen->isModify);
    EXPECT_TRUE(screen->isSetup);
    enter(*screen, "3333");
    enter(*screen, "3333");
    EXPECT_EQ(setups, 1);
    EXPECT_TRUE(CXPasscodeStore::matches("3333"));
    EXPECT_FALSE(CXPasscodeStore::matches("1111"));
}

// Cancels at the latest moment at which nothing may have changed: 1111 has passed the check and
// 5555 has been entered once but not repeated.
TEST_F(PasswordProtection, CancellingASetUpOrChangeLeavesTheStoredPasscode) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1111"), std::nullopt);
    auto screen = show(false, true, std::nullopt);
    enter(*screen, "1111");
    enter(*screen, "5555");
    host.tap(*screen->cancelBtn.lock());
    host.advance(1);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(presented(screen));
    EXPECT_TRUE(CXPasscodeStore::matches("1111"));
    // The test still owns the screen after it closed, so it can see that the typed digits and the
    // remembered first entry were wiped and did not merely vanish with the object.
    EXPECT_TRUE(screen->passcode.empty());
    EXPECT_FALSE(screen->setupPasscode) << "the first entry is not kept";
}

TEST_F(PasswordProtection, EachVerificationReportsEveryEntryAndClosesAsItsPurposeSays) {
    struct Case {
        PasswordVerifyType type;
        bool cancelShown, closesOnMatch;
    } cases[] = {{PasswordVerifyType::EnterApp, false, false},
                 {PasswordVerifyType::ShowPrivacyFolders, true, true},
                 {PasswordVerifyType::DisableApp, true, true}};
    // One stored passcode serves all three cases. Each case makes one wrong entry and then a
    // correct one, which resets the failure count, so the loop never comes near the hold after
    // repeated failures.
    ASSERT_EQ(CXPasscodeStore::setPasscode("9090"), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        results.clear();
        AudioServicesRecord::clear();
        auto screen = show(false, false, c.type);
        EXPECT_EQ(!screen->cancelBtn.lock()->isHidden(), c.cancelShown);
        EXPECT_TRUE(screen->biometricsBtn.lock()->isHidden()) << "biometrics are not available here";
        enter(*screen, "9091");
        EXPECT_EQ(results, std::vector<bool>{false});
        EXPECT_TRUE(presented(screen));
        EXPECT_TRUE(shaking(*screen));
        EXPECT_EQ(AudioServicesRecord::played(), std::vector<SystemSoundID>{kSystemSoundID_Vibrate});
        EXPECT_TRUE(tipShown(*screen, "PasswordProtection.Tip.WrongPassword"));
        EXPECT_TRUE(screen->passcode.empty()) << "the digits go when the check ends";
        // The two steps stand on either side of the 1.5 s limit: at 1.4 s the tip must still be
        // there, and at 1.6 s it must be gone.
        host.advance(1.4);
        EXPECT_FALSE(screen->tipLabel.lock()->isHidden());
        host.advance(0.2);
        EXPECT_TRUE(screen->tipLabel.lock()->isHidden()) << "the tip shows for 1.5 s";
        enter(*screen, "9090");
        // The parentheses around the vector are needed because the comma inside the braces would
        // otherwise split the macro's arguments.
        EXPECT_EQ(results, (std::vector<bool>{false, true}));
        host.advance(1);
        EXPECT_EQ(presented(screen), !c.closesOnMatch);
        // The EnterApp screen reports the match but stays up, so it is dismissed by hand. The next
        // case could not present from the same root otherwise.
        if (presented(screen)) root->dismiss(false);
        host.drain();
    }
}

// SetUp has removed the passcode and the test stores none. The entry must then count as wrong, not
// as a match with nothing.
TEST_F(PasswordProtection, WithoutAStoredPasscodeEveryVerificationFails) {
    auto screen = show(false, false, PasswordVerifyType::DisableApp);
    enter(*screen, "0000");
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(presented(screen));
}

// The button needs three things at once: a biometry kind, the setting switched on and a purpose
// that allows it. Each of the last three rows takes away one of them, in the order purpose,
// setting, kind.
TEST_F(PasswordProtection, BiometricsAreOfferedOnlyWhereTheyExistAreOnAndThePurposeAllows) {
    struct Case {
        LABiometryType kind;
        bool settingOn;
        PasswordVerifyType type;
        bool offered;
    } cases[] = {
        {LABiometryType::faceID, true, PasswordVerifyType::EnterApp, true},
        {LABiometryType::touchID, true, PasswordVerifyType::ShowPrivacyFolders, true},
        {LABiometryType::faceID, true, PasswordVerifyType::DisableApp, false},
        {LABiometryType::touchID, false, PasswordVerifyType::EnterApp, false},
        {LABiometryType::none, true, PasswordVerifyType::EnterApp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << c.settingOn << int(c.type));
        // The fake is made before the screen so that it is there when the screen asks which kind
        // exists, and it lasts for one round of the loop.
        LAContextFake biometrics(c.kind, true);
        CXDefaults::set(c.settingOn, "useBiometricsUnlockApp");
        results.clear();
        auto screen = show(false, false, c.type);
        auto button = screen->biometricsBtn.lock();
        EXPECT_EQ(!button->isHidden(), c.offered);
        // This follows the kind alone. In the DisableApp row the kind is found and its picture
        // set, yet the button stays hidden.
        EXPECT_EQ(screen->evaluated, c.kind != LABiometryType::none);
        EXPECT_EQ(button->image(UIControlState::normal) != nullptr, c.kind != LABiometryType::none)
            << "the kind's picture, also where the button stays hidden";
        // Called directly, also where the button is hidden, to show that the method itself
        // refuses: the prompt count must stay 0 there.
        screen->evaluateBiometrics();
        EXPECT_EQ(biometrics.prompts(), c.offered ? 1 : 0);
        if (c.offered) {
            std::string reason = localized("Preferences.PrivacySecurity.LogInWith");
            // The two characters of the placeholder give way to the kind's name. The localized
            // text has to contain it, since std::string::replace throws when find() returns npos.
            reason.replace(reason.find("%@"), 2, c.kind == LABiometryType::faceID ? "Face ID" : "Touch ID");
            EXPECT_EQ(biometrics.reasons().front(), reason);
            ASSERT_TRUE(MainLoop::runUntil([&] { return !results.empty(); }, 10));
            EXPECT_EQ(results, std::vector<bool>{true});
            // A failed prompt says false and leaves the passcode open.
            biometrics.setSucceeds(false);
            host.tap(*button);
            ASSERT_TRUE(MainLoop::runUntil([&] { return results.size() == 2; }, 10));
            EXPECT_FALSE(results.back());
            EXPECT_EQ(biometrics.prompts(), 2);
        }
        // Waits until every prompt has been answered before the screen and the fake go, so no late
        // reply lands in the next round. Cases without a prompt pass at once with 0 equal to 0.
        MainLoop::runUntil([&] { return biometrics.repliesDelivered() == biometrics.prompts(); }, 10);
        host.drain();
        root->dismiss(false);
        host.drain();
    }
}

TEST_F(PasswordProtection, RepeatedWrongEntriesHoldThePadAlsoForANewScreenUntilTheDelayEnds) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("2580"), std::nullopt);
    double now = 1'800'000'000;
    // The clock reads the local variable by reference, so it stands still until the test changes
    // now. Only the difference matters, not the start value.
    Date::setNowProvider([&] { return now; });
    auto screen = show(false, false, PasswordVerifyType::EnterApp);
    for (int i = 0; i < CXPasscodeStore::kFreeTries; ++i)
        enter(*screen, "1111");
    // Five entries were reported, which is also the number of free tries. The fifth failure is
    // still checked and reported, and the hold begins after it.
    EXPECT_EQ(results.size(), 5u);
    // Held: a digit does nothing and the tip says when to try again.
    host.tap(*screen->digitButton(2));
    EXPECT_EQ(litDots(*screen), 0);
    EXPECT_TRUE(screen->passcode.empty());
    EXPECT_FALSE(screen->tipLabel.lock()->isHidden());
    EXPECT_NE(screen->tipLabel.lock()->text().find("30 s"), std::string::npos)
        << screen->tipLabel.lock()->text();

    // A new screen (as after a restart) is held as well.
    root->dismiss(false);
    host.drain();
    screen = show(false, false, PasswordVerifyType::EnterApp);
    host.tap(*screen->digitButton(2));
    EXPECT_EQ(litDots(*screen), 0);
    // Exactly the 30 s named in the tip have passed, so the pad must be open at the limit itself
    // and not only beyond it.
    now += 30;
    enter(*screen, "2580");
    EXPECT_EQ(results.back(), true);
    EXPECT_EQ(CXPasscodeStore::retryState().failures, 0) << "a correct entry resets the count";
}

TEST_F(PasswordProtection, ScreenshotsOfEachModeInPortraitAndLandscape) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1234"), std::nullopt);
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    // Without the variable the pictures go below the current directory, for example
    // ./screenshots/passcode-setup-portrait.png.
    const std::string folder = std::string(build ? build : ".") + "/screenshots/";
    struct Mode {
        const char* name;
        bool setup, modify;
        std::optional<PasswordVerifyType> type;
    } modes[] = {{"setup", true, false, std::nullopt},
                 {"change", false, true, std::nullopt},
                 {"enterApp", false, false, PasswordVerifyType::EnterApp},
                 {"disable", false, false, PasswordVerifyType::DisableApp}};
    for (bool landscape : {false, true}) {
        // The window is resized while no passcode screen is up, so each one is laid out from the
        // start for the size it is photographed in.
        host.resize(landscape ? CGSize{844, 390} : CGSize{390, 844});
        for (const auto& m : modes) {
            auto screen = show(m.setup, m.modify, m.type);
            // One digit makes the picture show a lit dot among unlit ones, and the clear button as
            // well.
            host.tap(*screen->digitButton(7));
            host.window()->layoutIfNeeded();
            // Every key lies inside the window, in either orientation.
            const auto window = host.window()->bounds();
            for (int d = 0; d <= 9; ++d) {
                // Converting to a null view gives window coordinates, so frames of keys in
                // different containers can be compared with the window's bounds.
                auto frame = screen->digitButton(d)->convert(screen->digitButton(d)->bounds(), nullptr);
                // A rectangle does not contain its own far edges, so the last corner is taken one
                // point further in: a key ending at 390 in a window 390 wide is tested at 389 and
                // passes.
                EXPECT_TRUE(window.contains(frame.origin) &&
                            window.contains({frame.maxX() - 1, frame.maxY() - 1}))
                    << m.name << " " << d << (landscape ? " landscape" : " portrait");
            }
            auto image = host.snapshot();
            ASSERT_TRUE(image);
            image->writePNG(folder + "passcode-" + m.name + (landscape ? "-landscape" : "-portrait") +
                            ".png");
            root->dismiss(false);
            host.drain();
        }
    }
}

} // namespace
