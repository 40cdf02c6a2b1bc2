// The settings panel's frame and video page over a real controller: pages, aspect ratio,
// flips in mpv's filter chain, picture colours in mpv and the store, skip settings; and the
// same controls with no controller attached.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/UIKit/UIAccessibility.h"

namespace {

// Asks mpv for its "vf" property on each call, so a test sees the filter chain as it stands after
// the latest tap. A property that can't be read also comes back as an empty string, so comparing
// with "" doesn't tell that apart from an empty chain.
std::string videoFilters(MPVManager& mpv) {
    auto node = mpv.getString("vf");
    return node.value_or("");
}

} // namespace

TEST_F(PanelTest, PagesFollowTheStoredIndexAndTheSectionButtons) {
    auto panel = openPanel();
    EXPECT_TRUE(panel->typeBtns[0]->isSelected());
    EXPECT_EQ(panel->contentScrollView->contentOffset().x, 0);
    EXPECT_TRUE(panel->closeBtn->isHidden()) << "the close button is for the screen reader only";

    tap(*panel->typeBtns[2]);
    EXPECT_EQ(CXDefaults::optionalInteger("SelectedVideoSettingsIndex"), 2);
    EXPECT_TRUE(panel->typeBtns[2]->isSelected());
    EXPECT_FALSE(panel->typeBtns[0]->isSelected());
    // Pages are spaced by the width cut to whole points, not by the raw frame width. With a frame
    // 375.5 wide, page 2 would sit at 750 rather than 751, so the expected offset has to be
    // computed from the cut value.
    double width = std::trunc(panel->contentScrollView->frame().width());
    EXPECT_GT(width, 0);
    EXPECT_EQ(panel->contentScrollView->contentOffset().x, 2 * width);
    closePanel();

    // The next opening starts on the stored page.
    UIAccessibility::setVoiceOverRunningForTesting(true);
    panel = openPanel();
    // The flag is needed only while the panel opens. It is switched off at once so that it doesn't
    // leak into other tests, and the close button must stay visible afterwards.
    UIAccessibility::setVoiceOverRunningForTesting(false);
    EXPECT_TRUE(panel->typeBtns[2]->isSelected());
    EXPECT_EQ(panel->contentScrollView->contentOffset().x, 2 * std::trunc(panel->contentScrollView->frame().width()));
    EXPECT_FALSE(panel->closeBtn->isHidden());
    tap(*panel->closeBtn);
    EXPECT_FALSE(panel->presentingViewController());
}

// No player is started here, so the controls have no controller to read from or write to. Settings
// kept in the defaults must still change, while choices that live in the controller must not
// appear to.
TEST_F(PanelTest, WithoutAControllerTheVideoPageShowsNeutralValuesAndStillStoresItsSettings) {
    auto panel = openPanel();
    host_.drain();
    EXPECT_TRUE(panel->videoSourcesStackView->isHidden());
    for (const auto& view : panel->ratioContainer->subviews())
        EXPECT_FALSE(std::static_pointer_cast<UIButton>(view)->isSelected()) << view->tag;
    // Tag 200 is the "no flip" button, so the comparison demands that it is selected and that its
    // siblings are not.
    for (const auto& view : panel->flipContainer->subviews())
        EXPECT_EQ(std::static_pointer_cast<UIButton>(view)->isSelected(), view->tag == 200) << view->tag;
    EXPECT_EQ(panel->brightnessSlider->value(), 0);
    EXPECT_EQ(panel->gammaValueLabel->text(), "0");

    tap(*panel->ratioContainer->viewWithTag(103));
    // The tapped button stays unselected because its mark follows the controller's ratio, not the
    // tap itself.
    EXPECT_FALSE(std::static_pointer_cast<UIButton>(panel->ratioContainer->viewWithTag(103))->isSelected());
    tap(*panel->lockVideoColor);
    // The fallback passed here is the opposite of the expected value, so a key that was never
    // written fails the check instead of passing by default.
    EXPECT_TRUE(CXDefaults::boolForKey("lockVideoColor", false));
    tap(*panel->autoSkipIntroTimeSwitch);
    EXPECT_TRUE(CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false));
    tap(*panel->brightnessResetBtn);
    EXPECT_EQ(ArdoMPVSettings::videoColorBrightness(), 0);
}

