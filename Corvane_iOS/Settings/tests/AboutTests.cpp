// The about page: the app's name, version and build from the bundle, its pages through the URL
// opener, and the log send, whose "log.zip" is read back with `unzip -l`.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/Accounts/SharedUtils+AppVersion.h"
#include "Corvane_iOS/Accounts/SharedUtils.h"
#include "Corvane_iOS/Accounts/SignInPages.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/AboutVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string listing(const std::string& archive) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("unzip -l '" + archive + "'").c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

class About : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        caches = FileManager::defaultManager().cachesDirectory();
        fs::remove_all(caches + "/Failed_Json");
        fs::remove_all(caches + "/Logs");
        fs::remove(AboutVC::logArchivePath());
        CXLogger::configure();
    }
    // After the window host exists: making it resets the application's hooks.
    void recordOpens() {
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        SettingsScreenTest::TearDown();
    }
    // Sends the logs and waits for the sheet; returns what it shares.
    std::optional<URL> send(AboutVC& page) {
        page.sendLog();
        std::shared_ptr<UIActivityViewController> sheet;
        if (!MainLoop::runUntil(
                [&] {
                    host->drain();
                    sheet = std::dynamic_pointer_cast<UIActivityViewController>(nav->presentedViewController());
                    return sheet != nullptr;
                },
                30))
            return std::nullopt;
        EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none) << "the HUD is gone before the sheet";
        auto items = sheet->activityItems;
        sheet->close();
        settle();
        if (items.size() != 1 || !std::holds_alternative<URL>(items[0])) return std::nullopt;
        return std::get<URL>(items[0]);
    }

    std::string caches;
    std::vector<std::string> opened;
};

TEST_F(About, ShowsTheBundleNameVersionAndBuildAndOpensThePages) {
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    recordOpens();
    EXPECT_EQ(page->appNameLabel.lock()->text(), SharedUtils::appDisplayName());
    EXPECT_EQ(page->versionLabel.lock()->text(),
              "Version " + SharedUtils::appVersion() + " (" + SharedUtils::appBuildNumber() + ")");
    page->contactBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    page->openSourceInfoBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    page->icpBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(opened, (std::vector<std::string>{localized("Rating.feedback.url"), AboutVC::openSourceAddress,
                                                AboutVC::icpAddress}));
}

TEST_F(About, TheLogArchiveHoldsTheLogsAndTheFailedRepliesOnlyWhenThereAreAny) {
    CXLogger::info("a line for the archive");
    fs::create_directories(caches + "/Failed_Json");
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);

    auto shared = send(*page);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->path(), AboutVC::logArchivePath());
    auto first = listing(AboutVC::logArchivePath());
    EXPECT_NE(first.find("Lumora "), std::string::npos) << first;
    EXPECT_EQ(first.find("Failed_Json"), std::string::npos) << "an empty folder is left out\n" << first;

    std::ofstream(caches + "/Failed_Json/reply-1.json") << "{\"broken\": ";
    ASSERT_TRUE(send(*page));
    auto second = listing(AboutVC::logArchivePath());
    EXPECT_NE(second.find("Failed_Json/reply-1.json"), std::string::npos) << second;
    EXPECT_NE(second.find("Lumora "), std::string::npos);
    // Replaced, not appended to: the log file is listed once.
    size_t logs = 0;
    for (size_t at = second.find(".log"); at != std::string::npos; at = second.find(".log", at + 1)) ++logs;
    EXPECT_EQ(logs, CXLogger::sortedLogFileInfos().size() - 1);
}

} // namespace
