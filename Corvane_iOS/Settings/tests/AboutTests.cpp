// The about page: the app's name, version and build from the bundle, its pages through the URL
// opener, and the log send, whose "log.zip" is read back with `unzip -l`.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Accounts/SignInPages.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/Settings/AboutVC.h"
#include "Corvane_iOS/Settings/ThirdPartyViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Returns what `unzip -l` prints on its standard output. The path stands between single quotes in
// the shell command, so it may hold spaces but no single quote. When the pipe can't be opened the
// result is an empty string, and a test that a name is absent would then pass too, so callers look
// for an expected name first.
std::string listing(const std::string& archive) {
    std::string out;
    // The deleter is `pclose`, which closes the pipe and waits for the child process on every way
    // out of the function; a null pipe is not passed to it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("unzip -l '" + archive + "'").c_str(), "r"), pclose);
    if (!pipe) return out;
    // `fgets` takes at most 511 characters at a time. A longer line comes in pieces, which the
    // appending joins again.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

class About : public SettingsScreenTest {
protected:
    // The old logs, failed replies and archive go before the logger is configured. The other way
    // round, the removal would take away the folder the logger had just begun to write in.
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
        // Returning true reports the address as opened, so the page goes on as after a real
        // opening while the test keeps the address. The handler holds `this`, which is why
        // TearDown has to take it out again.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    void TearDown() override {
        // The handler refers to this fixture, so it must be gone before the fixture is destroyed.
        UIApplication::shared().openURLHandler = nullptr;
        // A logger left running makes its folder the session's log for every later test.
        CXLogger::reset();
        SettingsScreenTest::TearDown();
    }
    // Sends the logs and waits for the sheet, which stays up.
    std::shared_ptr<UIActivityViewController> sendAndKeepSheet(AboutVC& page) {
        page.sendLog();
        std::shared_ptr<UIActivityViewController> sheet;
        // The result of the wait is not needed: after 30 seconds without a sheet `sheet` is still
        // null, and the callers assert on that. Each pass drains the host first, so that work
        // queued by the sending can present the sheet.
        MainLoop::runUntil(
            [&] {
                host->drain();
                sheet = std::dynamic_pointer_cast<UIActivityViewController>(nav->presentedViewController());
                return sheet != nullptr;
            },
            30);
        return sheet;
    }
    // Sends the logs and waits for the sheet; returns what it shares.
    std::optional<URL> send(AboutVC& page) {
        // An empty result has two causes: no sheet within 30 seconds, or a sheet whose items are
        // not exactly one URL.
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
        // The items are copied out before the sheet is closed, so the result doesn't depend on
        // what closing does to it.
        auto items = sheet->activityItems;
        sheet->close();
        // The closing has to be finished before the next sending. Otherwise the next wait could
        // find this sheet still presented and return before the new archive is ready.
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
    // The recorded list is compared as a whole, so the three addresses must come in the order of
    // the taps and without a further opening in between.
    EXPECT_EQ(opened, (std::vector<std::string>{localized("Rating.feedback.url"), AboutVC::openSourceAddress,
                                                AboutVC::icpAddress}));
}

TEST_F(About, TheLogArchiveHoldsTheLogsAndTheFailedRepliesOnlyWhenThereAreAny) {
    CXLogger::info("a line for the archive");
    // The folder exists but is empty for the first archive. This tests that an empty folder is
    // skipped, which is a different case from a missing one.
    fs::create_directories(caches + "/Failed_Json");
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);

    auto shared = send(*page);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->path(), AboutVC::logArchivePath());
    auto first = listing(AboutVC::logArchivePath());
    // Finding the log's name proves that the listing was read at all; without it the absence check
    // after it would also pass on an empty listing.
    EXPECT_NE(first.find("Lumora "), std::string::npos) << first;
    EXPECT_EQ(first.find("Failed_Json"), std::string::npos) << "an empty folder is left out\n" << first;

    // The temporary stream is closed at the end of this statement, so the reply is on disk before
    // the logs are sent again.
    std::ofstream(caches + "/Failed_Json/reply-1.json") << "{\"broken\": ";
    ASSERT_TRUE(send(*page));
    auto second = listing(AboutVC::logArchivePath());
    EXPECT_NE(second.find("Failed_Json/reply-1.json"), std::string::npos) << second;
    EXPECT_NE(second.find("Lumora "), std::string::npos);
    // Replaced, not appended to: the log file is listed once.
    size_t logs = 0;
    // Counts the places where ".log" occurs. Starting again at `at + 1` steps past the last match,
    // without which the loop would find the same one for ever.
    for (size_t at = second.find(".log"); at != std::string::npos; at = second.find(".log", at + 1)) ++logs;
    // The archive must list one log file fewer than the logger reports at this point: with two
    // files reported, ".log" has to occur once.
    EXPECT_EQ(logs, CXLogger::sortedLogFileInfos().size() - 1);
}

