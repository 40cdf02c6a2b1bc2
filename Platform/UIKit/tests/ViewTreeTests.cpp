// The view tree: geometry, hit testing, layout, traits and safe areas, in a headless window.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

namespace {

// Builds small view trees and checks the numbers they give for geometry, hit testing, layout,
// traits and safe areas, then sends touches through a window to its gesture recognizers. The plain
// view tests need no window; those on appearance, safe areas and gestures use a headless host,
// which supplies the window and plays the user's part. Results are read straight after each call,
// with no waiting, so the tests also fix that these effects are immediate.
TEST(UIView, FrameBoundsCenterAndTransformAgree) {
    auto parent = UIView::make({10, 20, 200, 100});
    auto child = UIView::make({50, 10, 40, 20});
    parent->addSubview(child);
    EXPECT_EQ(child->center(), CGPoint(70, 20));
    EXPECT_EQ(child->bounds(), CGRect(0, 0, 40, 20));
    child->setTransform(CGAffineTransform::scale(2, 2));
    EXPECT_EQ(child->frame(), CGRect(30, 0, 80, 40));
    EXPECT_EQ(child->convert(CGPoint{0, 0}, parent.get()), CGPoint(30, 0));
    EXPECT_EQ(child->convert(CGPoint{0, 0}, nullptr), CGPoint(40, 20));
}

TEST(UIView, HitTestSkipsViewsThatTakeNoTouches) {
    struct Case {
        const char* name;
        std::function<void(UIView&)> change;
        bool hitsChild;
    };
    // The limit itself still takes touches: alpha 0.01 is hit, 0.005 is not.
    std::vector<Case> cases = {
        {"plain", [](UIView&) {}, true},
        {"hidden", [](UIView& v) { v.setHidden(true); }, false},
        {"alpha below 0.01", [](UIView& v) { v.setAlpha(0.005); }, false},
        {"alpha 0.01", [](UIView& v) { v.setAlpha(0.01); }, true},
        {"interaction off", [](UIView& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (auto& c : cases) {
        auto root = UIView::make({0, 0, 100, 100});
        auto child = UIView::make({10, 10, 50, 50});
        auto grandchild = UIView::make({0, 0, 20, 20});
        child->addSubview(grandchild);
        root->addSubview(child);
        c.change(*child);
        // The point is (5, 5) inside the child and so within the grandchild. The change is made to
        // the child, so a miss shows that a view that takes no touches shuts out its whole
        // subtree, and the hit falls to the root.
        auto hit = root->hitTest({15, 15}, nullptr);
        EXPECT_EQ(hit == grandchild, c.hitsChild) << c.name;
        if (!c.hitsChild) {
            EXPECT_EQ(hit, root) << c.name;
        }
    }
}

TEST(UIView, HitTestPrefersFrontmostSubviewAndRespectsBounds) {
    auto root = UIView::make({0, 0, 100, 100});
    auto back = UIView::make({0, 0, 60, 60});
    auto front = UIView::make({30, 30, 60, 60});
    root->addSubview(back);
    root->addSubview(front);
    // (40, 40) lies in both squares, which overlap from 30 to 60, so only their order decides; the
    // later added one is in front.
    EXPECT_EQ(root->hitTest({40, 40}, nullptr), front);
    root->bringSubviewToFront(back.get());
    EXPECT_EQ(root->hitTest({40, 40}, nullptr), back);
    EXPECT_EQ(root->hitTest({150, 10}, nullptr), nullptr);
}

// Counts layout passes and records the new style only when the colours really differ, so other
// trait changes add no entry.
class CountingView : public UIView {
public:
    using UIView::UIView;
    int layouts = 0;
    std::vector<UIUserInterfaceStyle> styleChanges;
    void layoutSubviews() override { ++layouts; }
    void traitCollectionDidChange(const UITraitCollection* previous) override {
        if (previous->hasDifferentColorAppearance(traitCollection()))
            styleChanges.push_back(traitCollection().userInterfaceStyle);
    }
};

TEST(UIView, LayoutRunsOncePerRequestAndAutoresizingFollowsBounds) {
    auto root = std::make_shared<CountingView>(CGRect{0, 0, 100, 100});
    auto stretchy = UIView::make({10, 10, 80, 20});
    stretchy->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin;
    root->addSubview(stretchy);
    root->layoutIfNeeded();
    // Nothing asked for layout since the call above, so this one must not run it again.
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    root->setFrame({0, 0, 200, 150});
    // The root grew by 100 across and 50 down. The flexible width takes the 100, from 80 to 180;
    // the flexible top margin takes the 50, from 10 to 60, and the height stays 20. This already
    // holds before the next layout pass.
    EXPECT_EQ(stretchy->frame(), CGRect(10, 60, 180, 20));
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
}

TEST(UIView, FullSizeSubviewFillsAndFollowsTheBounds) {
    auto root = UIView::make({5, 5, 100, 80});
    auto filler = UIView::make({10, 10, 20, 20});
    root->addFullSizeSubview(filler);
    ASSERT_EQ(filler->superview(), root.get());
    EXPECT_FALSE(filler->translatesAutoresizingMaskIntoConstraints);
    // The filler's own frame is dropped for the root's bounds, so it starts at (0, 0) although the
    // root itself lies at (5, 5).
    EXPECT_EQ(filler->frame(), CGRect(0, 0, 100, 80));
    root->setFrame({0, 0, 320, 240});
    EXPECT_EQ(filler->frame(), CGRect(0, 0, 320, 240));
    root->setFrame({0, 0, 40, 30});
    EXPECT_EQ(filler->frame(), CGRect(0, 0, 40, 30));
}

TEST(UIView, TraitsFollowAppearanceAndOverrides) {
    HeadlessHost host;
    auto view = std::make_shared<CountingView>(CGRect{0, 0, 10, 10});
    auto inner = std::make_shared<CountingView>(CGRect{0, 0, 5, 5});
    view->addSubview(inner);
    host.window()->addSubview(view);
    EXPECT_EQ(view->traitCollection().userInterfaceStyle, UIUserInterfaceStyle::light);
    host.setDarkAppearance(true);
    EXPECT_EQ(view->styleChanges, std::vector{UIUserInterfaceStyle::dark});
    EXPECT_EQ(inner->styleChanges, std::vector{UIUserInterfaceStyle::dark});
    // The host is dark at this point, so the override turns both views light and the inner one
    // records a second change. When the host turns light afterwards, nothing changes for it.
    view->setOverrideUserInterfaceStyle(UIUserInterfaceStyle::light);
    EXPECT_EQ(inner->traitCollection().userInterfaceStyle, UIUserInterfaceStyle::light);
    host.setDarkAppearance(false);
    // Overridden to light already: no change to report below the override.
    EXPECT_EQ(inner->styleChanges, (std::vector{UIUserInterfaceStyle::dark, UIUserInterfaceStyle::light}));
    EXPECT_EQ(UIColor::label().resolvedColor(inner->traitCollection()), UIColor::black());
}

TEST(UIView, SafeAreaComesFromWindowInsetsAndContainerBars) {
    HeadlessHost host({390, 844}, 1, {47, 0, 34, 0});
    auto full = UIView::make({0, 0, 390, 844});
    auto middle = UIView::make({0, 300, 390, 100});
    full->addSubview(middle);
    host.window()->addSubview(full);
    EXPECT_EQ(full->safeAreaInsets(), (UIEdgeInsets{47, 0, 34, 0}));
    // The view spans 300 to 400, clear of the top 47 points and of the bottom 34, which begin at
    // 810, so it has no insets.
    EXPECT_EQ(middle->safeAreaInsets(), UIEdgeInsets{});
    full->additionalSafeAreaInsets = {0, 0, 83, 0};
    // The bottom is 83, not 117: the added inset covers the window's 34 instead of being summed
    // with it. The top keeps its 47.
    EXPECT_EQ(full->safeAreaInsets(), (UIEdgeInsets{47, 0, 83, 0}));
}

TEST(UIWindow, TapGoesToControlAndNotToTapRecognizerAround) {
    HeadlessHost host;
    auto container = UIView::make({0, 0, 390, 844});
    int containerTaps = 0, buttonTaps = 0;
    container->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizer::State::ended) ++containerTaps;
    }));
    auto button = UIButton::make();
    button->setTitle(std::string("Go"));
    button->setFrame({100, 100, 100, 44});
    button->addTarget([&](UIControl&) { ++buttonTaps; }, UIControlEvents::touchUpInside);
    container->addSubview(button);
    host.window()->addSubview(container);
    // The button lies inside the container, yet this tap must count for the button alone. The next
    // one, well outside the button, is the container's single tap.
    host.tap(*button);
    host.tap({10, 600});
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(containerTaps, 1);
}

