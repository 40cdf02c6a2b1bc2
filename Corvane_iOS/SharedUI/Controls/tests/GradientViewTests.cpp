// Gradient directions, stops written through to the layer, and re-resolving on appearance.
#include "Corvane_iOS/SharedUI/Controls/GradientView.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// Each case lists the two flags and the unit-square points they should give. With both flags on,
// the gradient runs from the top right (1, 0) to the bottom left (0, 1), so neither flag simply
// overrides the other.
TEST(GradientView, ModesPickTheirPoints) {
    struct Case {
        bool horizontal, diagonal;
        CGPoint start, end;
    } cases[] = {
        {false, false, {0.5, 0}, {0.5, 1}},
        {false, true, {0, 0}, {1, 1}},
        {true, false, {0, 0.5}, {1, 0.5}},
        {true, true, {1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        auto view = GradientView::make({0, 0, 50, 50});
        // Writing the opposite value first means every setter has to work from both flags as they
        // stand. The last case passes through diagonal alone, {0, 0} to {1, 1}, before it ends at
        // {1, 0} to {0, 1}.
        view->setHorizontalMode(!c.horizontal); // the last write decides
        view->setDiagonalMode(c.diagonal);
        view->setHorizontalMode(c.horizontal);
        EXPECT_EQ(view->gradientLayer().startPoint, c.start) << c.horizontal << c.diagonal;
        EXPECT_EQ(view->gradientLayer().endPoint, c.end) << c.horizontal << c.diagonal;
    }
}

TEST(GradientView, NothingShowsUntilConfiguredThenPropertiesWriteThrough) {
    auto view = GradientView::make({0, 0, 20, 100});
    EXPECT_TRUE(view->gradientLayer().colors.empty());
    EXPECT_TRUE(view->gradientLayer().locations.empty());
    // Without colours the layer paints nothing, so even the centre of the 20 × 100 view is fully
    // transparent.
    EXPECT_EQ(view->snapshotImage(1)->pixel(10, 50)->alpha, 0);

    // One setter writes both stops: the start colour was never set, so its default black goes to
    // the layer beside the blue.
    view->setEndColor(UIColor(0, 0, 1, 1));
    EXPECT_EQ(view->gradientLayer().colors, (std::vector<UIColor>{UIColor::black(), UIColor(0, 0, 1, 1)}));
    view->setStartLocation(0.8);
    view->setEndLocation(0.2); // passed on unchanged, even reversed
    EXPECT_EQ(view->gradientLayer().locations, (std::vector<double>{0.8, 0.2}));
}

TEST(GradientView, TraitChangeAppliesEverythingWithTheDefaults) {
    HeadlessHost host({100, 200}, 1, {});
    auto view = GradientView::make({0, 0, 100, 200});
    // The view must be in the window's hierarchy, because that is how a change of the host's
    // appearance reaches it.
    host.window()->addSubview(view);
    host.setDarkAppearance(true); // any change of traits re-applies everything
    EXPECT_EQ(view->gradientLayer().colors, (std::vector<UIColor>{UIColor::black(), UIColor::white()}));
    EXPECT_EQ(view->gradientLayer().locations, (std::vector<double>{0.05, 0.95}));
    // On a height of 200 the stops fall at y = 10 and y = 190, so rows 5 and 195 lie in the flat
    // ends and row 100 is halfway between them.
    auto image = host.snapshot();
    // Black down to 5 %, white from 95 %, top to bottom.
    EXPECT_COLOR(pixelAt(*image, 50, 5), UIColor::black());
    EXPECT_COLOR(pixelAt(*image, 50, 195), UIColor::white());
    EXPECT_NEAR(pixelAt(*image, 50, 100).red, 0.5, 0.05);
    // Equal values at both sides of one row show that the default direction is vertical.
    EXPECT_NEAR(pixelAt(*image, 10, 100).red, pixelAt(*image, 90, 100).red, 0.01);
}

TEST(GradientView, DarkAppearanceResolvesDynamicStopsAgain) {
    const UIColor start = UIColor::dynamic({1, 0, 0, 1}, {0, 0, 1, 1});
    const UIColor end = UIColor::dynamic({1, 1, 0, 1}, {0, 1, 1, 1});
    HeadlessHost host({100, 100}, 1, {});
    auto view = GradientView::make({0, 0, 100, 100});
    host.window()->addSubview(view);
    view->setStartColor(start);
    view->setEndColor(end);
    view->setHorizontalMode(true);
    // The layer holds resolved colours, here the first of each dynamic pair, so the view has to
    // write them again when the appearance changes.
    EXPECT_EQ(view->gradientLayer().colors, (std::vector<UIColor>{UIColor(1, 0, 0, 1), UIColor(1, 1, 0, 1)}));
    host.setDarkAppearance(true);
    EXPECT_EQ(view->gradientLayer().colors, (std::vector<UIColor>{UIColor(0, 0, 1, 1), UIColor(0, 1, 1, 1)}));
    auto image = host.snapshot();
    // The trait change also wrote the default locations, so columns 1 and 98 lie outside the 5 %
    // and 95 % stops and show the pure end colours.
    EXPECT_COLOR(pixelAt(*image, 1, 50), UIColor(0, 0, 1, 1));
    EXPECT_COLOR(pixelAt(*image, 98, 50), UIColor(0, 1, 1, 1));
    // Going back works only if the view keeps the dynamic colours themselves and not what they
    // last resolved to.
    host.setDarkAppearance(false);
    EXPECT_EQ(view->gradientLayer().colors.front(), UIColor(1, 0, 0, 1));
}

} // namespace
