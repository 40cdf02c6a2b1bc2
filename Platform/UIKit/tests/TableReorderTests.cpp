// Reordering rows in an editing table: which rows get a grip and how their content sits, a drag
// on the grip moving the row within its section and reporting the move once, drags elsewhere or
// cancelled moving nothing, and the same with the mouse in the real window.
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Two sections of named rows; rows whose name starts with '#' cannot move.
struct Lists : UITableViewDataSource, UITableViewDelegate {
    std::vector<std::vector<std::string>> sections{{"a", "b", "c", "d", "e"}, {"x", "#y", "z"}};
    std::vector<std::string> moves;
    UITableViewCellEditingStyle style = UITableViewCellEditingStyle::none;
    bool indent = false;

    int numberOfSections(UITableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(UITableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath& i) override {
        auto cell = std::make_shared<UITableViewCell>();
        UIListContentConfiguration content;
        content.text = sections[size_t(i.section)][size_t(i.row())];
        cell->setContentConfiguration(content);
        return cell;
    }
    bool canMoveRowAt(UITableView&, const IndexPath& i) override {
        return sections[size_t(i.section)][size_t(i.row())][0] != '#';
    }
    void moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) override {
        moves.push_back(std::to_string(from.section) + ":" + std::to_string(from.row()) + "->" +
                        std::to_string(to.section) + ":" + std::to_string(to.row()));
        auto& list = sections[size_t(from.section)];
        auto name = list[size_t(from.row())];
        list.erase(list.begin() + from.row());
        list.insert(list.begin() + to.row(), name);
    }
    UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) override { return style; }
    bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) override { return indent; }
};

// The texts the table's cells show, by section, top to bottom on screen.
std::vector<std::vector<std::string>> onScreen(UITableView& table, const Lists& lists) {
    table.layoutIfNeeded();
    std::vector<std::vector<std::string>> out(lists.sections.size());
    std::vector<std::pair<double, std::pair<int, std::string>>> seen;
    for (const auto& cell : table.visibleCells()) {
        auto at = table.indexPathForRow({10, cell->frame().midY()});
        if (at) seen.push_back({cell->frame().minY(), {at->section, cell->textLabel()->text()}});
    }
    std::sort(seen.begin(), seen.end());
    for (const auto& [y, entry] : seen) out[size_t(entry.first)].push_back(entry.second);
    return out;
}

class TableReorder : public ::testing::Test {
protected:
    void SetUp() override {
        table->rowHeight = 44;
        table->dataSource = lists;
        table->delegate = lists;
        host.window()->addSubview(table);
        table->setEditing(true, false);
        host.drain();
        table->layoutIfNeeded();
    }
    // Drags from the grip of (row, section) by dy points, in window coordinates.
    void dragGrip(int row, int section, double dy, double x = 300 - 20) {
        const CGRect r = *table->rectForRow({row, section});
        host.drag(table->convert(CGPoint{x, r.midY()}, nullptr), table->convert(CGPoint{x, r.midY() + dy}, nullptr), 12);
        host.drain();
    }

    HeadlessHost host{{300, 600}, 1, {}};
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRect{0, 0, 300, 600});
};

TEST_F(TableReorder, MovableRowsGetAGripAndKeepTheirContentWhereTheirStyleSays) {
    struct Case {
        UITableViewCellEditingStyle style;
        bool indent;
        double indentation;
    };
    const Case cases[] = {
        {UITableViewCellEditingStyle::none, false, 0},
        {UITableViewCellEditingStyle::none, true, 0},
        {UITableViewCellEditingStyle::deleteStyle, false, 0},
        {UITableViewCellEditingStyle::deleteStyle, true, UITableView::editingIndentation},
    };
    for (const auto& c : cases) {
        lists->style = c.style;
        lists->indent = c.indent;
        table->reloadData();
        table->layoutIfNeeded();
        for (int s = 0; s < 2; ++s)
            for (int r = 0; r < table->numberOfRows() && r < int(lists->sections[size_t(s)].size()); ++r) {
                auto cell = table->cellForRow({r, s});
                ASSERT_TRUE(cell);
                const bool movable = lists->sections[size_t(s)][size_t(r)][0] != '#';
                SCOPED_TRACE(lists->sections[size_t(s)][size_t(r)] + " style " + std::to_string(int(c.style)));
                EXPECT_EQ(bool(cell->reorderControl()), movable);
                EXPECT_TRUE(cell->isEditing());
                const double indentation = movable ? c.indentation : 0;
                EXPECT_EQ(cell->contentView()->frame().minX(), indentation);
                EXPECT_DOUBLE_EQ(cell->contentView()->frame().maxX(),
                                 300 - (movable ? UITableView::reorderControlWidth : 0));
            }
    }
    // Leaving edit mode takes the grips away and gives the content the whole row.
    table->setEditing(false, false);
    table->layoutIfNeeded();
    for (const auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->reorderControl());
        EXPECT_FALSE(cell->isEditing());
        EXPECT_EQ(cell->contentView()->frame(), cell->bounds());
    }
    // Out of edit mode a drag on where the grip was scrolls nothing into a move.
    dragGrip(0, 0, 100);
    EXPECT_TRUE(lists->moves.empty());
}

