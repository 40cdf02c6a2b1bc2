// The hardware keyboard's focus in the view tree: Tab and Shift+Tab between a screen's groups
// (buttons, a list, a grid, the tab bar), arrows inside a list or a grid, Return and space as a
// tap on what is focused, a ring drawn on it; only the top screen takes focus, and a touch puts
// it away so that the screen hears its arrows again.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIKeyboardFocus.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a key press as the host would deliver it. Only space and tab get characters, being the
// keys used here that also stand for text; arrows and Return go by their code alone.
UIKey keyOf(UIKey::Code code, bool shift = false) {
    UIKey key;
    key.code = code;
    key.shift = shift;
    if (code == UIKey::Code::space) key.characters = " ";
    if (code == UIKey::Code::tab) key.characters = "\t";
    return key;
}

// Feeds both the table and the grid, and logs their selections in one list in the order they come.
// A test can then compare the whole list and catch a selection too many as well as one missing.
struct Lists : UITableViewDataSource, UITableViewDelegate, UICollectionViewDataSource, UICollectionViewDelegate {
    int rows = 12, items = 6;
    // Switches the rows hold, by row: none, one (the row is there for it) or two.
    std::vector<int> switchesInRow;
    // Filled as cells are made, so the order is by row and then by place in the row. With {1, 2}
    // entry 0 is in row 0, and entries 1 and 2 are in row 1.
    std::vector<std::shared_ptr<UISwitch>> switches;
    std::vector<std::string> calls;
    int numberOfRowsInSection(UITableView&, int) override { return rows; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath& i) override {
        auto cell = std::make_shared<UITableViewCell>();
        // Rows past the end of switchesInRow get no switch, so the empty default leaves the list
        // plain. A second switch goes 60 points to the left of the first: x 200, then 140.
        for (int n = 0; i.row() < int(switchesInRow.size()) && n < switchesInRow[size_t(i.row())]; ++n) {
            auto toggle = UISwitch::make({200 - 60.0 * n, 6, 51, 31});
            cell->contentView()->addSubview(toggle);
            switches.push_back(toggle);
        }
        return cell;
    }
    void didSelectRowAt(UITableView&, const IndexPath& i) override { calls.push_back("row " + std::to_string(i.row())); }
    int numberOfItemsInSection(UICollectionView&, int) override { return items; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& i) override {
        // Relies on build() having registered the cell class under this same name.
        return view.dequeueReusableCell("cell", i);
    }
    void didSelectItemAt(UICollectionView&, const IndexPath& i) override {
        calls.push_back("item " + std::to_string(i.item));
    }
};

// A screen that hears the keys nothing else took.
struct Screen : UIViewController {
    // A key listed here was taken neither by the focus nor by a control. Most tests check that it
    // is empty, to prove the focus used up the key.
    std::vector<UIKey::Code> heard;
    void pressesBegan(const UIKey& key) override { heard.push_back(key.code); }
};

// Holds one screen with four focus groups and the shared keyboard focus that moves among them. The
// focus outlives each test, so it is cleared both before a screen is built and after the test.
class KeyboardFocus : public ::testing::Test {
protected:
    HeadlessHost host{UIUserInterfaceIdiom::pad, {800, 600}};
    std::shared_ptr<Screen> screen;
    std::shared_ptr<Lists> lists;
    std::shared_ptr<UIButton> top, bottom;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UICollectionView> grid;
    int topTaps = 0, bottomTaps = 0;

