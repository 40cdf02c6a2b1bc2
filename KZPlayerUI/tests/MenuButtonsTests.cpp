// The control bar's pull-down menus, opened and chosen from with taps in the headless host.
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/SettingsMenuButton.h"
#include "KZPlayerUI/SingleSelectionMenuButton.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// A small view around the button under test. The choice and the log are shared pointers, so the
// test still reads them after the view has been moved into its AnyView.
struct SpeedMenu {
    std::vector<double> options;
    std::shared_ptr<std::optional<double>> chosen;
    std::shared_ptr<std::vector<std::string>> log;
    std::optional<std::string> text;
    std::optional<CGSize> size;
    std::optional<std::string> symbol = std::nullopt;
    std::optional<double> symbolSize = std::nullopt;
    AnyView body(ViewContext& ctx) const {
        // The button reads its selection from this state, which starts from the choice the test
        // passed in.
        auto selection = ctx.state<std::optional<double>>(*chosen);
        // Local copies that hide the members of the same name, so the closures below own the
        // pointers and do not depend on this struct staying alive.
        auto chosen = this->chosen;
        auto log = this->log;
        auto button = std::make_shared<SingleSelectionMenuButton<double>>();
        button->options = options;
        button->buttonText = text;
        button->buttonSize = size;
        button->buttonSymbolName = symbol;
        button->symbolPointSize = symbolSize;
        // Drops the fraction: 8.0 reads "8x", and 2.5 would read "2x".
        button->titleProvider = [](const double& v) { return std::to_string(int(v)) + "x"; };
        button->areEqual = [](const double& a, const double& b) { return a == b; };
        button->onMenuShow = [log] { log->push_back("show"); };
        button->onMenuDismissed = [log] { log->push_back("dismissed"); };
        // A choice is written twice: to the shared value the test checks, and to the state the
        // next opening of the menu reads its checkmark from.
        button->selection = Binding<std::optional<double>>([selection] { return selection.get(); },
                                                           [selection, chosen](std::optional<double> v) {
                                                               *chosen = v;
                                                               selection.set(v);
                                                           });
        // At the bottom, as in the control bar: the menu opens above.
        return VStack({Spacer(), Representable(button).frame(60, 44).accessibilityIdentifier("menu")})
            .padding(UIEdgeInsets{0, 0, 20, 0});
    }
};

// Shows a view in a window of its own host. The host is declared before the root view, so it is
// built first and destroyed last.
struct Shown {
    HeadlessHost host;
    std::shared_ptr<HostingView> root;
    explicit Shown(AnyView view) {
        root = HostingView::make(std::move(view));
        root->setFrame(host.window()->bounds());
        host.window()->addSubview(root);
        // Lays out at once, so button() finds the control without a drain in between.
        root->layoutIfNeeded();
    }
    MenuLifeCycleAwareButton& button() {
        // The identifier sits on the wrapper, and the control is its first subview. Neither the
        // lookup nor the cast is checked, so a view passed to Shown must carry the identifier
        // "menu" around such a button if button() or open() is used.
        return static_cast<MenuLifeCycleAwareButton&>(*root->viewWithIdentifier("menu")->subviews()[0]);
    }
    // Taps the button and returns the menu now on screen, or null if none opened, so callers
    // assert the result before using it. A failed tap is reported here but does not stop the test.
    std::shared_ptr<UIMenuView> open() {
        EXPECT_TRUE(host.tap(button()));
        host.drain();
        return UIMenuView::current();
    }
};

// Titles in the order of the menu's actions. This is not the order on screen: a menu that opens
// above its button has its first action at the bottom.
std::vector<std::string> titles(const UIMenu& menu) {
    std::vector<std::string> out;
    for (auto& a : menu.allActions())
        out.push_back(a->title);
    return out;
}
// Titles of the actions that are switched on, so an empty result means no checkmark at all.
std::vector<std::string> checked(const UIMenu& menu) {
    std::vector<std::string> out;
    for (auto& a : menu.allActions())
        if (a->state == UIAction::State::on) out.push_back(a->title);
    return out;
}

TEST(SingleSelectionMenuButton, ListsLastFirstReadsDownwardsAboveTheButtonAndWritesTheChoice) {
    auto chosen = std::make_shared<std::optional<double>>(4.0);
    auto log = std::make_shared<std::vector<std::string>>();
    Shown shown(AnyView(SpeedMenu{{8, 4, 2}, chosen, log, std::nullopt, std::nullopt}));
    auto menu = shown.open();
    ASSERT_TRUE(menu);
    // The options 8, 4, 2 are listed last first. Opened above the button, the menu then puts 8x at
    // the top again, so read downwards the rows follow the order of the options.
    EXPECT_EQ(titles(*menu->menu()), (std::vector<std::string>{"2x", "4x", "8x"}));
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"4x"});
    EXPECT_TRUE(menu->opensAbove());
    EXPECT_LT(menu->row("8x")->frame().origin.y, menu->row("2x")->frame().origin.y)
        << "8x on top, 2x by the button";
    EXPECT_EQ(menu->row("4x")->accessibilityLabel, "selected");
    EXPECT_EQ(*log, std::vector<std::string>{"show"});

    // Choosing a row must write the value, close the menu and report the dismissal, in one tap.
    ASSERT_TRUE(shown.host.tap(*menu->row("2x")));
    shown.host.drain();
    EXPECT_EQ(*chosen, 2.0);
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(*log, (std::vector<std::string>{"show", "dismissed"}));

    // Rebuilt with the new choice; a tap beside the card also counts as closing.
    menu = shown.open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"2x"});
    // This point misses the card, so the menu closes with the choice left at 2.
    shown.host.tap({10, 60});
    shown.host.drain();
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(*chosen, 2.0);
    EXPECT_EQ(*log, (std::vector<std::string>{"show", "dismissed", "show", "dismissed"}));
}