TEST(UIWindow, PanAndLongPressRecognize) {
    HeadlessHost host;
    auto view = UIView::make({0, 0, 390, 844});
    CGPoint translation;
    std::vector<UIGestureRecognizer::State> panStates;
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    pan->addTarget([&](UIGestureRecognizer& r) {
        panStates.push_back(r.state());
        // The cast holds because this handler is added only to the pan recognizer. Each call
        // overwrites the value, so the last one, at the end of the drag, is what gets checked.
        translation = static_cast<UIPanGestureRecognizer&>(r).translation(view.get());
    });
    view->addGestureRecognizer(pan);
    int longPresses = 0;
    view->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizer::State::began) ++longPresses;
    }));
    host.window()->addSubview(view);
    host.drag({100, 100}, {100, 300});
    EXPECT_EQ(panStates.front(), UIGestureRecognizer::State::began);
    EXPECT_EQ(panStates.back(), UIGestureRecognizer::State::ended);
    // The full 200 points from 100 to 300 are reported, including whatever movement it took to
    // recognize the pan.
    EXPECT_NEAR(translation.y, 200, 0.01);
    // The two presses lie on either side of the time a long press needs: 0.3 is too short, 0.6 is
    // enough.
    host.longPress({50, 50}, 0.3);
    EXPECT_EQ(longPresses, 0);
    host.longPress({50, 50}, 0.6);
    EXPECT_EQ(longPresses, 1);
}

