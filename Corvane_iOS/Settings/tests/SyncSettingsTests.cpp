// The iCloud sync and Trakt page over the real sync engine and cloud store (a file store of its
// own per test) and the loopback Trakt fake: every account and sync state with screenshots,
// the switch and sync-now through the engine and its notifications, the last-sync line, the
// Trakt rows through sign-in and sign-out with the round avatar (whose host gets no media
// server's token), and the page used with the mouse and keys in the desktop window.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/KFEmbyHeaderPlugin.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Corvane_iOS/Settings/SettingsVC.h"
#include "Corvane_iOS/Settings/SyncSettingsVC.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/HttpFake.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

using nlohmann::json;

// Prefixes of the defaults the engine keeps per zone. Each is joined with a suffix in
// clearSyncDefaults, for example "lumora.recordzone.others.zoneToken".
const char* const kZoneKeys[] = {"lumora.recordzone.mediaitem", "lumora.recordzone.others"};

// Adds a private cloud folder, a reset sync engine and a Trakt fake to the settings fixture. Tests
// set the CloudKit hooks first, then call open, and compare the page with shown and describe. The
// engine, the Trakt client, the logger and the hooks are shared by the whole process, so whatever
// a test changes in them has to be undone in TearDown.
class SyncSettings : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        CKTestHooks::reset();
        if (const char* was = std::getenv("LUMORA_CLOUD")) previousCloud_ = was;
        // A cloud store of its own: the zones and switch of one test are not the next one's.
        cloud_ = FileManager::defaultManager().temporaryDirectory() + "/sync-settings-" + UUID().uuidString();
        std::filesystem::create_directories(cloud_);
        // The variable points at the new folder before the engine is reset and the switch is
        // stored, so that both work on this test's store and not on the previous one.
        setenv("LUMORA_CLOUD", cloud_.c_str(), 1);
        clearSyncDefaults();
        SyncEngine::shared().resetForTesting();
        // Tests start with sync on; those about the off state switch it off themselves.
        setCloudSync(true);
        TraktClient::shared().signOut();
        // This key is not in kKeys, so the base class does not remove it.
        CXDefaults::set(std::nullopt, "traktUserAvatar");
    }
    void TearDown() override {
        // Nothing of this test may still run in the engine when the next one starts.
        CKTestHooks::releaseCompletions();
        // Completions still held by a test would keep the engine busy until the time runs out,
        // which is why they are released before this wait. It must end before the engine is reset
        // below.
        EXPECT_TRUE(MainLoop::runUntil(engineIdle, 60));
        // The handler set by recordOpens captures this fixture, so it must not outlive it.
        UIApplication::shared().openURLHandler = nullptr;
        TraktClient::shared().signOut();
        SettingsScreenTest::TearDown();
        CKTestHooks::reset();
        // The engine is reset after the base class has destroyed the page, and the sync defaults
        // are cleared after that, so neither the page nor the engine can leave values behind for
        // the next test.
        SyncEngine::shared().resetForTesting();
        clearSyncDefaults();
        if (loggedHere_) CXLogger::reset();
        setenv("LUMORA_CLOUD", previousCloud_.c_str(), 1);
        // The folder goes last, once the variable no longer points at it.
        std::filesystem::remove_all(cloud_);
    }
    // No pull running or waiting to run: resetting the engine under a running cycle would
    // leave its zone flags and counts to that cycle.
    static bool engineIdle() {
        // A pending fetch counts as busy even when no fetch is in progress, because it would start
        // a new cycle after the current one ends.
        auto& engine = SyncEngine::shared();
        return engine.syncingItemCount() <= 0 && !engine.inFetchingOtherZoneProgress &&
               !engine.inFetchingMediaItemProgress && !engine.pendingOtherZoneFetchAction &&
               !engine.pendingMediaItemFetchAction;
    }
    // Removes two zones times three suffixes, six keys in all, and then the first-fetch mark, the
    // store address and the last sync date. With these gone the engine has no zone, subscription
    // or change token on record.
    static void clearSyncDefaults() {
        auto d = UserDefaults::standard();
        for (const char* zone : kZoneKeys)
            for (const char* suffix : {".created", ".subscriptionCreated", ".zoneToken"})
                d->removeObject(std::string(zone) + suffix);
        d->removeObject("hasDoInitFetch");
        d->removeObject("cloudStoreURL");
        SharedSettings::setLastCloudSyncDate(std::nullopt);
    }
    static void setCloudSync(bool on) {
        NSUbiquitousKeyValueStore::defaultStore()->set(on, "isCloudSyncEnabled");
        NSUbiquitousKeyValueStore::defaultStore()->synchronize();
    }
    // Asks the store through the app's own settings reader. It tells what was saved, which can
    // differ for a moment from what the page's switch shows.
    static bool cloudSyncStored() {
        NSUbiquitousKeyValueStore::defaultStore()->synchronize();
        return SharedSettings::isCloudSyncEnabled();
    }
    void recordOpens() {
        // Answers true in place of a browser, so the page takes the address as opened and the test
        // can read it from opened.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }

    // The error log, captured until the test ends.
    std::shared_ptr<CapturedSystemLog> captureLog() {
        // Each call configures the logger with a new capture and a new folder, so a loop that
        // calls it per case sees just the lines of that case. The flag makes TearDown put the
        // logger back.
        auto log = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({log, FileManager::defaultManager().temporaryDirectory() +
                                      "/sync-settings-logs-" + UUID().uuidString()});
        loggedHere_ = true;
        return log;
    }
    static std::vector<std::string> linesWith(CapturedSystemLog& log, const std::string& text) {
        // Lines can still be waiting in the logger, so they are flushed before the capture is
        // searched.
        CXLogger::flush();
        std::vector<std::string> found;
        for (auto& line : log.lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    // The page pushed from the storyboard, once its first account status has been applied.
    std::shared_ptr<SyncSettingsVC> open() {
        // The account status arrives asynchronously, and until it is applied the page shows its
        // initial state. A wait that times out is reported, but the page is still returned; a null
        // result means the storyboard gave no such screen.
        auto page = push<SyncSettingsVC>("SyncSettingsVC");
        if (!page) return nullptr;
        EXPECT_TRUE(MainLoop::runUntil([&] { return page->appliedAccountStatuses() >= 1; }, 30));
        settle();
        recordOpens();
        return page;
    }

    // What the page shows of the cloud state.
    struct Shown {
        bool on, enabled, running;
        std::optional<std::string> error; // none while the error row is hidden
        bool operator==(const Shown&) const = default;
    };
    // Reads the four things the page shows about sync. The error counts only while its row is
    // visible, so text left in a hidden label is not taken for an error.
    static Shown shown(SyncSettingsVC& page) {
        auto row = page.errorMsgStackView.lock();
        Shown s{page.cloudEnableSwitch.lock()->isOn(), page.syncNowBtn.lock()->isEnabled(),
                page.syncIndicator.lock()->isAnimating(), std::nullopt};
        if (row && !row->isHidden()) s.error = page.errMsgLabel.lock()->text();
        return s;
    }
    // Turns the state into text so that a failed comparison can be read, for example "switch on,
    // button disabled, indicator running, error hidden".
    static std::string describe(const Shown& s) {
        return std::string("switch ") + (s.on ? "on" : "off") + ", button " +
               (s.enabled ? "enabled" : "disabled") + ", indicator " + (s.running ? "running" : "stopped") +
               ", error " + s.error.value_or("hidden");
    }

    // A sync of both zones that stays running until the test releases the fetches.
    std::future<SyncOutcome<bool>> heldSync() {
        // The hold is set before the sync starts, or the fetch could finish first. The sync blocks
        // its caller, so it runs on a thread of its own while this one keeps the main loop
        // turning. The caller must release the completions before it calls get or drops the
        // future: a future from std::async waits in its destructor for the work to end.
        CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", "", ""});
        auto running =
            std::async(std::launch::async, [] { return SyncEngine::shared().syncToLocal(false, false); });
        EXPECT_TRUE(MainLoop::runUntil([] { return SyncEngine::shared().syncingItemCount() >= 1; }, 30));
        return running;
    }
    static void createZones() {
        // Succeeds only if the call went through and also reported true; an empty value counts as
        // a failure.
        auto made = SyncEngine::shared().createZone();
        ASSERT_TRUE(made.ok() && made.value.value_or(false));
    }

    // The Trakt cell the table shows in section 1.
    static std::shared_ptr<UITableViewCell> traktCell(SyncSettingsVC& page) {
        // Row 0 is asked for in both states, as the section shows one row at a time and the page
        // decides which of its two static cells fills it.
        return page.cellForRowAt(*page.tableView(), IndexPath::forRow(0, SyncSettingsVC::traktSection));
    }
    // Gives -1 when the page names no height, which cannot be mistaken for the expected 50 or 68.
    static double traktHeight(SyncSettingsVC& page) {
        return page.heightForRowAt(*page.tableView(), IndexPath::forRow(0, SyncSettingsVC::traktSection))
            .value_or(-1);
    }
    static std::shared_ptr<TraktUserInfoView> shownCard(UIWindow& window) {
        // The card is looked for among the window's direct subviews, since it lies over the whole
        // page and not inside it.
        for (const auto& view : window.subviews())
            if (auto card = std::dynamic_pointer_cast<TraktUserInfoView>(view)) return card;
        return nullptr;
    }
    // An 8-point PNG of one colour, and a profile whose avatar is it at an address of this test
    // only (the image caches outlive a test).
    static std::string png(uint8_t blue, uint8_t green, uint8_t red) {
        auto image = UIImage::filledBGRA(8, 8, [&](uint8_t* pixels, int stride) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Four bytes per pixel in the order blue, green, red, alpha, with rows a
                    // stride apart: the pixel at x 2, y 1 starts at stride + 8.
                    uint8_t* p = pixels + y * stride + x * 4;
                    p[0] = blue, p[1] = green, p[2] = red, p[3] = 255;
                }
            return true;
        });
        auto bytes = image->pngData();
        return std::string(bytes->bytes().begin(), bytes->bytes().end());
    }
    // Builds the answer of the fake's profile address. Without an avatar the "images" key is left
    // out altogether, so the page has to cope with its absence.
    json profile(const std::string& name, bool withAvatar) {
        json p = {{"username", "lumora-user"}, {"name", name}};
        if (withAvatar) {
            avatarAddress = trakt.baseURL() + "/avatar.png?for=" + UUID().uuidString();
            p["images"] = {{"avatar", {{"full", avatarAddress}}}};
        }
        return p;
    }

    TraktFake trakt;
    std::string avatarAddress;
    std::vector<std::string> opened;

private:
    std::string cloud_, previousCloud_;
    bool loggedHere_ = false;
};

