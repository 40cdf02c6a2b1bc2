// The drive quota bars in the browser, against the loopback Aliyun, 189 and 115 drives with the
// accounts in the real store: a bar made once at a drive's root and filled, none below the root,
// hidden in edit mode and by the setting, not shown after a failed request, fetched again when
// the app becomes active, and the 115 upgrade opening the drive's page.
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

#include <atomic>
#include "tests/support/DriveFake115.h"
#include "tests/support/DriveFake189.h"
#include "tests/support/DriveFakeAliyun.h"

namespace {

using nlohmann::json;

// Shows real browser screens against three fake drives and watches the quota bar that each drive's
// screen keeps. SetUp starts the fakes, points the providers' settings at them and supplies
// accounts' figures; storeDriveSource then stores an account and a root source for open() to show.
// Tests wait for a bar to appear by running the main loop, and use updateAndWaitForItsEnd where a
// fetch should leave the bar hidden, since a bar that stays hidden gives nothing to wait for.
// TearDown clears the application handlers and host settings, which outlive a single test.
class QuotaBarsInBrowser : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The static makes the trust call run once per process, while the assertion below still
        // checks its result for each test.
        static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        // Each test gets new fakes, so its request counts start from nothing. A failed assertion
        // in SetUp keeps the test body from running.
        for (auto* fake : {&aliyunFake, &cloud189Fake, &drive115Fake}) {
            *fake = std::make_unique<DriveFake>();
            ASSERT_TRUE((*fake)->ready());
        }
        // The settings must be in place before a browser makes its provider, or the requests would
        // not go to the fakes.
        UserDefaults::standard()->set(aliyunFake->baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
        UserDefaults::standard()->set(cloud189Fake->baseURL().c_str(), Drive189FileProvider::hostSettingKey);
        UserDefaults::standard()->set(drive115Fake->baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
        aliyun = std::make_unique<AliyunDriveFakeAPI>(*aliyunFake, "token-a");
        aliyun->setDriveInfo({{"default_drive_id", "d1"}, {"resource_drive_id", "d1"}});
        // 400 used of 1000 is the 0.4 that the progress bar is checked against later; the test for
        // becoming active raises the used part to 900.
        aliyun->setSpaceInfo({{"personal_space_info", {{"total_size", 1000}, {"used_size", 400}}}});
        aliyun->setVipInfo({{"identity", "svip"}, {"expire", 1700000000}});
        cloud189 = std::make_unique<Cloud189FakeAPI>(*cloud189Fake, "token-189", DriveCredentials::cloud189AppSecret());
        Drive115QPSFactory::resetShared();
        drive115 = std::make_unique<Drive115FakeAPI>(*drive115Fake, "token-115");
    }
    void TearDown() override {
        // Answers still held back are let go before the base class tears down, so that no fetch is
        // left waiting on a fake.
        for (auto* fake : {&aliyunFake, &cloud189Fake, &drive115Fake})
            (*fake)->releaseStalled();
        BrowserTest::TearDown();
        // The application object is shared, and a handler may capture a test's local variables by
        // reference, so it must not stay set after the test returns.
        UIApplication::shared().openURLHandler = nullptr;
        UIApplication::shared().canOpenURLHandler = nullptr;
        UserDefaults::standard()->set(std::nullopt, AliyunDriveFileProvider::hostSettingKey);
        UserDefaults::standard()->set(std::nullopt, Drive189FileProvider::hostSettingKey);
        UserDefaults::standard()->set(std::nullopt, Drive115FileProvider::apiRootSettingKey);
    }

    // The stored account and source of a drive, at the drive's root.
    FileSource storeDriveSource(FileSourceProviderType kind) {
        std::optional<CloudFileConfig> config;
        // Each account its own user: the drives' request budgets are kept per user.
        static int users = 0;
        // The captured name is made once per call of storeDriveSource, giving "quota-user-1", then
        // "quota-user-2" and so on. The lambda is generic because the three config types differ
        // but share these fields. Each token must equal the one SetUp gave that drive's fake API.
        auto fill = [user = "quota-user-" + std::to_string(++users)](auto c, const char* token) {
            c.name = "Drive";
            c.username = user;
            c.token = token;
            return c;
        };
        // The root is written differently for each drive: "/" for Aliyun, a number turned into
        // text for 189 and "0" for 115. A bar is expected only at the root, so the path has to be
        // the right one.
        std::string path = "/";
        if (kind == FileSourceProviderType::AliyunDrive) config = CloudFileConfig(fill(AliyunDriveConfig{}, "token-a"));
        if (kind == FileSourceProviderType::Drive189) {
            config = CloudFileConfig(fill(Drive189Config{}, "token-189"));
            path = std::to_string(Cloud189FakeAPI::root);
        }
        if (kind == FileSourceProviderType::Drive115) {
            config = CloudFileConfig(fill(Drive115Config{}, "token-115"));
            path = "0";
        }
        auto stored = LocalDBManager::shared().addFileSourceProvider(kind, "Drive", std::nullopt, config);
        EXPECT_TRUE(stored.ok());
        // Each call replaces the fixture's account, so after several calls it is the account of
        // the last drive stored.
        account = *stored;
        auto source = LocalDBManager::shared().addFileSource("Drive root", path, account, std::nullopt);
        EXPECT_TRUE(source.ok());
        return *source;
    }

    // The drive's answers behind its bar, and the bar of the browser's drive.
    const char* firstPath(FileSourceProviderType kind) const {
        // One request out of each drive's fetch, counted to tell whether a new fetch has started.
        // Aliyun also asks for its space, so this count alone does not say that the fetch has
        // ended.
        switch (kind) {
        case FileSourceProviderType::AliyunDrive: return AliyunDriveFakeAPI::vipInfoPath;
        case FileSourceProviderType::Drive189: return "/open/user/getUserPrivileges.action";
        default: return Drive115FakeAPI::userPath;
        }
    }
    DriveFake& fakeOf(FileSourceProviderType kind) {
        return kind == FileSourceProviderType::AliyunDrive ? *aliyunFake
               : kind == FileSourceProviderType::Drive189  ? *cloud189Fake
                                                           : *drive115Fake;
    }
    // The result is null until the browser has made the bar, so callers test the pointer before
    // asking whether it is hidden. The screen keeps ownership; the pointer also serves to check
    // that a later update kept the same bar.
    static UIView* barOf(const FilesBrowserVC& screen, FileSourceProviderType kind) {
        if (kind == FileSourceProviderType::AliyunDrive) return screen.aliyunUpgradeView.get();
        if (kind == FileSourceProviderType::Drive189) return screen.cloud189UpgradeView.get();
        return screen.drive115UpgradeView.get();
    }
    // Counts bars that exist, hidden or not, so 0 means that none was made at all, not merely that
    // none shows.
    static int barCount(const FilesBrowserVC& screen) {
        return int(bool(screen.aliyunUpgradeView)) + int(bool(screen.cloud189UpgradeView)) +
               int(bool(screen.drive115UpgradeView));
    }
    // One update on a provider like the browser's that only the fetch holds, returning once
    // the fetch has ended and all it queued for the main queue has run: the fetch lets the
    // provider go in its last step on the drive's queue, a barrier there waits that step out,
    // and the barrier's mark on the main queue follows whatever the step queued.
    bool updateAndWaitForItsEnd(FilesBrowserVC& screen, FileSourceProviderType kind) {
        // The browser's own provider is put aside, since other work may hold it and its lifetime
        // would say nothing about this fetch.
        auto kept = screen.fileProvider;
        auto fresh = makeFileProvider(*screen.fileSourceProvider);
        // Taken before the move below, which leaves fresh empty.
        std::weak_ptr<FileProvider> weak = fresh;
        screen.fileProvider = std::move(fresh);
        std::shared_ptr<DispatchQueue> queue;
        if (kind == FileSourceProviderType::AliyunDrive) {
            screen.updateAliyunUpgradeView();
            queue = screen.getAliyunVipStatusAndSpaceInfoQueue;
        } else if (kind == FileSourceProviderType::Drive189) {
            screen.updateCloud189UpgradeView();
            queue = screen.getCloud189VipStatusAndSpaceInfoQueue;
        } else {
            screen.updateDrive115UpgradeView();
            screen.drive115UpgradeView->upgradeAction = nullptr; // it holds the provider too
            queue = screen.getDrive115VipStatusAndSpaceInfoQueue;
        }
        // Putting the old provider back drops the screen's hold on the new one. Without this the
        // weak pointer could not expire and the wait would end in false.
        screen.fileProvider = kept;
        if (!MainLoop::runUntil([&] { return weak.expired(); }, kWait)) return false;
        // Shared rather than a local flag, because the queued blocks may still run after a wait
        // that timed out has returned.
        auto marked = std::make_shared<std::atomic<bool>>(false);
        queue->asyncBarrier([marked] { DispatchQueue::main()->async([marked] { *marked = true; }); });
        // False means that the time ran out, here or in the wait above; the callers assert on it
        // before they look at the bar.
        return MainLoop::runUntil([&] { return marked->load(); }, kWait);
    }

    // Reads one label that the fetch fills. The labels are weak pointers, so the bar must still be
    // alive; the text is returned by value and stays valid after the locked pointer is gone.
    static std::string filledText(const FilesBrowserVC& screen, FileSourceProviderType kind) {
        if (kind == FileSourceProviderType::AliyunDrive) return screen.aliyunUpgradeView->usedLabel.lock()->text();
        if (kind == FileSourceProviderType::Drive189)
            return screen.cloud189UpgradeView->userSpaceInfoLabel.lock()->text();
        return screen.drive115UpgradeView->spaceInfoLabel.lock()->text();
    }

    std::unique_ptr<DriveFake> aliyunFake, cloud189Fake, drive115Fake;
    std::unique_ptr<AliyunDriveFakeAPI> aliyun;
    std::unique_ptr<Cloud189FakeAPI> cloud189;
    std::unique_ptr<Drive115FakeAPI> drive115;
    const std::vector<FileSourceProviderType> drives{FileSourceProviderType::AliyunDrive,
                                                     FileSourceProviderType::Drive189,
                                                     FileSourceProviderType::Drive115};
};

// The bar is made before its fetch ends and stays hidden until then, so the first wait asks for
// both a bar and its visibility.
TEST_F(QuotaBarsInBrowser, EachDrivesRootMakesItsBarOnceFillsAndShowsIt) {
    for (auto kind : drives) {
        SCOPED_TRACE(rawValue(kind));
        auto screen = open(storeDriveSource(kind));
        ASSERT_TRUE(MainLoop::runUntil([&] { return barOf(*screen, kind) && !barOf(*screen, kind)->isHidden(); },
                                       kWait))
            << "the bar never showed";
        EXPECT_EQ(barCount(*screen), 1) << "only the drive's own bar";
        auto* bar = barOf(*screen, kind);
        EXPECT_EQ(bar->superview(), screen->view().get());
        EXPECT_FALSE(filledText(*screen, kind).empty());
        const auto root = screen->view()->bounds();
        EXPECT_EQ(bar->frame().height(), 60);
        EXPECT_EQ(bar->frame().width(), root.width());
        EXPECT_EQ(bar->frame().maxY(), root.height()) << "on the bottom (no tab bar here)";
        // The room kept under the rows is the bottom safe area plus 50: with no safe area it is
        // 50, and the bar itself is 60 high. Both the list and the collection view must have it,
        // as either may be the one on show.
        const double room = screen->view()->safeAreaInsets().bottom + 50;
        EXPECT_EQ(screen->listTableView->contentInset.bottom, room);
        host.drain(); // a layout pass keeps the room
        EXPECT_EQ(screen->listTableView->contentInset.bottom, room);
        EXPECT_EQ(screen->listCollectionView->contentInset.bottom, room);

        // Every later update fetches again into the same bar.
        const size_t asked = fakeOf(kind).requestCount(firstPath(kind));
        // The count was read just before this call, so a higher one can come only from a new
        // request. Comparing pointers afterwards shows that the bar was reused and not replaced.
        screen->refreshContent();
        ASSERT_TRUE(MainLoop::runUntil([&] { return fakeOf(kind).requestCount(firstPath(kind)) > asked; }, kWait));
        EXPECT_EQ(barOf(*screen, kind), bar);
        EXPECT_EQ(barCount(*screen), 1);
    }
}

TEST_F(QuotaBarsInBrowser, TheBarsFiguresAreTheDrives) {
    auto screen = open(storeDriveSource(FileSourceProviderType::AliyunDrive));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return screen->aliyunUpgradeView && !screen->aliyunUpgradeView->isHidden(); }, kWait));
    // A second bar from the same nib is filled with the fake's figures, so the texts are compared
    // without fixing here how sizes are written. The progress is checked by number: 400 / 1000 =
    // 0.4.
    auto expected = loadFromNib<AliyunUpgradeBottomView>();
    expected->updateSpace(1000, 400);
    EXPECT_EQ(screen->aliyunUpgradeView->usedLabel.lock()->text(), expected->usedLabel.lock()->text());
    EXPECT_EQ(screen->aliyunUpgradeView->totalLabel.lock()->text(), expected->totalLabel.lock()->text());
    EXPECT_FLOAT_EQ(screen->aliyunUpgradeView->progressBar.lock()->progress(), 0.4f);

    auto on189 = open(storeDriveSource(FileSourceProviderType::Drive189));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return on189->cloud189UpgradeView && !on189->cloud189UpgradeView->isHidden(); }, kWait));
    EXPECT_FLOAT_EQ(on189->cloud189UpgradeView->userProgressBar.lock()->progress(), 0.75f); // 3000 of 4000
    EXPECT_FLOAT_EQ(on189->cloud189UpgradeView->familyProgressBar.lock()->progress(), 0.5f);
    ASSERT_TRUE(on189->cloud189UpgradeView->fileSourceProvider);
    // The account is that of the 189 drive at this point, because the last storeDriveSource call
    // was for it; the check must stay ahead of the 115 part.
    EXPECT_EQ(on189->cloud189UpgradeView->fileSourceProvider->id, account.id) << "the 189 bar orders for its account";

    auto on115 = open(storeDriveSource(FileSourceProviderType::Drive115));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return on115->drive115UpgradeView && !on115->drive115UpgradeView->isHidden(); }, kWait));
    // SetUp gives the 115 fake no figures, so these texts come from the fake's own default answer.
    EXPECT_EQ(on115->drive115UpgradeView->spaceInfoLabel.lock()->text(), "512GB / 2TB");
    EXPECT_EQ(on115->drive115UpgradeView->vipLevelLabel.lock()->text(), "原石会员");
}

