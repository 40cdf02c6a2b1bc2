// The forced upgrade's rule and its alert, the first-install check, the bundle texts, the
// display form of a server path and the error alert's hop to the main queue.
#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/AppTermination.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Builds a server configuration from the four fields the upgrade rule and its link use. The
// defaults leave the app identifier and the upgrade address empty, which stands for not given.
ServerConfigure config(std::string minimum, std::string minimumSystem, std::string appID = "",
                       std::string upgradeURL = "") {
    ServerConfigure c;
    c.minimum_version = minimum;
    c.minimum_ios_version = minimumSystem;
    c.app_id = appID;
    c.ios_upgrade_url = upgradeURL;
    return c;
}

TEST(ForcedUpgrade, OnlyAnAppBelowTheMinimumOnAnAllowedSystemMustUpgrade) {
    // No identifier may be stored here, since the cases below expect the built-in one.
    CXDefaults::set(std::nullopt, "AppStoreIdentifier");
    // An upgrade needs both an app below the minimum and a system at or above the minimum system.
    // Parts compare as numbers: 2.3.9 is below 2.3.10 because 9 is less than 10, where a text
    // comparison would say the opposite. On 15.8.2 with a minimum of 16.0 nothing is asked, as the
    // new app could not run there. An empty minimum of either kind turns the rule off.
    struct Case {
        const char *app, *minimum, *system, *minimumSystem;
        bool upgrade;
    } cases[] = {
        {"2.3.9", "2.3.10", "17.0.0", "15.0", true},
        {"2.3.10", "2.3.9", "17.0.0", "15.0", false},
        {"2.3.10", "2.3.10", "17.0.0", "15.0", false},
        // The same version written with one more part is not older.
        {"2.0", "2.0.0", "17.0.0", "15.0", false},
        {"1.9", "2.0.0", "17.0.0", "15.0", true},
        {"1.0", "2.0", "15.8.2", "16.0", false},
        {"1.0", "2.0", "16.0.0", "16.0", true},
        {"1.0", "2.0", "17.0.0", "", false},
        {"1.0", "", "17.0.0", "15.0", false},
    };
    for (const auto& c : cases) {
        // Names the versions of the case in any failure reported inside the loop.
        SCOPED_TRACE(std::string(c.app) + " / " + c.minimum + " on " + c.system + " / " + c.minimumSystem);
        auto id =
            SharedUtils::forcedUpgradeStoreIdentifier(config(c.minimum, c.minimumSystem), c.app, c.system);
        EXPECT_EQ(id.has_value(), c.upgrade);
        if (id) EXPECT_EQ(*id, SharedUtils::builtInStoreIdentifier()); // no app_id given
    }
    // An app identifier in the configuration takes the place of the built-in one.
    EXPECT_EQ(SharedUtils::forcedUpgradeStoreIdentifier(config("2.0", "1.0", "id42"), "1.0", "17.0.0"),
              "id42");
}

TEST(ForcedUpgrade, OnlyAnHttpsUpgradeAddressReplacesTheStorePage) {
    // The store page is made from the identifier passed in, here id42.
    const std::string store = "itms-apps://apps.apple.com/app/id42";
    // Only an https address is opened as configured. Any other scheme, an empty text or one that
    // is no URL falls back to the store page, so there is always a link to open.
    struct Case {
        const char* configured;
        std::string opened;
    } cases[] = {{"", store},
                 {"https://lumora.example/upgrade", "https://lumora.example/upgrade"},
                 {"http://lumora.example/upgrade", store},
                 {"file:///usr/bin/xterm", store},
                 {"javascript:alert(1)", store},
                 {"not a url", store}};
    for (const auto& c : cases) {
        auto link = SharedUtils::forcedUpgradeLink("id42", config("2.0", "1.0", "id42", c.configured));
        ASSERT_TRUE(link) << c.configured;
        EXPECT_EQ(link->absoluteString(), c.opened) << c.configured;
    }
}

// Runs the alert in a headless host and records the opened links and the quit statuses instead of
// acting on them.
class ForcedUpgradeAlert : public ::testing::Test {
protected:
    void SetUp() override {
        registerKitInterfaceFiles();
        // The host starts the application clean: the hook goes in after it.
        hostPtr = std::make_unique<HeadlessHost>();
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        // The hook stands in for the real quit, so the test process goes on and can read the
        // status.
        AppTermination::setQuitHookForTesting([this](int status) { quits.push_back(status); });
    }
    // Both hooks capture this fixture, so they are cleared while it still exists; the next test
    // has a fixture of its own.
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        AppTermination::setQuitHookForTesting({});
        hostPtr.reset();
    }
    // Held by pointer so that SetUp can register the interface files before the host is made, and
    // TearDown can end it after the hooks are gone.
    std::unique_ptr<HeadlessHost> hostPtr;
    HeadlessHost& host() { return *hostPtr; }
    std::vector<std::string> opened;
    std::vector<int> quits;
};