TEST_F(SyncSettings, EachAccountAndSyncStateShowsItsRow) {
    createZones();
    struct Case {
        const char* name;
        // Kept apart from failStatusRequest: a status is an answer, while a failed request gives
        // none.
        std::optional<CKAccountStatus> status; // none: the store's own answer (available)
        bool failStatusRequest, syncOn, syncRunning;
        Shown expected;
    };
    const std::string noAccount = localized("CloudError.CloudNotAvailable");
    const std::string disabled = localized("CloudError.CloudSyncDisabled");
    ASSERT_NE(noAccount, "CloudError.CloudNotAvailable") << "the string table has the text";
    // A missing account has a text of its own; the other unusable states and a failed request
    // share the "disabled" text. In those five cases sync is stored as on, yet the switch must
    // show off. With sync merely switched off there is no error row at all.
    const Case cases[] = {
        {"no-account", CKAccountStatus::noAccount, false, true, false, {false, false, false, noAccount}},
        {"restricted", CKAccountStatus::restricted, false, true, false, {false, false, false, disabled}},
        {"undetermined",
         CKAccountStatus::couldNotDetermine,
         false,
         true,
         false,
         {false, false, false, disabled}},
        {"temporarily-unavailable",
         CKAccountStatus::temporarilyUnavailable,
         false,
         true,
         false,
         {false, false, false, disabled}},
        {"status-request-failed", std::nullopt, true, true, false, {false, false, false, disabled}},
        {"sync-off", std::nullopt, false, false, false, {false, false, false, std::nullopt}},
        {"sync-on-idle", std::nullopt, false, true, false, {true, true, false, std::nullopt}},
        {"sync-on-running", std::nullopt, false, true, true, {true, false, true, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the status, failure and holds of the case before, which would otherwise apply to
        // this one too.
        CKTestHooks::reset();
        setCloudSync(c.syncOn);
        std::optional<std::future<SyncOutcome<bool>>> running;
        // This sync starts before the page exists, so the page must learn from the engine's state
        // that one is running; the start notification has already passed.
        if (c.syncRunning) running = heldSync();
        CKTestHooks::setAccountStatus(c.status);
        auto log = captureLog();
        // Must be set before the page opens, because the page asks for the status as it loads.
        if (c.failStatusRequest)
            CKTestHooks::failAccountStatus(CKError(CKErrorCode::networkFailure, "offline"));
        auto page = open();
        ASSERT_TRUE(page);
        EXPECT_EQ(describe(shown(*page)), describe(c.expected));
        // The page keeps the status as an integer. A failed request is stored as
        // couldNotDetermine, and a case without a status expects available.
        EXPECT_EQ(page->accountStatus,
                  int(c.status.value_or(c.failStatusRequest ? CKAccountStatus::couldNotDetermine
                                                            : CKAccountStatus::available)));
        if (c.failStatusRequest) {
            EXPECT_FALSE(linesWith(*log, "Failed to get the iCloud account status").empty());
        }
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("sync-settings-") + c.name)).has_value());
        if (running) {
            // The end of the sync gives the button back and stops the indicator.
            CKTestHooks::releaseCompletions();
            // Waits for the sync's thread; without the release above it would wait for good.
            EXPECT_TRUE(running->get().ok());
            ASSERT_TRUE(MainLoop::runUntil([&] { return !page->syncIndicator.lock()->isAnimating(); }, 30));
            EXPECT_TRUE(page->syncNowBtn.lock()->isEnabled());
            // The next case resets the hooks, so nothing of this sync may still be under way.
            ASSERT_TRUE(MainLoop::runUntil(engineIdle, 60));
        }
        nav.reset();
        host.reset();
    }
}

