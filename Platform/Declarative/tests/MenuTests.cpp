// Menus with inline pickers, opened and chosen from with synthesized taps.
#include "Platform/Declarative/Menu.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Declarative/tests/HostedTree.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"

#include <gtest/gtest.h>

namespace {

// Pickers are put into menus, opened with taps and chosen from, and the tests check titles,
// checkmarks and what reaches the picker's binding. A tap has to be followed by drain() before
// UIMenuView::current() is asked for the open menu, and that is empty again after a choice.
// Checkmarks are read from the menu's actions as titles, in the order of the actions, so an empty
// list means nothing is checked.
std::vector<std::string> checkedTitles(const UIMenu& menu) {
    std::vector<std::string> out;
    for (auto& action : menu.allActions())
        if (action->state == UIAction::State::on) out.push_back(action->title);
    return out;
}

// A speed menu whose selection is view state; every write is logged.
struct SpeedMenu {
    std::shared_ptr<std::vector<double>> writes;
    AnyView body(ViewContext& ctx) const {
        auto speed = ctx.state(1.0);
        auto writes = this->writes;
        // Reading and writing both go through the view's state, so a choice redraws the text and
        // is seen the next time the menu opens. The log shows how often the binding was written,
        // which the state alone could not.
        Binding<double> selection([speed] { return speed.get(); },
                                  [speed, writes](double v) {
                                      writes->push_back(v);
                                      speed.set(v);
                                  });
        // These become three entries tagged with their own value. The label tagged 4.0 is added
        // beside them, so the picker must merge generated and single entries into one group.
        std::vector<double> speeds{0.5, 1.0, 2.0};
        // std::to_string writes a double with six decimals, which is why the tests look for "speed
        // 2.000000" and "1.000000x".
        return VStack(
            {Text("speed " + std::to_string(speed.get())).accessibilityIdentifier("shown"),
             Menu(Text("Speed").accessibilityIdentifier("menuLabel"),
                  {Picker("", selection,
                          {ForEach<double>(
                               speeds, [](const double& s) { return std::to_string(s); },
                               [](const double& s) { return Text(std::to_string(s) + "x").tag(s); }),
                           Label("Fastest", "forward").tag(4.0)})})
                 .accessibilityIdentifier("menu")});
    }
};

// Looks among the direct subviews of the identified box, where the button sits.
UIButton& menuButton(HostingView& root) {
    auto box = root.viewWithIdentifier("menu");
    EXPECT_TRUE(box);
    for (auto& sub : box->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(sub)) return *button;
    ADD_FAILURE() << "no button in the menu's box";
    // ADD_FAILURE does not leave the function and there is no button to refer to, so the run ends
    // here.
    std::abort();
}

// Goes through a full round: open, check, choose, see the menu close and the state change, then
// open again to find the checkmark on the new value.
TEST(DeclarativeMenu, TheChosenTagCarriesTheCheckmarkAndAChoiceWritesThroughTheBinding) {
    HeadlessHost host({400, 300}, 1, {});
    auto writes = std::make_shared<std::vector<double>>();
    auto root = show(host, AnyView(SpeedMenu{writes}));

    // A tap on the label opens the menu: the label lets the touch through to the button.
    ASSERT_TRUE(host.tap(*root->viewWithIdentifier("menuLabel")));
    host.drain();
    auto menu = UIMenuView::current();
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (auto& action : menu->menu()->allActions())
        titles.push_back(action->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"0.500000x", "1.000000x", "2.000000x", "Fastest"}));
    // The state starts at 1.0, and the entry whose tag equals it is the one checked.
    EXPECT_EQ(checkedTitles(*menu->menu()), std::vector<std::string>{"1.000000x"});
    ASSERT_EQ(menu->menu()->inlineMenus.size(), 1u) << "the picker is one group shown in place";
    EXPECT_EQ(menu->menu()->inlineMenus[0]->options & UIMenuOptions::displayInline,
              UIMenuOptions::displayInline);
    // Index 3 is the label after the three generated entries; its second argument arrives as the
    // action's image name.
    EXPECT_EQ(menu->menu()->allActions()[3]->imageName, "forward");

    ASSERT_TRUE(host.tap(*menu->row("2.000000x")));
    host.drain();
    root->layoutIfNeeded();
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(*writes, std::vector<double>{2.0});
    // The identifier belongs to a box around the label, so the text is read from its first
    // subview. The cast is unchecked and relies on that subview being a label.
    EXPECT_EQ(static_cast<UILabel&>(*root->viewWithIdentifier("shown")->subviews()[0]).text(),
              "speed 2.000000");
    EXPECT_EQ(menuButton(*root).currentTitle().value_or(""), "") << "choosing does not retitle the button";

    // Opened again, the checkmark has moved with the selection.
    ASSERT_TRUE(host.tap(menuButton(*root)));
    host.drain();
    menu = UIMenuView::current();
    ASSERT_TRUE(menu);
    EXPECT_EQ(checkedTitles(*menu->menu()), std::vector<std::string>{"2.000000x"});
    // Chosen by title without a touch. The log then holds both choices, 2.0 from the tapped row
    // and 4.0 from this one.
    menu->choose("Fastest");
    host.drain();
    EXPECT_EQ(*writes, (std::vector<double>{2.0, 4.0}));
}