TEST_F(QuotaBarsInBrowser, NoBarBelowADrivesRootNorAtTheRootOfAnotherSource) {
    auto source = storeDriveSource(FileSourceProviderType::Drive115);
    const auto folder = drive115->addFolder("Films");
    // Made by hand instead of through open(), because this screen must start in a folder while its
    // source still points at the drive's root.
    auto screen = FilesBrowserVC::make(source, account, std::make_shared<FileObject>(std::nullopt, "Films", folder),
                                       false);
    navigation = std::make_shared<UINavigationController>(screen);
    host.setRoot(navigation);
    host.drain();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isLoading; }, kWait));
    // Without a provider an update might do nothing for that reason alone, and the zero counts
    // below would prove little.
    ASSERT_TRUE(screen->fileProvider);
    // Both ways into an update are tried, the app becoming active and the direct call, and neither
    // may make a bar.
    screen->handleBecomeActive();
    screen->updateDrive115UpgradeView();
    host.drain();
    EXPECT_EQ(barCount(*screen), 0);
    EXPECT_EQ(drive115Fake->requestCount(Drive115FakeAPI::userPath), 0u) << "nothing is fetched below the root";

    file("a.mkv", 1, 1);
    // A local source is at its own root but is not one of the three drives, so being at a root is
    // not enough to get a bar.
    auto local = open(storeLocalSource());
    local->handleBecomeActive();
    host.drain();
    EXPECT_EQ(barCount(*local), 0);
}

