// Menus: a button whose menu is its primary action, and context menus found by the touch point.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::shared_ptr<UIMenu> twoCommands(std::vector<std::string>& calls) {
    return UIMenu::make("",
                        {UIAction::make("Rename", "pencil", 0, [&](UIAction&) { calls.push_back("rename"); }),
                         UIAction::make("Delete", "trash", UIMenuElementAttributes::destructive,
                                        [&](UIAction&) { calls.push_back("delete"); })});
}

TEST(UIButtonMenu, ATapOpensThePrimaryMenuAtOnceAndAChoiceClosesItFirst) {
    HeadlessHost host({300, 400}, 1, {});
    std::vector<std::string> calls;
    auto button = UIButton::make();
    button->setTitle(std::string("…"));
    button->setFrame({20, 20, 60, 30});
    button->addTarget([&](UIControl&) { calls.push_back("action"); }, UIControlEvents::touchUpInside);
    host.window()->addSubview(button);

    button->menu = twoCommands(calls);
    host.tap(*button); // without the flag the button acts
    EXPECT_EQ(calls, std::vector<std::string>{"action"});
    EXPECT_FALSE(UIMenuView::current());

    calls.clear();
    button->showsMenuAsPrimaryAction = true;
    host.tap(*button);
    auto shown = UIMenuView::current();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(calls.empty()); // no long press, no action: just the menu
    EXPECT_EQ(shown->superview(), host.window().get());
    ASSERT_TRUE(shown->row("Delete"));
    EXPECT_EQ(shown->row("Delete")->titleLabel()->textColor, UIColor::systemRed());
    EXPECT_NE(shown->row("Rename")->titleLabel()->textColor, UIColor::systemRed());
    EXPECT_TRUE(shown->row("Rename")->currentImage()) << "the symbol image";

    bool closedFirst = false;
    shown->menu()->children[1]->handler = [&](UIAction&) { closedFirst = !shown->superview(); };
    ASSERT_TRUE(host.tap(*shown->row("Delete")));
    EXPECT_TRUE(closedFirst);
    EXPECT_FALSE(UIMenuView::current());

    // A tap beside the card closes the menu and runs nothing.
    host.tap(*button);
    ASSERT_TRUE(UIMenuView::current());
    host.tap({290, 390});
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_TRUE(calls.empty());
}

// Opened from a button at the window's foot, the card reads from the button outwards; the
// trailing checkmark stays on the line of its own row.
TEST(UIButtonMenu, OpenedAboveTheCheckmarkStaysOnItsRow) {
    HeadlessHost host({300, 400}, 1, {});
    auto button = UIButton::make();
    button->setTitle(std::string("…"));
    button->setFrame({120, 360, 60, 30});
    host.window()->addSubview(button);
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const char* title : {"One", "Two", "Three", "Four"})
        actions.push_back(UIAction::make(title));
    actions[0]->state = UIAction::State::on;
    button->menu = UIMenu::make("", actions, UIMenuOptions::singleSelection);
    button->showsMenuAsPrimaryAction = true;
    host.tap(*button);
    auto shown = UIMenuView::current();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->opensAbove());
    auto row = shown->row("One");
    ASSERT_TRUE(row);
    EXPECT_GT(row->frame().origin.y, shown->row("Four")->frame().origin.y) << "the first command next to the button";
    std::vector<CGRect> checks;
    for (auto& view : row->superview()->subviews())
        if (view.get() != row.get() && dynamic_cast<UIImageView*>(view.get())) checks.push_back(view->frame());
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_GE(checks[0].minY(), row->frame().minY());
    EXPECT_LE(checks[0].maxY(), row->frame().maxY());
    shown->dismiss();
}

