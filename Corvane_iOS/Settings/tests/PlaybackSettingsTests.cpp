// The playback screen: fresh defaults, the interval menus with a stored value that is no
// interval, the layout per engine (and the engine default per build channel), and the cache
// controls reaching a running classic player (real libmpv) at once and a new one at its start.
#include "Corvane_iOS/Settings/DeviceFeatures.h"
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Settings/PlaybackSettingsVC.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIApplication.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Opens the playback settings screen on prepared defaults and checks its controls, the values they
// store and the options of a running player. Defaults have to be written before push(), because
// the screen shows what it finds when it opens. ClassicPlayer and Channel each change something
// process-wide, the application's delegate or an environment variable, and put it back at the end
// of their scope, so their place in a test decides what the screen or player sees. The small
// formatter here builds the expected duration text from the localized format.
std::string minutes(int n) {
    char text[64];
    std::snprintf(text, sizeof text, localized("Preferences.Playback.CacheDuration.Format").c_str(), n);
    return text;
}

// A classic player (headless libmpv) associated with the app delegate, as an open player is.
struct ClassicPlayer {
    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
    // Member initialisers run before the constructor's body, so this still catches the delegate
    // that was set before the player replaced it.
    std::shared_ptr<UIApplicationDelegate> previous = UIApplication::shared().delegate;
    std::shared_ptr<MPVPlayerManager> manager;
    ClassicPlayer() {
        UIApplication::shared().delegate = app;
        manager = MPVPlayerManager::make(MetalRenderView::make({{0, 0}, {844, 390}}));
        // Sends mpv's audio to its null output, so the test needs no sound device.
        manager->mpvManager->setString("ao", "null");
        // Completes the chain from the application over its delegate to this player, by which code
        // outside can find the player that is open.
        app->associatedPlayerManager = manager;
    }
    // The destructor's body runs before the members are released, so the old delegate is back
    // before app and manager go.
    ~ClassicPlayer() { UIApplication::shared().delegate = previous; }
    MPVManager& mpv() { return *manager->mpvManager; }
};

// The build channel: a store receipt named as the test channel's, or none.
class Channel {
public:
    explicit Channel(bool testChannel) {
        // The value is copied into a string at once, because the pointer from getenv may no longer
        // hold once the variable is changed below.
        if (const char* was = std::getenv("LUMORA_STORE_RECEIPT")) previous_ = was;
        if (!testChannel) {
            unsetenv("LUMORA_STORE_RECEIPT");
            return;
        }
        // The process id keeps test processes that run side by side from sharing, or removing,
        // each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("settings-receipt-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the variable points to it.
        std::ofstream(dir_ / "sandboxReceipt") << "receipt";
        setenv("LUMORA_STORE_RECEIPT", (dir_ / "sandboxReceipt").c_str(), 1);
    }
    ~Channel() {
        if (previous_) setenv("LUMORA_STORE_RECEIPT", previous_->c_str(), 1);
        else unsetenv("LUMORA_STORE_RECEIPT");
        // dir_ stays empty when no receipt was made, and then there is nothing to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

private:
    std::optional<std::string> previous_;
    std::filesystem::path dir_;
};

} // namespace

using PlaybackSettings = SettingsScreenTest;

