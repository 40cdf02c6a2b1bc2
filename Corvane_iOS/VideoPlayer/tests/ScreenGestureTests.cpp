// The classic screen's touch controls on real libmpv and the manual clock: single and double
// taps, vertical and horizontal slides on the video, drags on the progress bar with the
// thumbnail box, long presses, and the lock that leaves only taps.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIScreen.h"

#include <cmath>

namespace {

// A minute of small video, long enough for 10 s jumps both ways.
std::string minuteFixture() {
    // The 60 here is repeated as a bare number in the tests below, which turn a bar value into
    // seconds by multiplying: 0.25 is 15 s, 0.75 is 45 s. Change the duration and those
    // expectations have to change with it.
    FixtureSpec fixture;
    fixture.name = "gesture-minute";
    fixture.duration = 60;
    fixture.fps = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

} // namespace

// Gives each test a real player screen and helpers that act on it. A test calls openScreen()
// first: screen_ is empty until then, and mpvOf(), paused(), position() and atVideo() dereference
// it unchecked. Time on the screen moves by host_.advance(), while libmpv runs in real time, so
// player state is waited for with Player::waitFor and gesture timing is stepped.
class ScreenGestureTest : public PanelTest {
protected:
    // Settings that the gestures depend on, cleared before and after each test. A test that sets
    // another key must add it here, or the value carries over into later tests.
    static constexpr const char* keys[] = {"doubleTapJump", "DefaultJumpInterval", "DefaultRewindJumpInterval",
                                           "defaultAutoHideInterval", "showProgressImage", "progressBarTimeType",
                                           "LongPressSpeed", "enableVibrationFeedback"};
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        // The recorded impacts and the brightness are shared by the whole process, not owned by
        // the screen. The list is emptied so that a test can count its own impacts, and the
        // brightness is kept for TearDown to put back.
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        brightnessBefore_ = UIScreen::main()->brightness();
    }
    // Takes the screen down from the outside in: dismissal, time for it to finish, the player
    // stopped, queued work drained, and last the reference dropped. Draining before the reset lets
    // callbacks already queued run while the screen still exists. The null checks cover a test
    // that ended before openScreen().
    void TearDown() override {
        if (screen_ && screen_->presentingViewController()) screen_->dismiss(false);
        host_.advance(0.5);
        if (screen_) screen_->playerManager()->stop(false);
        host_.drain();
        screen_.reset();
        UIScreen::main()->setBrightness(brightnessBefore_);
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }

    // The screen presented with its panel hidden, paused at 30 s of the minute fixture.
    VideoPlayerVC& openScreen() {
        screen_ = std::make_shared<VideoPlayerVC>();
        screen_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screen_, false);
        host_.advance(0.3);
        auto manager = screen_->playerManager();
        // Selects mpv's null audio output, so the fixture's audio track plays without a sound
        // device. It is set before the load, so that it is in force when the audio opens.
        manager->mpvManager->setString("ao", "null");
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(minuteFixture()));
        manager->load(item);
        // A position above zero shows that mpv has opened the file and is moving through it, so
        // the duration read below is known by then.
        EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getDouble("time-pos") > 0; }));
        // The manager's own record of the loaded video is written directly here instead of being
        // waited for. The duration matters most: it is the divisor in the bar comparison below.
        manager->isVideoLoaded = true;
        manager->currentPlayableMediaItem = item;
        manager->currentDuration = mpvOf().getDouble("duration");
        // Paused before the seek, so that the position stays at 30 s once it gets there.
        manager->pause(true);
        mpvOf().setDouble("time-pos", 30);
        EXPECT_TRUE(Player::waitFor([&] { return paused() && std::fabs(position() - 30) < 0.5; }));
        // The position moves on until the seek has settled (a busy machine settles it late), and
        // the bar shows it only once the screen has taken the update: tests compare against it.
        EXPECT_TRUE(Player::waitFor([&] { return !mpvOf().getFlag("seeking"); }));
        // Each round drains the host's queue first, because the bar moves when the screen handles
        // the player's update. At 30 of 60 s the bar stands at 0.5, and the tolerance of 1e-4
        // amounts to 6 ms of the file.
        EXPECT_TRUE(Player::waitFor([&] {
            host_.drain();
            return std::fabs(screen_->playbackSlider->value() - position() / manager->currentDuration) < 1e-4;
        })) << screen_->playbackSlider->value() << " against " << position();
        // With the panel hidden, touches at atVideo() points land on the video and not on a
        // control. The half second lets the hiding finish before the test begins.
        screen_->setControlPanelHidden(true);
        host_.advance(0.5);
        return *screen_;
    }
    MPVManager& mpvOf() { return *screen_->playerManager()->mpvManager; }
    bool paused() { return mpvOf().getFlag("pause"); }
    double position() { return mpvOf().getDouble("time-pos"); }
    // Waits for a seek to arrive, to within 0.6 s. That is loose enough for a seek that lands
    // beside its target and still tells the 10 s jumps apart: 20, 30 and 40 cannot be confused.
    bool positionNear(double seconds) {
        return Player::waitFor([&] { return std::fabs(position() - seconds) < 0.6; }, 20);
    }
    void play() {
        mpvOf().setFlag("pause", false);
        // A failed ASSERT leaves this helper but not the test that called it; the failure is
        // recorded and the test goes on.
        ASSERT_TRUE(Player::waitFor([&] { return !paused(); }));
    }
    // Takes x as a fraction of the video's width and y in points. The view's origin is not added,
    // so the result is a window point as long as the video starts at the window's left edge.
    CGPoint atVideo(double xFraction, double y = 400) {
        return {screen_->videoRenderView->frame().width() * xFraction, y};
    }
    void doubleTap(CGPoint at) {
        host_.tap(at);
        // A tenth of a second on the manual clock keeps the two taps close enough to pair. The
        // half second afterwards lets a wrongly recognised single tap show itself before the test
        // looks.
        host_.advance(0.1);
        host_.tap(at);
        host_.advance(0.5);
    }
    // A drag of `steps` moves a frame apart, with a look at the screen before the finger lifts.
    void drag(CGPoint from, CGPoint to, const std::function<void()>& beforeLift = {}, int steps = 10) {
        auto window = host_.window();
        window->sendTouch(UITouch::Phase::began, from);
        for (int i = 1; i <= steps; ++i) {
            host_.advance(0.016);
            // Runs from 1/steps to exactly 1, so the last move is on the end point and the lift
            // adds no distance. A 400 point drag in 10 steps moves 40 points at a time.
            const double t = double(i) / steps;
            window->sendTouch(UITouch::Phase::moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            host_.drain();
        }
        // Called with the finger still down. The gesture type, the sliding flag and the thumbnail
        // box are reset by the lift, so tests have to read them here.
        if (beforeLift) beforeLift();
        window->sendTouch(UITouch::Phase::ended, to);
        host_.drain();
    }
    void saveOnFailure(const std::string& name) {
        // HasFailure() stays true for the rest of the test once anything has failed, so in a loop
        // the later rows save their snapshot as well.
        if (HasFailure()) host_.saveSnapshot(screenshotPath(name));
    }

    std::shared_ptr<VideoPlayerVC> screen_;
    double brightnessBefore_ = 0.5;
};