TEST_F(ForcedUpgradeAlert, ConfirmOpensTheLinkAndQuitsOneSecondLaterWithoutACancel) {
    // Far above any version this build can have, on any system.
    SharedUtils::applyServerConfig(config("999.0", "0.1", "", "https://lumora.example/upgrade"));
    auto alert = CXAlert::shared();
    EXPECT_NE(alert->superview(), host().window().get()); // shown through the main queue
    host().advance(0.3);
    ASSERT_EQ(alert->superview(), host().window().get());
    EXPECT_EQ(alert->titleLabel->text(), NSLocalizedString("Alert.Title.Error"));
    EXPECT_EQ(alert->messageLabel->text(), NSLocalizedString("ForceUpgrade.Title"));
    // A lookup without a translation gives back the key itself, which would satisfy the line
    // above. This one proves that the text exists.
    EXPECT_NE(alert->messageLabel->text(), "ForceUpgrade.Title");
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    EXPECT_EQ(alert->confirmBtn->currentTitle(), "OK");

    ASSERT_TRUE(host().tap(*alert->confirmBtn));
    // 0.9 and then 0.2 seconds put the checks on both sides of the one-second mark: the link is
    // open at once, while the quit shows only at 1.1 seconds.
    host().advance(0.9);
    EXPECT_EQ(opened, std::vector<std::string>{"https://lumora.example/upgrade"});
    EXPECT_TRUE(quits.empty());
    host().advance(0.2);
    EXPECT_EQ(quits, std::vector<int>{0});
}

TEST_F(ForcedUpgradeAlert, ACurrentAppSeesNoAlert) {
    // The running version with ".0" added is the same version, so it is not below the minimum;
    // 0.0.1 lies below the running one. Both keep the alert away.
    SharedUtils::applyServerConfig(config(SharedUtils::appVersion() + ".0", "0.1"));
    SharedUtils::applyServerConfig(config("0.0.1", "0.1"));
    // Longer than the 0.3 seconds after which the test above finds its alert, so one that was
    // merely late would be seen.
    host().advance(0.5);
    EXPECT_NE(CXAlert::shared()->superview(), host().window().get());
}

TEST_F(ForcedUpgradeAlert, TheErrorAlertComesOnALaterTurnOfTheMainQueue) {
    SharedUtils::showErrorAlertOnMainQueue("iCloud storage is full");
    auto alert = CXAlert::shared();
    EXPECT_NE(alert->superview(), host().window().get());
    // Runs the work waiting on the main queue; until then the alert is not in the window.
    host().drain();
    ASSERT_EQ(alert->superview(), host().window().get());
    EXPECT_EQ(alert->messageLabel->text(), "iCloud storage is full");
    EXPECT_EQ(alert->titleLabel->text(), NSLocalizedString("Alert.Title.Error"));
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    EXPECT_TRUE(alert->viewBtn->isHidden());
}

TEST(FirstInstall, TheRunningVersionIsComparedWithTheFirstInstalledOneByNumbers) {
    const auto running = SharedUtils::appVersion();
    // Only a stored version below the running one counts as an upgrade. With nothing stored the
    // answer is no, and so it is for the same version with ".0" added. "999" is higher as a
    // number, so it gives no as well.
    struct Case {
        std::optional<std::string> stored;
        bool upgraded;
    } cases[] = {
        {std::nullopt, false}, {"0.0.1", true}, {running, false}, {running + ".0", false}, {"999", false}};
    for (const auto& c : cases) {
        CXDefaults::set(c.stored, "firstInstallVersion");
        EXPECT_EQ(SharedUtils::isUpgradedSinceFirstInstall(), c.upgraded) << c.stored.value_or("(none)");
    }
    // Leaves no first-install version behind for later tests.
    CXDefaults::set(std::nullopt, "firstInstallVersion");
}

TEST(BundleTexts, BuildNumberAndCopyrightFallBack) {
    using Dict = PropertyListValue::Dictionary;
    EXPECT_EQ(SharedUtils::appBuildNumber(Dict{}), "-");
    EXPECT_EQ(SharedUtils::appBuildNumber(Dict{{"CFBundleVersion", PropertyListValue(int64_t(7))}}), "-");
    EXPECT_EQ(SharedUtils::appBuildNumber(Dict{{"CFBundleVersion", PropertyListValue(std::string("812"))}}),
              "812");
    EXPECT_EQ(SharedUtils::appCopyright(Dict{}), "");
    EXPECT_EQ(
        SharedUtils::appCopyright(Dict{{"NSHumanReadableCopyright", PropertyListValue(std::string("© L"))}}),
        "© L");
    // The app's own bundle has both.
    EXPECT_EQ(SharedUtils::appBuildNumber(),
              Bundle::main().bundleVersion().empty() ? "-" : Bundle::main().bundleVersion());
    EXPECT_FALSE(SharedUtils::appCopyright().empty());
}

TEST(PathAndQuery, DisplayFormsOfServerAddresses) {
    // Scheme, user, host and port are dropped, percent escapes are decoded and the query stays, so
    // the first case ends in "?x=1". Escapes decode as UTF-8: the six in the smb case become two
    // characters. When decoding or parsing fails, the input comes back untouched, with "%20" still
    // in it.
    struct Case {
        const char *text, *shown;
    } cases[] = {
        {"http://nas.local:8096/media/Movie%20A.mkv?x=1", "/media/Movie A.mkv?x=1"},
        {"https://nas.local/media/Movie%20A.mkv", "/media/Movie A.mkv"},
        {"smb://user@nas/share/%E7%94%B5%E5%BD%B1/a.mkv", "/share/电影/a.mkv"},
        {"/plain/path%20x", "/plain/path x"},
        {"http://[::1/broken%20host", "http://[::1/broken%20host"}, // no URL after decoding: as it came
        {"100%zz", "100%zz"},                                       // does not decode: as it came
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathAndQuery(c.text), c.shown) << c.text;
}

} // namespace
