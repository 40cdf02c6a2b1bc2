// The classic screen in a desktop window, started as the app starts it (from its builder, with
// the style the builder gives, through playFileObject) on real libmpv: it fills the window at
// every size, the window's full screen from its button, F and Escape, the zoom button between
// fill and fit, the playback bar under the mouse (a click seeks there, a drag follows the
// pointer and seeks on release, the panel's gestures keep off it), the time shown at once
// after a seek while paused, and the play symbol once a file plays. Screenshots of the player
// at two window sizes and in full screen are written to the build's screenshots folder.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerUI/tests/FakePowerSupply.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cmath>

namespace {

// A minute leaves room for the seeks, which go as far as 45 seconds. At 10 frames a second the
// pictures are 0.1 seconds apart, so the position tolerances of 0.3 seconds and more cover several
// frames.
std::string minuteFixture() {
    FixtureSpec fixture;
    fixture.name = "desktop-minute";
    fixture.duration = 60;
    fixture.fps = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Expected label texts are built with the app's own MediaTime, so the tests compare times and do
// not fix the format.
std::string timeText(double seconds) { return MediaTime(seconds).stringRepresentation(0); }

// Holds one player screen at a time in screen_. The helpers below go through that pointer without
// checking it, so openScreen has to come before any of them.
class DesktopWindowTest : public PanelTest {
protected:
    // Stored settings that would change how a player starts, looks or jumps. They are cleared
    // before and after each test, so neither a leftover value nor the order of the tests can alter
    // a result.
    static constexpr const char* keys[] = {"resumePlaySetType", "defaultAutoHideInterval", "showProgressImage",
                                           "progressBarTimeType", "videoAspectRatio", "DefaultJumpInterval",
                                           "DefaultRewindJumpInterval"};
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        // Replay: a position saved by an earlier case asks nothing.
        CXDefaults::set(int64_t(2), "resumePlaySetType");
        // openScreen looks the builder up by its storyboard name, so it has to be registered
        // before the first screen is made.
        VideoPlayerVC::registerInterfaceFile();
    }
    void TearDown() override {
        // A test may have closed or dropped its screen already, so both states are checked.
        // Playback stops first, then the dismissal gets half a second to finish, and only then is
        // the screen released.
        if (screen_) {
            screen_->playerManager()->stop(false);
            if (screen_->presentingViewController()) screen_->dismiss(false);
            host_.advance(0.5);
        }
        screen_.reset();
        // The full screen state and the window size belong to the host, not to the screen. They
        // are put back to 1280 by 800, the size the full screen test expects on its return to the
        // window.
        host_.scene()->setFullScreen(false);
        host_.resize({1280, 800});
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }

    // The screen from its builder, presented without a style of the test's choosing, playing
    // the minute fixture from its start.
    VideoPlayerVC& openScreen() {
        screen_ = std::dynamic_pointer_cast<VideoPlayerVC>(
            UIStoryboard::named(VideoPlayerVC::storyboardName)->instantiateViewController(VideoPlayerVC::identifier));
        EXPECT_TRUE(screen_);
        presenter_->present(screen_, false);
        host_.advance(0.3);
        // mpv's null output plays to no sound device but still keeps time. It is set after
        // presenting, when the screen's engine is reached, and before the file starts.
        mpvOf().setString("ao", "null");
        screen_->playFileObject(URLPlayRequest(URL::fileURLWithPath(minuteFixture())));
        // The loaded flag alone is not enough: the position must have passed 0.3 seconds with no
        // pause, so that the tests begin with a file that is really playing. The host is drained
        // at each try so its queued work can run during the wait.
        EXPECT_TRUE(Player::waitFor([&] {
            host_.drain();
            return screen_->playerManager()->isVideoLoaded && mpvOf().getDouble("time-pos") > 0.3 && !paused();
        }));
        host_.advance(0.5);
        return *screen_;
    }
    MPVManager& mpvOf() { return *screen_->playerManager()->mpvManager; }
    bool paused() { return mpvOf().getFlag("pause"); }
    double position() { return mpvOf().getDouble("time-pos"); }
    // Paused at `seconds`, the panel up.
    void pauseAt(double seconds) {
        screen_->playerManager()->pause(true);
        mpvOf().command("seek", {std::to_string(seconds), "absolute", "exact"}, false);
        ASSERT_TRUE(Player::waitFor([&] {
            host_.drain();
            return paused() && std::fabs(position() - seconds) < 0.3;
        }));
        // The panel is brought up last, so that the bar and the buttons are there for the tap or
        // drag that follows.
        screen_->setControlPanelHidden(false);
        host_.advance(0.3);
    }
    // Returns false when the wait runs out, so callers can report the position that was reached
    // instead. Unlike pauseAt, it does not ask for playback to be paused.
    bool positionNear(double seconds) {
        return Player::waitFor([&] {
            host_.drain();
            return std::fabs(position() - seconds) < 0.8;
        }, 20);
    }
    // Converting to a null view gives window coordinates, the ones in which the host's taps and
    // the window's touches are sent.
    CGRect barInWindow() { return screen_->playbackSlider->convert(screen_->playbackSlider->bounds(), nullptr); }
    // Maps 0 to the bar's left edge and 1 to its right. On a bar 1000 wide that starts at x 100, a
    // fraction of 0.25 gives x 350.
    CGPoint onBar(double fraction) {
        CGRect bar = barInWindow();
        return {bar.minX() + bar.width() * fraction, bar.midY()};
    }
    void save(const std::string& name) {
        host_.advance(0.3);
        // The snapshot call returns something that tests false on success, hence EXPECT_FALSE.
        EXPECT_FALSE(host_.saveSnapshot(screenshotPath(name)));
    }

    std::shared_ptr<VideoPlayerVC> screen_;
};

TEST_F(DesktopWindowTest, ThePlayerFillsTheWindowAtEverySize) {
    for (CGSize size : {CGSize{1280, 800}, CGSize{1600, 1000}}) {
        // The window is resized before the screen is opened, so each round checks the layout made
        // for that size and not a change from one to the other.
        host_.resize(size);
        auto& screen = openScreen();
        const CGRect window = host_.window()->bounds();
        EXPECT_EQ(screen.view()->convert(screen.view()->bounds(), nullptr), window) << size.width;
        EXPECT_EQ(screen.videoRenderView->convert(screen.videoRenderView->bounds(), nullptr), window) << size.width;
        // The bottom bar spans the window.
        EXPECT_GT(barInWindow().width(), size.width - 200) << size.width;
        screen.setControlPanelHidden(false);
        save("classic-player-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // Each round closes its own screen. The next openScreen replaces screen_, so TearDown only
        // ever sees the last one.
        screen.playerManager()->stop(false);
        screen.dismiss(false);
        host_.advance(0.5);
        screen_.reset();
    }
}

TEST_F(DesktopWindowTest, TheButtonAndFToggleTheWindowsFullScreenAndEscapeLeavesItThenThePlayer) {
    auto& screen = openScreen();
    screen.setControlPanelHidden(false);
    host_.advance(0.3);
    auto scene = host_.scene();
    ASSERT_FALSE(screen.fullScreenBtn->isHidden()) << "the desktop host can go full screen";
    ASSERT_TRUE(host_.tap(*screen.fullScreenBtn));
    host_.advance(0.5);
    EXPECT_TRUE(scene->isFullScreen());
    // Full screen is checked on the scene as well as on the player's view: the scene has to take
    // the display's size and the view has to follow it.
    EXPECT_EQ(scene->size(), host_.displaySize);
    EXPECT_EQ(screen.view()->convert(screen.view()->bounds(), nullptr), host_.window()->bounds());
    EXPECT_EQ(screen.view()->bounds().size, host_.displaySize) << "the player grows with the window";
    EXPECT_EQ(screen.fullScreenBtn->image(UIControlState::normal), UIImage::named("ios_player_fullscreen_exit"));
    screen.setControlPanelHidden(false);
    save("classic-player-fullscreen");

    host_.press(UIKey{UIKey::Code::escape});
    host_.advance(0.5);
    EXPECT_FALSE(scene->isFullScreen()) << "Escape leaves full screen first";
    EXPECT_EQ(scene->size(), (CGSize{1280, 800}));
    EXPECT_TRUE(screen.presentingViewController()) << "and keeps the player";
    EXPECT_EQ(screen.fullScreenBtn->image(UIControlState::normal), UIImage::named("ios_player_fullscreen_enter"));

    // A letter key has no code of its own here: it is sent as "other" with the letter in its
    // characters, while Escape has a named code.
    UIKey f{UIKey::Code::other};
    f.characters = "f";
    host_.press(f);
    host_.advance(0.5);
    EXPECT_TRUE(scene->isFullScreen());
    host_.press(f);
    host_.advance(0.5);
    EXPECT_FALSE(scene->isFullScreen());

    // In full screen when the player closes: the window is given back.
    host_.press(f);
    host_.advance(0.5);
    ASSERT_TRUE(scene->isFullScreen());
    ASSERT_TRUE(host_.tap(*screen.backBtn));
    host_.advance(1);
    EXPECT_FALSE(screen.presentingViewController());
    EXPECT_FALSE(scene->isFullScreen());

    // A second Escape closes the player.
    screen_.reset();
    // The first screen was closed with the back button, so this one starts in a plain window.
    // Escape has no full screen to leave and has to close the player at once.
    auto& again = openScreen();
    host_.press(UIKey{UIKey::Code::escape});
    host_.advance(1);
    EXPECT_FALSE(again.presentingViewController()) << "Escape out of full screen closes the player";
}

TEST_F(DesktopWindowTest, TheZoomButtonFillsTheWindowAndAlwaysComesBackToFit) {
    auto& screen = openScreen();
    // The second round starts from the fit that the first one came back to, so a button that works
    // only once would fail.
    for (int round = 0; round < 2; ++round) {
        screen.setControlPanelHidden(false);
        host_.advance(0.3);
        ASSERT_TRUE(host_.tap(*screen.scaleBtn));
        // In the 1280 by 800 window a 4:3 picture fits at about 1067 by 800, so filling the width
        // needs a scale of about 1.2, well above the 1.05 asked for.
        EXPECT_TRUE(Player::waitFor([&] {
            host_.advance(0.05);
            return mpvOf().getDouble("video-scale-x") > 1.05;
        })) << "fill: the 4:3 picture is scaled to the window's width";
        EXPECT_EQ(screen.playerManager()->aspectRatio, VideoAspectRatio::ratio_filling);
        screen.setControlPanelHidden(false);
        host_.advance(0.3);
        ASSERT_TRUE(host_.tap(*screen.scaleBtn));
        // Coming back needs both axes at 1, not just the one that was tested for the fill, or the
        // picture would be left stretched.
        EXPECT_TRUE(Player::waitFor([&] {
            host_.advance(0.05);
            return std::fabs(mpvOf().getDouble("video-scale-x") - 1) < 1e-6 &&
                   std::fabs(mpvOf().getDouble("video-scale-y") - 1) < 1e-6;
        })) << "round " << round;
        EXPECT_EQ(screen.playerManager()->aspectRatio, VideoAspectRatio::ratio_default);
    }
}

TEST_F(DesktopWindowTest, AClickOnTheBarSeeksThereAndADragFollowsThePointerAndSeeksOnRelease) {
    auto& screen = openScreen();
    pauseAt(30);
    const double duration = screen.playerManager()->currentDuration;
    ASSERT_GT(duration, 59);

    // A quarter of the minute is 15 seconds. The position was 30 before the click, so reaching 15
    // can only come from a seek.
    host_.tap(onBar(0.25));
    EXPECT_TRUE(positionNear(duration * 0.25)) << position();
    EXPECT_FALSE(screen.isControlPanelHidden) << "the click is the bar's, not the panel's hide tap";

    // Paused again, then a drag from the thumb to three quarters.
    pauseAt(15);
    // The drag starts where the thumb stands, at 15 of 60 seconds or 0.25, and ends at 0.75. The
    // height stays the same throughout.
    CGPoint from = onBar(float(15 / duration)), to = onBar(0.75);
    auto window = host_.window();
    window->sendTouch(UITouch::Phase::began, from);
    // Ten even moves about one frame apart. The fifth stands at 0.5 of the bar and the tenth
    // exactly on the end point, so the release adds no movement of its own.
    for (int i = 1; i <= 10; ++i) {
        host_.advance(0.016);
        window->sendTouch(UITouch::Phase::moved, {from.x + (to.x - from.x) * i / 10, from.y});
        host_.drain();
    }
    // These checks run while the touch is still down: the bar must own the drag, and the gesture
    // of the picture must not have started.
    EXPECT_EQ(screen.sliderGestureType, SliderGestureType::none) << "the picture's swipe seek stays out";
    EXPECT_TRUE(screen.isSlidingProgress);
    EXPECT_NEAR(screen.playbackSlider->value(), 0.75, 0.01) << "the thumb is under the pointer";
    // The text is worked out from the slider's real value and not from 0.75. The allowed
    // difference of 0.01 is 0.6 seconds of a minute, enough to change the second that is shown.
    EXPECT_EQ(screen.currentTimeLabel->text(), timeText(duration * screen.playbackSlider->value()));
    EXPECT_NEAR(position(), 15, 0.5) << "no seek before the release";
    // Only the release seeks, from 15 to about 45 seconds.
    window->sendTouch(UITouch::Phase::ended, to);
    host_.drain();
    EXPECT_TRUE(positionNear(duration * 0.75)) << position();
    EXPECT_FALSE(screen.isSlidingProgress);
}

TEST_F(DesktopWindowTest, ASeekWhilePausedShowsTheNewTimeAndBarAtOnce) {
    // Both jumps are fixed at 10 seconds before the screen opens, so the expected positions below
    // do not depend on the app's defaults.
    CXDefaults::set(int64_t(10), "DefaultJumpInterval");
    CXDefaults::set(int64_t(10), "DefaultRewindJumpInterval");
    auto& screen = openScreen();
    pauseAt(30);
    const double duration = screen.playerManager()->currentDuration;
    struct Step {
        std::function<void()> act;
        double expected;
        const char* name;
    };
    UIButton& forward = *screen.fastForwardBtn;
    // The steps build on one another from 30 seconds: right to 40, left back to 30, then the
    // button to 40 again. Changing or moving one shifts the targets of those after it.
    const Step steps[] = {
        {[&] { host_.press(UIKey{UIKey::Code::right}); }, 40, "right arrow"},
        {[&] { host_.press(UIKey{UIKey::Code::left}); }, 30, "left arrow"},
        {[&] { host_.tap(forward); }, 40, "+10 button"},
    };
    for (const auto& step : steps) {
        step.act();
        // The clock stands still: the half-second time tick cannot be what shows the time.
        EXPECT_TRUE(Player::waitFor([&] {
            // The wait also asks that playback is still paused, so a seek that resumes would fail.
            // The label is compared with the position reached, which may be up to 0.6 seconds from
            // the target.
            host_.drain();
            return paused() && std::fabs(position() - step.expected) < 0.6 &&
                   screen.currentTimeLabel->text() == timeText(position());
        }, 20)) << step.name << ": " << screen.currentTimeLabel->text() << " at " << position();
        // The bar has to agree with the same position: 40 of 60 seconds is about 0.67.
        EXPECT_NEAR(screen.playbackSlider->value(), position() / duration, 0.01) << step.name;
    }
}

TEST_F(DesktopWindowTest, ThePlayButtonShowsPauseWhileAFilePlays) {
    auto& screen = openScreen();
    EXPECT_EQ(screen.playPauseBtn->image(UIControlState::normal), UIImage::named("ios_player_pause")) << "playing after the start";
    screen.playerManager()->pause(true);
    // The symbol is waited for because it need not have changed by the time pause returns.
    EXPECT_TRUE(Player::waitFor([&] {
        host_.drain();
        return screen.playPauseBtn->image(UIControlState::normal) == UIImage::named("ios_player_play");
    }));
}

TEST_F(DesktopWindowTest, TheStatusShowsNoBatteryOnAMachineWithoutOne) {
    // The fake supply is in place before the screen opens, so the real machine's battery cannot
    // reach the labels.
    FakePowerSupply power; // mains only
    auto& screen = openScreen();
    screen.updateSystemStatus();
    EXPECT_EQ(screen.batteryPercentageLabel->text(), "") << "not -100%";
    EXPECT_EQ(screen.batteryImage->image(), nullptr) << "no empty battery";
    power.battery(60, "Discharging");
    // The device has to read the supply again before the status is updated, so that the new
    // battery is seen.
    UIDevice::current().refreshBattery();
    screen.updateSystemStatus();
    EXPECT_EQ(screen.batteryPercentageLabel->text(), "60%");
    // The picture's number is not the charge itself: 60% is drawn with the picture named 70.
    EXPECT_EQ(screen.batteryImage->image(), UIImage::named("ios_player_battery_70"));
}

} // namespace