// Each row sets its own jump setting and all but one start paused at 30 s. The row "middle,
// playing" does not seek: it carries on from the row before it, which ends playing close to 30 s.
// Placed after "right fifth" it would start near 40 and miss its expected position, so keep the
// order.
TEST_F(ScreenGestureTest, DoubleTapsJumpNearTheEdgesAndToggleThePauseInTheMiddle) {
    auto& screen = openScreen();
    struct Case {
        const char* what;
        double x;
        bool jumpSetting;
        double expectedPosition; // from 30 s
        std::string message;
        bool pausedAfter;
    };
    // Puts 10 in place of the first "%d", as the screen does for a default jump. If a localized
    // text had no "%d", find() would return npos and replace() would throw std::out_of_range.
    auto tenSeconds = [](std::string format) { return format.replace(format.find("%d"), 2, "10"); };
    const std::string back = tenSeconds(localized("OSD.Msg.Rewind"));
    const std::string ahead = tenSeconds(localized("OSD.Msg.FastForward"));
    for (const auto& c : std::vector<Case>{
             {"left fifth", 0.15, true, 20, back, true},
             {"right fifth", 0.85, true, 40, ahead, true},
             {"middle, paused", 0.5, true, 30, localized("OSD.Msg.Resumed"), false},
             {"middle, playing", 0.5, true, 30, localized("OSD.Msg.Paused"), true},
             {"left fifth, jumping off", 0.15, false, 30, localized("OSD.Msg.Resumed"), false},
         }) {
        SCOPED_TRACE(c.what);
        CXDefaults::set(c.jumpSetting, "doubleTapJump");
        if (std::string(c.what) == "middle, playing") {
            play();
        } else {
            screen.playerManager()->pause(true);
            mpvOf().setDouble("time-pos", 30);
            ASSERT_TRUE(positionNear(30));
        }
        doubleTap(atVideo(c.x));
        EXPECT_EQ(screen.osdTimeLabel->text(), c.message);
        EXPECT_TRUE(Player::waitFor([&] { return paused() == c.pausedAfter; }, 10));
        // The position is compared just for rows that end paused. In the others playback is
        // running again and the position has no fixed value to meet.
        if (c.pausedAfter) {
            EXPECT_TRUE(positionNear(c.expectedPosition)) << position();
        }
        EXPECT_TRUE(screen.isControlPanelHidden) << "neither tap of a double tap shows the panel";
        // Keeps the rows apart on the manual clock, so that the last tap of one cannot pair with
        // the first tap of the next.
        host_.advance(2);
    }
}

TEST_F(ScreenGestureTest, ASingleTapWaitsForTheDoubleTapAndLockedScreensStillTakeIt) {
    auto& screen = openScreen();
    screen.isLocked = true;
    host_.tap(atVideo(0.5));
    EXPECT_TRUE(screen.isControlPanelHidden) << "a second tap may still come";
    host_.advance(0.5);
    EXPECT_FALSE(screen.isControlPanelHidden);
    EXPECT_FALSE(screen.controlView->isHidden());

    // On the panel's background a tap hides it; two quick taps on one of its buttons are two
    // button presses, not a double tap.
    screen.isLocked = false;
    const bool pausedBefore = paused();
    // Converting to nullptr gives window coordinates, which is what host_.tap() takes. The button
    // is pressed through real touches, so the video's tap recognisers get their chance to
    // interfere.
    const auto lockPoint = screen.lockScreenBtn->convert(screen.lockScreenBtn->bounds(), nullptr);
    host_.tap({lockPoint.midX(), lockPoint.midY()});
    host_.advance(0.1);
    host_.tap({lockPoint.midX(), lockPoint.midY()});
    host_.advance(0.5);
    EXPECT_EQ(paused(), pausedBefore);
    EXPECT_FALSE(screen.isLocked) << "locked and unlocked again";
    // A double tap taken by the video would have shown a message, as in the test above, so a
    // hidden or fully faded message view shows that none was recognised.
    EXPECT_TRUE(screen.osdView->isHidden() || screen.osdView->alpha() == 0);

    host_.tap(atVideo(0.5, 300));
    host_.advance(0.5);
    EXPECT_TRUE(screen.isControlPanelHidden);
}

TEST_F(ScreenGestureTest, ALockedScreenIgnoresDoubleTapsSlidesDragsAndLongPresses) {
    auto& screen = openScreen();
    screen.isLocked = true;
    const float bar = screen.playbackSlider->value();
    const double brightness = UIScreen::main()->brightness();
    // Each of these three acts on an unlocked screen: a tap pair near the right edge, a vertical
    // slide on the brightness half and a horizontal scrub. Together with the long press below they
    // cover the gestures the lock has to stop.
    doubleTap(atVideo(0.85));
    drag(atVideo(0.3, 600), atVideo(0.3, 200));
    drag(atVideo(0.3), atVideo(0.6));
    // Read while still paused: once playing, the bar follows the position.
    EXPECT_EQ(screen.playbackSlider->value(), bar);
    // A long press does nothing while paused, lock or no lock. Playback has to run for the
    // unchanged speed to prove anything about the lock.
    play();
    host_.longPress(atVideo(0.5), 0.8);
    host_.advance(1);
    EXPECT_EQ(mpvOf().getDouble("speed"), 1.0);
    EXPECT_EQ(UIScreen::main()->brightness(), brightness);
    EXPECT_EQ(screen.sliderGestureType, SliderGestureType::none);
    EXPECT_TRUE(screen.centerTimeView->isHidden());
    EXPECT_TRUE(UIImpactFeedbackGenerator::recordedImpacts().empty());
}