TEST(UIWindow, SwipesRecognizeByDirectionAndMagnifyPinches) {
    HeadlessHost host;
    auto view = UIView::make({0, 0, 390, 844});
    std::vector<std::string> seen;
    auto left = std::make_shared<UISwipeGestureRecognizer>([&](UIGestureRecognizer&) { seen.push_back("left"); });
    left->direction = UISwipeGestureRecognizer::Direction::left;
    view->addGestureRecognizer(left);
    double scale = 0;
    view->addGestureRecognizer(std::make_shared<UIPinchGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizer::State::ended) scale = static_cast<UIPinchGestureRecognizer&>(r).scale;
    }));
    host.window()->addSubview(view);
    // The 10 points of downward drift over 200 points to the left do not spoil the swipe.
    host.drag({300, 400}, {100, 410});
    host.drag({100, 400}, {300, 400}); // the other way: no swipe
    host.drag({300, 400}, {280, 400}); // too short
    EXPECT_EQ(seen, std::vector<std::string>{"left"});
    host.window()->sendMagnify({200, 200}, 1.1);
    EXPECT_EQ(scale, 0) << "held until control is let go";
    // The values are totals since the start, not steps: the result is 1.21, not 1.1 times 1.21.
    // The handler stores the scale only in the ended state, which comes with endMagnify.
    host.window()->sendMagnify({200, 200}, 1.21);
    UIPinchGestureRecognizer::endMagnify();
    EXPECT_DOUBLE_EQ(scale, 1.21);
}

} // namespace
