// The settings panel's audio page over a real controller and engine: track and channel menus,
// the delay with its lock, and the equaliser in mpv's audio chain with its lock and reset.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/Localized.h"

namespace {
// Reads mpv's whole filter chain back as one string. A missing value becomes an empty string, so a
// search for a band's label finds nothing.
std::string audioFilters(MPVManager& mpv) { return mpv.getString("af").value_or(""); }
} // namespace

TEST_F(PanelTest, AudioTrackMenuSelectsTracksAndOff) {
    startPlayer();
    auto panel = openPanel();
    auto entries = titles(*panel->audioTrackBtn);
    ASSERT_EQ(entries.size(), 4u) << "off and the fixture's three tracks";
    EXPECT_EQ(entries[0], localized("MainMenu.Disable"));
    // The first real track is marked before anything is chosen. Off takes place 0, so in this menu
    // a track's place is also its mpv id: entries[3] gives aid 3 below.
    EXPECT_EQ(marked(*panel->audioTrackBtn), std::vector<std::string>{entries[1]});
    EXPECT_EQ(panel->audioTrackBtn->currentTitle(), entries[1]);

    choose(*panel->audioTrackBtn, entries[3]);
    EXPECT_EQ(mpv().getInt("aid"), 3);
    EXPECT_EQ(panel->audioTrackBtn->currentTitle(), entries[3]);
    choose(*panel->audioTrackBtn, entries[0]);
    // With audio off, mpv reports the word "no" for aid instead of a number, so the property is
    // read as a string here.
    EXPECT_EQ(mpv().getString("aid"), "no");
    EXPECT_EQ(panel->audioTrackBtn->currentTitle(), entries[0]);
}

TEST_F(PanelTest, ChannelMenuMarksAutoForTheDefaultAndSetsTheLayout) {
    startPlayer();
    auto panel = openPanel();
    const std::string autoTitle = localized("AudioSettings.Channel.Auto"), mono = localized("AudioSettings.Channel.Mono");
    EXPECT_EQ(titles(*panel->audioChannelBtn),
              (std::vector<std::string>{autoTitle, localized("AudioSettings.Channel.Stereo"), mono}));
    // Nothing has set audio-channels yet, so the mark has to come from the value the player starts
    // with. That value is not mpv's plain "auto", which the next test shows to match no entry.
    EXPECT_EQ(marked(*panel->audioChannelBtn), std::vector<std::string>{autoTitle});
    choose(*panel->audioChannelBtn, mono);
    EXPECT_EQ(mpv().getString("audio-channels"), "mono");
    EXPECT_EQ(panel->audioChannelBtn->currentTitle(), mono);
    // The panel is closed and opened again so that the mark is proved to outlast the panel in
    // which the choice was made.
    closePanel();
    panel = openPanel();
    EXPECT_EQ(marked(*panel->audioChannelBtn), std::vector<std::string>{mono});
}

TEST_F(PanelTest, AChannelValueOfNoEntryMarksNoneAndLeavesTheButton) {
    startPlayer();
    // The value has to be in the engine before the panel opens, because the checks are about what
    // the page makes of a value it finds there.
    mpv().setString("audio-channels", "auto");
    auto panel = openPanel();
    EXPECT_TRUE(marked(*panel->audioChannelBtn).empty()) << "mpv's plain auto is none of the three";
    for (const auto& title : titles(*panel->audioChannelBtn)) EXPECT_NE(panel->audioChannelBtn->currentTitle(), title);
    EXPECT_EQ(mpv().getString("audio-channels"), "auto") << "reading does not rewrite the value";
    choose(*panel->audioChannelBtn, localized("AudioSettings.Channel.Stereo"));
    // The Stereo entry writes a list of layouts, not the single word its title suggests, while
    // Mono writes just "mono". A check against "stereo" would fail.
    EXPECT_EQ(mpv().getString("audio-channels"), "7.1,5.1,stereo");
    EXPECT_EQ(panel->audioChannelBtn->currentTitle(), localized("AudioSettings.Channel.Stereo"));
}

TEST_F(PanelTest, TypedAudioDelaysAreClampedAndTheLockKeepsThem) {
    startPlayer();
    mpv().setDouble("audio-delay", 0.004);
    auto panel = openPanel();
    EXPECT_EQ(panel->audioDelayCustomTextfield->text(), "0s") << "within a hundredth shows as 0";
    struct Case {
        std::string typed;
        double applied;
        std::string shown;
    };
    // The cases share one panel and run in order. 90 is held at 60 and -75 at -60. A shown delay
    // carries its sign and one decimal, except zero, which is plain "0s". The last case leaves the
    // delay at 0, and the stepper check further down counts on that start.
    for (const auto& c : std::vector<Case>{{"+2.5s", 2.5, "+2.5s"},
                                           {"90", 60, "+60.0s"},
                                           {"-75", -60, "-60.0s"},
                                           {"0", 0, "0s"},
                                           {"later", 0, "0s"}}) {
        typeInto(*panel->audioDelayCustomTextfield, c.typed);
        EXPECT_NEAR(mpv().getDouble("audio-delay"), c.applied, 1e-6) << c.typed;
        EXPECT_EQ(panel->audioDelayCustomTextfield->text(), c.shown) << c.typed;
    }
    // Every typed delay above reached mpv, yet none was stored, because the lock was still off.
    // Once it is on, a single step has to change the engine and the store together.
    EXPECT_FALSE(CXDefaults::object("audioDelay"));
    tap(*panel->audioDelayLockBtn);
    EXPECT_TRUE(CXDefaults::boolForKey("lockAudioDelay", false));
    tap(*panel->audioDelayStepper); // the plus half
    // The expected delay is one step up from 0, so it is read from the stepper itself; the text
    // "+0.1s" then fixes how that step is shown.
    double stepped = panel->audioDelayStepper->stepValue;
    EXPECT_NEAR(mpv().getDouble("audio-delay"), stepped, 1e-6);
    EXPECT_EQ(panel->audioDelayCustomTextfield->text(), "+0.1s");
    EXPECT_NEAR(CXDefaults::doubleForKey("audioDelay", 0), stepped, 1e-6);
}