TEST_F(ScreenGestureTest, VerticalSlidesSetBrightnessOnTheLeftHalfAndVolumeOnTheRight) {
    auto& screen = openScreen();
    // Starts low so that the slide has room to brighten; from full brightness the comparison below
    // could not succeed.
    UIScreen::main()->setBrightness(0.3);
    // Filled from inside the drag, because the type is back to none once the finger has lifted.
    SliderGestureType during = SliderGestureType::none;
    // Exactly at half the width still counts as the left half.
    drag(atVideo(0.5, 600), atVideo(0.5, 200), [&] { during = screen.sliderGestureType; });
    EXPECT_EQ(during, SliderGestureType::brightness);
    EXPECT_GT(UIScreen::main()->brightness(), 0.3) << "an upward slide brightens";
    EXPECT_FLOAT_EQ(screen.systemControlProgress->progress(), static_cast<float>(UIScreen::main()->brightness()));
    EXPECT_FALSE(screen.systemControlView->isHidden());
    EXPECT_EQ(screen.sliderGestureType, SliderGestureType::none);
    EXPECT_TRUE(paused()) << "only a horizontal slide touches the playback";

    screen.setSystemVolume(0.8f);
    // Read back instead of assumed to be 0.8, so the comparison is between two values reported by
    // the same call.
    const float volume = screen.systemVolume();
    drag(atVideo(0.75, 200), atVideo(0.75, 600), [&] { during = screen.sliderGestureType; });
    EXPECT_EQ(during, SliderGestureType::volume);
    EXPECT_LT(screen.systemVolume(), volume) << "a downward slide is quieter";
    // A began and an ended impact.
    EXPECT_EQ(UIImpactFeedbackGenerator::recordedImpacts().size(), 4u);
    EXPECT_EQ(UIImpactFeedbackGenerator::recordedImpacts()[0].style, UIImpactFeedbackGenerator::FeedbackStyle::soft);
}

TEST_F(ScreenGestureTest, AHorizontalSlidePausesScrubsAndSeeksThenResumesAndTheReadOutFades) {
    auto& screen = openScreen();
    // The slide resumes playback; at full speed the position runs past the seek's target before
    // a loaded machine looks at it.
    mpvOf().setDouble("speed", 0.01);
    // With this value the label at the bar's end shows the time left with a minus sign, which the
    // drag checks below.
    CXDefaults::set(1, "progressBarTimeType");
    screen.playbackSlider->setValue(0.5f);
    const double width = UIScreen::main()->bounds().width();
    // The end point is 400 points right of the start whatever the width, since the added fraction
    // is multiplied by the same width again in atVideo().
    const CGPoint from = atVideo(0.3), to = atVideo(0.3 + 400 / screen.videoRenderView->frame().width());
    float scrubbed = 0;
    bool pausedDuring = false;
    drag(from, to, [&] {
        pausedDuring = paused();
        scrubbed = screen.playbackSlider->value();
        EXPECT_EQ(screen.sliderGestureType, SliderGestureType::progress);
        EXPECT_FALSE(screen.centerTimeView->isHidden());
        EXPECT_FALSE(screen.forwardTimeImageView->isHidden());
        EXPECT_TRUE(screen.backwardTimeImageView->isHidden());
        // Both labels follow the scrubbed bar, not the player, which is still at 30 s. With the
        // bar at 0.53 the elapsed time is 31.8 s and the time left is 28.2 s.
        EXPECT_EQ(screen.totalTimeLabel->text(), "-" + MediaTime(60 * (1 - scrubbed)).stringRepresentation(0));
        EXPECT_EQ(screen.currentTimeLabel->text(), MediaTime(60 * scrubbed).stringRepresentation(0));
    });
    EXPECT_TRUE(pausedDuring);
    // The slide began one move in, 40 points from the start: 360 points of it moved the bar.
    EXPECT_NEAR(scrubbed, 0.5 + 360 / 10 / width, 1e-4);
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }, 10)) << "resumed although paused before";
    EXPECT_TRUE(positionNear(60 * scrubbed));
    EXPECT_EQ(screen.sliderGestureType, SliderGestureType::none);
    EXPECT_EQ(screen.slidePositionOnGestureBegain, 0);

    host_.advance(0.4);
    EXPECT_FALSE(screen.centerTimeView->isHidden()) << "the read-out lingers half a second";
    host_.advance(0.5);
    EXPECT_TRUE(screen.centerTimeView->isHidden());
    // The read-out fades by its alpha and is then hidden. The alpha has to be back at 1, or the
    // next slide would show a view that cannot be seen.
    EXPECT_EQ(screen.centerTimeView->alpha(), 1);
    saveOnFailure("classic-gesture-scrub");
}