TEST_F(QuotaBarsInBrowser, EditModeAndTheSettingHideTheBar) {
    for (auto kind : drives) {
        SCOPED_TRACE(rawValue(kind));
        // The pass before left this setting changed, so it is cleared to let every drive start
        // from the default.
        CXDefaults::set(std::nullopt, "showBottomInfoBar");
        auto screen = open(storeDriveSource(kind));
        ASSERT_TRUE(MainLoop::runUntil([&] { return barOf(*screen, kind) && !barOf(*screen, kind)->isHidden(); },
                                       kWait));
        auto* bar = barOf(*screen, kind);

        // The bar hides at once here, with no fetch to wait for.
        screen->enterEditingMode();
        EXPECT_TRUE(bar->isHidden());
        // A fetch that ends in edit mode hides it (shown here by hand to see the rule apply).
        bar->setHidden(false);
        ASSERT_TRUE(updateAndWaitForItsEnd(*screen, kind));
        EXPECT_TRUE(bar->isHidden());
        // Called while editing, this is the way out of edit mode, whatever its name suggests.
        screen->setEditingMode();
        EXPECT_FALSE(bar->isHidden()) << "leaving edit mode brings it back";

        // Off: fetched but hidden; leaving edit mode keeps it hidden; the menu shows it again.
        CXDefaults::set(false, "showBottomInfoBar");
        // Shown by hand once more, so that a hidden bar after the wait must be the work of the
        // fetch's end and not left over from before.
        bar->setHidden(false);
        ASSERT_TRUE(updateAndWaitForItsEnd(*screen, kind));
        EXPECT_TRUE(bar->isHidden());
        screen->enterEditingMode();
        screen->setEditingMode();
        EXPECT_TRUE(bar->isHidden());
        // The setting was false, so the toggle turns it on and the bar must show at once, without
        // another fetch.
        screen->toggleBottomInfoBar();
        EXPECT_FALSE(bar->isHidden());
    }
}