// The engine is fixed to the classic one, since its default depends on the build channel. All
// other values are left for the screen to fill in.
TEST_F(PlaybackSettings, FreshInstallShowsTheDefaults) {
    CXDefaults::set(false, "use2_0Core");
    auto screen = push<PlaybackSettingsVC>("PlaybackSettingsVC");
    ASSERT_TRUE(screen);
    const auto ten = ::title(PlaybackJumpInterval::interval_10s);
    EXPECT_EQ(screen->fastForwardIntervalBtn.lock()->title(UIControlState::normal), ten);
    EXPECT_EQ(screen->rewindIntervalBtn.lock()->title(UIControlState::normal), ten);
    EXPECT_EQ(marked(*screen->fastForwardIntervalBtn.lock()), std::vector<std::string>{ten});
    EXPECT_EQ(screen->cloudVideoBtn.lock()->title(UIControlState::normal),
              localized("CloudDrive.DefaultResolution.Original"));
    EXPECT_EQ(screen->resumePlayBtn.lock()->title(UIControlState::normal), localized("ResumePlaySetType.Resume"));
    for (auto& on : {screen->playContinuouslySwitch, screen->rememberSpeedSwitch})
        EXPECT_TRUE(on.lock()->isOn()) << on.lock()->accessibilityIdentifier;
    // On by default, but this machine has no hardware decoding and no vibration: shown off.
    for (auto& absent : {screen->hardwareAccelerateSwitch, screen->enableVibrationFeedbackSwitch}) {
        EXPECT_FALSE(absent.lock()->isOn()) << absent.lock()->accessibilityIdentifier;
        EXPECT_FALSE(absent.lock()->isEnabled()) << absent.lock()->accessibilityIdentifier;
    }
    // The function gives a reason when mobile data is lacking, so the switch is expected on
    // exactly when there is no reason. The test thus holds on machines of both kinds.
    EXPECT_EQ(screen->cellularAlertSwitch.lock()->isOn(), !DeviceFeatures::whyNoMobileData());
    for (auto& off : {screen->autoSkipTimeSwitch, screen->playInBGSwitch, screen->cacheToDiskSwitch,
                      screen->autoDeinterlanceSwitch})
        EXPECT_FALSE(off.lock()->isOn()) << off.lock()->accessibilityIdentifier;
    EXPECT_EQ(screen->cacheSizeLabel.lock()->text(), "150M");
    EXPECT_EQ(screen->cacheSizeStepper.lock()->value(), 150);
    EXPECT_EQ(screen->cacheDurationLabel.lock()->text(), minutes(60));
    // The stepper counts seconds while the label shows minutes: 3600 / 60 gives the 60 expected
    // above. The size stepper and its label share one unit, 150 for 150M.
    EXPECT_EQ(screen->cacheDurationStepper.lock()->value(), 3600);
}

// Neither 7 nor 5 is a known choice, and the two menus differ in how they take it: the interval
// button keeps its storyboard title with no item marked, while the resume button shows its
// default.
TEST_F(PlaybackSettings, MenusStoreTheirChoiceAndAnUnknownIntervalMarksNothing) {
    CXDefaults::set(int64_t(7), "DefaultJumpInterval");
    CXDefaults::set(int64_t(5), "resumePlaySetType");
    auto screen = push<PlaybackSettingsVC>("PlaybackSettingsVC");
    ASSERT_TRUE(screen);
    auto forward = screen->fastForwardIntervalBtn.lock();
    EXPECT_EQ(forward->title(UIControlState::normal), ::title(PlaybackJumpInterval::interval_10s))
        << "the storyboard's title stays";
    EXPECT_TRUE(marked(*forward).empty());
    // An unknown stored value must not shorten the menu: all eight intervals can still be chosen.
    EXPECT_EQ(titles(*forward).size(), 8u);
    EXPECT_EQ(screen->resumePlayBtn.lock()->title(UIControlState::normal), localized("ResumePlaySetType.Resume"));

    choose(*forward, ::title(PlaybackJumpInterval::interval_30s));
    EXPECT_EQ(CXDefaults::optionalInteger("DefaultJumpInterval"), 30);
    EXPECT_EQ(forward->title(UIControlState::normal), ::title(PlaybackJumpInterval::interval_30s));
    EXPECT_EQ(marked(*forward), std::vector<std::string>{::title(PlaybackJumpInterval::interval_30s)});
    EXPECT_FALSE(CXDefaults::object("DefaultRewindJumpInterval")) << "the rewind key is its own";

    choose(*screen->cloudVideoBtn.lock(), localized("CloudDrive.DefaultResolution.HighResolution"));
    EXPECT_EQ(CXDefaults::optionalInteger("defaultCloudDrivePlaybackType"), 0);
    choose(*screen->resumePlayBtn.lock(), localized("ResumePlaySetType.Ask"));
    // The choice is stored as 0, so it is read as an optional, which tells a stored 0 from a key
    // that was never written.
    EXPECT_EQ(CXDefaults::optionalInteger("resumePlaySetType"), 0);
    EXPECT_EQ(screen->resumePlayBtn.lock()->title(UIControlState::normal), localized("ResumePlaySetType.Ask"));

    // The classic player's own switches go through its settings' keys; hardware decoding,
    // which this machine lacks, takes no tap.
    host->tap(*screen->hardwareAccelerateSwitch.lock());
    EXPECT_FALSE(CXDefaults::object("enableHardwareAccelerationMPV"));
    EXPECT_TRUE(host->tap(*screen->autoDeinterlanceSwitch.lock()));
    EXPECT_EQ(CXDefaults::object("enableAutoDeinterlanceMPV"), std::optional<PropertyListValue>(true));
}