// As a desktop menu: a checked command has one mark, in the leading column, and every label
// starts at the same left edge whether its command is checked, has a symbol, or neither.
TEST(UIButtonMenu, ACheckedCommandShowsOneMarkAndLabelsStartAtTheLeft) {
    HeadlessHost host({400, 400}, 1, {});
    auto button = UIButton::make();
    button->setTitle(std::string("Speed"));
    button->setFrame({20, 20, 80, 30});
    host.window()->addSubview(button);
    auto checked = UIAction::make("1x");
    checked->state = UIAction::State::on;
    auto checkedWithSymbol = UIAction::make("Fit", "checkmark.circle");
    checkedWithSymbol->state = UIAction::State::on;
    button->menu = UIMenu::make("", {checked, checkedWithSymbol, UIAction::make("2x"), UIAction::make("Delete", "trash")});
    button->showsMenuAsPrimaryAction = true;
    host.tap(*button);
    auto shown = UIMenuView::current();
    ASSERT_TRUE(shown);
    host.drain();
    host.snapshot(); // laid out as drawn
    const auto card = shown->row("1x")->superview();
    struct Case {
        const char* title;
        bool checked, symbol;
    };
    const Case cases[] = {{"1x", true, false}, {"Fit", true, true}, {"2x", false, false}, {"Delete", false, true}};
    double labelsStart = -1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto row = shown->row(c.title);
        ASSERT_TRUE(row);
        int marks = 0;
        for (auto& view : card->subviews()) {
            auto mark = std::dynamic_pointer_cast<UIImageView>(view);
            if (!mark) continue;
            CGRect f = mark->frame();
            if (f.midY() > row->frame().minY() && f.midY() < row->frame().maxY()) {
                ++marks;
                EXPECT_LT(f.maxX(), row->frame().minX() + 40) << "in the leading column";
            }
        }
        if (row->currentImage() && !c.symbol) ++marks; // a mark drawn by the row itself
        EXPECT_EQ(marks, c.checked ? 1 : 0);
        EXPECT_EQ(bool(row->currentImage()), c.symbol) << "the row's image is the command's symbol only";
        EXPECT_EQ(row->accessibilityLabel == "selected", c.checked);
        // Where the content starts: the symbol if any, else the label.
        double start = c.symbol ? row->imageView()->frame().minX() : row->titleLabel()->frame().minX();
        if (labelsStart < 0) labelsStart = start;
        EXPECT_DOUBLE_EQ(start, labelsStart);
        EXPECT_LT(start, 50) << "left-aligned, not centred";
    }
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    host.saveSnapshot(std::string(build ? build : ".") + "/screenshots/Menu-Checked.png");
    shown->dismiss();
}

// Escape closes the menu and runs nothing; so does a change of the window's size, which would
// leave the card where its anchor no longer is.
TEST(UIButtonMenu, EscapeAndAResizedWindowCloseTheMenu) {
    HeadlessHost host({400, 400}, 1, {});
    std::vector<std::string> calls;
    auto button = UIButton::make();
    button->setTitle(std::string("…"));
    button->setFrame({300, 20, 60, 30});
    button->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin;
    host.window()->addSubview(button);
    button->menu = twoCommands(calls);
    button->showsMenuAsPrimaryAction = true;
    int closed = 0;
    auto open = [&] {
        host.tap(*button);
        auto shown = UIMenuView::current();
        if (shown) shown->onDismiss = [&] { ++closed; };
        return shown != nullptr;
    };

    ASSERT_TRUE(open());
    UIKey escape;
    escape.code = UIKey::Code::escape;
    host.press(escape);
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(closed, 1);

    ASSERT_TRUE(open());
    host.resize({700, 500});
    host.snapshot();
    host.drain();
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(calls.empty());

    // Opened in the new size, it stays while nothing changes.
    ASSERT_TRUE(open());
    host.snapshot();
    host.drain();
    EXPECT_TRUE(UIMenuView::current());
    UIMenuView::current()->dismiss();
}

struct Rows : UITableViewDataSource, UIContextMenuInteractionDelegate {
    std::weak_ptr<UITableView> table;
    std::vector<std::string> opened;
    int numberOfRowsInSection(UITableView&, int) override { return 3; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override {
        auto row = table.lock()->indexPathForRow(location);
        if (!row) return nullptr;
        int at = row->row();
        return UIContextMenuConfiguration::make(std::nullopt, nullptr, [this, at](const auto&) {
            opened.push_back("row " + std::to_string(at));
            return UIMenu::make("", {UIAction::make("Open")});
        });
    }
};

TEST(UIContextMenu, ALongPressAsksForTheRowUnderTheTouchOfTheScrolledList) {
    HeadlessHost host({300, 400}, 1, {});
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 100});
    table->rowHeight = 60;
    auto rows = std::make_shared<Rows>();
    rows->table = table;
    table->dataSource = rows;
    host.window()->addSubview(table);
    UIContextMenuInteraction::make(rows)->attach(table);
    host.drain();

    host.longPress({150, 30}, 0.8);
    EXPECT_EQ(rows->opened, std::vector<std::string>{"row 0"});
    ASSERT_TRUE(UIMenuView::current());
    UIMenuView::current()->dismiss();

    table->setContentOffset({0, 80}); // row 2 starts at 120: 40 points down in the view
    host.drain();
    host.longPress({150, 50}, 0.8);
    EXPECT_EQ(rows->opened.back(), "row 2");
    UIMenuView::current()->dismiss();

    // A short press is a tap; below the rows there is no menu.
    const auto before = rows->opened.size();
    host.tap({150, 50});
    table->setContentOffset({0, 0});
    table->setFrame({0, 0, 300, 300});
    host.drain();
    host.longPress({150, 250}, 0.8);
    EXPECT_EQ(rows->opened.size(), before);
    EXPECT_FALSE(UIMenuView::current());
}

