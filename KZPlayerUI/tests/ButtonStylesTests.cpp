// The frosted and clear button styles and the centred popover, driven by touches in the
// headless host on its manual clock.
#include "KZPlayerUI/ButtonStyles.h"
#include "KZPlayerUI/CustomPopover.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Mounts a declarative tree in a headless window, touches it at points worked out from the
// laid-out views, and reads the result from layers, logs and counters. Layout is forced when the
// tree is mounted, so a lookup by identifier works straight afterwards. Touches go in through the
// window; draining then runs queued work, and advancing the manual clock moves the animations on
// before a value is read. The button tests compare scales and recorded impacts, while the popover
// tests share one flag and one log with the screen under test.
std::shared_ptr<HostingView> show(HeadlessHost& host, AnyView root) {
    auto view = HostingView::make(std::move(root));
    view->setFrame(host.window()->bounds());
    host.window()->addSubview(view);
    view->layoutIfNeeded();
    return view;
}

// Searches depth first with the parent ahead of its children, so the outermost match wins. The
// pointer is borrowed from the view tree, and is null when nothing matches.
UIView* findView(UIView& view, const std::function<bool(UIView&)>& match) {
    if (match(view)) return &view;
    for (auto& sub : view.subviews())
        if (auto* found = findView(*sub, match)) return found;
    return nullptr;
}

// Converting to a null view gives window coordinates, the space in which touches are sent.
CGPoint centreInWindow(UIView& view) {
    return view.convert(CGPoint{view.bounds().midX(), view.bounds().midY()}, nullptr);
}

// The box that the style scales: the one with a scale animation or transform.
double scaleOf(UIView& button) {
    // The presentation layer holds the value on screen in mid-animation, where the model layer
    // would already hold the target. At rest no view differs from 1, the search finds nothing and
    // the answer is 1.0.
    UIView* scaled = findView(button, [](UIView& v) { return v.layer().presentation().transform.a != 1; });
    return scaled ? scaled->layer().presentation().transform.a : 1.0;
}

TEST(ButtonStyles, BlurPlateKeepsItsSizeCentredOnALargerLabel) {
    HeadlessHost host;
    auto root = show(host, Button(
                               Text("A label wider than its plate"), [] {},
                               std::make_shared<BlurButtonStyle>(CGSize{100, 30}))
                               .accessibilityIdentifier("skip"));
    auto button = root->viewWithIdentifier("skip");
    ASSERT_TRUE(button);
    // The plate carries no identifier, so its shadow is what tells it apart from the other views
    // in the button.
    UIView* plate = findView(*button, [](UIView& v) { return v.layer().shadowOpacity > 0; });
    ASSERT_NE(plate, nullptr);
    EXPECT_DOUBLE_EQ(plate->bounds().size.width, 100);
    EXPECT_DOUBLE_EQ(plate->bounds().size.height, 30);
    EXPECT_NEAR(plate->layer().shadowOpacity, 0.33, 1e-9);
    EXPECT_DOUBLE_EQ(plate->layer().shadowRadius, 4);
    // Centred on the padded label, which is wider than the plate.
    UIView* padded = plate->superview();
    // The parent has to be clearly wider than the plate, or the two centres would agree merely
    // because the plate filled it.
    EXPECT_GT(padded->bounds().size.width, 100 + 24);
    EXPECT_NEAR(centreInWindow(*plate).x, centreInWindow(*padded).x, 1e-9);
    EXPECT_NEAR(centreInWindow(*plate).y, centreInWindow(*padded).y, 1e-9);
}