// The store is a file of the user's or a server: the page names it under the cloud rows, with
// the note that local folders, their positions and watched marks stay on this device, and no
// text of the page or of its errors names another platform's cloud service.
TEST_F(SyncSettings, TheCloudRowsNameTheStoreAndSayLocalFoldersStayOnThisDevice) {
    createZones();
    auto page = open();
    ASSERT_TRUE(page);
    auto table = page->tableView();
    // The footer labels are made during layout, so asking for one earlier could find none.
    table->layoutIfNeeded();
    auto footer = table->footerLabel(0);
    ASSERT_TRUE(footer) << "laid out under the cloud rows";
    // The expected path is the folder that SetUp put in LUMORA_CLOUD, followed by the store's file
    // name.
    EXPECT_NE(footer->text().find(std::string(std::getenv("LUMORA_CLOUD")) + "/CloudStore.sqlite"), std::string::npos)
        << footer->text();
    EXPECT_NE(footer->text().find(localized("Preferences.Sync.LocalStaysHere")), std::string::npos);
    EXPECT_FALSE(table->footerLabel(SyncSettingsVC::traktSection));
    EXPECT_FALSE(host->saveSnapshot(screenshotPath("sync-settings-local-note")).has_value());

    // Every label the window shows, the navigation bar's title and the section headers included.
    std::vector<std::string> texts;
    // Held in a std::function because the lambda calls itself for the subviews.
    std::function<void(const UIView&)> collect = [&](const UIView& view) {
        if (auto label = dynamic_cast<const UILabel*>(&view)) texts.push_back(label->text());
        for (const auto& sub : view.subviews())
            collect(*sub);
    };
    collect(*page->view()->window());
    // Shows that the walk really reached the section headers. Without it, a walk that found no
    // labels would pass the search below unnoticed.
    ASSERT_NE(std::find(texts.begin(), texts.end(), localized("Preferences.Sync.iCloudSection")),
              texts.end());
    // These texts are not on the page in its present state, so they are added by key to be
    // searched as well.
    for (const char* key :
         {"Preferences.Sync.Title", "CloudError.CloudNotAvailable", "CloudError.CloudSyncDisabled",
          "CloudError.CloudStorageFull", "MigrateData.Message"})
        texts.push_back(localized(key));
    for (const auto& text : texts)
        EXPECT_EQ(text.find("iCloud"), std::string::npos) << text;
    EXPECT_NE(localized("CloudError.CloudNotAvailable").find("cloud store"), std::string::npos);
}