TEST_F(TableReorder, ADragOnTheGripMovesTheRowWithinItsSectionAndReportsItOnce) {
    struct Case {
        int row, section;
        double dy;
        std::vector<std::string> moves;
        std::vector<std::vector<std::string>> after;
    };
    const std::vector<Case> cases = {
        // Down two rows, up three, past the end of the section (stops at its last place).
        {0, 0, 88, {"0:0->0:2"}, {{"b", "c", "a", "d", "e"}, {"x", "#y", "z"}}},
        {3, 0, -132, {"0:3->0:0"}, {{"d", "b", "c", "a", "e"}, {"x", "#y", "z"}}},
        {1, 0, 500, {"0:1->0:4"}, {{"d", "c", "a", "e", "b"}, {"x", "#y", "z"}}},
        // Less than half a row: back in place, no report.
        {2, 0, 20, {}, {{"d", "c", "a", "e", "b"}, {"x", "#y", "z"}}},
        // In the second section, over its fixed row; never into the first section.
        {2, 1, -88, {"1:2->1:0"}, {{"d", "c", "a", "e", "b"}, {"z", "x", "#y"}}},
        {0, 1, -300, {}, {{"d", "c", "a", "e", "b"}, {"z", "x", "#y"}}},
        // The fixed row has no grip: the drag moves nothing.
        {2, 1, -88, {}, {{"d", "c", "a", "e", "b"}, {"z", "x", "#y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + ":" + std::to_string(c.row) + " by " + std::to_string(c.dy));
        lists->moves.clear();
        dragGrip(c.row, c.section, c.dy);
        EXPECT_EQ(lists->moves, c.moves);
        EXPECT_EQ(lists->sections, c.after);
        EXPECT_EQ(onScreen(*table, *lists), c.after) << "the cells follow the data";
        EXPECT_FALSE(table->reorderingRow());
    }
}

TEST_F(TableReorder, WhileDraggingTheOthersMakeRoomAndOnlyTheGripStartsAMove) {
    // Started away from the grip, a drag moves no row.
    dragGrip(0, 0, 100, 100);
    EXPECT_TRUE(lists->moves.empty());

    // Held halfway: the row follows the finger and the others close up around its place.
    const CGRect r = *table->rectForRow({0, 0});
    auto window = host.window();
    const CGPoint start = table->convert(CGPoint{280, r.midY()}, nullptr);
    auto cell = table->cellForRow({0, 0});
    window->sendTouch(UITouch::Phase::began, start);
    for (int step = 1; step <= 10; ++step) {
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y + 9.0 * step});
        host.advance(0.016);
    }
    host.drain();
    table->layoutIfNeeded();
    ASSERT_EQ(table->reorderingRow(), (IndexPath{0, 0}));
    EXPECT_EQ(table->reorderTarget(), (IndexPath{2, 0}));
    EXPECT_NEAR(cell->frame().minY(), r.minY() + 90, 1);
    EXPECT_EQ(table->subviews().back(), cell) << "the dragged row is drawn over the others";
    EXPECT_EQ(onScreen(*table, *lists)[0], (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    // A cancelled drag puts everything back and reports nothing.
    window->sendTouch(UITouch::Phase::cancelled, {start.x, start.y + 90});
    host.drain();
    EXPECT_FALSE(table->reorderingRow());
    EXPECT_TRUE(lists->moves.empty());
    EXPECT_EQ(onScreen(*table, *lists)[0], (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(TableReorder, HoldingARowAtTheBottomEdgeScrollsTheListUnderIt) {
    lists->sections = {{}};
    for (int i = 0; i < 30; ++i) lists->sections[0].push_back("r" + std::to_string(i));
    table->setFrame({0, 0, 300, 400});
    table->reloadData();
    table->layoutIfNeeded();
    auto window = host.window();
    const CGPoint start = table->convert(CGPoint{280, 22}, nullptr);
    window->sendTouch(UITouch::Phase::began, start);
    for (int step = 1; step <= 10; ++step) {
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y + 37.0 * step});
        host.advance(0.016);
    }
    // Held still near the bottom edge: the list scrolls, and the landing place goes with it.
    ASSERT_TRUE(table->reorderingRow());
    const double before = table->contentOffset().y;
    host.advance(1);
    EXPECT_GT(table->contentOffset().y, before + 100);
    EXPECT_GT(table->reorderTarget()->row(), 10);
    // At the end of the content the scrolling stops there.
    host.advance(5);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentSize().height - 400);
    EXPECT_EQ(table->reorderTarget(), (IndexPath{29, 0}));
    window->sendTouch(UITouch::Phase::ended, {start.x, start.y + 370});
    host.drain();
    EXPECT_EQ(lists->moves, std::vector<std::string>{"0:0->0:29"});
    EXPECT_EQ(lists->sections[0].back(), "r0");
    // Released: no more scrolling.
    table->setContentOffset({0, 0});
    host.advance(1);
    EXPECT_EQ(table->contentOffset().y, 0);
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

TEST(TableReorderWindow, TheMouseDragsARowByItsGrip) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {300, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto lists = std::make_shared<Lists>();
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 480});
    table->rowHeight = 44;
    table->dataSource = lists;
    table->delegate = lists;
    table->setEditing(true, false);
    window->addSubview(table);
    window->makeKeyAndVisible();
    host.runOnce(0.01);

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 280;
    down.button.y = 22;
    push(down);
    for (int y = 30; y <= 22 + 132; y += 8) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = 280;
        move.motion.y = y;
        move.motion.state = SDL_BUTTON_LMASK;
        push(move);
    }
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.y = 22 + 132;
    push(up);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            host.runOnce(0.01);
            return !lists->moves.empty();
        },
        10)) << table->visibleCells().size() << " cells, table " << table->frame().width() << "x" << table->frame().height()
             << " editing " << table->isEditing() << " offset " << table->contentOffset().y;
    EXPECT_EQ(lists->moves, std::vector<std::string>{"0:0->0:3"});
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"b", "c", "d", "a", "e"}));
}

} // namespace