TEST(UIContextMenu, ARightClickOpensTheMenuOfTheRowUnderThePointer) {
    HeadlessHost host({300, 400}, 1, {});
    auto holder = std::make_shared<UIView>(CGRect{0, 50, 300, 300});
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 200});
    table->rowHeight = 60;
    auto rows = std::make_shared<Rows>();
    rows->table = table;
    table->dataSource = rows;
    holder->addSubview(table);
    host.window()->addSubview(holder);
    // On an ancestor: the click is found from the view under the pointer outwards.
    UIContextMenuInteraction::make(rows)->attach(table);
    host.drain();

    host.rightClick({150, 50 + 130}); // window y 180 is row 2 of the table
    EXPECT_EQ(rows->opened, std::vector<std::string>{"row 2"});
    ASSERT_TRUE(UIMenuView::current());
    UIMenuView::current()->dismiss();
    // No row there, no menu; and a click outside the table reaches no interaction.
    host.rightClick({150, 50 + 190});
    host.rightClick({150, 20});
    EXPECT_EQ(rows->opened.size(), 1u);
    EXPECT_FALSE(UIMenuView::current());
}

} // namespace

namespace {

// "New" opens beside the card with two commands; "Close" is the menu's own.
std::shared_ptr<UIMenu> withSubmenu(std::vector<std::string>& calls) {
    auto menu = UIMenu::make("", {UIAction::make("Close", "xmark", 0, [&](UIAction&) { calls.push_back("close"); })});
    auto add = UIMenu::make("New", {UIAction::make("File", "", 0, [&](UIAction&) { calls.push_back("file"); }),
                                    UIAction::make("Folder", "", 0, [&](UIAction&) { calls.push_back("folder"); })});
    add->image = UIImage::systemImage("plus");
    menu->submenus = {add};
    return menu;
}

UIKey keyOf(UIKey::Code code) {
    UIKey key;
    key.code = code;
    return key;
}

} // namespace

TEST(UIMenuSubmenu, ASubmenuRowOpensItsCardOnHoverClickAndRightArrow) {
    HeadlessHost host({700, 500}, 1, {});
    std::vector<std::string> calls;
    auto shown = UIMenuView::present(withSubmenu(calls), *host.window(), {100, 40});
    host.drain();
    auto row = shown->row("New");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->currentImage()) << "the submenu's symbol";
    EXPECT_FALSE(shown->row("File")) << "its commands are not on the card";
    ASSERT_TRUE(shown->row("Close"));
    EXPECT_LT(row->frame().minY(), shown->row("Close")->frame().minY()) << "submenus lead the menu's own commands";

    // The pointer resting on the row opens the card beside it, at its height.
    host.hover(row->convert(CGPoint{40, 22}, nullptr));
    host.drain();
    ASSERT_TRUE(shown->openedSubmenu());
    auto file = shown->row("File");
    ASSERT_TRUE(file);
    const CGRect rowInWindow = row->convert(row->bounds(), nullptr), fileInWindow = file->convert(file->bounds(), nullptr);
    EXPECT_GE(fileInWindow.minX(), rowInWindow.maxX() - 8) << "to the right of the card";
    EXPECT_NEAR(fileInWindow.minY(), rowInWindow.minY(), 1);
    // Onto a command of the card: the submenu closes. Left arrow with none open does nothing.
    host.hover(shown->row("Close")->convert(CGPoint{40, 22}, nullptr));
    host.drain();
    EXPECT_FALSE(shown->openedSubmenu());
    EXPECT_FALSE(shown->row("File"));
    host.hoverExit();

    // Right arrow opens it, Left closes it, Escape closes the submenu before the menu.
    host.press(keyOf(UIKey::Code::right));
    EXPECT_TRUE(shown->openedSubmenu());
    host.press(keyOf(UIKey::Code::left));
    EXPECT_FALSE(shown->openedSubmenu());
    EXPECT_EQ(UIMenuView::current(), shown);
    host.press(keyOf(UIKey::Code::right));
    host.press(keyOf(UIKey::Code::escape));
    EXPECT_FALSE(shown->openedSubmenu());
    EXPECT_EQ(UIMenuView::current(), shown) << "the menu itself stays";
    host.press(keyOf(UIKey::Code::escape));
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_TRUE(calls.empty());

    // A click opens it too; a click on one of its commands closes everything and runs it once.
    shown = UIMenuView::present(withSubmenu(calls), *host.window(), {100, 40});
    host.drain();
    ASSERT_TRUE(host.tap(*shown->row("New")));
    ASSERT_TRUE(shown->row("Folder"));
    ASSERT_TRUE(host.tap(*shown->row("Folder")));
    EXPECT_EQ(calls, std::vector<std::string>{"folder"});
    EXPECT_FALSE(UIMenuView::current());
}

