// The launch applies the fetched remote configuration: an app older than it allows gets the
// forced-upgrade alert, a current one nothing.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Foundation/AppTermination.h"
#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The configuration document's server. The app reads "ServerConfigURL" once per process, so
// the address is set before any test of this program launches the app.
std::unique_ptr<HttpFake>& configServerSlot() {
    static auto* server = new std::unique_ptr<HttpFake>(std::make_unique<HttpFake>());
    return *server;
}
HttpFake& configServer() { return *configServerSlot(); }

void serveConfiguration(const std::string& minimum, const std::string& minimumSystem) {
    configServer().route("/app-config.json",
                         HttpFake::Response::text(R"({"minimum_version":")" + minimum +
                                                      R"(","minimum_ios_version":")" + minimumSystem +
                                                      R"(","ios_upgrade_url":"","app_id":"id7"})",
                                                  "application/json"));
}

struct ConfigurationServer : ::testing::Environment {
    void SetUp() override {
        serveConfiguration("", "");
        CXDefaults::set(std::optional<std::string>(configServer().url("/app-config.json")),
                        "ServerConfigURL");
    }
    // Stopped before exit: its threads would still parse a late request while the process
    // destroys the HTTP library's own statics.
    void TearDown() override { configServerSlot().reset(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ConfigurationServer);

class RemoteConfigurationLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        host = std::make_unique<HeadlessHost>();
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        AppTermination::setQuitHookForTesting([this](int status) { quits.push_back(status); });
        configServer().clearLog();
    }
    void TearDown() override {
        serveConfiguration("", "");
        AppTermination::setQuitHookForTesting({});
        host.reset();
        UIApplication::shared().resetForTesting();
    }
    void launch() {
        delegate = std::make_shared<AppDelegate>();
        ASSERT_TRUE(UIApplicationLaunch(delegate));
        // The scene the app shows in: the host's.
        delegate->connectedWindowScene = host->scene();
        ASSERT_TRUE(configServer().waitForRequests("/app-config.json", 1, std::chrono::seconds(30)));
    }
    bool alertShown() { return CXAlert::shared()->superview() == host->window().get(); }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<AppDelegate> delegate;
    std::vector<std::string> opened;
    std::vector<int> quits;
};

TEST_F(RemoteConfigurationLaunch, AnAppBelowTheMinimumMustUpgradeThroughTheStore) {
    serveConfiguration("999.0", "0.1");
    launch();
    ASSERT_TRUE(MainLoop::runUntil([&] { return alertShown(); }, 30));
    auto alert = CXAlert::shared();
    EXPECT_EQ(alert->messageLabel->text(), NSLocalizedString("ForceUpgrade.Title"));
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    ASSERT_TRUE(host->tap(*alert->confirmBtn));
    host->advance(1.05);
    EXPECT_EQ(opened, std::vector<std::string>{"itms-apps://apps.apple.com/app/id7"});
    EXPECT_EQ(quits, std::vector<int>{0});
}

TEST_F(RemoteConfigurationLaunch, ACurrentAppIsLeftAlone) {
    serveConfiguration(Bundle::main().shortVersionString() + ".0", "0.1");
    launch();
    // A fetch asked after the launch's answers after it; the launch's alert, had there been
    // one, was queued on the main queue by then.
    std::atomic<bool> fetched{false};
    ServerConfigManager::shared().fetchConfig([&](Result<ServerConfigure>) { fetched = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return fetched.load(); }, 30));
    host->advance(0.5);
    EXPECT_FALSE(alertShown());
    EXPECT_TRUE(quits.empty());
}

} // namespace