    void SetUp() override { build(); }
    // A fresh screen: a button, a list of 12 rows (5 in sight), a grid of 6, a button.
    void build() {
        // Tests may call build() again halfway, so the focus on the old screen's views has to go
        // before they are replaced.
        UIKeyboardFocus::shared().clear();
        screen = std::make_shared<Screen>();
        lists = std::make_shared<Lists>();
        top = UIButton::make();
        bottom = UIButton::make();
        table = std::make_shared<UITableView>(CGRect{20, 80, 300, 220});
        // The counters belong to the fixture and not to the screen, so a rebuilt screen has to
        // start them from zero.
        topTaps = bottomTaps = 0;
        host.setRoot(screen);
        auto* view = screen->view().get();
        view->setBackgroundColor(UIColor(1, 1, 1, 1));
        top->setTitle(std::string("Top"));
        top->setFrame({20, 20, 120, 40});
        top->addTarget([this](UIControl&) { ++topTaps; }, UIControlEvents::touchUpInside);
        view->addSubview(top);
        // Five rows of 44 fill the table's 220 points exactly; the sixth row and those after it
        // have to be scrolled to.
        table->rowHeight = 44;
        table->dataSource = lists;
        table->delegate = lists;
        view->addSubview(table);
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        // Three items of 80 fit in the width of 300 while a fourth would need 320, so the six
        // items make two lines.
        layout->itemSize = {80, 80};
        grid = std::make_shared<UICollectionView>(CGRect{340, 80, 300, 220}, layout);
        grid->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
        grid->dataSource = lists;
        grid->delegate = lists;
        view->addSubview(grid);
        bottom->setTitle(std::string("Bottom"));
        bottom->setFrame({20, 320, 120, 40});
        bottom->addTarget([this](UIControl&) { ++bottomTaps; }, UIControlEvents::touchUpInside);
        view->addSubview(bottom);
        // Work put off while the screen was built has to run before the first key, as the focus
        // depends on groups that are laid out.
        host.drain();
    }
    void TearDown() override { UIKeyboardFocus::shared().clear(); }

    // Drains after each key, so the focus and whatever the key set off have settled before a test
    // reads them.
    void press(UIKey::Code code, bool shift = false) {
        host.press(keyOf(code, shift));
        host.drain();
    }
    // Turns the focus into a short text to compare, such as "table 3" or "top". For a table the
    // path's item is the row number. "other" means a group that the fixture did not make, "none"
    // means no focus.
    std::string focusedName() const {
        auto group = UIKeyboardFocus::shared().focusedGroup();
        auto item = UIKeyboardFocus::shared().focusedItem();
        std::string at = item ? " " + std::to_string(item->item) : "";
        if (group == table) return "table" + at;
        if (group == grid) return "grid" + at;
        if (group == top) return "top";
        if (group == bottom) return "bottom";
        return group ? "other" : "none";
    }
};

TEST_F(KeyboardFocus, TabGoesFromGroupToGroupAndShiftTabGoesBack) {
    EXPECT_EQ(focusedName(), "none");
    struct Step {
        UIKey::Code code;
        bool shift;
        const char* after;
    };
    // The list is where the screen's content is: the first Tab lands there, on its first row.
    const Step steps[] = {
        {UIKey::Code::tab, false, "table 0"}, {UIKey::Code::down, false, "table 1"},
        {UIKey::Code::tab, false, "grid 0"},  {UIKey::Code::tab, false, "bottom"},
        {UIKey::Code::tab, false, "top"},     {UIKey::Code::tab, false, "table 1"},
        {UIKey::Code::tab, true, "top"},      {UIKey::Code::tab, true, "bottom"},
        {UIKey::Code::tab, true, "grid 0"},
    };
    // Walks all four groups both ways. Tab from the bottom button goes round to the top one, and
    // the table then takes the focus at row 1, where it was left. Shift+Tab goes round the other
    // way, from top to bottom.
    for (const auto& step : steps) {
        press(step.code, step.shift);
        EXPECT_EQ(focusedName(), step.after);
    }
    // Covers the arrow as well as the tabs.
    EXPECT_TRUE(screen->heard.empty()) << "the screen heard a key the focus took";
}