// A stored engine wins over the channel, as the first two cases show by pairing each value with
// the opposite channel default. With nothing stored, the test channel gets the new core and the
// store build the classic engine.
TEST_F(PlaybackSettings, EachEngineShowsItsRowsSectionsAndFooters) {
    struct Case {
        std::optional<bool> stored;
        bool testChannel;
        bool core;
    };
    for (const auto& c : {Case{true, false, true}, Case{false, true, false}, Case{std::nullopt, true, true},
                          Case{std::nullopt, false, false}}) {
        // The channel is set up before the screen opens and lasts for the round, so an engine
        // default read at any point in it sees the same receipt.
        Channel channel(c.testChannel);
        if (c.stored) CXDefaults::set(*c.stored, "use2_0Core");
        else CXDefaults::set(std::nullopt, "use2_0Core");
        auto screen = push<PlaybackSettingsVC>("PlaybackSettingsVC");
        ASSERT_TRUE(screen);
        auto table = screen->tableView();
        const std::string label = std::string(c.core ? "core" : "mpv") + (c.testChannel ? " test channel" : " store");
        if (c.core) {
            // Rows 6 and 9 are collapsed and not removed: the first section counts 11 rows with
            // both engines, so the index paths of the other rows stay the same. Sections 1 and 2
            // lose their rows altogether.
            EXPECT_EQ(rowCounts(*screen), (std::vector<int>{11, 0, 0})) << label;
            EXPECT_EQ(collapsedRows(*screen),
                      (std::vector<IndexPath>{IndexPath::forRow(6, 0), IndexPath::forRow(9, 0)})) << label;
            EXPECT_TRUE(screen->staticCell(IndexPath::forRow(6, 0))->isHidden());
            EXPECT_FALSE(screen->titleForFooterInSection(*table, 1));
            EXPECT_FALSE(screen->titleForFooterInSection(*table, 2));
            EXPECT_EQ(screen->playInBackgroundLabel.lock()->text(),
                      localized("Preferences.Playback.PlaybackControl.AutoPip"));
        } else {
            EXPECT_EQ(rowCounts(*screen), (std::vector<int>{11, 1, 3})) << label;
            EXPECT_TRUE(collapsedRows(*screen).empty()) << label;
            EXPECT_EQ(screen->titleForFooterInSection(*table, 1), localized("Preferences.Playback.AutoDeinterlance.Tips"));
            EXPECT_EQ(screen->titleForFooterInSection(*table, 2), localized("Preferences.Playback.Cache.Tips"));
            EXPECT_EQ(screen->playInBackgroundLabel.lock()->text(),
                      localized("Preferences.Playback.PlaybackControl.PlayInBackground"));
            // The checks above ask the screen for its footer text. This one reads the label in the
            // table, so it also shows that the text arrived there.
            EXPECT_EQ(table->footerLabel(2)->text(), localized("Preferences.Playback.Cache.Tips")) << "laid out";
        }
        // The window goes with its screen before the next case changes the engine, so nothing
        // opened under the old setting is left.
        host.reset();
    }
}