TEST_F(ScreenGestureTest, ASlideLeftPastTheStartKeepsTheBarInsideTheFile) {
    auto& screen = openScreen();
    screen.playbackSlider->setValue(0.01f);
    // Small steps, so that the first ones stay inside the file and the later ones leave it.
    const double step = UIScreen::main()->bounds().width() / 300;
    drag(atVideo(0.5), {atVideo(0.5).x - 60 * step, 400}, {}, 60);
    const float value = screen.playbackSlider->value();
    EXPECT_GE(value, 0.0f);
    // Below the starting value shows that the slide took effect, and at least zero shows that the
    // bar was held inside the file. Where exactly it stops between the two is left open.
    EXPECT_LT(value, 0.01f);
    EXPECT_TRUE(positionNear(60 * value));
}

TEST_F(ScreenGestureTest, ADragOnTheBarSeeksWhenItEndsWithoutPausingOrResuming) {
    auto& screen = openScreen();
    screen.setControlPanelHidden(false);
    host_.advance(0.5);
    screen.playbackSlider->setValue(0.25f);
    // The touches go to the bar's background view, in window coordinates. The panel was shown
    // first because the bar is part of it.
    const auto bar = screen.sliderBgView->convert(screen.sliderBgView->bounds(), nullptr);
    bool sliding = false;
    float during = 0;
    drag({bar.minX() + 100, bar.midY()}, {bar.minX() + 500, bar.midY()}, [&] {
        sliding = screen.isSlidingProgress;
        during = screen.playbackSlider->value();
    });
    EXPECT_TRUE(sliding);
    EXPECT_GT(during, 0.25f);
    EXPECT_FALSE(screen.isSlidingProgress);
    EXPECT_TRUE(positionNear(60 * during));
    EXPECT_TRUE(paused()) << "the bar's drag leaves the pause as it was";
    EXPECT_FALSE(screen.videoPreviewView) << "no thumbnail box unless asked";
}