TEST_F(About, TheAboutTextCarriesTheMetadataLogoAtItsStart) {
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    auto text = page->contentTextView.lock();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), localized("About.Content"));
    // A fatal check, because the lines after it read element 0 of the list.
    ASSERT_EQ(text->attachments().size(), 1u);
    EXPECT_EQ(text->attachments()[0].location, 0u) << "nothing selected: the start of the text";
    ASSERT_TRUE(text->attachments()[0].attachment.image) << "the asset ic_tmdblogo";
    const CGRect logo = text->attachmentFrame(0);
    EXPECT_GT(logo.width(), 0);
    EXPECT_LT(logo.minX(), 20) << "the logo opens the first line";
    EXPECT_LE(logo.maxY(), text->bounds().height()) << "the text view is tall enough for its text";
    // The snapshot call returns an optional that is empty when the picture was saved, so a value
    // here is the failure.
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("settings-about")).has_value());
}

TEST_F(About, TheLicencesButtonShowsTheBundlesLicencesPage) {
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    page->thirdPartyLicenseInfoBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    settle();
    auto licences = std::dynamic_pointer_cast<ThirdPartyViewController>(nav->topViewController());
    ASSERT_TRUE(licences);
    EXPECT_EQ(licences->title, localized("ThirdPartyLicense.Title"));
    auto web = licences->webview.lock();
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->url());
    // If the bundle had no such page, "?" would take the place of its path and the comparison
    // would fail with a message, instead of reading an empty optional.
    EXPECT_EQ(web->url()->path(), Bundle::main().path("3plinfo", "html").value_or("?"));
    bool listsFFmpeg = false;
    // `rfind` with position 0 can match only at the very start, so this is a "starts with" test. A
    // block that merely mentions FFmpeg further on does not count.
    for (const auto& block : web->document().blocks) listsFFmpeg |= block.text.rfind("FFmpeg", 0) == 0;
    EXPECT_TRUE(listsFFmpeg) << "the libraries this build links are listed";
    EXPECT_GT(web->contentSize().height, web->bounds().height()) << "a long page that scrolls";
    host->advance(0.5);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("settings-licences")).has_value());

    WKNavigationAction action;
    action.request = URLRequest(*URL::string("https://example.org/"));
    action.targetsNewWindow = true;
    // The delegate method is called directly with an action that asks for a new window. The local
    // `opened` hides the fixture's list of addresses of the same name within this test.
    auto opened = licences->createWebView(*web, web->configuration(), action, {});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->configuration().preferences.javaScriptCanOpenWindowsAutomatically);
    EXPECT_FALSE(web->configuration().preferences.javaScriptCanOpenWindowsAutomatically) << "the page's own stays";
    EXPECT_EQ(opened->frame(), web->frame());
    EXPECT_EQ(opened->superview(), nullptr) << "not added to the screen";
}

