// Keyed animations on the manual clock: what is on screen while they run, when and how they
// report their end, and the view-level animation blocks built on them.
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

struct Pump {
    ScopedManualClock clock{100};
    // Moves the clock by s seconds and drains the main loop after each step; advance(0) skips the
    // steps and only runs what is already queued.
    void advance(double s) {
        // Small steps so timers fire in order, as a host would run them.
        for (double t = 0; t < s - 1e-9; t += 0.01) {
            // The last step is cut to land on s, and the 1e-9 in the loop test keeps rounding
            // leftovers from adding another one.
            clock.advance(std::min(0.01, s - t));
            // Drained until nothing ran, since a block may queue further blocks.
            while (MainLoop::drain() > 0) {
            }
        }
        while (MainLoop::drain() > 0) {
        }
    }
};

TEST(CAAnimation, BasicAnimationShowsInterpolatedValueAndReportsFinished) {
    Pump pump;
    auto layer = CALayer::make();
    layer->opacity = 1;
    auto anim = CABasicAnimation::make("opacity");
    anim->fromValue = 0.0;
    anim->toValue = 1.0;
    anim->duration = 0.2;
    std::optional<bool> finished;
    anim->completion = [&](bool f) { finished = f; };
    layer->add(anim, "fade");

    pump.advance(0.1);
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 0.02);
    EXPECT_FALSE(finished.has_value());
    // 0.1 and 0.11 make 0.21 seconds, just past the 0.2 the animation lasts.
    pump.advance(0.11);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_EQ(layer->animation("fade"), nullptr);
    // With the animation removed, the presentation falls back to the model value, which was 1
    // throughout.
    EXPECT_DOUBLE_EQ(layer->presentation().opacity, 1);
}

TEST(CAAnimation, ReplacingUnderSameKeyReportsNotFinishedOnNextTurn) {
    Pump pump;
    auto layer = CALayer::make();
    std::vector<std::pair<int, bool>> stops;
    // The id tells the two completions apart, as both animations share one key.
    auto make = [&](int id) {
        auto a = CABasicAnimation::make("transform.translation.x");
        a->fromValue = 0.0;
        a->toValue = 10.0;
        a->duration = 0.6;
        a->completion = [&stops, id](bool f) { stops.emplace_back(id, f); };
        return a;
    };
    layer->add(make(1), "shake");
    pump.advance(0.1);
    layer->add(make(2), "shake");
    EXPECT_TRUE(stops.empty()); // reported asynchronously
    // No time passes here, so the report has to come from the queue and not from a timer running
    // out.
    pump.advance(0.0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], std::make_pair(1, false));
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"shake"});
    // The second animation began at 0.1 and ends at 0.7; this brings the time to 0.71.
    pump.advance(0.61);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1], std::make_pair(2, true));
}

TEST(CAAnimation, KeyframeCubicPassesThroughKeyValues) {
    Pump pump;
    auto layer = CALayer::make();
    auto bounce = CAKeyframeAnimation::make("transform.scale");
    // Four values without key times are spread evenly over 0.3 seconds, at 0, 0.1, 0.2 and 0.3, so
    // the checks at 0.1 and 0.2 fall exactly on 1.3 and 0.9.
    bounce->values = {1.0, 1.3, 0.9, 1.0};
    bounce->duration = 0.3;
    bounce->calculationMode = CAKeyframeAnimation::CalculationMode::cubic;
    layer->add(bounce);
    auto scaleNow = [&] { return layer->presentation().transform.a; };
    EXPECT_NEAR(scaleNow(), 1.0, 1e-6);
    pump.advance(0.1);
    EXPECT_NEAR(scaleNow(), 1.3, 1e-6);
    pump.advance(0.1);
    EXPECT_NEAR(scaleNow(), 0.9, 1e-6);
    // At 0.25 the curve is between the last two values, 0.9 and 1.0.
    pump.advance(0.05);
    EXPECT_GT(scaleNow(), 0.9);
    EXPECT_LT(scaleNow(), 1.0);
    pump.advance(0.06);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(CAAnimation, EndlessCumulativeRotationKeepsRunningAndStopsWhenRemoved) {
    Pump pump;
    auto layer = CALayer::make();
    auto spin = CABasicAnimation::make("transform.rotation.z");
    // Without a fromValue the turn starts at the layer's own angle, here 0.
    spin->toValue = 2 * M_PI;
    spin->duration = 2;
    spin->isCumulative = true;
    spin->repeatCount = FLT_MAX;
    spin->isRemovedOnCompletion = false;
    std::optional<bool> finished;
    spin->completion = [&](bool f) { finished = f; };
    layer->add(spin, "rotationAnimation");
    // Half a second of a two-second turn is a quarter of it, hence the angle of pi/2.
    pump.advance(0.5);
    auto t = layer->presentation().transform;
    EXPECT_NEAR(std::atan2(t.b, t.a), M_PI / 2, 1e-6);
    // Five more full turns go by; neither they nor the repeats may report an end.
    pump.advance(10);
    EXPECT_NE(layer->animation("rotationAnimation"), nullptr);
    EXPECT_FALSE(finished.has_value());
    layer->removeAnimation("rotationAnimation");
    pump.advance(0);
    ASSERT_TRUE(finished.has_value());
    // Removal counts as an interruption, however many turns were completed.
    EXPECT_FALSE(*finished);
}

TEST(UIViewAnimate, ChangesModelAtOnceAndAnimatesPresentation) {
    Pump pump;
    auto view = UIView::make({0, 0, 100, 100});
    std::optional<bool> finished;
    UIView::animate(0.2, [&] {
        view->setAlpha(0);
        view->setFrame({100, 0, 100, 100});
    }, [&](bool f) { finished = f; });
    // The block has already run when animate returns, so the model holds the end values before any
    // time passes.
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame(), CGRect(100, 0, 100, 100));
    pump.advance(0.1);
    auto p = view->layer().presentation();
    // The bounds are wide so that the test doesn't depend on the timing curve.
    EXPECT_GT(p.opacity, 0.1);
    EXPECT_LT(p.opacity, 0.9);
    // The position is the view's centre: moving the frame's x from 0 to 100 takes it from 50 to
    // 150.
    EXPECT_GT(p.position.x, 50);
    EXPECT_LT(p.position.x, 150);
    EXPECT_FALSE(finished.has_value());
    pump.advance(0.11);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
}

TEST(UIViewAnimate, InterruptedBlockReportsNotFinishedAfterNewValuesAreSet) {
    Pump pump;
    auto view = UIView::make({0, 0, 10, 10});
    std::optional<double> alphaSeenByFirst;
    std::optional<bool> first;
    UIView::animate(0.2, [&] { view->setAlpha(0); }, [&](bool f) {
        first = f;
        alphaSeenByFirst = view->alpha();
    });
    pump.advance(0.05);
    // The second block sets alpha to 1 during this call, while the first one's completion waits
    // for the next drain and so sees 1 rather than 0.
    UIView::animate(0.2, [&] { view->setAlpha(1); });
    pump.advance(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(*first);
    EXPECT_EQ(alphaSeenByFirst, 1.0);
}

TEST(UIViewAnimate, NothingChangedStillCompletes) {
    Pump pump;
    std::optional<bool> finished;
    // With nothing to animate, the end is reported on the next turn instead of after 0.3 seconds,
    // but not from inside the call itself.
    UIView::animate(0.3, [] {}, [&](bool f) { finished = f; });
    EXPECT_FALSE(finished.has_value());
    pump.advance(0);
    EXPECT_EQ(finished, true);
}

} // namespace