TEST_F(SyncSettings, TheLastSyncLineReadsUnsyncedOrTheDateWithA24HourTime) {
    EXPECT_EQ(SyncSettingsVC::lastSyncText(), localized("Preferences.Unsynced.Title"));
    // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. The -1
    // for daylight saving lets mktime work it out for the local time zone, which keeps the hour at
    // 21 wherever the test runs.
    std::tm evening{};
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 11;
    evening.tm_mday = 29;
    evening.tm_hour = 21;
    evening.tm_min = 5;
    evening.tm_isdst = -1;
    const Date date(double(std::mktime(&evening)));
    SharedSettings::setLastCloudSyncDate(date);
    const auto text = SyncSettingsVC::lastSyncText();
    EXPECT_EQ(text, "Last sync: " + dateAndTimeString(date, " "));
    // A 12-hour clock would print 9:05 here, which the search for " 21:05" does not accept.
    EXPECT_NE(text.find(" 21:05"), std::string::npos) << text;
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lastSyncLabel.lock()->text(), text);
}

TEST_F(SyncSettings, SyncNowRunsThroughTheEnginesNotificationsAndRefreshesTheLastSync) {
    createZones();
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lastSyncLabel.lock()->text(), localized("Preferences.Unsynced.Title"));
    // The fetches are held before the button is pressed, or the sync could end before the running
    // state is seen.
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", "", ""});
    page->syncNowBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown(*page).running; }, 30));
    EXPECT_FALSE(shown(*page).enabled) << "a second sync-now waits for the first";
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !shown(*page).running; }, 60));
    EXPECT_TRUE(shown(*page).enabled);
    // The date is taken from the settings and not from the test's own clock, so the label is
    // compared with exactly the value that was stored.
    auto last = SharedSettings::lastCloudSyncDate();
    ASSERT_TRUE(last) << "both zones were fetched";
    EXPECT_EQ(page->lastSyncLabel.lock()->text(), "Last sync: " + dateAndTimeString(*last, " "));
}

// A sync that ends after the switch went off, or after the account went away, must not offer
// sync-now again: the button follows the page's state, not only the end of the sync.
TEST_F(SyncSettings, ASyncThatEndsAfterSyncWasTurnedOffOrTheAccountWentLeavesSyncNowDisabled) {
    createZones();
    struct Case {
        const char* name;
        // What happens while the sync is held. An assertion that fails inside one of these ends
        // the lambda only, and the loop goes on.
        std::function<void(SyncSettingsVC&)> meanwhile;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"switched off",
         [](SyncSettingsVC& page) {
             auto control = page.cloudEnableSwitch.lock();
             control->setOn(false);
             // Setting the switch in code does not run its action, so the event is sent by hand,
             // as a user's tap would cause it.
             control->sendActions(UIControlEvents::valueChanged);
             ASSERT_TRUE(MainLoop::runUntil([] { return !cloudSyncStored(); }, 30));
         },
         std::nullopt},
        {"account gone",
         [](SyncSettingsVC& page) {
             CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
             NotificationCenter::defaultCenter()->post(CKAccountChangedNotification);
             // The first status was applied when the page opened, so the second is the answer to
             // this notification.
             ASSERT_TRUE(MainLoop::runUntil([&] { return page.appliedAccountStatuses() == 2; }, 30));
         },
         localized("CloudError.CloudNotAvailable")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKTestHooks::reset();
        // Undoes the stored "off" that the first case leaves behind.
        setCloudSync(true);
        auto page = open();
        ASSERT_TRUE(page);
        CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", "", ""});
        page->syncNowBtn.lock()->sendActions(UIControlEvents::touchUpInside);
        ASSERT_TRUE(MainLoop::runUntil([&] { return shown(*page).running; }, 30));
        c.meanwhile(*page);
        CKTestHooks::releaseCompletions();
        ASSERT_TRUE(MainLoop::runUntil([&] { return !shown(*page).running; }, 60));
        // Runs what the end of the sync left queued, so that a late step that enabled the button
        // again would show in the check below.
        MainLoop::drain();
        EXPECT_EQ(describe(shown(*page)), describe({false, false, false, c.error}));
        ASSERT_TRUE(MainLoop::runUntil(engineIdle, 60));
        nav.reset();
        host.reset();
    }
}

