// The time line: its labels under the stored setting, the skip buttons, the progress bar's
// drag (haptic ticks, margin, the controls kept up) without a layer, and a scrub over the real
// player core that pauses and seeks through the coordinator's limit. The headless host's clock.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/TimeSilderView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;
using K = SettingKeysLumora;

namespace {

// The bar is hosted 312 points wide at x = 20: 300 points of bar between two 6-point margins.
constexpr double barLeft = 26, barWidth = 300, barY = 40;

// The tests host either the whole time line, the bar alone or the minimal line at a known place in
// a headless window, then feed it times or touches and read the shared time model, the
// coordinator's flags, the label texts or the pixels. The view and the coordinator hold the same
// time model, so a value set by a test reaches the labels and a drag comes back as a new current
// time. Most tests have no player layer, which leaves the time model entirely to the test. The
// scrub over a playing clip makes a layer through the bridge view before it shows the bar.
class TimeLine : public ScreenSettingsTest {
protected:
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>(CGSize{600, 200}, 1, UIEdgeInsets{});
    std::shared_ptr<Coordinator> coordinator = std::make_shared<Coordinator>();
    std::shared_ptr<KZPlayerViewModel> model = std::make_shared<KZPlayerViewModel>();
    std::shared_ptr<HostingView> root;

