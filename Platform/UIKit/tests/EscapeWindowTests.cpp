// Escape in the desktop window, pressed through the window host: it closes the topmost thing
// only (a menu before the screen under it, whatever that screen does with the key), and where
// nothing is left to close it goes back one page, one page per press.
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kWait = 10;

// A full-window screen that closes itself on Escape with a priority command, as a player does.
struct ClosingScreen : UIViewController {
    int escapes = 0;
    std::vector<UIKeyCommand> keyCommands() const override {
        auto* self = const_cast<ClosingScreen*>(this);
        UIKeyCommand c;
        c.input = UIKeyInputEscape;
        c.wantsPriorityOverSystemBehavior = true;
        c.action = [self] {
            ++self->escapes;
            self->dismiss(false);
        };
        return {c};
    }
};

TEST(EscapeWindow, AMenuOverAScreenThatTakesEscapeClosesFirstAndAlone) {
    auto root = UIViewController::make();
    desktop::Window window(kWait);
    ASSERT_EQ(window.open({800, 600}, root), std::nullopt);
    auto player = std::make_shared<ClosingScreen>();
    player->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    root->present(player, false);
    ASSERT_TRUE(window.pump([&] { return player->view()->window() != nullptr; }));
    bool ran = false;
    auto button = UIButton::make();
    button->setTitle(std::string("Subtitles"));
    button->setFrame({40, 500, 140, 44});
    button->menu = UIMenu::make("", {UIAction::make("Off", "", 0, [&](UIAction&) { ran = true; })});
    button->showsMenuAsPrimaryAction = true;
    player->view()->addSubview(button);
    desktop::click(window.centre(*button));
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() != nullptr; }));

    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([] { return UIMenuView::current() == nullptr; }));
    EXPECT_EQ(player->escapes, 0) << "the player heard the menu's Escape";
    EXPECT_EQ(root->presentedViewController(), player);
    for (auto& view : window.ui->subviews())
        EXPECT_EQ(std::dynamic_pointer_cast<UIMenuView>(view), nullptr) << "a menu was left floating";

    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(player->escapes, 1);
    EXPECT_FALSE(ran);
    UIApplication::shared().resetForTesting();
}

std::shared_ptr<UIViewController> page(const std::string& title) {
    auto vc = UIViewController::make();
    vc->title = title;
    return vc;
}

// Escape goes back a page at a time, from pages with no Escape of their own, whether a field on
// the page had the keys or nothing had them, inside a tab or alone; never past the first page,
// nor from a page that hides its back button.
TEST(EscapeWindow, WithNothingToCloseEscapeGoesBackOnePage) {
    struct Case {
        const char* name;
        bool inTabs, focusedField, hidesBack;
        std::vector<std::string> afterEachEscape; // the top page's title after each press
    };
    const Case cases[] = {
        {"a stack alone, nothing focused", false, false, false, {"two", "one", "one"}},
        {"a stack in a tab", true, false, false, {"two", "one", "one"}},
        {"a focused field on the top page", false, true, false, {"two", "one", "one"}},
        {"a page that hides its back button", false, false, true, {"three", "three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nav = std::make_shared<UINavigationController>(page("one"));
        std::shared_ptr<UIViewController> root = nav;
        if (c.inTabs) {
            auto tabs = std::make_shared<UITabBarController>();
            tabs->setViewControllers({nav, std::make_shared<UINavigationController>(page("other tab"))});
            root = tabs;
        }
        desktop::Window window(kWait);
        ASSERT_EQ(window.open({800, 600}, root), std::nullopt);
        nav->pushViewController(page("two"), false);
        auto top = page("three");
        top->navigationItem.hidesBackButton = c.hidesBack;
        nav->pushViewController(top, false);
        if (c.focusedField) {
            auto field = UITextField::make({20, 120, 300, 40});
            top->view()->addSubview(field);
            desktop::click(window.centre(*field));
            ASSERT_TRUE(window.pump([&] { return field->isFirstResponder(); }));
        }
        for (const auto& expected : c.afterEachEscape) {
            desktop::key(SDLK_ESCAPE);
            EXPECT_TRUE(window.pump([&] {
                auto shown = nav->topViewController();
                return shown && shown->title == expected && shown->view()->window() && nav->children().size() > 0 &&
                       !nav->transitionCoordinator();
            })) << "expected " << expected << ", shown " << nav->topViewController()->title;
        }
        UIApplication::shared().resetForTesting();
    }
}

} // namespace
