// A click as a real pointer makes it, through the window host: the pointer comes onto the control
// (hover recognizers begin), then the button goes down and up. Hover is the pointer's own input:
// it takes no part in the press, so the click acts and the hover goes on as before.
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIMenu.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kWait = 10;

TEST(PointerClick, AMenuCommandTakesTheClickThatFollowsThePointer) {
    auto root = UIViewController::make();
    desktop::Window window(kWait);
    ASSERT_EQ(window.open({640, 480}, root), std::nullopt);
    std::vector<std::string> ran;
    auto button = UIButton::make();
    button->setTitle(std::string("Sort"));
    button->setFrame({40, 40, 120, 44});
    button->menu = UIMenu::make("", {UIAction::make("Name", "", 0, [&](UIAction&) { ran.push_back("name"); }),
                                     UIAction::make("Date", "", 0, [&](UIAction&) { ran.push_back("date"); })});
    button->showsMenuAsPrimaryAction = true;
    root->view()->addSubview(button);

    desktop::click(window.centre(*button));
    std::shared_ptr<UIButton> row;
    ASSERT_TRUE(window.pump([&] {
        auto menu = UIMenuView::current();
        return menu && (row = menu->row("Date")) != nullptr;
    }));
    // Through the row above first, as the pointer crosses the card.
    desktop::move(window.centre(*UIMenuView::current()->row("Name")));
    desktop::click(window.centre(*row));
    ASSERT_TRUE(window.pump([&] { return !ran.empty(); })) << "the command did not run";
    EXPECT_EQ(ran, std::vector<std::string>{"date"});
    EXPECT_FALSE(UIMenuView::current());
    UIApplication::shared().resetForTesting();
}

// A view under the pointer whose hover has begun, and what sits in it: each takes its click,
// and the hover neither ends nor begins again for it.
TEST(PointerClick, TargetsInsideAHoveredViewTakeTheirClick) {
    enum class Target { button, tapOnChild, tapOnHoveredView };
    struct Case {
        const char* name;
        Target target;
        bool hoverCancelsTouches;
    };
    const Case cases[] = {
        {"a button in a view whose hover would cancel touches", Target::button, true},
        {"a button in a view whose hover claims nothing", Target::button, false},
        {"a tap recognizer under a hover that claims nothing", Target::tapOnChild, false},
        {"a tap recognizer on the hovered view itself", Target::tapOnHoveredView, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::make();
        desktop::Window window(kWait);
        ASSERT_EQ(window.open({640, 480}, root), std::nullopt);
        auto hovered = std::make_shared<UIView>(CGRect{20, 20, 400, 300});
        std::vector<UIGestureRecognizer::State> hoverStates;
        auto hover = std::make_shared<UIHoverGestureRecognizer>(
            [&](UIGestureRecognizer& g) { hoverStates.push_back(g.state()); });
        hover->cancelsTouchesInView = c.hoverCancelsTouches;
        hovered->addGestureRecognizer(hover);
        root->view()->addSubview(hovered);
        int clicks = 0;
        std::shared_ptr<UIView> target;
        if (c.target == Target::button) {
            auto button = UIButton::make();
            button->setTitle(std::string("Back"));
            button->addTarget([&](UIControl&) { ++clicks; }, UIControlEvents::touchUpInside);
            target = button;
        } else {
            target = std::make_shared<UIView>();
            auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& g) {
                if (g.state() == UIGestureRecognizer::State::ended) ++clicks;
            });
            (c.target == Target::tapOnHoveredView ? hovered : target)->addGestureRecognizer(tap);
        }
        target->setFrame({100, 100, 120, 44});
        hovered->addSubview(target);

        desktop::move({60, 60});
        ASSERT_TRUE(window.pump([&] { return !hoverStates.empty(); }));
        desktop::click(window.centre(*target));
        ASSERT_TRUE(window.pump([&] { return clicks == 1; })) << "the click did not reach its target";
        EXPECT_EQ(hoverStates.front(), UIGestureRecognizer::State::began);
        for (size_t i = 1; i < hoverStates.size(); ++i)
            EXPECT_EQ(hoverStates[i], UIGestureRecognizer::State::changed) << "the press ended or restarted the hover";

        // A second click on the same spot acts the same.
        desktop::click(window.centre(*target));
        ASSERT_TRUE(window.pump([&] { return clicks == 2; }));
        desktop::move({600, 450});
        ASSERT_TRUE(window.pump([&] { return hoverStates.back() == UIGestureRecognizer::State::ended; }));
        UIApplication::shared().resetForTesting();
    }
}

} // namespace