TEST_F(ScreenGestureTest, TheThumbnailBoxTakesTheVideosShapeAndGoesWithTheDrag) {
    auto& screen = openScreen();
    CXDefaults::set(true, "showProgressImage");
    screen.setControlPanelHidden(false);
    host_.advance(0.5);
    struct Case {
        // Both empty stands for a video whose display size is not known.
        std::optional<int64_t> width, height;
        CGSize box;
    };
    // The longer or shorter side follows from the video's shape: 180 wide gives 180 * 1080 / 1920
    // = 101.25 high, 100 wide gives 100 * 1920 / 1080 = 177.78 high, and an unknown size gives a
    // square.
    for (const auto& c : std::vector<Case>{{1920, 1080, {180, 101.25}},
                                           {1080, 1920, {100, 177.78}},
                                           {std::nullopt, std::nullopt, {100, 100}}}) {
        SCOPED_TRACE(c.box.width * 1000 + c.box.height);
        // A reference into the manager's item, so the sizes written below are the ones the screen
        // reads when the drag begins.
        auto& item = *screen.playerManager()->currentPlayableMediaItem;
        item.videoDisplayWidth = c.width;
        item.videoDisplayHeight = c.height;
        screen.playbackSlider->setValue(0.25f);
        const auto bar = screen.sliderBgView->convert(screen.sliderBgView->bounds(), nullptr);
        CGRect box;
        std::string time;
        bool inPanel = false;
        drag({bar.minX() + 100, bar.midY()}, {bar.minX() + 300, bar.midY()}, [&] {
            // Leaves the lambda alone when it fails. The frame, text and parent are copied out
            // here because the box no longer exists after the lift.
            ASSERT_TRUE(screen.videoPreviewView);
            box = screen.videoPreviewView->frame();
            time = screen.videoPreviewView->currentTimeLabel.lock()->text();
            inPanel = screen.videoPreviewView->superview() == screen.controlView.get();
        });
        EXPECT_TRUE(inPanel);
        EXPECT_NEAR(box.width(), c.box.width, 0.01);
        EXPECT_NEAR(box.height(), c.box.height, 0.01);
        const double value = screen.playbackSlider->value();
        const auto slider = screen.playbackSlider->convert(screen.playbackSlider->bounds(), screen.controlView.get());
        // The box travels over the bar's width less its own, so it lines up with the left end at 0
        // and the right end at 1. On a bar 900 points wide, a box of 180 at value 0.3 starts 0.3 *
        // 720 = 216 points in.
        EXPECT_NEAR(box.minX(), slider.minX() + (slider.width() - c.box.width) * value, 2)
            << "the box follows the bar's value";
        const auto stack = screen.controlStackView->convert(screen.controlStackView->bounds(), screen.controlView.get());
        EXPECT_NEAR(box.maxY(), stack.minY() - 8, 0.01);
        EXPECT_FALSE(time.empty());
        EXPECT_FALSE(screen.videoPreviewView) << "gone when the drag ends";
        saveOnFailure("classic-gesture-preview");
        host_.advance(1);
    }
}

TEST_F(ScreenGestureTest, ALongPressPlaysFasterWhileHeldAndNotWhilePaused) {
    auto& screen = openScreen();
    // The screen is still paused from openScreen(), so this press comes before play() on purpose.
    host_.longPress(atVideo(0.5), 0.8);
    EXPECT_EQ(mpvOf().getDouble("speed"), 1.0) << "paused: nothing";
    EXPECT_TRUE(screen.speedView->isHidden());

    struct Case {
        std::optional<int> setting;
        double speedHeld;
        std::string notice;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, 2, "2x"}, {3, 3, "3x"}}) {
        CXDefaults::set(c.setting ? std::optional<int64_t>(*c.setting) : std::optional<int64_t>(), "LongPressSpeed");
        play();
        // Differs from normal speed and from both held speeds. Getting 1.5 back after the lift
        // therefore proves that the earlier speed was remembered, not merely reset to 1.
        mpvOf().setDouble("speed", 1.5);
        auto window = host_.window();
        // Sent by hand rather than with host_.longPress(), since the checks have to run while the
        // finger is down.
        window->sendTouch(UITouch::Phase::began, atVideo(0.5));
        host_.advance(0.6);
        EXPECT_EQ(mpvOf().getDouble("speed"), c.speedHeld);
        EXPECT_EQ(screen.speedViewLabel->text(), c.notice);
        EXPECT_FALSE(screen.speedView->isHidden());
        host_.advance(1.5);
        EXPECT_TRUE(screen.speedView->isHidden()) << "the notice shows for about a second";
        window->sendTouch(UITouch::Phase::ended, atVideo(0.5));
        host_.advance(0.5);
        EXPECT_EQ(mpvOf().getDouble("speed"), 1.5);
        EXPECT_TRUE(screen.isControlPanelHidden) << "a long press is no tap";
    }
}