TEST_F(PanelTest, AspectRatioButtonsSetTheControllersRatio) {
    startPlayer();
    auto panel = openPanel();
    tap(*panel->ratioContainer->viewWithTag(103));
    EXPECT_EQ(manager().aspectRatio, VideoAspectRatio::ratio_16_9);
    for (const auto& view : panel->ratioContainer->subviews())
        EXPECT_EQ(std::static_pointer_cast<UIButton>(view)->isSelected(), view->tag == 103) << view->tag;
    // The ratio is set at once, but the layout call on the screen is waited for, since it may
    // arrive after the tap has returned.
    EXPECT_TRUE(Player::waitFor([&] { return player_->screen->count("updateVideoLayout") > 0; }));

    // Tags outside the six choices fall back to the default ratio.
    for (int tag : {99, 106, 150}) {
        // The ratio is put back to 4:3 on each pass. Otherwise the default left by the previous
        // pass would satisfy the check even if changeRatio did nothing.
        manager().aspectRatio = VideoAspectRatio::ratio_4_3;
        UIButton stray;
        stray.tag = tag;
        // The handler is called directly because no button in the row carries these tags. The
        // valid ones run from 100 to 105, so 99 and 106 test both edges.
        panel->changeRatio(stray);
        EXPECT_EQ(manager().aspectRatio, VideoAspectRatio::ratio_default) << tag;
        EXPECT_TRUE(std::static_pointer_cast<UIButton>(panel->ratioContainer->viewWithTag(100))->isSelected());
    }
}

TEST_F(PanelTest, FlipButtonsPutOneFlipInMpvsChain) {
    startPlayer();
    auto panel = openPanel();
    // Finds a flip button by its tag. The cast is unchecked and callers dereference the result, so
    // the tag must exist in the container.
    auto flip = [&](int tag) { return std::static_pointer_cast<UIButton>(panel->flipContainer->viewWithTag(tag)); };

    tap(*flip(200));
    EXPECT_EQ(videoFilters(mpv()), "");
    EXPECT_TRUE(flip(200)->isSelected());

    tap(*flip(201));
    EXPECT_NE(videoFilters(mpv()).find("pot_hflip"), std::string::npos) << videoFilters(mpv());
    EXPECT_TRUE(flip(201)->isSelected());
    EXPECT_FALSE(flip(200)->isSelected());

    tap(*flip(202));
    EXPECT_NE(videoFilters(mpv()).find("pot_vflip"), std::string::npos);
    EXPECT_EQ(videoFilters(mpv()).find("pot_hflip"), std::string::npos) << "the new flip replaces the old";
    EXPECT_TRUE(flip(202)->isSelected());

    tap(*flip(200));
    EXPECT_EQ(videoFilters(mpv()), "");
    // The manager must drop its own record of the filter along with mpv's chain, or the two would
    // disagree about the current flip.
    EXPECT_FALSE(manager().flipFilter);
    EXPECT_TRUE(flip(200)->isSelected());
}

