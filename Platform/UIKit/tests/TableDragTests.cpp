// Dragging rows of a table that is not editing: which rows start a drag, where a drop lands by
// the drop proposal and the move target, the table's own move reported once, Escape and
// cancelled touches moving nothing, and the same with the mouse in the real window.
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Two sections of named rows; a row whose name starts with '#' gives no drag items. The drop
// proposal and a section that refuses rows can be set per case.
struct Lists : UITableViewDataSource, UITableViewDelegate, UITableViewDragDelegate, UITableViewDropDelegate {
    std::vector<std::vector<std::string>> sections{{"a", "b", "c", "d"}, {"x", "y"}};
    std::vector<std::string> events;
    UIDropOperation operation = UIDropOperation::move;
    // Rows may not land on the first place of section 0.
    bool keepFirstPlace = false;

    int numberOfSections(UITableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(UITableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath& i) override {
        auto cell = std::make_shared<UITableViewCell>();
        UIListContentConfiguration content;
        content.text = sections[size_t(i.section)][size_t(i.row())];
        cell->setContentConfiguration(content);
        return cell;
    }
    bool canMoveRowAt(UITableView&, const IndexPath&) override { return true; }
    void moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) override {
        events.push_back("move " + std::to_string(from.section) + ":" + std::to_string(from.row()) + "->" +
                         std::to_string(to.section) + ":" + std::to_string(to.row()));
        auto& list = sections[size_t(from.section)];
        auto name = list[size_t(from.row())];
        list.erase(list.begin() + from.row());
        list.insert(list.begin() + to.row(), name);
    }
    IndexPath targetIndexPathForMoveFromRowAt(UITableView&, const IndexPath& from, const IndexPath& proposed) override {
        return keepFirstPlace && proposed == IndexPath{0, 0} ? from : proposed;
    }
    std::vector<std::shared_ptr<UIDragItem>> itemsForBeginningDragSession(UITableView&, UIDragSession&,
                                                                         const IndexPath& i) override {
        const auto& name = sections[size_t(i.section)][size_t(i.row())];
        if (name[0] == '#') return {};
        auto item = UIDragItem::make(nullptr);
        item->localObject = name;
        return {item};
    }
    bool dragSessionIsRestrictedToDraggingApplication(UITableView&, UIDragSession&) override { return true; }
    void dragSessionWillBegin(UITableView&, UIDragSession& session) override {
        events.push_back("begin " + std::any_cast<std::string>(session.items.at(0)->localObject) +
                         (session.isRestrictedToDraggingApplication ? " in app" : ""));
    }
    void dragSessionDidEnd(UITableView&, UIDragSession&) override { events.push_back("end"); }
    UITableViewDropProposal dropSessionDidUpdate(UITableView&, UIDragSession&, const std::optional<IndexPath>&) override {
        return {operation, UITableViewDropProposal::Intent::insertAtDestinationIndexPath};
    }
    void performDrop(UITableView&, UITableViewDropCoordinator& coordinator) override {
        const auto& at = coordinator.destinationIndexPath;
        events.push_back("drop " + std::any_cast<std::string>(coordinator.session->items.at(0)->localObject) + " at " +
                         (at ? std::to_string(at->section) + ":" + std::to_string(at->row()) : "none"));
    }
};

class TableDrag : public ::testing::Test {
protected:
    void SetUp() override {
        table->rowHeight = 44;
        table->dataSource = lists;
        table->delegate = lists;
        table->dragDelegate = lists;
        table->dropDelegate = lists;
        table->dragInteractionEnabled = true;
        host.window()->addSubview(table);
        host.drain();
        table->layoutIfNeeded();
    }
    CGPoint rowPoint(int row, int section, double dy = 0) {
        const CGRect r = *table->rectForRow({row, section});
        return table->convert(CGPoint{100, r.midY() + dy}, nullptr);
    }
    // Presses on a row and moves by dy in small steps, without letting go.
    CGPoint hold(int row, int section, double dy) {
        const CGPoint start = rowPoint(row, section);
        host.window()->sendTouch(UITouch::Phase::began, start);
        const int steps = 12;
        for (int step = 1; step <= steps; ++step) {
            host.window()->sendTouch(UITouch::Phase::moved, {start.x, start.y + dy * step / steps});
            host.advance(0.016);
        }
        return {start.x, start.y + dy};
    }