TEST_F(QuotaBarsInBrowser, AFailedRequestShowsNoNewBar) {
    // One broken request: the drive, the method and path to script, and the answer that takes the
    // place of the fake's own.
    struct Case {
        FileSourceProviderType kind;
        const char* method;
        const char* path;
        DriveFake::Response answer;
    };
    // The failures take several forms: an error status, a body that lacks used_size, and a
    // non-zero res_code in the body. Aliyun and 189 each make two requests, and either one failing
    // must be enough to keep the bar hidden.
    const std::vector<Case> cases{
        {FileSourceProviderType::AliyunDrive, "POST", AliyunDriveFakeAPI::vipInfoPath,
         DriveFake::Response::withStatus(500, "{}")},
        {FileSourceProviderType::AliyunDrive, "POST", AliyunDriveFakeAPI::spaceInfoPath,
         DriveFake::Response::json(R"({"personal_space_info":{"total_size":1000}})")},
        {FileSourceProviderType::Drive189, "POST", "/open/user/getUserPrivileges.action",
         DriveFake::Response::json(R"({"res_code":16})")},
        {FileSourceProviderType::Drive189, "POST", "/open/user/getUserInfowithFamily.action",
         DriveFake::Response::json(R"({"res_code":-1})")},
        {FileSourceProviderType::Drive115, "GET", Drive115FakeAPI::userPath, DriveFake::Response::withStatus(401, "{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + c.path);
        auto& fake = fakeOf(c.kind);
        // Aliyun and 189 have two cases each on the same fake, so the log is emptied to make the
        // count of 2 below belong to this case alone.
        fake.clearLog();
        // The browser's own first fetch and the one watched here both fail.
        fake.script(c.method, c.path, {c.answer, c.answer});
        auto screen = open(storeDriveSource(c.kind));
        ASSERT_TRUE(barOf(*screen, c.kind)) << "made before the fetch";
        // A new bar is hidden before its fetch ends too, so checking it without this wait would
        // pass whatever the fetch did.
        ASSERT_TRUE(updateAndWaitForItsEnd(*screen, c.kind)) << "the fetch never ended";
        // Two requests mean that both scripted answers are used up, so the next fetch gets the
        // fake's normal answer.
        ASSERT_TRUE(MainLoop::runUntil([&] { return fake.requestCount(c.path) >= 2; }, kWait));
        EXPECT_TRUE(barOf(*screen, c.kind)->isHidden());
        // The next complete fetch shows it.
        screen->handleBecomeActive();
        // The same bar that stayed hidden now appears, and the count below shows that the failures
        // left no second one behind.
        EXPECT_TRUE(MainLoop::runUntil([&] { return !barOf(*screen, c.kind)->isHidden(); }, kWait));
        EXPECT_EQ(barCount(*screen), 1);
    }
}

TEST_F(QuotaBarsInBrowser, AFamilyAnswerWithoutACountStillShowsThe189Bar) {
    // The res_code of 0 marks the request as successful and the personal figures are complete; the
    // family part gives what is available but no total to go with it.
    json partial{{"res_code", 0}, {"available", 1000}, {"capacity", 4000}, {"familyAvailable", 50}};
    cloud189->setFamilyInfo(partial);
    auto screen = open(storeDriveSource(FileSourceProviderType::Drive189));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return screen->cloud189UpgradeView && !screen->cloud189UpgradeView->isHidden(); }, kWait));
    // The personal label stays empty as well, although 1000 and 4000 did arrive: with a count
    // missing, no part of the bar is filled, yet the bar is shown.
    EXPECT_EQ(screen->cloud189UpgradeView->userSpaceInfoLabel.lock()->text(), "") << "nothing to fill with";
}