TEST_F(PanelTest, PictureColoursGoToMpvAndTheStoreAndResetToZero) {
    startPlayer();
    // Set before the panel opens, because the sliders take their starting values from mpv at that
    // point.
    mpv().setInt("contrast", 12);
    auto panel = openPanel();
    EXPECT_EQ(panel->contrastSlider->value(), 12) << "the sliders open on the engine's values";
    EXPECT_EQ(panel->contrastValueLabel->text(), "12");

    reveal(*panel->brightnessSlider);
    slide(*panel->brightnessSlider, 23.7f);
    EXPECT_EQ(mpv().getInt("brightness"), 23) << "the value is cut to a whole number";
    EXPECT_EQ(ArdoMPVSettings::videoColorBrightness(), 23);
    EXPECT_EQ(panel->brightnessValueLabel->text(), "23");
    // A negative value is cut towards zero: -40.2 becomes -40, where rounding down would give -41.
    slide(*panel->hueSlider, -40.2f);
    EXPECT_EQ(mpv().getInt("hue"), -40);
    EXPECT_EQ(ArdoMPVSettings::videoColorHUE(), -40);

    tap(*panel->brightnessResetBtn);
    EXPECT_EQ(mpv().getInt("brightness"), 0);
    EXPECT_EQ(ArdoMPVSettings::videoColorBrightness(), 0);
    EXPECT_EQ(panel->brightnessSlider->value(), 0);
    EXPECT_EQ(panel->brightnessValueLabel->text(), "0");
    EXPECT_EQ(mpv().getInt("hue"), -40) << "a reset touches only its own colour";

    tap(*panel->lockVideoColor);
    EXPECT_TRUE(panel->lockVideoColor->isSelected());
    EXPECT_TRUE(CXDefaults::boolForKey("lockVideoColor", false));
    tap(*panel->lockVideoColor);
    EXPECT_FALSE(CXDefaults::boolForKey("lockVideoColor", true));
}

TEST_F(PanelTest, TypedSkipTimesAreReadRoundedAndClamped) {
    CXDefaults::set(true, "enableCustomIntroCreditTime");
    SharedSettings::setCustomIntroCreditTime(30);
    auto panel = openPanel();
    EXPECT_FALSE(panel->skipIntroSecStackView->isHidden());
    EXPECT_TRUE(panel->skipEndSecStackView->isHidden());
    EXPECT_EQ(panel->skipIntroSecTextfield->text(), "30.0s");
    EXPECT_EQ(panel->skipIntroSecStepper->value(), 30);

    struct Case {
        std::string typed;
        double stored;
        std::string shown;
    };
    // The cases share one panel and build on each other, so their order matters. 700 is clamped to
    // 600, the two unreadable entries then leave that 600 in place, -5 is clamped to 0, and the
    // last case leaves 85 for the stepper check below.
    for (const auto& c : std::vector<Case>{{"12.34s", 12.3, "12.3s"},
                                           {"700", 600, "600.0s"},
                                           {"not a number", 600, "600.0s"},
                                           {"", 600, "600.0s"},
                                           {"-5", 0, "0.0s"},
                                           {"85S", 85, "85.0s"}}) {
        typeInto(*panel->skipIntroSecTextfield, c.typed);
        EXPECT_EQ(SharedSettings::customIntroCreditTime(), c.stored) << c.typed;
        EXPECT_EQ(panel->skipIntroSecTextfield->text(), c.shown) << c.typed;
        EXPECT_EQ(panel->skipIntroSecStepper->value(), c.stored) << c.typed;
    }

    // The stepper stores its value and shows it.
    tap(*panel->skipIntroSecStepper); // a tap in the middle lands on the plus half
    EXPECT_EQ(SharedSettings::customIntroCreditTime(), 85 + panel->skipIntroSecStepper->stepValue);

    // Switching the custom intro off resets the stored time and hides the row.
    tap(*panel->customSkipIntroTimeSwitch);
    EXPECT_FALSE(CXDefaults::boolForKey("enableCustomIntroCreditTime", true));
    EXPECT_EQ(SharedSettings::customIntroCreditTime(), 0);
    EXPECT_EQ(panel->skipIntroSecStepper->value(), 0);
    EXPECT_TRUE(panel->skipIntroSecStackView->isHidden());

    // The end credits: switched on, the row shows the stored time.
    SharedSettings::setCustomEndCreditTime(42);
    tap(*panel->customSkipEndTimeSwitch);
    EXPECT_TRUE(CXDefaults::boolForKey("enableCustomEndCreditTime", false));
    EXPECT_FALSE(panel->skipEndSecStackView->isHidden());
    EXPECT_EQ(panel->skipEndSecTextfield->text(), "42.0s");
    typeInto(*panel->skipEndSecTextfield, "61.06");
    // This shows rounding rather than cutting: 61.06 becomes 61.1, where cutting would give 61.0.
    // The earlier 12.34 gives 12.3 either way.
    EXPECT_EQ(SharedSettings::customEndCreditTime(), 61.1);
}