TEST_F(KeyboardFocus, ArrowsMoveInsideTheListAndTheGridAndStopAtTheirEnds) {
    // The grid holds three items a line: 0 1 2 over 3 4 5.
    struct Case {
        const char* name;
        bool inGrid;
        std::vector<UIKey::Code> keys;
        const char* after;
    };
    using K = UIKey::Code;
    // Each case starts at item 0. Fifteen downs over twelve rows stop at row 11. In the grid,
    // right, right, down, up, left goes 1, 2, 5, 2, 1, and a second down stays on 3 because there
    // is no third line.
    const Case cases[] = {
        {"down the list", false, {K::down, K::down, K::down}, "table 3"},
        {"down then up", false, {K::down, K::down, K::up}, "table 1"},
        {"up at the first row", false, {K::up, K::up}, "table 0"},
        {"down past the last row", false, std::vector<K>(15, K::down), "table 11"},
        {"right along the grid", true, {K::right, K::right}, "grid 2"},
        {"right at the line's end", true, {K::right, K::right, K::right}, "grid 2"},
        {"down a column", true, {K::right, K::down}, "grid 4"},
        {"down at the bottom line", true, {K::down, K::down}, "grid 3"},
        {"back up and left", true, {K::right, K::right, K::down, K::up, K::left}, "grid 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The groups remember their last position, so each case needs a new screen to start from
        // the first row or item.
        build();
        press(K::tab);
        // The first Tab lands on the table and the second goes on to the grid.
        if (c.inGrid) press(K::tab);
        for (auto key : c.keys)
            press(key);
        EXPECT_EQ(focusedName(), c.after);
        EXPECT_TRUE(screen->heard.empty());
    }
}

TEST_F(KeyboardFocus, AFocusedRowOutOfSightScrollsIntoViewWithItsRing) {
    press(UIKey::Code::tab);
    // Nine steps from row 0 reach row 9, which spans 396 to 440 in a table 220 high. The table
    // must have scrolled by at least 220 to show all of it.
    for (int i = 0; i < 9; ++i)
        press(UIKey::Code::down);
    ASSERT_EQ(focusedName(), "table 9");
    auto row = table->rectForRow(IndexPath(9, 0));
    ASSERT_TRUE(row);
    // The bounds move with the scroll offset, and the intersection equals the row only if the
    // whole row is inside them. A row half in sight would fail.
    EXPECT_EQ(table->bounds().intersection(*row), *row) << "the focused row is out of sight at offset "
                                                << table->contentOffset().y;
    auto ring = UIKeyboardFocus::shared().ringFrameInWindow();
    ASSERT_TRUE(ring);
    // Converting to no view gives window coordinates, the ones the ring is reported in. A ring
    // placed before the scroll would be off by the offset.
    EXPECT_EQ(*ring, table->convert(*row, nullptr));

    // Drawn: the ring's edge is the focus colour, the row's middle is not.
    auto picture = host.snapshot();
    // One point inside the upper edge, where the ring's line is drawn. The middle of the row must
    // still show the light ground.
    auto edge = picture->pixel(int(ring->midX()), int(ring->minY() + 1));
    auto middle = picture->pixel(int(ring->midX()), int(ring->midY()));
    ASSERT_TRUE(edge && middle);
    EXPECT_GT(edge->blue, 0.8);
    EXPECT_LT(edge->red, 0.3);
    EXPECT_GT(middle->red, 0.8) << "the ring fills the row";
}

TEST_F(KeyboardFocus, ReturnAndSpaceActAsATapOnWhatIsFocused) {
    // The keys go to row 1, then grid item 1, then the bottom button, using Return and space in
    // turn. The log and the tap counts below show that each acted once and on its own target.
    press(UIKey::Code::tab);
    press(UIKey::Code::down);
    press(UIKey::Code::returnKey);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
    press(UIKey::Code::tab);
    press(UIKey::Code::right);
    press(UIKey::Code::space);
    press(UIKey::Code::tab);
    press(UIKey::Code::returnKey);
    EXPECT_EQ(lists->calls, (std::vector<std::string>{"row 1", "item 1"}));
    EXPECT_EQ(bottomTaps, 1);
    EXPECT_EQ(topTaps, 0);
    EXPECT_TRUE(screen->heard.empty());

    // A switch turns over; a button whose menu is its action opens it.
    auto toggle = UISwitch::make({200, 20, 51, 31});
    int changes = 0;
    toggle->addTarget([&](UIControl&) { ++changes; }, UIControlEvents::valueChanged);
    auto menuButton = UIButton::make();
    menuButton->setFrame({300, 20, 100, 40});
    std::string chosen;
    menuButton->menu = UIMenu::make("", {UIAction::make("Off", "", 0, [&](UIAction&) { chosen = "Off"; }),
                                         UIAction::make("On", "", 0, [&](UIAction&) { chosen = "On"; })});
    menuButton->showsMenuAsPrimaryAction = true;
    screen->view()->addSubview(toggle);
    screen->view()->addSubview(menuButton);
    host.drain();
    press(UIKey::Code::tab); // after the bottom button come the two added last
    ASSERT_EQ(UIKeyboardFocus::shared().focusedGroup(), toggle);
    press(UIKey::Code::space);
    EXPECT_TRUE(toggle->isOn());
    // Turning the switch by key must also send valueChanged, as a touch would, or the code
    // listening to it would miss the change.
    EXPECT_EQ(changes, 1);
    press(UIKey::Code::tab);
    ASSERT_EQ(UIKeyboardFocus::shared().focusedGroup(), menuButton);
    press(UIKey::Code::returnKey);
    auto menu = UIMenuView::current();
    // Stops the test if no menu opened, since its rows are looked up next.
    ASSERT_NE(menu, nullptr);
    // The open menu holds the keys: Tab reaches its first row, down the next, Return chooses.
    press(UIKey::Code::tab);
    EXPECT_EQ(UIKeyboardFocus::shared().focusedGroup(), menu->row("Off"));
    press(UIKey::Code::down);
    // A second down with just two rows: the focus must stay on the last one and not go round to
    // "Off".
    press(UIKey::Code::down);
    EXPECT_EQ(UIKeyboardFocus::shared().focusedGroup(), menu->row("On"));
    press(UIKey::Code::returnKey);
    // Time for the menu to close, since it may still be on its way out just after the choice.
    host.advance(0.5);
    EXPECT_EQ(chosen, "On");
    EXPECT_EQ(UIMenuView::current(), nullptr);
}

TEST_F(KeyboardFocus, ReturnOnARowWithOneControlActsOnTheControl) {
    lists->switchesInRow = {1, 2};
    // The cells were made before the switch counts were set, so they have to be made again to hold
    // any.
    table->reloadData();
    host.drain();
    // One switch in row 0 and two in row 1. The exact count also guards the indexes used below:
    // cells made twice would shift them.
    ASSERT_EQ(lists->switches.size(), 3u);
    press(UIKey::Code::tab);
    press(UIKey::Code::returnKey);
    // With one control in the row, Return turns the switch and does not select the row, so "row 0"
    // must be missing from the log checked at the end.
    EXPECT_TRUE(lists->switches[0]->isOn());
    press(UIKey::Code::down);
    press(UIKey::Code::returnKey);
    // With two there is no telling which is meant, so neither turns and the row itself is
    // selected.
    EXPECT_FALSE(lists->switches[1]->isOn());
    EXPECT_FALSE(lists->switches[2]->isOn());
    EXPECT_EQ(lists->calls, std::vector<std::string>{"row 1"}) << "a row of two controls is a row";
}

TEST_F(KeyboardFocus, WithNothingFocusedOrAfterATouchTheScreenHearsItsKeys) {
    using K = UIKey::Code;
    // Tab is left out on purpose: it is the key that would bring the focus in.
    for (auto key : {K::down, K::up, K::left, K::right, K::returnKey, K::space})
        press(key);
    EXPECT_EQ(screen->heard, (std::vector<K>{K::down, K::up, K::left, K::right, K::returnKey, K::space}));
    EXPECT_TRUE(lists->calls.empty());
    EXPECT_EQ(focusedName(), "none");

    screen->heard.clear();
    press(K::tab);
    ASSERT_EQ(focusedName(), "table 0");
    ASSERT_TRUE(UIKeyboardFocus::shared().ringFrameInWindow());
    // A list's sideways arrows are not the list's.
    press(K::left);
    // The table keeps the focus but has no use for left, so the key must go on to the screen and
    // not be swallowed.
    EXPECT_EQ(screen->heard, std::vector<K>{K::left});
    // An empty spot, right of the grid's edge at 640 and below every control, so the tap does
    // nothing but put the focus away.
    host.tap({700, 500});
    host.drain();
    EXPECT_EQ(focusedName(), "none");
    EXPECT_FALSE(UIKeyboardFocus::shared().ringFrameInWindow());
    press(K::down);
    press(K::returnKey);
    // The log was not cleared after the left arrow, so that key is still first. Down and Return
    // follow it because the table no longer takes them.
    EXPECT_EQ(screen->heard, (std::vector<K>{K::left, K::down, K::returnKey}));
    EXPECT_TRUE(lists->calls.empty());
}

// Tab in a form goes from field to field; a field alone on its screen (a search field) hands
// it on to the screen's groups, and Return on the field gives it the keys again.
TEST_F(KeyboardFocus, TabLeavesALoneTextFieldForTheNextGroup) {
    // Added last, which makes it the last of the groups, after the bottom button.
    auto field = UITextField::make({400, 320, 200, 40});
    screen->view()->addSubview(field);
    host.drain();
    ASSERT_TRUE(host.tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    press(UIKey::Code::tab);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(focusedName(), "top") << "the field is the last group: Tab goes round";
    press(UIKey::Code::tab, true);
    // Shift+Tab from the first group goes round to the field, but it only gets the ring. It
    // becomes first responder again on Return, so passing by does not start text entry.
    EXPECT_EQ(UIKeyboardFocus::shared().focusedGroup(), field);
    press(UIKey::Code::returnKey);
    EXPECT_TRUE(field->isFirstResponder());
    press(UIKey::Code::tab, true);
    EXPECT_FALSE(field->isFirstResponder());
    // Going back from a field being edited starts at the field's own place among the groups, and
    // the one before it is the bottom button.
    EXPECT_EQ(focusedName(), "bottom");

    auto second = UITextField::make({400, 380, 200, 40});
    screen->view()->addSubview(second);
    host.drain();
    ASSERT_TRUE(host.tap(*field));
    press(UIKey::Code::tab);
    // With two fields on the screen Tab moves the first responder itself, and the ring stays away
    // from the other groups.
    EXPECT_TRUE(second->isFirstResponder()) << "a form's Tab stays among its fields";
    EXPECT_EQ(focusedName(), "none");
}

// What a full-screen screen covers takes no focus; a row focused under it keeps it from the
// keys meant for that screen (a player's arrows), and has it again once it closes.
TEST_F(KeyboardFocus, OnlyTheTopScreenTakesFocus) {
    using K = UIKey::Code;
    press(K::tab);
    press(K::down);
    ASSERT_EQ(focusedName(), "table 1");
    auto cover = std::make_shared<Screen>();
    cover->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    auto close = UIButton::make();
    close->setFrame({700, 20, 80, 40});
    int closes = 0;
    close->addTarget([&](UIControl&) { ++closes; }, UIControlEvents::touchUpInside);
    cover->view()->addSubview(close);
    screen->present(cover, false);
    // Long enough for the change of screens to finish; the assertion after it makes sure the cover
    // is in the window before any key is sent.
    host.advance(0.6);
    ASSERT_TRUE(cover->view()->window());

    press(K::down);
    press(K::space);
    // Row 1 under the cover is still remembered as focused. Had it kept the keys, down would have
    // moved it and space would have selected it, leaving an entry in the list's log.
    EXPECT_EQ(cover->heard, (std::vector<K>{K::down, K::space}));
    EXPECT_TRUE(lists->calls.empty());
    auto groups = UIKeyboardFocus::groups(*host.window());
    // Compares the whole list of groups, so a button, table or grid of the covered screen showing
    // up here would fail as well.
    EXPECT_EQ(groups, std::vector<std::shared_ptr<UIView>>{close});
    press(K::tab);
    EXPECT_EQ(UIKeyboardFocus::shared().focusedGroup(), close);
    press(K::returnKey);
    // Return went to the cover's button. The button only counts, so the cover stays until it is
    // dismissed below.
    EXPECT_EQ(closes, 1);

    cover->dismiss(false);
    host.advance(0.6);
    // Closing the cover does not bring the ring back by itself; Tab does, and it returns to row 1
    // rather than to the first row.
    press(K::tab);
    EXPECT_EQ(focusedName(), "table 1") << "the list's row is where Tab comes back to";
}

TEST(KeyboardFocusTabBar, ArrowsGoAlongTheTabsAndReturnOpensOne) {
    HeadlessHost host{UIUserInterfaceIdiom::pad, {800, 600}};
    // This test does without the fixture, so it clears the shared focus itself, here and at its
    // end.
    UIKeyboardFocus::shared().clear();
    auto tabs = std::make_shared<UITabBarController>();
    auto first = UIViewController::make(), second = UIViewController::make(), third = UIViewController::make();
    tabs->setViewControllers({first, second, third});
    host.setRoot(tabs);
    host.drain();
    auto press = [&](UIKey::Code code) {
        host.press(keyOf(code));
        host.advance(0.5);
    };
    press(UIKey::Code::tab);
    // The pages are empty, so the tab bar is the group that Tab finds.
    ASSERT_EQ(UIKeyboardFocus::shared().focusedGroup(), tabs->tabBar());
    EXPECT_EQ(UIKeyboardFocus::shared().focusedItem(), IndexPath(0, 0)) << "the selected tab first";
    press(UIKey::Code::right);
    press(UIKey::Code::right);
    // One press more than there are tabs to the right: the focus goes 1, 2 and stays on 2, and
    // left then brings it to 1. If it went round, Return would open another tab than the second.
    press(UIKey::Code::right);
    press(UIKey::Code::left);
    // The selected index must hold still through all four arrows; it changes only with the Return
    // that follows.
    EXPECT_EQ(tabs->selectedIndex(), 0u) << "moving is not choosing";
    press(UIKey::Code::returnKey);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_TRUE(second->view()->window());
    UIKeyboardFocus::shared().clear();
}

} // namespace