TEST_F(SyncSettings, SyncNowWithSyncSwitchedOffElsewhereShowsTheEnginesReasonUntilTheNextTap) {
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(shown(*page).enabled);
    // Another device of the account switched sync off.
    setCloudSync(false);
    // The page has not heard of the change and its button is still enabled, so the refusal has to
    // come from the engine.
    page->syncNowAction();
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown(*page).error.has_value(); }, 30));
    EXPECT_EQ(shown(*page).error, localized("CloudError.CloudSyncDisabled"));
    EXPECT_FALSE(shown(*page).running);
    // The refused sync left no item counted as running.
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);

    setCloudSync(true);
    // Starts counting before the tap, so a quick finish cannot be missed.
    NotificationCounts notices({kCloudSyncFinished});
    page->syncNowAction();
    // Read without a turn of the main loop, so the row must have been hidden by the action itself
    // and not by the sync's result.
    EXPECT_EQ(shown(*page).error, std::nullopt) << "the next tap hides the row at once";
    // Also keeps the test from ending in the middle of the sync.
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kCloudSyncFinished) == 1; }, 30));
}

TEST_F(SyncSettings, TheSwitchTurnsSyncOffAndOnThroughTheEngineAndAFailedSwitchOnGoesBackOff) {
    createZones();
    auto page = open();
    ASSERT_TRUE(page);
    auto control = page->cloudEnableSwitch.lock();
    ASSERT_TRUE(control->isOn());
    control->setOn(false);
    control->sendActions(UIControlEvents::valueChanged);
    // No loop turn has passed since the event, so the button does not wait for the engine's
    // answer.
    EXPECT_FALSE(shown(*page).enabled) << "off disables sync-now at once";
    ASSERT_TRUE(MainLoop::runUntil([] { return !cloudSyncStored(); }, 30));

    control->setOn(true);
    control->sendActions(UIControlEvents::valueChanged);
    // The button comes back once the engine has enabled sync, so the stored switch and the
    // subscription can be checked straight after.
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown(*page).enabled; }, 30));
    EXPECT_TRUE(cloudSyncStored());
    EXPECT_TRUE(SyncEngine::shared().subscriptionCreated(RecordZone::mediaItem))
        << "enabling made the subscriptions";

    // The account went away without the page hearing of it: switching on fails and goes back.
    control->setOn(false);
    control->sendActions(UIControlEvents::valueChanged);
    // Changes the answer without posting the account notification, so the page still believes the
    // account is there and lets the switch go on.
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    control->setOn(true);
    control->sendActions(UIControlEvents::valueChanged);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown(*page).error.has_value(); }, 30));
    EXPECT_EQ(describe(shown(*page)),
              describe({false, false, false, localized("CloudError.CloudNotAvailable")}));
    EXPECT_FALSE(cloudSyncStored()) << "the failed switch-on stored nothing";
}

TEST_F(SyncSettings, AnAccountChangeAsksForTheStatusAgain) {
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_EQ(describe(shown(*page)), describe({true, true, false, std::nullopt}));
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    // The system posts it from a queue of its own.
    std::thread([] { NotificationCenter::defaultCenter()->post(CKAccountChangedNotification); }).join();
    // The posting thread has already been joined, so what is left to wait for is the page's own
    // request and its answer on the main loop.
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->appliedAccountStatuses() == 2; }, 30));
    EXPECT_EQ(describe(shown(*page)),
              describe({false, false, false, localized("CloudError.CloudNotAvailable")}));
    EXPECT_EQ(page->accountStatus, int(CKAccountStatus::noAccount));

    // Available again: the switch follows the setting, the row stays until the next sync-now.
    CKTestHooks::setAccountStatus(std::nullopt);
    NotificationCenter::defaultCenter()->post(CKAccountChangedNotification);
    // The count is exact: one status from opening the page and one for each of the two
    // notifications.
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->appliedAccountStatuses() == 3; }, 30));
    EXPECT_EQ(describe(shown(*page)),
              describe({true, true, false, localized("CloudError.CloudNotAvailable")}));
}