TEST_F(PlaybackSettings, CacheControlsReachARunningClassicPlayerAndTheNextOne) {
    CXDefaults::set(false, "use2_0Core");
    CXDefaults::set(int64_t(0), "MpvCacheMiB");
    auto screen = push<PlaybackSettingsVC>("PlaybackSettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->cacheSizeLabel.lock()->text(), "150M") << "a stored 0 shows the default";
    {
        ClassicPlayer player;
        auto duration = screen->cacheDurationStepper.lock();
        // Seventy steps are more than lie between the default and the minimum, so the stepper has
        // to stop at the limit. The 29 steps up then start from a known value and end at 1800 s.
        for (int i = 0; i < 70; ++i) duration->decrement();
        EXPECT_EQ(duration->value(), PlaybackSettingsVC::kCacheSecondsMin);
        for (int i = 0; i < 29; ++i) duration->increment();
        // The stored number is in thousandths of a second: 1800 s become 1800000. The stepper and
        // the player's option both work in whole seconds.
        EXPECT_EQ(CXDefaults::optionalInteger("MpvCacheSeconds"), 1800000);
        EXPECT_EQ(screen->cacheDurationLabel.lock()->text(), minutes(30));
        EXPECT_EQ(player.mpv().getInt("cache-secs"), 1800);

        screen->cacheSizeStepper.lock()->increment();
        // One step adds 50 to the 150 shown, although the stored value was 0: the control starts
        // from the displayed default. The player takes bytes, so 200 becomes 200 * 1024 * 1024 =
        // 209715200.
        EXPECT_EQ(CXDefaults::optionalInteger("MpvCacheMiB"), 200);
        EXPECT_EQ(screen->cacheSizeLabel.lock()->text(), "200M");
        EXPECT_EQ(player.mpv().getInt("demuxer-max-bytes"), 200 * 1024 * 1024);

        // The cache rows lie below the first section's: scrolled into view first.
        auto table = screen->tableView();
        // The furthest offset is the content height less the visible height, so 900 points of
        // content in a table 700 high scroll by 200. The lower bound of 0 covers content that
        // fits.
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        host->drain();
        EXPECT_TRUE(host->tap(*screen->cacheToDiskSwitch.lock()));
        EXPECT_EQ(player.mpv().getString("cache-on-disk"), "yes");
        EXPECT_TRUE(CXDefaults::boolForKey("MpvCacheInDir", false));
    }
    // A player started afterwards takes the stored values.
    ClassicPlayer next;
    EXPECT_EQ(next.mpv().getInt("cache-secs"), 1800);
    EXPECT_EQ(next.mpv().getInt("demuxer-max-bytes"), 200 * 1024 * 1024);
    leaveAndReturn();
    // The stored 1800000 must come back as 1800 when the screen appears again, which checks the
    // conversion in the reading direction.
    EXPECT_EQ(screen->cacheDurationStepper.lock()->value(), 1800);
}

TEST_F(PlaybackSettings, ScreenshotsLightAndDarkWithEachEngine) {
    for (bool core : {false, true})
        for (bool dark : {false, true}) {
            CXDefaults::set(core, "use2_0Core");
            auto screen = push<PlaybackSettingsVC>("PlaybackSettingsVC");
            ASSERT_TRUE(screen);
            host->setDarkAppearance(dark);
            // The appearance changes after the screen is up, so the picture waits for it to
            // settle. saveSnapshot returns a value only on failure, hence the check for none.
            settle();
            const std::string name = std::string("settings-playback-") + (core ? "core" : "mpv") + (dark ? "-dark" : "-light");
            ASSERT_FALSE(host->saveSnapshot(screenshotPath(name)).has_value());
            host.reset();
        }
}