    void SetUp() override {
        ScreenSettingsTest::SetUp();
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        // The coordinator and the view model are linked in both directions before any view is
        // built on them.
        coordinator->playerViewModel = model;
        model->coordinator = coordinator;
        coordinator->options = std::make_shared<KZOptions>();
    }
    void TearDown() override {
        // The views go before the coordinator is torn down, and the window they were hosted in
        // goes after it.
        root.reset();
        coordinator->teardown();
        host.reset();
        ScreenSettingsTest::TearDown();
    }
    void show(AnyView view, CGRect frame) {
        // The view gets a fixed size and is pushed from the top left corner by padding, inside a
        // frame that fills the window. Its place in window points is therefore exactly the frame
        // passed in, which the touch and pixel positions rely on.
        root = HostingView::make(ZStack({view.frame(frame.width(), frame.height())}, Alignment::topLeading())
                                     .padding({frame.minY(), frame.minX(), 0, 0})
                                     .frame(FrameSpec()
                                                .widthRange(std::nullopt, INFINITY)
                                                .heightRange(std::nullopt, INFINITY)
                                                .aligned(Alignment::topLeading())));
        root->setFrame(host->window()->bounds());
        host->window()->addSubview(root);
        root->layoutIfNeeded();
        host->drain();
    }
    // The bar spans y from 28 to 52, so touches at barY = 40 meet its middle.
    void showBar() { show(AnyView(ProgressSlider(coordinator->timeModel, coordinator)), {20, 28, 312, 24}); }
    void showTimeLine() {
        show(AnyView(TimeSilderView(coordinator, coordinator->timeModel)), {0, 60, 600, 24});
    }
    // x counts from the left end of the bar itself, so 0 to 300 covers it and negative values fall
    // in the margin or beyond.
    void touch(UITouch::Phase phase, double x) {
        host->window()->sendTouch(phase, {barLeft + x, barY});
        host->drain();
    }
    std::string text(const std::string& id) {
        auto view = root->viewWithIdentifier(id);
        auto* label = view ? dynamic_cast<UILabel*>(view.get()) : nullptr;
        // The identifier may sit on the label or on a wrapper whose first subview is the label.
        // Anything else yields a marker text that no expected time equals.
        if (!label && view && !view->subviews().empty()) label = dynamic_cast<UILabel*>(view->subviews()[0].get());
        return label ? label->text() : "<none>";
    }
    void setTimes(float current, float total) {
        // The total goes first, so a change from 0 of 1 to 65 of 3725 never pairs 65 with a total
        // of 1.
        coordinator->timeModel->total.set(total);
        coordinator->timeModel->current.set(current);
        host->drain();
    }
    size_t impacts() const { return UIImpactFeedbackGenerator::recordedImpacts().size(); }
};

TEST_F(TimeLine, LabelsShowTheElapsedAndTheRemainingOrTotalTimeAsStored) {
    struct Case {
        int64_t type;
        float current, total;
        const char* elapsed;
        const char* trailing;
    };
    showTimeLine();
    // Type 1 shows what remains: 3725 - 65 = 3660 seconds, or 1:01:00. Type 0 shows the total, and
    // so does the unknown 7, where 70 gives 01:10 and not the remaining 01:00. Fractions are cut
    // off, as 59.9 reads 00:59, and the hours appear only from one hour up.
    for (const auto& c : std::vector<Case>{{1, 65, 3725, "01:05", "1:01:00"},
                                           {0, 65, 3725, "01:05", "1:02:05"},
                                           {1, 100, 3700, "01:40", "1:00:00"},
                                           {0, 0, 59.9f, "00:00", "00:59"},
                                           {7, 10, 70, "00:10", "01:10"}}) {
        SCOPED_TRACE(c.trailing);
        KZDefaults::set(c.type, K::progressBarTimeType);
        // The setting is read as the labels redraw, which the next tick brings.
        setTimes(0, 1);
        setTimes(c.current, c.total);
        EXPECT_EQ(text("elapsedTime"), c.elapsed);
        EXPECT_EQ(text("trailingTime"), c.trailing);
    }
}

TEST_F(TimeLine, SkipButtonsFollowTheCoordinatorUnlessSkippingIsAutomatic) {
    showTimeLine();
    // The last tenth of an item counts as its end credits.
    setTimes(95, 100);
    // The coordinator's own answer is checked first, so a failure on the next line points to the
    // view.
    ASSERT_TRUE(coordinator->shouldSkipEndCredits());
    EXPECT_NE(root->viewWithIdentifier("skipEndButton"), nullptr);
    EXPECT_EQ(root->viewWithIdentifier("skipIntroButton"), nullptr);
    setTimes(50, 100);
    EXPECT_EQ(root->viewWithIdentifier("skipEndButton"), nullptr);

    KZDefaults::set(true, K::enableAutoSkipIntroCreditTime);
    // The time changes after the setting so that the line redraws with it. The coordinator still
    // reports end credits, so the missing button can only come from the setting.
    setTimes(96, 100);
    ASSERT_TRUE(coordinator->shouldSkipEndCredits());
    EXPECT_EQ(root->viewWithIdentifier("skipEndButton"), nullptr) << "skipping is automatic";
    EXPECT_EQ(root->viewWithIdentifier("skipIntroButton"), nullptr);
}

TEST_F(TimeLine, DragScrubsRelativeToTheTouchWithTicksAndKeepsTheControlsUp) {
    showBar();
    setTimes(10, 100);
    coordinator->setMaskShow(true, true);
    // The delay is read from the settings, so the waits below follow whatever value is in force.
    double hideDelay = KZOptions::classSettings().autoHidePlaybackControlSeconds.get();

    // The first touch jumps to its place: 150 of 300 points is half of 100 seconds. Later moves
    // add their distance, so 30 points more give 60.
    touch(UITouch::Phase::began, 150);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 50);
    EXPECT_TRUE(coordinator->isSlidingProgressTracker.get());
    touch(UITouch::Phase::moved, 180);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 60);
    // The clock passes the hide delay while the finger is still down.
    host->advance(hideDelay + 1);
    EXPECT_TRUE(coordinator->isMaskShow().get()) << "a drag keeps the controls up";
    // Moving past the end stops at the total; back again moves by the finger's way from there.
    touch(UITouch::Phase::moved, 400);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 100);
    // The finger goes back 30 points, which is 10 seconds off the limit of 100. At 370 it is still
    // beyond the bar's end, so reading its place directly would have given 100.
    touch(UITouch::Phase::moved, 370);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 90);
    touch(UITouch::Phase::ended, 370);
    EXPECT_FALSE(coordinator->isSlidingProgressTracker.get());
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 90) << "no layer: nothing seeks it back";
    // Only the style and strength are checked here; how often ticks come has its own test.
    for (const auto& impact : UIImpactFeedbackGenerator::recordedImpacts()) {
        EXPECT_EQ(impact.style, UIImpactFeedbackGenerator::FeedbackStyle::rigid);
        EXPECT_EQ(impact.intensity, 0.6);
    }
    host->advance(hideDelay + 0.5);
    EXPECT_FALSE(coordinator->isMaskShow().get()) << "after release the controls hide after the delay";
}

TEST_F(TimeLine, HapticTicksComeEveryTwoPercentOfTheWidth) {
    showBar();
    setTimes(0, 100);
    touch(UITouch::Phase::began, 0);
    touch(UITouch::Phase::moved, 5);
    EXPECT_EQ(impacts(), 0u) << "5 of 300 points is under 2 %";
    // Two percent of 300 points is 6. The move to 7 passes that and becomes the new reference, so
    // 12 is just 5 points on and stays silent.
    touch(UITouch::Phase::moved, 7);
    EXPECT_EQ(impacts(), 1u);
    touch(UITouch::Phase::moved, 12);
    EXPECT_EQ(impacts(), 1u) << "counted from the last tick";
    // Across the whole width in single points: about one tick per 6 points.
    for (int x = 13; x <= 300; ++x)
        touch(UITouch::Phase::moved, x);
    touch(UITouch::Phase::ended, 300);
    // From the tick at 7, one every 6 points gives 48 more, 49 in all. If rounding delays each to
    // the seventh point there are 41 more, 42 in all. The bounds admit both.
    EXPECT_GE(impacts(), 40u);
    EXPECT_LE(impacts(), 51u);
}