TEST_F(SyncSettings, TheTraktSectionSwapsRowsOnSignInAndSignOutWithTheAvatarDrawnRound) {
    TraktClient::shared().configure(traktConfiguration(trakt));
    // The arguments are blue, green and red, so the picture is mostly red. The pixel checks below
    // rely on these values: red 0xE0 and blue 0x20.
    trakt.setAvatar(png(0x20, 0x40, 0xE0));
    trakt.setProfile(profile("Ada", true));
    auto page = open();
    ASSERT_TRUE(page);
    // Both Trakt rows are always present in the static section; the table is told of one, and the
    // cell it gets changes with the sign-in.
    auto& trakts = page->staticSections.at(SyncSettingsVC::traktSection).rows;
    EXPECT_EQ(page->numberOfRowsInSection(*page->tableView(), SyncSettingsVC::traktSection), 1);
    EXPECT_EQ(traktCell(*page), trakts.at(SyncSettingsVC::signInRow));
    EXPECT_EQ(traktHeight(*page), 50);
    page->didSelectRowAt(*page->tableView(), IndexPath::forRow(0, SyncSettingsVC::traktSection));
    ASSERT_EQ(opened.size(), 1u) << "signed out, the row opens the sign-in page";
    // rfind with position 0 can match at the start alone, so a result of 0 means the address
    // begins with this text.
    EXPECT_EQ(opened[0].rfind(TraktClient::shared().configuration().authorizeURL + "?response_type=code", 0),
              0u);
    EXPECT_NE(opened[0].find("client_id=lumora-test-client"), std::string::npos);
    EXPECT_TRUE(trakt.http().requests("/users/me").empty()) << "no profile is asked for while signed out";

    // The sign-in ends outside the page; the notification brings it up to date.
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    // The helper signs the client in directly, so the notification that the page listens for is
    // posted here.
    NotificationCenter::defaultCenter()->post(TraktSignedIn);
    // The load count rises after the profile has answered and its picture has arrived, so one wait
    // covers both requests.
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->avatarLoads() == 1; }, 30));
    settle();
    EXPECT_EQ(trakt.http().requests("/users/me").back().query, "extended=full");
    EXPECT_EQ(traktCell(*page), trakts.at(SyncSettingsVC::signedInRow));
    // The check above asks the page as data source; this one asks the table what it has on
    // display, which differs until the section is reloaded.
    EXPECT_EQ(page->tableView()->cellForRow(IndexPath::forRow(0, SyncSettingsVC::traktSection)),
              trakts.at(SyncSettingsVC::signedInRow))
        << "the table shows the user row after its reload";
    EXPECT_EQ(traktHeight(*page), 68);
    EXPECT_EQ(page->traktUsernameLabel.lock()->text(), "Ada");
    ASSERT_TRUE(page->traktUser);
    EXPECT_EQ(page->traktUser->name, "Ada");
    auto avatar = page->traktUserImgView.lock()->image();
    ASSERT_TRUE(avatar);
    // A template image would be drawn in the tint colour and lose its own colours.
    EXPECT_EQ(avatar->renderingMode(), UIImage::RenderingMode::alwaysOriginal);
    EXPECT_DOUBLE_EQ(avatar->size().width, 30);
    EXPECT_DOUBLE_EQ(avatar->scale(), host->scene()->scale()) << "drawn at the screen's scale";
    // The size is in points and the pixels follow the scale: 30 points at scale 2 make 60 pixels.
    // The corner then lies about 42 pixels from the centre, outside the circle's radius of 30, and
    // so must be transparent.
    const int side = avatar->pixelWidth();
    EXPECT_EQ(avatar->pixel(0, 0)->alpha, 0) << "round: the corners are clear";
    EXPECT_EQ(avatar->pixel(side - 1, side - 1)->alpha, 0);
    auto centre = avatar->pixel(side / 2, side / 2);
    EXPECT_NEAR(centre->alpha, 1, 0.02);
    EXPECT_NEAR(centre->red, 0xE0 / 255.0, 0.03);
    EXPECT_NEAR(centre->blue, 0x20 / 255.0, 0.03);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("sync-settings-trakt-signed-in")).has_value());

    // The user row opens the account card, whose log-out swaps the row back at once.
    page->didSelectRowAt(*page->tableView(), IndexPath::forRow(0, SyncSettingsVC::traktSection));
    settle();
    auto card = shownCard(*host->window());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->userNameLabel.lock()->text(), "Ada");
    card->logoutBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    // The log-out is handled on the main loop; after the drain the row must have changed without
    // any answer from the server.
    MainLoop::drain();
    settle();
    EXPECT_FALSE(TraktClient::shared().isSignedIn());
    EXPECT_FALSE(page->traktUser);
    EXPECT_EQ(traktCell(*page), trakts.at(SyncSettingsVC::signInRow));
    EXPECT_EQ(page->tableView()->cellForRow(IndexPath::forRow(0, SyncSettingsVC::traktSection)),
              trakts.at(SyncSettingsVC::signInRow));
    EXPECT_EQ(traktHeight(*page), 50);
}

TEST_F(SyncSettings, TheUserRowBeforeTheProfileShowsOnlyAHandedOverUser) {
    trakt.setProfile(profile("Ada", false));
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    // The profile request gets no answer, so a name on the card can come only from the user handed
    // over.
    trakt.stall("/users/me");
    for (bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over by the settings screen" : "no user yet");
        auto board = UIStoryboard::named("Settings");
        // The page is built by hand and not with open, because the user has to be set before the
        // page loads.
        auto page =
            std::dynamic_pointer_cast<SyncSettingsVC>(board->instantiateViewController("SyncSettingsVC"));
        ASSERT_TRUE(page);
        if (handedOver) page->traktUser = TraktUserProfile{"lumora-user", "Handed", std::nullopt};
        if (!host) host = std::make_unique<HeadlessHost>();
        nav = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(nav);
        nav->pushViewController(page, false);
        settle();
        page->didSelectRowAt(*page->tableView(), IndexPath::forRow(0, SyncSettingsVC::traktSection));
        settle();
        auto card = shownCard(*host->window());
        // With no user known, the tap must open nothing.
        EXPECT_EQ(card != nullptr, handedOver);
        if (card) {
            EXPECT_EQ(card->userNameLabel.lock()->text(), "Handed");
            // The window is kept between the turns of this loop, and a card left in it would be
            // found by the next search.
            card->removeFromSuperview();
        }
    }
}