// Both styles go through the same timeline: partly shrunk at 0.1 s, settled at 0.9 by 0.3 s, and
// back at full size 0.3 s after the release.
TEST(ButtonStyles, APressShrinksTheButtonAndIsFeltOnceAtItsStart) {
    HeadlessHost host;
    int actions = 0;
    auto root = show(
        host, VStack({
                  Button(
                      Text("Unlock"), [&] { ++actions; }, std::make_shared<BlurButtonStyle>(CGSize{48, 42}))
                      .accessibilityIdentifier("blur"),
                  Button(
                      Text("Close"), [&] { ++actions; }, std::make_shared<ClearButtonStyle>(CGSize{48, 42}))
                      .accessibilityIdentifier("clear"),
              }));
    for (const char* id : {"blur", "clear"}) {
        SCOPED_TRACE(id);
        auto button = root->viewWithIdentifier(id);
        ASSERT_TRUE(button);
        // The recorded impacts are one shared list held by reference. Each style leaves two
        // behind, so without the clearing the second style would count three at its first press.
        auto& impacts = UIImpactFeedbackGenerator::recordedImpacts();
        impacts.clear();
        actions = 0;
        // Taken before the press, so that the touch begins and ends at the same point whatever the
        // scale does in between.
        CGPoint at = centreInWindow(*button);

        host.window()->sendTouch(UITouch::Phase::began, at);
        // Draining delivers the press without moving the clock, which shows that the impact
        // doesn't wait for the animation. The count is asserted, not just expected, because the
        // next check indexes the list.
        host.drain();
        ASSERT_EQ(impacts.size(), 1u) << "felt when the press begins";
        EXPECT_EQ(impacts[0].style, UIImpactFeedbackGenerator::FeedbackStyle::medium);
        host.advance(0.1);
        double midway = scaleOf(*button);
        EXPECT_GT(midway, 0.9);
        EXPECT_LT(midway, 1.0) << "eases towards the pressed size";
        // Now 0.3 s after the press, the shrinking is over and the scale can be compared exactly.
        host.advance(0.2);
        EXPECT_NEAR(scaleOf(*button), 0.9, 1e-9);
        host.window()->sendTouch(UITouch::Phase::ended, at);
        host.advance(0.3);
        EXPECT_NEAR(scaleOf(*button), 1.0, 1e-9);
        EXPECT_EQ(impacts.size(), 1u) << "releasing gives no feedback";
        EXPECT_EQ(actions, 1);

        // Pressing and sliding away: one impact, no action.
        host.window()->sendTouch(UITouch::Phase::began, at);
        host.drain();
        // 300 points down is well outside the button, so lifting there cancels the press. The
        // impact count goes from 1 to 2 and the action count stays at 1.
        host.window()->sendTouch(UITouch::Phase::moved, {at.x, at.y + 300});
        host.window()->sendTouch(UITouch::Phase::ended, {at.x, at.y + 300});
        host.advance(0.3);
        EXPECT_EQ(impacts.size(), 2u);
        EXPECT_EQ(actions, 1);
    }
}

TEST(ButtonStyles, TheClearStyleTakesTouchesOverItsWholePaddedArea) {
    HeadlessHost host;
    int actions = 0;
    auto root = show(host, Button(
                               Text("i"), [&] { ++actions; }, std::make_shared<ClearButtonStyle>())
                               .accessibilityIdentifier("clear"));
    auto button = root->viewWithIdentifier("clear");
    ASSERT_TRUE(button);
    // A corner of the padding, where the label draws nothing.
    CGPoint corner = button->convert(CGPoint{2, 2}, nullptr);
    host.tap(corner);
    EXPECT_EQ(actions, 1);
    // A single narrow letter can't reach this width by itself, so the padding must be part of the
    // button's own bounds.
    EXPECT_GE(button->bounds().size.width, 24);
}

// Flag and log are held by shared pointers, so copies of this value made while hosting it still
// work on the objects that the test inspects.
struct PopoverScreen {
    std::shared_ptr<Published<bool>> shown;
    std::shared_ptr<std::vector<std::string>> log;
    bool withDismissal;
    AnyView body(ViewContext& ctx) const {
        // Reading through the context ties the body to the flag, so a change to it builds the body
        // again.
        ctx.read(*shown);
        auto binding = Binding<bool>::to(*shown);
        // A local copy lets the closures own the log instead of capturing this value, which may be
        // gone when they run.
        auto log = this->log;
        // Stays empty when no dismissal is wanted, which gives the test the popover without a
        // callback.
        std::function<void()> dismissal;
        if (withDismissal)
            dismissal = [log, binding] {
                // The binding is read when the callback runs, so the logged line records whether
                // the flag was cleared before or after the call.
                log->push_back(binding.get() ? "dismissal, still shown" : "dismissal, closed");
            };
        return customPopover(
            Color(UIColor::black()), binding,
            [log] {
                log->push_back("panel made");
                return Button(Text("inside"), [log] { log->push_back("inside"); })
                    .accessibilityIdentifier("inside");
            },
            dismissal);
    }
};