// The checks climb in precedence: the stored setting gives way to the player's manual choice, and
// both give way to the external screen.
TEST_F(PanelTest, OrientationsFollowTheExternalScreenThePlayersChoiceAndTheSetting) {
    auto panel = openPanel();
    EXPECT_EQ(panel->supportedInterfaceOrientations(), UIInterfaceOrientationMask::landscape);
    CXDefaults::set(false, "enableDefaultLandscapeDisplay");
    EXPECT_EQ(panel->supportedInterfaceOrientations(), UIInterfaceOrientationMask::all);
    auto player = std::make_shared<VideoPlayerVC>();
    panel->playerVC = player;
    player->manuallyChangeToLandscape = true;
    EXPECT_EQ(panel->supportedInterfaceOrientations(), UIInterfaceOrientationMask::landscape);
    player->manuallyChangeToLandscape = false;
    player->manuallyChangeToPortrait = true;
    // The setting is turned back to landscape so that the wider mask below can come only from the
    // manual portrait choice.
    CXDefaults::set(true, "enableDefaultLandscapeDisplay");
    EXPECT_EQ(panel->supportedInterfaceOrientations(), UIInterfaceOrientationMask::all);
    AppRenderCoordinator::shared().isPlayingOnExternalScreen = true;
    EXPECT_EQ(panel->supportedInterfaceOrientations(), UIInterfaceOrientationMask::portrait);
    EXPECT_EQ(panel->preferredInterfaceOrientationForPresentation(), UIInterfaceOrientation::portrait);
    // The coordinator is shared across the process, so the flag is cleared to keep later tests
    // unaffected.
    AppRenderCoordinator::shared().isPlayingOnExternalScreen = false;
}

TEST_F(PanelTest, TheVersionsRowShowsForTwoOrMoreSourcesWithTheCurrentOneMarked) {
    startPlayer();
    // A reference to the manager's own item, so the edits below are what the panel reads when it
    // opens.
    auto& item = *manager().currentPlayableMediaItem;
    UUID current, other;
    item.mediaItemId = current;
    item.relatedMediaItemSources = {MediaItemSource{current, std::string("1080p"), 0}};
    auto panel = openPanel();
    host_.drain();
    EXPECT_TRUE(panel->videoSourcesStackView->isHidden()) << "one source: nothing to choose";
    closePanel();

    // The current version is listed second, so marking the first entry by default would fail. The
    // mark has to come from matching the item's id.
    item.relatedMediaItemSources = {MediaItemSource{other, std::string("4K"), 0},
                                    MediaItemSource{current, std::string("1080p"), 0}};
    panel = openPanel();
    host_.drain();
    // An assertion rather than an expectation: if the row is hidden, the test stops before
    // examining its menu.
    ASSERT_FALSE(panel->videoSourcesStackView->isHidden());
    EXPECT_FALSE(panel->videoSourcesSeperator->isHidden());
    EXPECT_EQ(titles(*panel->videoSourcesBtn), (std::vector<std::string>{"4K", "1080p"}));
    EXPECT_EQ(marked(*panel->videoSourcesBtn), std::vector<std::string>{"1080p"});
    EXPECT_EQ(panel->videoSourcesBtn->currentTitle(), "1080p");

    // A version whose library item is gone changes nothing: the panel stays, playback too.
    choose(*panel->videoSourcesBtn, "4K");
    EXPECT_TRUE(panel->presentingViewController());
    // Searching backwards from position 0 can match only at the start, so this rejects calls that
    // begin with "playMediaItem", whatever follows the name.
    for (const auto& call : player_->screen->calls()) EXPECT_NE(call.rfind("playMediaItem", 0), 0u) << call;
}