TEST_F(QuotaBarsInBrowser, BecomingActiveFetchesTheCurrentDrivesBarAgain) {
    auto screen = open(storeDriveSource(FileSourceProviderType::AliyunDrive));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return screen->aliyunUpgradeView && !screen->aliyunUpgradeView->isHidden(); }, kWait));
    // The new progress is 900 / 1000 = 0.9, which passes the 0.85 waited for below, while the old
    // 0.4 does not. Only a second fetch can therefore end that wait.
    aliyun->setSpaceInfo({{"personal_space_info", {{"total_size", 1000}, {"used_size", 900}}}});
    // Emptied after the first fill, so that the counts below cover just the fetch that the
    // notification starts.
    aliyunFake->clearLog();
    // Posted as the system would post it, so the browser's own observer is tested along with the
    // fetch.
    NotificationCenter::defaultCenter()->post(UIApplicationDidBecomeActiveNotification, nullptr);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return screen->aliyunUpgradeView->progressBar.lock()->progress() > 0.85f; }, kWait))
        << "the new figures arrive";
    // The two requests run at once: the membership one may be logged after the space fill.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return aliyunFake->requestCount(AliyunDriveFakeAPI::vipInfoPath) >= 1; }, kWait));
    // Exactly one of each: a second observer or a repeated update would raise these counts.
    EXPECT_EQ(aliyunFake->requestCount(AliyunDriveFakeAPI::spaceInfoPath), 1u);
    EXPECT_EQ(aliyunFake->requestCount(AliyunDriveFakeAPI::vipInfoPath), 1u);
    EXPECT_EQ(cloud189Fake->requestCount("/open/user/getUserPrivileges.action"), 0u) << "only the current drive";
    EXPECT_EQ(drive115Fake->requestCount(Drive115FakeAPI::userPath), 0u);
}