TEST_F(ScreenGestureTest, APauseDuringALongPressStillRestoresTheSpeed) {
    auto& screen = openScreen();
    play();
    auto window = host_.window();
    window->sendTouch(UITouch::Phase::began, atVideo(0.5));
    host_.advance(0.6);
    ASSERT_EQ(mpvOf().getDouble("speed"), 2.0);
    // The pause goes straight to mpv, past the screen's own controls. A press that starts while
    // paused is ignored, but the end of one already under way must not be, or the doubled speed
    // would stay.
    mpvOf().setFlag("pause", true);
    ASSERT_TRUE(Player::waitFor([&] { return paused(); }));
    window->sendTouch(UITouch::Phase::ended, atVideo(0.5));
    host_.drain();
    EXPECT_EQ(mpvOf().getDouble("speed"), 1.0);
    // Just 0.6 s have passed on the manual clock, less than the notice stays up by itself, so here
    // it is the lift that hides it.
    EXPECT_TRUE(screen.speedView->isHidden());
}

TEST_F(ScreenGestureTest, ABarDragCutShortByTheLockOrTheAppGoingInactiveEndsWithoutSeeking) {
    auto& screen = openScreen();
    CXDefaults::set(true, "showProgressImage");
    for (bool byLock : {false, true}) {
        SCOPED_TRACE(byLock ? "locked" : "inactive");
        screen.setControlPanelHidden(false);
        host_.advance(0.5);
        screen.playbackSlider->setValue(0.25f);
        const auto bar = screen.sliderBgView->convert(screen.sliderBgView->bounds(), nullptr);
        bool previewGone = false;
        // The interruption comes after the last move, so the lift is the one event left that could
        // still seek.
        drag({bar.minX() + 100, bar.midY()}, {bar.minX() + 500, bar.midY()}, [&] {
            ASSERT_TRUE(screen.isSlidingProgress);
            ASSERT_TRUE(screen.videoPreviewView);
            // Locking has to remove the box at once, before the finger lifts, so that is recorded
            // here. For the inactive case the flag alone is changed.
            if (byLock) {
                screen.isLocked = true;
                screen.applyLockState();
                previewGone = !screen.videoPreviewView;
            } else {
                screen.isActive = false;
            }
        });
        if (byLock) EXPECT_TRUE(previewGone) << "locking takes the thumbnail box away";
        EXPECT_FALSE(screen.isSlidingProgress) << "the time labels would stay frozen";
        EXPECT_EQ(screen.playbackSliderHeightConstraint->constant(), 6) << "the bar is thin again";
        host_.advance(1);
        EXPECT_TRUE(positionNear(30)) << "an ignored drag does not seek";
        // Puts both flags back so that the second round starts as the first did.
        screen.isActive = true;
        screen.isLocked = false;
        screen.applyLockState();
    }
}

TEST_F(ScreenGestureTest, ATouchLiftedOnTheBarSeeksToItsValueAndResumes) {
    auto& screen = openScreen();
    screen.setControlPanelHidden(false);
    host_.advance(0.5);
    // The tap lands on the bar as a whole, yet the seek goes to the value set here: 0.75 of 60 s
    // is 45.
    screen.playbackSlider->setValue(0.75f);
    ASSERT_TRUE(host_.tap(*screen.playbackSlider));
    host_.advance(0.5);
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }, 10));
    // A lower bound, because playback has resumed and the position keeps growing. From 30 s it
    // cannot pass 44 soon without the seek.
    EXPECT_TRUE(Player::waitFor([&] { return position() > 44; }, 20)) << position();
    EXPECT_FALSE(screen.isControlPanelHidden) << "the panel's tap leaves the bar alone";
}

TEST_F(ScreenGestureTest, ATouchpadScrollOverTheVideoSlidesLikeAFinger) {
    auto& screen = openScreen();
    screen.setSystemVolume(0.4f);
    SliderGestureType during = SliderGestureType::none;
    // Four scrolls of 20 points a frame apart, with no touch going down or up. The type is read
    // again each round, so the last reading is the one checked.
    for (int i = 0; i < 4; ++i) {
        // Content scrolled down: the fingers went up, which is louder.
        host_.scroll(atVideo(0.75), {0, 20});
        host_.advance(0.016);
        during = screen.sliderGestureType;
    }
    EXPECT_EQ(during, SliderGestureType::volume);
    EXPECT_GT(screen.systemVolume(), 0.4f);
    host_.advance(0.5);
    EXPECT_EQ(screen.sliderGestureType, SliderGestureType::none) << "the slide ends once the scroll rests";
}
