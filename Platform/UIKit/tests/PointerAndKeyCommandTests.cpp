// Desktop input for the player screen: key commands of the first responder's chain, the
// pointer entering and leaving views, a drag's predicted end, and brightness change notices.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// With no characters given, as for the arrows, the view below logs a bare "press:". Modifiers keep
// their defaults until a test sets them.
UIKey key(UIKey::Code code, std::string characters = "") {
    UIKey k;
    k.code = code;
    k.characters = std::move(characters);
    return k;
}

// Commands and plain presses go into one log, so a test sees both which way a key went and in what
// order.
struct CommandView : UIView {
    std::vector<std::string> log;
    bool priority = true;
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override {
        // keyCommands is const but the actions write to the log. The cast is sound because the
        // view itself is made non-const; the actions hold a bare pointer, so they must not run
        // after the view is gone.
        auto* self = const_cast<CommandView*>(this);
        std::vector<UIKeyCommand> commands;
        for (const char* input : {" ", UIKeyInputLeftArrow, UIKeyInputUpArrow}) {
            UIKeyCommand c;
            c.input = input;
            c.action = [self, input] { self->log.push_back(input); };
            // Read whenever the list is built, so the test can change `priority` on a view already
            // in use.
            c.wantsPriorityOverSystemBehavior = priority;
            commands.push_back(c);
        }
        return commands;
    }
    // Reached by the keys that none of the commands took.
    void pressesBegan(const UIKey& key) override { log.push_back("press:" + key.characters); }
};

TEST(KeyCommands, MatchInputAndModifiersAlongTheChain) {
    HeadlessHost host;
    auto vc = UIViewController::make();
    host.setRoot(vc);
    auto parent = std::make_shared<CommandView>();
    auto child = std::make_shared<UIView>();
    // The leaf holds the focus but has no commands, so a key must pass the leaf and the plain
    // child before it finds the parent's.
    struct Focusable : UIView {
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto leaf = std::make_shared<Focusable>();
    vc->view()->addSubview(parent);
    parent->addSubview(child);
    child->addSubview(leaf);
    ASSERT_TRUE(leaf->becomeFirstResponder());

    host.press(key(UIKey::Code::space, " "));
    UIKey left = key(UIKey::Code::left);
    host.press(left);
    // Up is among the commands, but only without shift, so this key arrives as a press with no
    // characters: "press:". The "x" after it matches no input and arrives as "press:x".
    UIKey shiftUp = key(UIKey::Code::up);
    shiftUp.shift = true;
    host.press(shiftUp);
    host.press(key(UIKey::Code::other, "x"));
    EXPECT_EQ(parent->log, (std::vector<std::string>{" ", UIKeyInputLeftArrow, "press:", "press:x"}))
        << "a modifier the command does not name keeps it from matching";

    // Without priority a command still acts when nothing of the system wants the key.
    parent->log.clear();
    parent->priority = false;
    host.press(left);
    EXPECT_EQ(parent->log, std::vector<std::string>{UIKeyInputLeftArrow});
}

TEST(Hover, EntersMovesAndLeavesWithThePointer) {
    HeadlessHost host;
    auto vc = UIViewController::make();
    host.setRoot(vc);
    // The target spans x 0 to 200 and y 100 to 300, so (50, 50) is above it and (300, 600) is past
    // it both ways.
    auto target = UIView::make({0, 100, 200, 200});
    vc->view()->addSubview(target);
    std::vector<UIGestureRecognizer::State> states;
    target->addGestureRecognizer(std::make_shared<UIHoverGestureRecognizer>(
        [&](UIGestureRecognizer& r) { states.push_back(r.state()); }));
    using S = UIGestureRecognizer::State;
    host.hover({50, 50}); // outside
    EXPECT_TRUE(states.empty());
    host.hover({50, 150});
    host.hover({60, 160});
    host.hover({300, 600});
    EXPECT_EQ(states, (std::vector<S>{S::began, S::changed, S::ended}));
    host.hover({50, 150});
    // The pointer leaves without a new position, and the hover must still end. The states add up
    // over the test, so the second began and ended follow the first three.
    host.hoverExit();
    EXPECT_EQ(states, (std::vector<S>{S::began, S::changed, S::ended, S::began, S::ended}));
}

TEST(Pan, PredictedEndIsAQuarterSecondAhead) {
    HeadlessHost host;
    auto vc = UIViewController::make();
    host.setRoot(vc);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    // Overwritten at each callback, so after the drag they hold the values of the last one.
    CGPoint location, predicted;
    pan->addTarget([&](UIGestureRecognizer& r) {
        location = r.location(vc->view().get());
        predicted = static_cast<UIPanGestureRecognizer&>(r).predictedEndLocation(vc->view().get());
    });
    vc->view()->addGestureRecognizer(pan);
    // Ten moves of 16 points, 0.016 s apart: 1000 points a second to the right.
    host.drag({100, 400}, {260, 400}, 10);
    EXPECT_NEAR(location.x, 260, 0.01);
    // A quarter of a second at 1000 points a second is 250, so from x 260 the predicted end is
    // near 510; y, which did not move, stays.
    EXPECT_NEAR(predicted.x - location.x, 250, 1);
    EXPECT_NEAR(predicted.y - location.y, 0, 0.01);
}

TEST(ScreenBrightness, AChangePostsOneNotice) {
    auto screen = UIScreen::main();
    int notices = 0;
    auto center = NotificationCenter::defaultCenter();
    // The callback refers to `notices` and `screen` by reference, so the guard is declared after
    // them and goes first.
    ObserverGuard guard(center, center->addObserver(
        UIScreenBrightnessDidChangeNotification, nullptr, nullptr, [&](const Notification& n) {
            ++notices;
            EXPECT_EQ(n.object.get(), screen.get());
        }));
    // This counts as a change only if the brightness was not 0.2 already; the repeat after it must
    // stay silent.
    screen->setBrightness(0.2);
    screen->setBrightness(0.2);
    EXPECT_EQ(notices, 1) << "an unchanged value posts nothing";
    // 1.5 is held to 1.0, which still differs from 0.2 and so posts the second notice.
    screen->setBrightness(1.5);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(screen->brightness(), 1.0);
}

} // namespace
