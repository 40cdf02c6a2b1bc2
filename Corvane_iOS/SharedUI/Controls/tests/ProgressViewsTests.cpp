// Progress bar visibility and clamping, the playback slider's two fills, and the ring.
#include "Corvane_iOS/SharedUI/Controls/CXCircleProgress.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"

#include <cmath>

namespace {

TEST(CXProgressBar, VisibilityAndClampedFillWidth) {
    struct Case {
        float progress;
        bool shown;
        double width;
    } cases[] = {
        {0, false, 0},
        {0.000001f, false, 200 * 0.000001f},
        {0.00001f, true, 200 * 0.00001f},
        {0.5f, true, 100},
        {1.5f, true, 200},
        {-0.2f, false, 0},
    };
    // The bar appears somewhere between 0.000001 and 0.00001, not at the first value above zero.
    // The fill still gets its width while hidden: 0.000001 of 200 is 0.0002. Progress is clamped
    // at both ends, so 1.5 fills 200 and −0.2 fills nothing.
    for (const Case& c : cases) {
        auto bar = CXProgressBar::make({0, 0, 200, 4});
        bar->setTrackColor(UIColor(0, 0, 1, 1));
        bar->setProgress(c.progress);
        bar->layoutIfNeeded();
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(bar->trackView()->isHidden(), !c.shown);
        EXPECT_EQ(bar->progressView()->isHidden(), !c.shown);
        // Hiding also clears the track's colour, and showing the bar puts the chosen colour back.
        EXPECT_EQ(bar->trackView()->backgroundColor(), c.shown ? UIColor(0, 0, 1, 1) : UIColor::clear());
        // The tolerance is far below 0.0002, so the tiny fill cannot be mistaken for an empty one.
        EXPECT_NEAR(bar->progressView()->frame().width(), c.width, 1e-6);
        EXPECT_EQ(bar->progressView()->frame().origin, CGPoint(0, 0));
        EXPECT_EQ(bar->trackView()->frame(), CGRect(0, 0, 200, 4));
    }
}

TEST(CXProgressBar, ResizeRescalesTheFillAndKeepsVisibility) {
    auto bar = CXProgressBar::make({0, 0, 200, 4});
    bar->setProgress(0.25f);
    bar->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->progressView()->frame().width(), 50);
    bar->setFrame({0, 0, 400, 6});
    bar->layoutIfNeeded();
    // The bar keeps the fraction and not the width: 0.25 of 200 is 50, and after the resize 0.25
    // of 400 is 100, with no new setProgress call.
    EXPECT_DOUBLE_EQ(bar->progressView()->frame().width(), 100);
    EXPECT_DOUBLE_EQ(bar->progressView()->frame().height(), 6);
    EXPECT_FALSE(bar->trackView()->isHidden());

    // Hidden stays hidden through a layout pass; only a new progress shows the bar again.
    bar->setProgress(0);
    bar->setFrame({0, 0, 300, 6});
    bar->layoutIfNeeded();
    EXPECT_TRUE(bar->trackView()->isHidden());
}

TEST(CXProgressBar, DrawsTrackAndFillFromTheLeft) {
    auto bar = CXProgressBar::make({0, 0, 100, 10});
    bar->setTrackColor(UIColor(0, 0, 1, 1));
    bar->setProgressColor(UIColor(1, 0, 0, 1));
    bar->setProgress(0.3f);
    // There is no explicit layout call here: taking the snapshot has to run the pending layout
    // first, or the fill would still have its old width. At 0.3 it covers x from 0 to 30.
    auto image = bar->snapshotImage(1);
    EXPECT_COLOR(pixelAt(*image, 10, 5), UIColor(1, 0, 0, 1));
    EXPECT_COLOR(pixelAt(*image, 60, 5), UIColor(0, 0, 1, 1));
    bar->setProgress(0);
    EXPECT_EQ(bar->snapshotImage(1)->pixel(10, 5)->alpha, 0);
}

TEST(CXProgressBarDeathTest, PlainInitializerIsRefused) {
    // The statement runs in a child process that must die with this message on its error output.
    // The text is a regular expression, hence the escaped parentheses. Both controls have a public
    // default constructor that ends the process, so they are created through make with a frame.
    EXPECT_DEATH({ CXProgressBar bar; }, "Unsupported initializer init\\(\\), use init\\(frame:\\) instead");
    EXPECT_DEATH({ CXPlaybackSlider slider; },
                 "Unsupported initializer init\\(\\), use init\\(frame:\\) instead");
}

