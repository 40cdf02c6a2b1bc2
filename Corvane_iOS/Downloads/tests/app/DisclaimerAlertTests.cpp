// The media-server download disclaimer: offered with decline and accept until accepted, for
// reading only afterwards, and never storing the acceptance itself.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Runs the alert on a headless window whose clock moves only when a test advances it, and presses
// its buttons with simulated taps. The alert picks its form from the stored flag named here, so
// the fixture clears that flag before and after each test. The caller's part is played by a
// counter in confirmAction, which shows whether agreeing was reported.
constexpr const char* kAccepted = "hasShowMediaServerDownloadDisclaimer";

class DisclaimerAlert : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // An acceptance left in the defaults would hide the decline button and change what show()
        // does.
        CXDefaults::set(std::nullopt, kAccepted);
    }
    void TearDown() override { CXDefaults::set(std::nullopt, kAccepted); }
};

TEST_F(DisclaimerAlert, PopsInAndAgreeingRunsTheCallersActionWithoutStoringIt) {
    HeadlessHost host;
    auto alert = DownloadDisclaimerAlert::loadFromNib();
    int agreed = 0;
    alert->confirmAction = [&] { ++agreed; };
    alert->show();
    ASSERT_EQ(alert->superview(), host.window().get());
    EXPECT_FALSE(alert->cancelBtn->isHidden());
    host.advance(0.45);
    EXPECT_NEAR(alert->alpha(), 1, 1e-6);
    EXPECT_NEAR(alert->transform().a, 1, 1e-6) << "back to its normal size after the overshoot";
    // confirmAction runs during the tap itself; the alert leaves its superview only as the clock
    // moves on.
    host.tap(*alert->confirmBtn);
    EXPECT_EQ(agreed, 1);
    EXPECT_FALSE(CXDefaults::boolForKey(kAccepted, false)) << "the caller stores the acceptance";
    host.advance(0.3);
    EXPECT_FALSE(alert->superview());
}

TEST_F(DisclaimerAlert, DecliningReportsAndStoresNothing) {
    HeadlessHost host;
    auto alert = DownloadDisclaimerAlert::loadFromNib();
    int agreed = 0;
    alert->confirmAction = [&] { ++agreed; };
    alert->show();
    host.advance(0.5);
    host.tap(*alert->cancelBtn);
    host.advance(0.3);
    EXPECT_EQ(agreed, 0);
    EXPECT_FALSE(alert->superview());
    EXPECT_FALSE(CXDefaults::boolForKey(kAccepted, false));
}

TEST_F(DisclaimerAlert, OnceAcceptedItOnlyConfirmsEvenWithoutAWindow) {
    CXDefaults::set(true, kAccepted);
    auto alert = DownloadDisclaimerAlert::loadFromNib();
    // No host exists in this test, so there is no window to join, yet show() must still set up the
    // buttons.
    alert->show();
    EXPECT_FALSE(alert->superview());
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    EXPECT_EQ(alert->confirmBtn->titleLabel()->text(), localized("MediaServer.Download.Disclaimer.Confirm"));
}

} // namespace