TEST(CustomPopover, TheDimmingLayerClosesFirstThenCallsTheDismissal) {
    for (bool withDismissal : {true, false}) {
        SCOPED_TRACE(withDismissal);
        HeadlessHost host;
        auto log = std::make_shared<std::vector<std::string>>();
        // Starts as true, so the panel is already there after the first layout.
        auto shown = std::make_shared<Published<bool>>(true);
        auto root = show(host, AnyView(PopoverScreen{shown, log, withDismissal}));
        auto panel = root->viewWithIdentifier("popoverPanel");
        ASSERT_TRUE(panel);
        // Centred over the screen.
        EXPECT_NEAR(centreInWindow(*panel).x, host.window()->bounds().midX(), 0.5);
        EXPECT_NEAR(centreInWindow(*panel).y, host.window()->bounds().midY(), 0.5);
        // A tap inside goes to the panel's controls and leaves it open.
        ASSERT_TRUE(host.tap(*root->viewWithIdentifier("inside")));
        host.drain();
        EXPECT_TRUE(root->viewWithIdentifier("popoverPanel"));
        // This checks the last line, not just any line: a dismissal set off by the same tap would
        // have been logged after it.
        EXPECT_EQ(log->back(), "inside");

        // Near the bottom left corner, clear of the centred panel, so the touch lands on the
        // dimming layer.
        host.tap({20, host.window()->bounds().size.height - 20});
        host.drain();
        EXPECT_FALSE(root->viewWithIdentifier("popoverPanel"));
        EXPECT_FALSE(root->viewWithIdentifier("popoverDimming"));
        EXPECT_FALSE(shown->get());
        auto count = [&](const char* line) {
            return std::count(log->begin(), log->end(), std::string(line));
        };
        EXPECT_EQ(count("dismissal, closed"), withDismissal ? 1 : 0) << "the binding reads false inside it";
        EXPECT_EQ(count("dismissal, still shown"), 0);
    }
}

// The dismissal belongs to the tap on the dimming layer, not to the flag turning false.
TEST(CustomPopover, ClosingFromOutsideCallsNoDismissal) {
    HeadlessHost host;
    auto log = std::make_shared<std::vector<std::string>>();
    auto shown = std::make_shared<Published<bool>>(true);
    auto root = show(host, AnyView(PopoverScreen{shown, log, true}));
    ASSERT_TRUE(root->viewWithIdentifier("popoverPanel"));
    shown->set(false);
    // The body runs again here with the flag false. It still makes the panel, which adds the
    // second "panel made" to the one from the first layout.
    host.drain();
    EXPECT_FALSE(root->viewWithIdentifier("popoverPanel"));
    EXPECT_FALSE(root->viewWithIdentifier("popoverDimming"));
    for (auto& line : *log)
        EXPECT_EQ(line.find("dismissal"), std::string::npos);
    // The panel is made with the modifier also while hidden.
    EXPECT_EQ(std::count(log->begin(), log->end(), "panel made"), 2);
    // Closing must leave the popover able to open again from the same flag.
    shown->set(true);
    host.drain();
    EXPECT_TRUE(root->viewWithIdentifier("popoverPanel"));
}

// Both styles at rest and held down, over a light and a dark backdrop, for review.
TEST(ButtonStyles, GalleryScreenshot) {
    // With no insets, the two bands of 130 points fill the height of 260 exactly.
    HeadlessHost host({420, 260}, 2, {});
    // The prefix keeps identifiers apart between the rows, so "light-" and "dark-" each get their
    // own "blur" and "clear".
    auto row = [](const std::string& prefix) {
        auto image = [](const char* name) {
            auto symbol = UIImage::systemImage(name);
            return Image(symbol ? symbol->withTintColor(UIColor::white()) : nullptr, true).frame(22, 22);
        };
        return HStack({Button(image("lock.fill"), [] {}, std::make_shared<BlurButtonStyle>(CGSize{48, 42}))
                           .accessibilityIdentifier(prefix + "blur"),
                       Button(image("xmark"), [] {}, std::make_shared<ClearButtonStyle>(CGSize{48, 42}))
                           .accessibilityIdentifier(prefix + "clear")},
                      VerticalAlignment::center, 40);
    };
    auto root = show(host, VStack({ZStack({Color(UIColor(0.75, 0.8, 0.85, 1)), row("light-")}).frame(420, 130),
                                   ZStack({Color(UIColor(0.08, 0.09, 0.12, 1)), row("dark-")}).frame(420, 130)}));
    host.drain();
    for (const char* id : {"light-blur", "light-clear", "dark-blur", "dark-clear"})
        ASSERT_TRUE(root->viewWithIdentifier(id)) << id;
    // The dark plate held down, at its pressed scale.
    CGPoint held = centreInWindow(*root->viewWithIdentifier("dark-blur"));
    // The touch stays down until the picture is saved, and 0.4 s is longer than the shrinking
    // takes.
    host.window()->sendTouch(UITouch::Phase::began, held);
    host.advance(0.4);
    EXPECT_NEAR(scaleOf(*root->viewWithIdentifier("dark-blur")), 0.9, 1e-9);
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    // An empty result means that the file was written; otherwise the comparison fails and the test
    // with it.
    EXPECT_EQ(host.saveSnapshot(std::string(build ? build : ".") + "/screenshots/core-button-styles.png"), std::nullopt);
    host.window()->sendTouch(UITouch::Phase::ended, held);
    host.advance(0.4);
}

} // namespace