TEST(DeclarativeMenu, TagsOfAnotherTypeAndAnOptionalSelection) {
    struct Case {
        std::string name;
        // No value means that nothing is selected.
        std::optional<int> selection;
        AnyView entry;
        std::vector<std::string> checked;
        std::vector<std::optional<int>> writes;
    };
    // An int tag stands for the same value of an optional selection; a tag of another type
    // shows, and choosing it writes nothing.
    std::vector<Case> cases;
    cases.push_back({"int tag, nil selection", std::nullopt, Text("One").tag(1), {}, {1}});
    cases.push_back({"int tag, chosen", 1, Text("One").tag(1), {"One"}, {1}});
    cases.push_back({"optional tag, chosen", 1, Text("One").tag(std::optional<int>(1)), {"One"}, {1}});
    cases.push_back({"text tag", 1, Text("One").tag(std::string("1")), {}, {}});
    cases.push_back({"no tag", 1, Text("One"), {}, {}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({400, 300}, 1, {});
        auto writes = std::make_shared<std::vector<std::optional<int>>>();
        // The getter returns the case's fixed selection and the setter only logs, so a write
        // cannot alter what is checked. It also shows that choosing the entry already selected
        // writes once more.
        Binding<std::optional<int>> selection([v = c.selection] { return v; },
                                              [writes](std::optional<int> v) { writes->push_back(v); });
        auto root = show(
            host, Menu(Text("Open"), {Picker("", selection, {c.entry})}).accessibilityIdentifier("menu"));
        ASSERT_TRUE(host.tap(menuButton(*root)));
        host.drain();
        auto menu = UIMenuView::current();
        ASSERT_TRUE(menu);
        EXPECT_EQ(checkedTitles(*menu->menu()), c.checked);
        // Run for every case, including those whose tag does not fit. There the text "1" is not
        // taken for the number 1, and the log stays empty.
        menu->choose("One");
        host.drain();
        EXPECT_EQ(*writes, c.writes);
    }
}

TEST(DeclarativeMenu, APickerOutsideAMenuShowsRowsThatChoose) {
    HeadlessHost host({400, 300}, 1, {});
    // Starts at "b" so that choosing A is a real change.
    auto chosen = std::make_shared<std::string>("b");
    Binding<std::string> selection([chosen] { return *chosen; }, [chosen](std::string v) { *chosen = v; });
    auto root = show(host, Picker("", selection,
                                  {Text("A").tag(std::string("a")).accessibilityIdentifier("a"),
                                   Text("B").tag(std::string("b")).accessibilityIdentifier("b")}));
    // The row itself is tapped with no menu opened first, as the picker lays its entries out in
    // place here.
    ASSERT_TRUE(host.tap(*root->viewWithIdentifier("a")));
    host.drain();
    EXPECT_EQ(*chosen, "a");
}

} // namespace