TEST_F(SyncSettings, AFailedOrImagelessProfileAndABadAvatarLeaveTheRowAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string expectedName;
        const char* logged; // in the error log, or nullptr
    };
    // The name and the picture fail separately. A refused profile leaves both as they were, while
    // the other three cases still show "Ada" over the placeholder. Only the missing picture is
    // expected to write to the error log.
    const Case cases[] = {
        {"profile refused",
         [this] {
             trakt.setProfile(profile("Ada", true));
             trakt.failWith("/users/me", 500);
         },
         "", nullptr},
        {"no images", [this] { trakt.setProfile(profile("Ada", false)); }, "Ada", nullptr},
        {"avatar missing",
         [this] {
             trakt.setProfile(profile("Ada", true));
             trakt.http().route("/avatar.png", HttpFake::Response::withStatus(404));
         },
         "Ada", "Error: "},
        {"avatar address unusable",
         [this] {
             trakt.setProfile(
                 {{"username", "u"}, {"name", "Ada"}, {"images", {{"avatar", {{"full", "::"}}}}}});
         },
         "Ada", nullptr},
    };
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    const auto placeholder = UIImage::systemImage("person.crop.circle");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lifts the failure that the first case put on the profile address.
        trakt.heal("/users/me");
        c.arrange();
        auto log = captureLog();
        // The fake keeps its requests across the cases, so the count before the page opens is what
        // a new request is measured against.
        const size_t asked = trakt.http().requests("/users/me").size();
        auto page = open();
        ASSERT_TRUE(page);
        ASSERT_TRUE(
            MainLoop::runUntil([&] { return trakt.http().requests("/users/me").size() > asked; }, 30));
        // Each outcome has its own last sign to wait for: the log line when the picture fails,
        // otherwise the name. A refused profile changes nothing visible, so that case relies on
        // the request above and the drain below.
        if (c.logged) {
            ASSERT_TRUE(MainLoop::runUntil([&] { return !linesWith(*log, c.logged).empty(); }, 30));
        } else if (!c.expectedName.empty()) {
            ASSERT_TRUE(MainLoop::runUntil(
                [&] { return page->traktUsernameLabel.lock()->text() == c.expectedName; }, 30));
        }
        MainLoop::drain();
        EXPECT_EQ(page->traktUsernameLabel.lock()->text(), c.expectedName);
        EXPECT_EQ(page->traktUserImgView.lock()->image(), placeholder) << "the storyboard's avatar stays";
        // Counts pictures that were put in place, not attempts, so a failed download leaves it at
        // 0.
        EXPECT_EQ(page->avatarLoads(), 0);
        nav.reset();
        host.reset();
    }
}

// The avatar's address is the server's word: a file of this device is never read for it. The
// downloader answers on one serial queue, so a file read asked for first would land first.
TEST_F(SyncSettings, AnAvatarAddressOnThisDeviceIsNeverRead) {
    const std::string file =
        FileManager::defaultManager().temporaryDirectory() + "/avatar-" + UUID().uuidString() + ".png";
    // The file is pure red and the web picture pure blue, so the colour alone tells which one was
    // shown.
    std::ofstream(file, std::ios::binary) << png(0, 0, 0xFF);
    trakt.setAvatar(png(0xFF, 0, 0));
    // The profile has no picture, so the page starts no avatar load of its own and the two calls
    // below are the only ones.
    trakt.setProfile(profile("Ada", false));
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    auto page = open();
    ASSERT_TRUE(page);
    page->loadTraktAvatar("file://" + file);
    page->loadTraktAvatar(trakt.baseURL() + "/avatar.png?for=" + UUID().uuidString());
    // The file was asked for first, so if it were read the first load would already show red.
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->avatarLoads() >= 1; }, 30));
    auto avatar = page->traktUserImgView.lock()->image();
    auto centre = avatar->pixel(avatar->pixelWidth() / 2, avatar->pixelHeight() / 2);
    EXPECT_NEAR(centre->blue, 1, 0.03) << "the web avatar, not the file";
    EXPECT_NEAR(centre->red, 0, 0.03);
    std::filesystem::remove(file);
}