TEST_F(About, TheDisclaimerButtonShowsTheDisclaimerAndConfirmingRemembersIt) {
    // The flag outlives a single test, so it is removed here as well as at the end; a value left
    // by an earlier run would hide the cancel button at the first showing.
    UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    // Looks through the window's subviews anew on each call, so it returns null as soon as the
    // alert has left the window, even while `first` still keeps the object alive.
    auto shown = [&]() -> std::shared_ptr<DownloadDisclaimerAlert> {
        for (const auto& v : host->window()->subviews())
            if (auto d = std::dynamic_pointer_cast<DownloadDisclaimerAlert>(v)) return d;
        return nullptr;
    };
    page->disclaimerBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    settle();
    auto first = shown();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->cancelBtn->isHidden());
    host->advance(0.3);
    ASSERT_TRUE(host->tap(*first->cancelBtn));
    host->advance(0.3);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false)) << "cancel stores nothing";

    page->disclaimerBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    settle();
    ASSERT_TRUE(shown());
    host->advance(0.3);
    ASSERT_TRUE(host->tap(*shown()->confirmBtn));
    // Read before time is advanced, so the tap itself has to store the flag, not the end of the
    // closing.
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false));
    host->advance(0.3);
    EXPECT_FALSE(shown());

    page->disclaimerBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    settle();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(shown()->cancelBtn->isHidden()) << "once accepted, only its confirm button";
    UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
}

TEST_F(About, TheSharedArchiveOffersItsPathAndItsFolder) {
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    recordOpens();
    std::vector<std::string> copied;
    auto previousWriter = UIActivityViewController::clipboardWriter();
    UIActivityViewController::clipboardWriter() = [&](const std::string& text) { copied.push_back(text); };
    // Puts the shared clipboard writer back on every way out, including a failed assertion. It is
    // declared after `copied` and so destroyed before it, which means the writer that refers to
    // `copied` is replaced while the list still exists.
    struct Restore {
        std::function<void(const std::string&)> writer;
        ~Restore() { UIActivityViewController::clipboardWriter() = writer; }
    } restore{previousWriter};

    auto sheet = sendAndKeepSheet(*page);
    ASSERT_TRUE(sheet);
    settle();
    EXPECT_FALSE(sheet->sharedLink()) << "a file is no link to copy";
    ASSERT_TRUE(host->tap(*sheet->view()->viewWithIdentifier("share.copyPath")));
    EXPECT_EQ(copied, std::vector<std::string>{AboutVC::logArchivePath()});
    // Gives the first sheet time to leave, so that the next wait finds the new one.
    host->advance(0.5);

    sheet = sendAndKeepSheet(*page);
    ASSERT_TRUE(sheet);
    settle();
    ASSERT_TRUE(host->tap(*sheet->view()->viewWithIdentifier("share.openFolder")));
    ASSERT_EQ(opened.size(), 1u);
    // The recorded text is parsed again so that just the path is compared. The folder opened is
    // the documents directory.
    EXPECT_EQ(URL::string(opened[0])->path(), FileManager::defaultManager().documentsDirectory());
}

TEST_F(About, OnATabletTheSheetIsAnchoredNearTheScreensMiddle) {
    // The tablet host must be in place before the page is pushed, because the page and its sheet
    // are built inside it.
    host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1024, 768});
    auto page = push<AboutVC>("AboutVC");
    ASSERT_TRUE(page);
    auto sheet = sendAndKeepSheet(*page);
    ASSERT_TRUE(sheet);
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView.lock(), page->view()->window()->shared());
    const CGRect screen = UIScreen::main()->bounds();
    ASSERT_TRUE(popover->sourceRect);
    // On the 1024 by 768 screen the origin is about (487.6, 333.9), a little left of and above the
    // middle at (512, 384), and the size is a fixed 200 by 200.
    EXPECT_EQ(*popover->sourceRect, (CGRect{screen.width() / 2.1, screen.height() / 2.3, 200, 200}));
}

} // namespace