TEST(SingleSelectionMenuButton, NoOptionsOrNoSelectionGiveNoCheckmark) {
    auto log = std::make_shared<std::vector<std::string>>();
    {
        // A selection of 1 with no options: the menu still opens, but empty.
        Shown shown(AnyView(
            SpeedMenu{{}, std::make_shared<std::optional<double>>(1.0), log, std::nullopt, std::nullopt}));
        auto menu = shown.open();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->menu()->children.empty());
        // The current menu is found through a static call, so it is closed before its host goes
        // away and the next block opens another.
        menu->dismiss();
    }
    {
        // Here the options exist but the selection holds no value, so neither row may be checked.
        Shown shown(AnyView(
            SpeedMenu{{1, 2}, std::make_shared<std::optional<double>>(), log, std::nullopt, std::nullopt}));
        auto menu = shown.open();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->menu()->children.size(), 2u);
        EXPECT_TRUE(checked(*menu->menu()).empty());
        menu->dismiss();
    }
}

// The given size is used when there is a title of more than five characters and a size. Otherwise
// the intrinsic size stays zero. "1080p" has exactly five and stays free, while the Chinese title
// has six characters and is fixed.
TEST(SingleSelectionMenuButton, OnlyATitleLongerThanFiveCharactersFixesTheSize) {
    struct Case {
        std::optional<std::string> text;
        std::optional<CGSize> size;
        CGSize expected;
    };
    const CGSize given{120, 30};
    for (const auto& c : std::vector<Case>{{"1080p", given, {0, 0}},
                                           {"Version 2", given, given},
                                           {"版本二三四五", given, given},
                                           {"Version 2", std::nullopt, {0, 0}},
                                           {std::nullopt, given, {0, 0}}}) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        Shown shown(AnyView(SpeedMenu{{1},
                                      std::make_shared<std::optional<double>>(),
                                      std::make_shared<std::vector<std::string>>(),
                                      c.text,
                                      c.size}));
        auto& button = shown.button();
        EXPECT_EQ(button.intrinsicContentSize(), c.expected);
        // Without a title the button shows a single space, not an empty string.
        EXPECT_EQ(button.currentTitle(), c.text.value_or(" "));
        // Truncation matters where the width is fixed, so the line break mode is checked for those
        // cases alone.
        if (c.expected.width > 0) {
            EXPECT_EQ(button.titleLabel()->lineBreakMode, NSLineBreakMode::byTruncatingMiddle);
        }
    }
}

TEST(SingleSelectionMenuButton, ASymbolNameGivesAWhiteImageAtItsPointSize) {
    struct Case {
        std::optional<std::string> symbol;
        std::optional<double> size;
        // With a point size of 22 the image is 22 high, and without one it is 24. An unknown
        // symbol name gives no image, just like no name.
        std::optional<double> height; // none: no image
    };
    for (const auto& c : std::vector<Case>{{"waveform.circle", 22, 22},
                                           {"text.bubble", std::nullopt, 24},
                                           {"no.such.symbol", 22, std::nullopt},
                                           {std::nullopt, 22, std::nullopt}}) {
        SCOPED_TRACE(c.symbol.value_or("(none)"));
        Shown shown(AnyView(SpeedMenu{{1},
                                      std::make_shared<std::optional<double>>(),
                                      std::make_shared<std::vector<std::string>>(),
                                      std::nullopt,
                                      std::nullopt,
                                      c.symbol,
                                      c.size}));
        auto image = shown.button().image(UIControlState::normal);
        if (!c.height) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_DOUBLE_EQ(image->size().height, *c.height);
        // An image drawn as original keeps its own white and does not take on the tint of the
        // button.
        EXPECT_EQ(image->renderingMode(), UIImage::RenderingMode::alwaysOriginal);
        ASSERT_TRUE(image->tintColor());
        EXPECT_EQ(*image->tintColor(), UIColor::white());
    }
}

TEST(SettingsMenuButton, SkipSettingOpensThePanelEveryTimeAndIsNeverChecked) {
    auto coordinator = std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    auto model = std::make_shared<KZPlayerViewModel>();
    Shown shown(
        VStack({Spacer(), AnyView(SettingsMenuButton{coordinator, model}).accessibilityIdentifier("menu")}));
    // The second round shows that the entry is an action and not a choice: after being chosen once
    // it is still unchecked and opens the panel again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto menu = shown.open();
        ASSERT_TRUE(menu);
        EXPECT_EQ(titles(*menu->menu()), std::vector<std::string>{"Skip Setting"});
        EXPECT_TRUE(checked(*menu->menu()).empty());
        ASSERT_TRUE(shown.host.tap(*menu->row("Skip Setting")));
        shown.host.drain();
        EXPECT_TRUE(coordinator->showSkipSettings.get());
        // The panel closes; choosing the entry again opens it again.
        coordinator->showSkipSettings.set(false);
        // Lets the view take in the closed panel before the next round taps the button.
        shown.host.drain();
    }
}

} // namespace