TEST_F(SyncSettings, TheAvatarHostGetsNoMediaServersToken) {
    // A media server on another loopback port, whose token the shared downloader adds for it.
    HttpFake server;
    server.route("/Items/1/Images/Primary", HttpFake::Response::bytes(png(1, 2, 3), "image/png"));
    KFEmbyHeaderPlugin::registerServer(*URL::string(server.baseURL()), "server-secret",
                                       "MediaBrowser Token=\"server-secret\"");
    // The plugin's entry is shared by the whole process, so it is removed even when an assertion
    // ends the test early. The address is a copy and does not depend on the server object.
    struct Forget {
        std::string address;
        ~Forget() {
            KFEmbyHeaderPlugin::installed()->setEntry(*URL::string(address), std::nullopt, std::nullopt);
        }
    } forget{server.baseURL()};
    // 0 while waiting, 1 for success and 2 for failure, so the wait below also ends when the
    // download fails. It is atomic so that the callback may set it from another thread.
    std::atomic<int> served{0};
    ImageDownloader::shared().downloadImage(*URL::string(server.baseURL() + "/Items/1/Images/Primary"),
                                            [&](Result<Data> result) { served = result.ok() ? 1 : 2; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return served != 0; }, 30));
    // Proves that the token is really being added; without this, its absence on the avatar request
    // would show nothing.
    ASSERT_EQ(server.requests("/Items/1/Images/Primary").back().header("X-Emby-Token"), "server-secret")
        << "the modifier is in place for the server's own origin";

    trakt.setAvatar(png(0x20, 0x40, 0xE0));
    trakt.setProfile(profile("Ada", true));
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->avatarLoads() == 1; }, 30));
    auto avatar = trakt.http().requests("/avatar.png");
    ASSERT_EQ(avatar.size(), 1u);
    // The last two names cover Trakt's own credentials, which the avatar's host must not receive
    // either.
    for (const char* header : {"X-Emby-Token", "X-Emby-Authorization", "Authorization", "trakt-api-key"})
        EXPECT_EQ(avatar.back().header(header), "") << header;
}

// The page in the desktop window as a person uses it: the switch clicked off, turned on again
// with the arrow and the space bar, sync-now clicked and followed to its end, the Trakt row
// reached with the arrows and opened with the space bar, and Escape back to the settings root.
TEST_F(SyncSettings, TheSwitchSyncNowAndTheTraktRowWithTheMouseAndKeys) {
    using namespace desktop;
    createZones();
    TraktClient::shared().configure(traktConfiguration(trakt));
    Window window(30);
    auto tab = SettingsNC::make();
    // The fixture shares the controller and releases it in TearDown. The host stays empty here, so
    // the loop is turned with the window's pump, as settle needs the host.
    nav = tab;
    ASSERT_EQ(window.open({390, 844}, tab), std::nullopt);
    // Called here because this test reaches the page through the settings root and not through
    // open, which would have done it.
    recordOpens();
    auto root = std::dynamic_pointer_cast<SettingsVC>(tab->topViewController());
    ASSERT_TRUE(root);
    ASSERT_TRUE(window.pump([&] { return root->isVisible(); }));
    std::shared_ptr<UITableViewCell> syncRow;
    // The row is found by the segue attached to its cell, so the test does not depend on the row's
    // position in the list.
    for (const auto& section : root->staticSections)
        for (const auto& row : section.rows)
            if (auto segue = root->segues.find(row.get());
                segue != root->segues.end() && segue->second.identifier == "sync")
                syncRow = row;
    ASSERT_TRUE(syncRow);
    click(window.centre(*syncRow));
    std::shared_ptr<SyncSettingsVC> page;
    ASSERT_TRUE(window.pump([&] {
        page = std::dynamic_pointer_cast<SyncSettingsVC>(tab->topViewController());
        // Being first responder matters as much as being visible: the arrow and space keys below
        // go to the first responder.
        return page && page->isVisible() && page->isFirstResponder() && page->appliedAccountStatuses() >= 1;
    }));
    auto control = page->cloudEnableSwitch.lock();
    auto syncNow = page->syncNowBtn.lock();
    ASSERT_TRUE(control->isOn());

    click(window.centre(*control));
    // Waits for the store as well as the page, so the switch-off is complete before the keys turn
    // sync on again.
    ASSERT_TRUE(window.pump([&] { return !control->isOn() && !syncNow->isEnabled() && !cloudSyncStored(); }));

    key(SDLK_DOWN); // the switch row
    key(SDLK_SPACE);
    ASSERT_TRUE(window.pump([&] { return control->isOn() && syncNow->isEnabled() && cloudSyncStored(); }));

    // Held so that the running state lasts long enough for the pump to see it.
    CKTestHooks::holdCompletions({"CKFetchRecordZoneChangesOperation", "", ""});
    click(window.centre(*syncNow));
    ASSERT_TRUE(
        window.pump([&] { return page->syncIndicator.lock()->isAnimating() && !syncNow->isEnabled(); }));
    CKTestHooks::releaseCompletions();
    ASSERT_TRUE(
        window.pump([&] { return !page->syncIndicator.lock()->isAnimating() && syncNow->isEnabled(); }));
    ASSERT_TRUE(SharedSettings::lastCloudSyncDate());
    EXPECT_EQ(page->lastSyncLabel.lock()->text(), SyncSettingsVC::lastSyncText());

    // The highlight is still on the switch row from the first arrow press, so two more presses
    // reach the Trakt row.
    key(SDLK_DOWN); // the sync-now row
    key(SDLK_DOWN); // the Trakt row
    key(SDLK_SPACE);
    // The client is signed out, so opening the row asks for the sign-in address and shows no
    // account card.
    ASSERT_TRUE(window.pump([&] { return opened.size() == 1; }));
    EXPECT_NE(opened[0].find("client_id=lumora-test-client"), std::string::npos);

    key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([&] { return tab->topViewController() == root && root->isVisible(); }));
}

} // namespace