TEST(UIMenuSubmenu, NearTheRightEdgeTheCardOpensOnTheLeft) {
    HeadlessHost host({700, 500}, 1, {});
    std::vector<std::string> calls;
    auto shown = UIMenuView::present(withSubmenu(calls), *host.window(), {680, 40});
    host.drain();
    ASSERT_TRUE(shown->openSubmenu("New"));
    auto row = shown->row("New");
    auto file = shown->row("File");
    ASSERT_TRUE(file);
    const CGRect rowInWindow = row->convert(row->bounds(), nullptr), fileInWindow = file->convert(file->bounds(), nullptr);
    EXPECT_LE(fileInWindow.maxX(), rowInWindow.minX() + 8);
    EXPECT_GE(fileInWindow.minX(), 0);
    EXPECT_FALSE(shown->openSubmenu("Nothing"));
    // Its commands are the menu's too, for a choice by title.
    shown->choose("File");
    EXPECT_EQ(calls, std::vector<std::string>{"file"});

    // A phone-wide window has room on neither side: the card opens under the row, which stays
    // in sight.
    host.resize({390, 500});
    host.drain();
    shown = UIMenuView::present(withSubmenu(calls), *host.window(), {200, 40});
    host.drain();
    ASSERT_TRUE(shown->openSubmenu("New"));
    row = shown->row("New");
    file = shown->row("File");
    const CGRect narrowRow = row->convert(row->bounds(), nullptr), narrowFile = file->convert(file->bounds(), nullptr);
    EXPECT_GE(narrowFile.minY(), narrowRow.maxY() - 1);
    EXPECT_GT(narrowFile.minX(), narrowRow.minX());
    EXPECT_LE(narrowFile.maxX(), 390);
}

namespace {

std::shared_ptr<UIMenu> manyCommands(int count, std::vector<std::string>& calls) {
    std::vector<std::shared_ptr<UIAction>> actions;
    for (int i = 1; i <= count; ++i) {
        const std::string title = "Command " + std::to_string(i);
        actions.push_back(
            UIAction::make(title, "", 0, [&calls, title](UIAction&) { calls.push_back(title); }));
    }
    return UIMenu::make("", actions);
}

// The card of the menu shown now, in window points.
CGRect shownCard() {
    auto menu = UIMenuView::current();
    if (!menu) return {};
    for (auto& view : menu->subviews())
        if (dynamic_cast<UIScrollView*>(view.get())) return view->frame();
    return {};
}

} // namespace

// A menu taller than the window stays inside it and scrolls, so that its last command can be
// reached and chosen; whether it opens from a button or at the pointer.
TEST(UIMenuFit, AMenuTallerThanTheWindowScrollsToItsLastCommand) {
    for (bool atPointer : {false, true}) {
        SCOPED_TRACE(atPointer ? "at the pointer" : "from a button");
        HeadlessHost host({400, 300}, 1, {});
        std::vector<std::string> calls;
        auto menu = manyCommands(12, calls);
        if (atPointer)
            UIMenuView::presentAtPointer(menu, *host.window(), {100, 150});
        else
            UIMenuView::present(menu, *host.window(), {200, 40}, 30);
        host.drain();
        const CGRect card = shownCard();
        ASSERT_GT(card.height(), 0);
        EXPECT_GE(card.minY(), 0);
        EXPECT_LE(card.maxY(), 300) << "the card runs past the window's foot";
        auto last = UIMenuView::current()->row("Command 12");
        ASSERT_TRUE(last);
        // The wheel over the card brings the last command into the window.
        for (int i = 0; i < 20; ++i)
            host.scroll({card.midX(), card.midY()}, {0, 40});
        host.drain();
        const CGRect shown = last->convert(last->bounds(), nullptr);
        EXPECT_LE(shown.maxY(), card.maxY() + 0.5) << "the last command stays out of reach";
        ASSERT_TRUE(host.tap(*last));
        EXPECT_EQ(calls, std::vector<std::string>{"Command 12"});
        EXPECT_FALSE(UIMenuView::current());
    }
}