    HeadlessHost host{{300, 600}, 1, {}};
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRect{0, 0, 300, 600});
};

TEST_F(TableDrag, ADroppedRowMovesWhereTheDelegatesLetIt) {
    struct Case {
        std::string name;
        int row, section;
        double dy;
        UIDropOperation operation;
        bool keepFirstPlace;
        std::vector<std::string> events;
        std::vector<std::vector<std::string>> after;
    };
    const std::vector<Case> cases = {
        {"down two", 0, 0, 88, UIDropOperation::move, false,
         {"begin a in app", "move 0:0->0:2", "drop a at 0:2", "end"}, {{"b", "c", "a", "d"}, {"x", "y"}}},
        {"up to the top", 3, 0, -132, UIDropOperation::move, false,
         {"begin d in app", "move 0:3->0:0", "drop d at 0:0", "end"}, {{"d", "b", "c", "a"}, {"x", "y"}}},
        // Over the other section the row goes back: rows move within their section.
        {"into the other section", 1, 0, 150, UIDropOperation::move, false,
         {"begin b in app", "drop b at 1:0", "end"}, {{"d", "b", "c", "a"}, {"x", "y"}}},
        // The move target keeps the first place: the row stays at its source.
        {"refused place", 2, 0, -88, UIDropOperation::move, true,
         {"begin c in app", "drop c at 0:0", "end"}, {{"d", "b", "c", "a"}, {"x", "y"}}},
        // A forbidden drop moves nothing and is not performed.
        {"forbidden", 0, 0, 88, UIDropOperation::forbidden, false, {"begin d in app", "end"},
         {{"d", "b", "c", "a"}, {"x", "y"}}},
        // A copy is performed, but the table moves no row for it.
        {"copy", 0, 0, 88, UIDropOperation::copy, false, {"begin d in app", "drop d at 0:2", "end"},
         {{"d", "b", "c", "a"}, {"x", "y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lists->events.clear();
        lists->operation = c.operation;
        lists->keepFirstPlace = c.keepFirstPlace;
        const CGPoint end = hold(c.row, c.section, c.dy);
        ASSERT_TRUE(table->activeDragSession());
        EXPECT_EQ(UIDragSession::current(), table->activeDragSession());
        host.window()->sendTouch(UITouch::Phase::ended, end);
        host.drain();
        EXPECT_EQ(lists->events, c.events);
        EXPECT_EQ(lists->sections, c.after);
        EXPECT_FALSE(table->activeDragSession());
        EXPECT_FALSE(UIDragSession::current());
        // The cells follow the data.
        table->layoutIfNeeded();
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(table->cellForRow({r, 0})->textLabel()->text(), c.after[0][size_t(r)]);
        EXPECT_EQ(table->contentOffset().y, 0) << "a drag does not scroll";
    }
}

TEST_F(TableDrag, WhileHeldTheRowFollowsThePointerAndTheOthersMakeRoom) {
    auto cell = table->cellForRow({0, 0});
    const double top = cell->frame().minY();
    hold(0, 0, 90);
    table->layoutIfNeeded();
    EXPECT_EQ(table->reorderTarget(), (IndexPath{2, 0}));
    EXPECT_NEAR(cell->frame().minY(), top + 90, 1);
    EXPECT_EQ(table->subviews().back(), cell) << "the dragged row is drawn over the others";
    EXPECT_NEAR(table->cellForRow({1, 0})->frame().minY(), top, 1) << "b moved up into the room";
    // Past the section's end the row still follows the pointer, but would land at its source.
    host.window()->sendTouch(UITouch::Phase::moved, rowPoint(1, 1, 0));
    host.advance(0.016);
    table->layoutIfNeeded();
    EXPECT_EQ(table->reorderTarget(), (IndexPath{0, 0}));
    EXPECT_NEAR(cell->frame().midY(), table->rectForRow({1, 1})->midY(), 1);
    host.window()->sendTouch(UITouch::Phase::cancelled, rowPoint(1, 1, 0));
    host.drain();
    EXPECT_EQ(lists->events, (std::vector<std::string>{"begin a in app", "end"}));
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(TableDrag, EscapeEndsTheDragAndTheRestOfThePressMovesNothing) {
    const CGPoint at = hold(0, 0, 88);
    ASSERT_TRUE(table->activeDragSession());
    UIKey escape;
    escape.code = UIKey::Code::escape;
    host.press(escape);
    EXPECT_FALSE(table->activeDragSession());
    EXPECT_FALSE(UIDragSession::current());
    EXPECT_EQ(lists->events, (std::vector<std::string>{"begin a in app", "end"}));
    // The button is still held: moving on neither drags nor scrolls, and letting go drops nothing.
    host.window()->sendTouch(UITouch::Phase::moved, {at.x, at.y - 80});
    host.window()->sendTouch(UITouch::Phase::ended, {at.x, at.y - 80});
    host.drain();
    EXPECT_EQ(lists->events.size(), 2u);
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(table->contentOffset().y, 0);
    // Escape with no drag goes on to whatever else it closes; the next drag works.
    EXPECT_FALSE(UIDragSession::cancelCurrent());
    host.window()->sendTouch(UITouch::Phase::ended, hold(0, 0, 44));
    host.drain();
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST_F(TableDrag, RowsWithoutItemsAndTablesWithoutDragsScrollInstead) {
    lists->sections = {{}};
    for (int i = 0; i < 30; ++i)
        lists->sections[0].push_back((i == 5 ? "#" : "r") + std::to_string(i));
    table->reloadData();
    table->layoutIfNeeded();
    // The row has no items: the pan scrolls the list.
    host.drag(rowPoint(5, 0), rowPoint(5, 0, -120), 12);
    host.drain();
    EXPECT_TRUE(lists->events.empty());
    EXPECT_GT(table->contentOffset().y, 0);
    // Drag interaction off: no drag either.
    table->setContentOffset({0, 0});
    table->dragInteractionEnabled = false;
    host.drag(rowPoint(3, 0), rowPoint(3, 0, -120), 12);
    host.drain();
    EXPECT_TRUE(lists->events.empty());
    EXPECT_GT(table->contentOffset().y, 0);
    // In edit mode the grips move rows; a press elsewhere starts no drag session.
    table->dragInteractionEnabled = true;
    table->setEditing(true, false);
    table->setContentOffset({0, 0});
    host.drag(rowPoint(3, 0), rowPoint(3, 0, 100), 12);
    host.drain();
    EXPECT_TRUE(lists->events.empty());
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    push(e);
}

TEST(TableDragWindow, TheMouseDragsARowAndEscapeCancelsAnother) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {300, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto lists = std::make_shared<Lists>();
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 480});
    table->rowHeight = 44;
    table->dataSource = lists;
    table->delegate = lists;
    table->dragDelegate = lists;
    table->dropDelegate = lists;
    table->dragInteractionEnabled = true;
    window->addSubview(table);
    window->makeKeyAndVisible();
    host.runOnce(0.01);
    auto pump = [&](const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                host.runOnce(0.01);
                return done();
            },
            10);
    };

    // a (row 0) down past two rows and let go.
    mouse(SDL_MOUSEBUTTONDOWN, 100, 22);
    for (int y = 30; y <= 22 + 88; y += 8)
        mouse(SDL_MOUSEMOTION, 100, y);
    mouse(SDL_MOUSEBUTTONUP, 100, 22 + 88);
    ASSERT_TRUE(pump([&] { return lists->events.size() >= 4; })) << lists->events.size();
    EXPECT_EQ(lists->events, (std::vector<std::string>{"begin a in app", "move 0:0->0:2", "drop a at 0:2", "end"}));
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"b", "c", "a", "d"}));

    // d (row 3) up to the top, then Escape before letting go.
    lists->events.clear();
    mouse(SDL_MOUSEBUTTONDOWN, 100, 22 + 132);
    for (int y = 22 + 124; y >= 10; y -= 8)
        mouse(SDL_MOUSEMOTION, 100, y);
    ASSERT_TRUE(pump([&] { return table->activeDragSession() && table->reorderTarget() == IndexPath{0, 0}; }));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    push(key);
    mouse(SDL_MOUSEBUTTONUP, 100, 22);
    ASSERT_TRUE(pump([&] { return !table->activeDragSession() && !lists->events.empty() && lists->events.back() == "end"; }));
    EXPECT_EQ(lists->events, (std::vector<std::string>{"begin d in app", "end"}));
    EXPECT_EQ(lists->sections[0], (std::vector<std::string>{"b", "c", "a", "d"}));
}

} // namespace
