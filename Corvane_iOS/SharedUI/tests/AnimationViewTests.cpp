// The busy animation: a ring drawn from shape layers, looping on the shared clock.
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIImage.h"

namespace {

using BusyAnimation = KitTest;

// Pixels of the ring's arc (the full tint; the faint track does not count).
int arcPixels(HeadlessHost& host) {
    // The hosts here are 100 by 100 at scale 1, so the loops cover the whole picture. The colour
    // limits fit a red tint only, so a view has to be tinted red before its arc is counted.
    auto shot = host.snapshot();
    int n = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (auto c = shot->pixel(x, y); c && c->red > 0.6 && c->green < 0.4 && c->blue < 0.4) ++n;
    return n;
}

TEST_F(BusyAnimation, LoopsOrPlaysOnceOnTheSharedClock) {
    struct Case {
        AnimationView::LoopMode mode;
        bool playingAfterTwoPasses;
    };
    for (const Case& c : {Case{AnimationView::LoopMode::loop, true}, Case{AnimationView::LoopMode::playOnce, false}}) {
        SCOPED_TRACE(int(c.mode));
        HeadlessHost host({100, 100}, 1, {});
        auto view = std::make_shared<AnimationView>("ic_loading");
        view->setFrame({10, 10, 80, 80});
        host.window()->addSubview(view);
        view->loopMode = c.mode;
        EXPECT_FALSE(view->isAnimationPlaying());
        view->play();
        EXPECT_TRUE(view->isAnimationPlaying());
        // Half a pass and then 1.75 more make 2.25 passes. The looping view is then a quarter into
        // its third pass, while the one that plays once has ended after its first.
        host.advance(AnimationView::duration / 2);
        EXPECT_NEAR(view->currentProgress(), 0.5, 0.05);
        EXPECT_TRUE(view->isAnimationPlaying());
        host.advance(AnimationView::duration * 1.75);
        EXPECT_EQ(view->isAnimationPlaying(), c.playingAfterTwoPasses);
        if (c.playingAfterTwoPasses) EXPECT_NEAR(view->currentProgress(), 0.25, 0.05) << "into its third pass";
    }
}

TEST_F(BusyAnimation, PlayStartsFromTheFirstFrameAndStopShowsIt) {
    HeadlessHost host({100, 100}, 1, {});
    auto view = std::make_shared<AnimationView>("refresh");
    view->setFrame({10, 10, 80, 80});
    view->setTintColor(UIColor::systemRed());
    host.window()->addSubview(view);
    view->loopMode = AnimationView::LoopMode::loop;
    host.drain();
    // The count for the resting first frame, against which the later pictures are measured.
    const int still = arcPixels(host);
    EXPECT_GT(still, 0) << "the first frame shows a short arc";

    view->play();
    host.advance(AnimationView::duration / 2);
    const int halfway = arcPixels(host);
    EXPECT_GT(halfway, still * 4) << "halfway the arc covers most of the ring";

    // Called while the ring is halfway, so a play that merely went on would leave the progress
    // near 0.5.
    view->play(); // again: back to the start
    EXPECT_NEAR(view->currentProgress(), 0, 1e-9);
    EXPECT_NEAR(arcPixels(host), still, still * 0.2);

    // Moves away from the first frame again, so that the stop has a position to reset.
    host.advance(AnimationView::duration / 2);
    view->stop();
    EXPECT_FALSE(view->isAnimationPlaying());
    EXPECT_EQ(view->currentProgress(), 0);
    host.advance(AnimationView::duration);
    EXPECT_NEAR(arcPixels(host), still, still * 0.2) << "stopped on the first frame";
}

} // namespace