// A right click opens the menu with its corner at the pointer and its commands in their own
// order, near the window's foot too, where it moves up just enough: the first command is never
// swapped for the last.
TEST(UIMenuFit, AContextMenuOpensAtThePointerInItsOwnOrder) {
    HeadlessHost host({400, 400}, 1, {});
    std::vector<std::string> calls;
    for (const CGPoint at : {CGPoint{100, 60}, CGPoint{100, 380}}) {
        SCOPED_TRACE(at.y);
        UIMenuView::presentAtPointer(manyCommands(3, calls), *host.window(), at);
        host.drain();
        auto menu = UIMenuView::current();
        ASSERT_TRUE(menu);
        const CGRect card = shownCard();
        const CGRect first = menu->row("Command 1")->convert(menu->row("Command 1")->bounds(), nullptr);
        const CGRect third = menu->row("Command 3")->convert(menu->row("Command 3")->bounds(), nullptr);
        EXPECT_LT(first.minY(), third.minY()) << "the commands read in their own order";
        EXPECT_NEAR(card.minX(), at.x, 3) << "the card's side is at the pointer";
        if (at.y < 200)
            EXPECT_NEAR(card.minY(), at.y, 3) << "below the pointer, from its corner";
        else
            EXPECT_NEAR(card.maxY(), at.y, 3) << "above the pointer, ending at it";
        menu->dismiss();
        host.drain();
    }
}

namespace {

// The bar that shows where a scrolling card stands, in window coordinates; none while hidden.
std::optional<CGRect> scrollBarOf(UIMenuView& menu) {
    std::function<std::shared_ptr<UIView>(UIView&)> find = [&](UIView& view) -> std::shared_ptr<UIView> {
        for (const auto& inner : view.subviews()) {
            if (inner->accessibilityIdentifier == "UIMenuView.scrollBar") return inner;
            if (auto found = find(*inner)) return found;
        }
        return nullptr;
    };
    auto bar = find(menu);
    if (!bar || bar->isHidden() || bar->alpha() <= 0) return std::nullopt;
    return bar->convert(bar->bounds(), nullptr);
}

} // namespace

// A card that scrolls says so: a bar at its trailing edge, as long as the share of its commands
// in sight, at the top when it opens and at the foot once scrolled to its end. A card that fits
// shows none. Before, nothing told that more commands lay below.
TEST(UIMenuFit, AScrollingMenuShowsWhereItStands) {
    for (bool atPointer : {false, true}) {
        SCOPED_TRACE(atPointer ? "at the pointer" : "from a button");
        HeadlessHost host({400, 300}, 1, {});
        std::vector<std::string> calls;
        auto open = [&](int commands) {
            if (atPointer)
                UIMenuView::presentAtPointer(manyCommands(commands, calls), *host.window(), {100, 150});
            else
                UIMenuView::present(manyCommands(commands, calls), *host.window(), {200, 40}, 30);
            host.drain();
            return UIMenuView::current();
        };
        auto fits = open(3);
        ASSERT_TRUE(fits);
        EXPECT_FALSE(scrollBarOf(*fits)) << "a card that fits does not scroll";
        fits->dismiss();
        host.drain();

        auto menu = open(12);
        ASSERT_TRUE(menu);
        const CGRect card = shownCard();
        auto bar = scrollBarOf(*menu);
        ASSERT_TRUE(bar) << "the scrolling card shows its bar";
        EXPECT_GT(bar->minX(), card.maxX() - 12) << "at the card's trailing edge";
        EXPECT_LE(bar->maxX(), card.maxX());
        const double share = card.height() / (12 * 44.0);
        EXPECT_NEAR(bar->height(), (card.height() - 6) * share, 2) << "as long as the share in sight";
        EXPECT_NEAR(bar->minY(), card.minY() + 3, 1) << "at the top";
        for (int i = 0; i < 20; ++i)
            host.scroll({card.midX(), card.midY()}, {0, 40});
        host.drain();
        bar = scrollBarOf(*menu);
        ASSERT_TRUE(bar);
        EXPECT_NEAR(bar->maxY(), card.maxY() - 3, 1) << "at the foot once scrolled to the end";
        menu->dismiss();
        host.drain();
    }
}