TEST_F(QuotaBarsInBrowser, The115UpgradeOpensTheDrivesPage) {
    std::vector<std::string> opened;
    // Only https addresses count as openable, and the open handler records the address instead of
    // leaving the test.
    UIApplication::shared().canOpenURLHandler = [](const URL& url) { return url.scheme() == "https"; };
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    auto screen = open(storeDriveSource(FileSourceProviderType::Drive115));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return screen->drive115UpgradeView && !screen->drive115UpgradeView->isHidden(); }, kWait));
    // The tap goes through the button's control event, so the wiring from button to upgrade action
    // is covered too.
    screen->drive115UpgradeView->updateVIPBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !opened.empty(); }, kWait));
    auto asked = drive115Fake->requests(Drive115FakeAPI::vipPath);
    // One tap must ask for the page address exactly once; the checks below read that single
    // request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization").find("token-115") != std::string::npos, true)
        << "asked with the browser's account";
    // The device value is chosen by the app and not known here, so the expected address is built
    // from the value found in the request. This also shows that the opened address is the one the
    // drive answered with.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://vip.example/pay?product=1&device=" +
                                                asked[0].queryItem("open_device").value_or("")}));
    // The loading view is shared by the whole process, so the test waits for it to stop and does
    // not leave it spinning for the next one.
    auto hud = CXLoadingView::shared();
    EXPECT_TRUE(MainLoop::runUntil([&] { return !hud->loadingIndicator->isAnimating(); }, kWait));
}

} // namespace
