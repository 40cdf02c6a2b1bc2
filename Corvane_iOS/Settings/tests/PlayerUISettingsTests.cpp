// The player-screen settings: fresh defaults in the menus and switches, a choice stored and
// marked in the next menu, a stored number that is no case, and the rows collapsed per engine
// and on a tablet.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/PlayerUISettingsVC.h"

using PlayerUISettings = SettingsScreenTest;

// Checks the player-screen settings by opening the screen on prepared defaults and comparing its
// menus, switches and rows with what is stored. Defaults are written first and the screen is
// pushed afterwards; menu choices and taps then go the other way, from the control into the
// defaults. The tests that go through several engines or devices drop the host after each round,
// so every screen starts in a window of its own.
TEST_F(PlayerUISettings, FreshInstallMarksTheDefaults) {
    auto screen = push<PlayerUISettingsVC>("PlayerUISettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_EQ(marked(*screen->autoHideBtn.lock()), std::vector<std::string>{::title(PlaybackAutoHideInterval::interval_5s)});
    EXPECT_EQ(marked(*screen->progressTimeBtn.lock()), std::vector<std::string>{localized("Preferences.Playback.UI.Duration")});
    EXPECT_EQ(marked(*screen->longPressSpeedBtn.lock()), std::vector<std::string>{"2x"});
    EXPECT_EQ(titles(*screen->longPressSpeedBtn.lock()), (std::vector<std::string>{"2x", "3x", "4x", "6x", "8x"}));
    for (auto& on : {screen->showCapturesSwitch, screen->backgroundSwitch, screen->doubleTapJumpSwitch,
                     screen->defaultLandscapeDisplaySwitch})
        EXPECT_TRUE(on.lock()->isOn()) << on.lock()->accessibilityIdentifier;
    for (auto& off : {screen->progressThumbnailSwitch, screen->independentBrightnessSwitch})
        EXPECT_FALSE(off.lock()->isOn()) << off.lock()->accessibilityIdentifier;
}

// Two kinds of odd value are told apart. The integer 4 is read but matches no auto-hide choice, so
// nothing is marked; the real 2.5 is not taken as an integer at all, so the speed falls back to
// 2x.
TEST_F(PlayerUISettings, ChoicesAreStoredAndUnknownNumbersMarkNothing) {
    CXDefaults::set(int64_t(4), "defaultAutoHideInterval");
    CXDefaults::set(2.5, "LongPressSpeed");
    auto screen = push<PlayerUISettingsVC>("PlayerUISettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(marked(*screen->autoHideBtn.lock()).empty());
    EXPECT_EQ(marked(*screen->longPressSpeedBtn.lock()), std::vector<std::string>{"2x"}) << "a real reads as the default";

    auto longPress = screen->longPressSpeedBtn.lock();
    choose(*longPress, "8x");
    // The choice overwrites the real number with the integer 8, which the menu can then find and
    // mark.
    EXPECT_EQ(CXDefaults::optionalInteger("LongPressSpeed"), 8);
    EXPECT_EQ(marked(*longPress), std::vector<std::string>{"8x"});
    EXPECT_EQ(longPress->title(UIControlState::normal), "8x");
    choose(*screen->progressTimeBtn.lock(), localized("Preferences.Playback.UI.RemainingTime"));
    EXPECT_EQ(CXDefaults::optionalInteger("progressBarTimeType"), 1);
    choose(*screen->autoHideBtn.lock(), ::title(PlaybackAutoHideInterval::interval_10s));
    EXPECT_EQ(CXDefaults::optionalInteger("defaultAutoHideInterval"), 10);

    EXPECT_TRUE(host->tap(*screen->showCapturesSwitch.lock()));
    // The switch starts on, so one tap must write an explicit false. Reading the raw object tells
    // that from a key that is still absent.
    EXPECT_EQ(CXDefaults::object("showCaptureButtons"), std::optional<PropertyListValue>(false));
}

TEST_F(PlayerUISettings, RowsCollapsePerEngineAndOnATablet) {
    struct Case {
        bool core, tablet;
        std::vector<int> rows;
        std::vector<IndexPath> collapsed;
        bool footer;
    };
    // The first section counts 8 rows in every case, and hidden ones are collapsed in place. The
    // new core collapses rows 4 and 6, the classic engine row 7, and a tablet adds row 5 to
    // either. The second section has its row and footer only with the classic engine.
    const Case cases[] = {
        {true, false, {8, 0}, {IndexPath::forRow(4, 0), IndexPath::forRow(6, 0)}, false},
        {false, false, {8, 1}, {IndexPath::forRow(7, 0)}, true},
        {true, true, {8, 0}, {IndexPath::forRow(4, 0), IndexPath::forRow(5, 0), IndexPath::forRow(6, 0)}, false},
        {false, true, {8, 1}, {IndexPath::forRow(5, 0), IndexPath::forRow(7, 0)}, true},
    };
    for (const auto& c : cases) {
        CXDefaults::set(c.core, "use2_0Core");
        // The host is replaced before the push, so the screen loads with the right device idiom
        // and window size from the start.
        host = c.tablet ? std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1180, 820})
                        : std::make_unique<HeadlessHost>();
        auto screen = push<PlayerUISettingsVC>("PlayerUISettingsVC");
        ASSERT_TRUE(screen);
        const std::string label = std::string(c.core ? "core" : "mpv") + (c.tablet ? " tablet" : " phone");
        EXPECT_EQ(rowCounts(*screen), c.rows) << label;
        EXPECT_EQ(collapsedRows(*screen), c.collapsed) << label;
        EXPECT_EQ(screen->titleForFooterInSection(*screen->tableView(), 1).has_value(), c.footer) << label;
        // Collapsing the height is not enough: the cell itself must be hidden too.
        for (const auto& at : c.collapsed) EXPECT_TRUE(screen->staticCell(at)->isHidden()) << label;
        host.reset();
    }
}

TEST_F(PlayerUISettings, ScreenshotsLightAndDarkWithEachEngine) {
    // Four pictures come out, one for each pair of engine and appearance. The engine is stored
    // before the push because it decides the rows, while the appearance is switched on the open
    // screen and given time to settle.
    for (bool core : {false, true})
        for (bool dark : {false, true}) {
            CXDefaults::set(core, "use2_0Core");
            auto screen = push<PlayerUISettingsVC>("PlayerUISettingsVC");
            ASSERT_TRUE(screen);
            host->setDarkAppearance(dark);
            settle();
            const std::string name = std::string("settings-playerui-") + (core ? "core" : "mpv") + (dark ? "-dark" : "-light");
            ASSERT_FALSE(host->saveSnapshot(screenshotPath(name)).has_value());
            host.reset();
        }
}