TEST(CXPlaybackSlider, PositionFillCoversTheBufferedFill) {
    const UIColor track(0.5, 0.5, 0.5, 1), cache(0, 0, 1, 1), position(1, 0, 0, 1);
    auto slider = CXPlaybackSlider::make({0, 0, 100, 6});
    slider->setTrackColor(track);
    slider->setCacheTrackColor(cache);
    slider->setProgressColor(position);

    slider->setValue(0.5f);
    slider->setCacheValue(0.8f);
    // The position reaches x = 50 and the buffer x = 80, so 40, 65 and 90 fall into three
    // different zones.
    auto image = slider->snapshotImage(1);
    EXPECT_COLOR(pixelAt(*image, 40, 3), position);
    EXPECT_COLOR(pixelAt(*image, 65, 3), cache);
    EXPECT_COLOR(pixelAt(*image, 90, 3), track);

    // Buffered below the position: only the position shows.
    slider->setCacheValue(0.3f);
    // The buffer now ends at 30, under the position fill that ends at 50. If the order of the two
    // views were swapped, the blue would show at 20.
    image = slider->snapshotImage(1);
    EXPECT_COLOR(pixelAt(*image, 20, 3), position);
    EXPECT_COLOR(pixelAt(*image, 65, 3), track);

    // Clamped, and rescaled with the bounds.
    slider->setValue(7);
    slider->setCacheValue(-1);
    slider->setFrame({0, 0, 300, 6});
    slider->layoutIfNeeded();
    // 7 counts as 1 and −1 as 0, so the fills are the full 300 and nothing.
    EXPECT_DOUBLE_EQ(slider->progressView()->frame().width(), 300);
    EXPECT_DOUBLE_EQ(slider->cacheView()->frame().width(), 0);
    EXPECT_TRUE(slider->canBecomeFocused());
}

TEST(CXCircleProgress, RingGeometryOnAnInsetFrame) {
    auto ring = CXCircleProgress::make({0, 0, 40, 40});
    // A new ring starts at 0.3, not empty.
    EXPECT_DOUBLE_EQ(ring->progress(), 0.3);
    ring->setProgress(0.25); // the layers follow at once, before anything is drawn
    // The layers are inset by 1 on each side, so 40 becomes 38. Their paths are in the layers' own
    // coordinates and begin at (0, 0), not at (1, 1).
    EXPECT_EQ(ring->backLayer()->frame(), CGRect(1, 1, 38, 38));
    EXPECT_EQ(ring->foreLayer()->frame(), CGRect(1, 1, 38, 38));
    EXPECT_EQ(ring->backLayer()->path, UIBezierPath::ovalIn({0, 0, 38, 38}));
    ASSERT_TRUE(ring->foreLayer()->path.has_value());
    const auto& elements = ring->foreLayer()->path->elements();
    // The count is asserted before the first element is read, since indexing an empty list would
    // be undefined.
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].op, UIBezierPath::Op::arc);
    EXPECT_EQ(elements[0].p[0], CGPoint(19, 19));
    EXPECT_DOUBLE_EQ(elements[0].radius, 19);
    EXPECT_DOUBLE_EQ(elements[0].start, -M_PI / 2);
    // The arc starts at twelve o'clock, −π/2, and a quarter adds 0.25 × 2π = π/2, which ends it at
    // 0, three o'clock. The tolerance absorbs rounding in that sum.
    EXPECT_NEAR(elements[0].end, 0, 1e-12);
    EXPECT_TRUE(elements[0].clockwise);
    EXPECT_EQ(ring->foreLayer()->lineCap, CAShapeLayer::LineCap::round);
}

TEST(CXCircleProgress, ArcRunsClockwiseFromTwelve) {
    const UIColor track(0, 0, 1, 1), fill(1, 0, 0, 1);
    auto ring = CXCircleProgress::make({0, 0, 100, 100});
    ring->setTrackColor(track);
    ring->setProgressColor(fill);
    ring->setProgress(0.25);
    auto image = ring->snapshotImage(1);
    // The stroke lies on a circle of radius 49 about (50, 50).
    auto at = [&](double angle) {
        // Since y grows downwards, a growing angle runs clockwise on screen: 0 is three o'clock
        // and π/4 is at the lower right.
        return pixelAt(*image, 50 + 49 * std::cos(angle), 50 + 49 * std::sin(angle));
    };
    EXPECT_COLOR(at(-M_PI / 4), fill);           // half past twelve to three: filled
    EXPECT_COLOR(at(M_PI / 4), track);           // after three: the track
    EXPECT_COLOR(at(M_PI), track);               // nine o'clock
    EXPECT_EQ(pixelAt(*image, 50, 50).alpha, 0); // clear inside
    ring->setProgress(1);
    image = ring->snapshotImage(1);
    // The same point showed the track at a quarter. The lambda reads the new snapshot because it
    // holds the image variable by reference.
    EXPECT_COLOR(at(M_PI), fill);
}

} // namespace