TEST_F(PanelTest, WithoutAControllerTheAudioPageOffersOnlyOffAndNoChannels) {
    // The panel opens without startPlayer, so every value below comes from the page's own
    // fallbacks. The lone off entry even has another text key than the off entry of a running
    // player.
    auto panel = openPanel();
    EXPECT_EQ(titles(*panel->audioTrackBtn), std::vector<std::string>{localized("Subtitle.Menu.Disable")});
    EXPECT_TRUE(titles(*panel->audioChannelBtn).empty());
    EXPECT_EQ(panel->audioDelayCustomTextfield->text(), "");
    EXPECT_EQ(panel->audioDelayStepper->value(), 0);
    typeInto(*panel->audioDelayCustomTextfield, "5");
    // The typed text is still put into the delay format, although there is no engine to take the
    // value.
    EXPECT_EQ(panel->audioDelayCustomTextfield->text(), "+5.0s");
    tap(*panel->lockerEqualizerBtn);
    // The lock is a stored setting and works without a controller. The gain moved next changes
    // only its label.
    EXPECT_TRUE(CXDefaults::boolForKey("lockAudioEQ", false));
    slide(*panel->audioEQSliders[0], 6);
    EXPECT_EQ(panel->eqDBLabels[0]->text(), "+6");
    EXPECT_FALSE(ArdoMPVSettings::audioEQdbList()) << "no controller: the gains are not applied";
}

TEST_F(PanelTest, EqualiserBandsGoToMpvAndResetAndLockFollowTheirRules) {
    startPlayer();
    auto panel = openPanel();
    ASSERT_EQ(panel->audioEQSliders.size(), 10u);
    EXPECT_EQ(panel->audioEQSliders[0]->maximumValue, 12);
    EXPECT_EQ(panel->audioEQSliders[0]->markValues().size(), 13u);

    reveal(*panel->audioEQSliders[3]);
    slide(*panel->audioEQSliders[3], 4);
    EXPECT_EQ(panel->eqDBLabels[3]->text(), "+4");
    EXPECT_NE(audioFilters(mpv()).find("pot_aeq3"), std::string::npos) << audioFilters(mpv());
    // Only band 3 was moved, so finding band 9 shows that one move installs the full set. The
    // stored list likewise has ten places, with 0 for the bands left alone.
    EXPECT_NE(audioFilters(mpv()).find("pot_aeq9"), std::string::npos) << "all ten bands are applied";
    // The gains are stored while the lock is still off, so the lock is not what decides whether a
    // moved slider is saved.
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), (std::vector<double>{0, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
    slide(*panel->audioEQSliders[3], -3.7f);
    EXPECT_EQ(panel->eqDBLabels[3]->text(), "-4") << "the slider rests on its marks";

    // Unlocked, a reset clears the engine's bands and leaves the stored gains.
    tap(*panel->resetEqualizerBtn);
    // The search leaves out the band number, so a single band left in the chain would fail the
    // check.
    EXPECT_EQ(audioFilters(mpv()).find("pot_aeq"), std::string::npos) << audioFilters(mpv());
    // After this reset the store and the page differ on purpose: the list keeps -4 for band 3
    // while its slider and label are back at 0.
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), (std::vector<double>{0, 0, 0, -4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(panel->eqDBLabels[3]->text(), "0");
    EXPECT_EQ(panel->audioEQSliders[3]->value(), 0);

    // Locked, closing keeps the gains and the next opening shows them from the store.
    tap(*panel->lockerEqualizerBtn);
    slide(*panel->audioEQSliders[5], 8);
    closePanel();
    // The old -4 is gone from the store by now. The list follows the sliders, with band 3 at 0
    // since the reset and band 5 at 8.
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), (std::vector<double>{0, 0, 0, 0, 0, 8, 0, 0, 0, 0}));
    panel = openPanel();
    EXPECT_TRUE(panel->lockerEqualizerBtn->isSelected());
    EXPECT_EQ(panel->audioEQSliders[5]->value(), 8);
    // The label's form tells where the gain came from: "8.0" without a plus when it is read from
    // the store, "+8.0" when it is read from the controller, and a whole number such as "+4" after
    // a slide.
    EXPECT_EQ(panel->eqDBLabels[5]->text(), "8.0");

    // Unlocked again, the opening reads the controller's bands.
    tap(*panel->lockerEqualizerBtn);
    closePanel();
    panel = openPanel();
    // Closing without the lock leaves the running engine's bands alone, so band 5 is still at 8.
    EXPECT_EQ(panel->audioEQSliders[5]->value(), 8);
    EXPECT_EQ(panel->eqDBLabels[5]->text(), "+8.0");
    EXPECT_EQ(panel->eqDBLabels[0]->text(), "0.0");
}