TEST_F(TimeLine, TouchesInTheMarginCountAndAnUnknownTotalGivesZero) {
    showBar();
    setTimes(30, 100);
    touch(UITouch::Phase::began, -4);
    EXPECT_TRUE(coordinator->isSlidingProgressTracker.get()) << "4 points left of the bar is inside its margin";
    // A touch left of the bar is held at the start and does not give a negative time.
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 0);
    // Each touch is ended before the next begins, so the flag checked afterwards belongs to the
    // new touch.
    touch(UITouch::Phase::ended, -4);

    touch(UITouch::Phase::began, -9);
    EXPECT_FALSE(coordinator->isSlidingProgressTracker.get()) << "9 points left is outside";
    touch(UITouch::Phase::ended, -9);

    // With a total of 0 a touch anywhere on the bar must give exactly 0, and moving must not
    // change that.
    setTimes(0, 0);
    touch(UITouch::Phase::began, 200);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 0);
    touch(UITouch::Phase::moved, 250);
    EXPECT_FLOAT_EQ(coordinator->timeModel->current.get(), 0);
    touch(UITouch::Phase::ended, 250);
    EXPECT_FALSE(coordinator->isSlidingProgressTracker.get());
}

TEST_F(TimeLine, ScrubbingAPlayingItemPausesItAndSeeksOnceOnRelease) {
    auto options = coordinator->options;
    PlayerLayerCoordinatorView bridge{coordinator, clipURL(20, "timeline-scrub"), options};
    auto video = bridge.makeUIView();
    // The total arrives with the opened item, and the bar can turn a touch into a time only once
    // it is known.
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()) && coordinator->timeModel->total.get() > 0; }));
    showBar();
    // The clip's reported length is used in place of the requested 20 seconds, which it need not
    // match exactly.
    float total = coordinator->timeModel->total.get();

    touch(UITouch::Phase::began, 150);
    ASSERT_TRUE(waitFor([&] { return !isPlaying(coordinator->state.get()); })) << "the layer pauses";
    // Ticks stop while paused, so the scrub position stays.
    MainLoop::runFor(0.3);
    EXPECT_NEAR(coordinator->timeModel->current.get(), total * 0.5f, 1e-3);
    touch(UITouch::Phase::moved, 180);
    EXPECT_NEAR(coordinator->timeModel->current.get(), total * 0.6f, 1e-3);
    touch(UITouch::Phase::ended, 180);
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); })) << "the seek resumes playback";
    // Playback goes on after the seek, so the playhead is compared with a tolerance: for a total
    // of 20 it must come within 0.6 seconds of 12.
    EXPECT_TRUE(waitFor([&] { return std::abs(coordinator->playerLayer()->player()->playheadTime() - total * 0.6) < 0.6; }))
        << coordinator->playerLayer()->player()->playheadTime();

    // To the very end: the coordinator keeps the seek out of the last 5 seconds.
    touch(UITouch::Phase::began, 299);
    touch(UITouch::Phase::moved, 300);
    touch(UITouch::Phase::ended, 300);
    // For a total of 20 the seek should land near 15, so the accepted span is 14.4 to 15.6.
    // Polling catches the playhead there before playback carries it on.
    EXPECT_TRUE(waitFor([&] {
        double playhead = coordinator->playerLayer()->player()->playheadTime();
        return playhead > total - 5.6 && playhead < total - 4.4;
    })) << coordinator->playerLayer()->player()->playheadTime();
}

TEST_F(TimeLine, MinimalLineFillsTheShareOfThePaddedWidthInGreen) {
    // 480 points wide: 360 between the 60-point insets; a quarter played is 90 points of green.
    show(AnyView(MinimalSlider{coordinator->timeModel}), {0, 100, 480, 0.8});
    setTimes(30, 120);
    auto picture = host->snapshot();
    ASSERT_TRUE(picture);
    // Red must be low as well, so white or grey does not pass for green. A point without a pixel
    // counts as not green.
    auto green = [&](int x) {
        auto c = picture->pixel(x, 100);
        return c && c->green > 0.5 && c->red < 0.5;
    };
    // The green should run from x = 60 to 150. The samples at 62 and 148 lie just inside its ends,
    // 50 is in the left inset, 153 is just past the played part, and 400 is on the unplayed rest,
    // which ends at 420.
    EXPECT_FALSE(green(50));
    EXPECT_TRUE(green(62));
    EXPECT_TRUE(green(148));
    EXPECT_FALSE(green(153));
    EXPECT_FALSE(green(400));
}

} // namespace
