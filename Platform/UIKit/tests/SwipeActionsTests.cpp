// Trailing swipe actions of table rows, the table's header view and the segmented control,
// driven through the headless host's drags and taps.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UISegmentedControl.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

namespace {

// Puts a table in a headless window, swipes its rows and compares the open row and its buttons
// with a log of what ran. One shared object is both data source and delegate: the table asks it
// for a row's actions, and their handlers write to the log that the tests read. Its flags are read
// during a swipe or a tap, so a test sets them beforehand. The segmented control test stands
// apart, with its own host and a change counter.
struct Rows : UITableViewDataSource, UITableViewDelegate {
    int rows = 3;
    bool fullSwipe = true;
    std::vector<std::string> ran;
    // Filled only while answerLater is set, so a test can look at the open row before it answers.
    std::vector<UIContextualAction::CompletionHandler> pending;
    bool answerLater = false;
    int numberOfRowsInSection(UITableView&, int) override { return rows; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 60; }
    void didSelectRowAt(UITableView&, const IndexPath& indexPath) override { ran.push_back("select " + std::to_string(indexPath.item)); }
    std::shared_ptr<UISwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAt(UITableView&,
                                                                                        const IndexPath& indexPath) override {
        // The last of the three default rows offers no actions, which gives the tests a row that
        // cannot open.
        if (indexPath.item == 2) return nullptr;
        // Captures this without owning it, so the handler must not run after this object is gone;
        // the fixture holds it for the whole test.
        auto handler = [this](UIContextualAction& action, UIView&, UIContextualAction::CompletionHandler done) {
            ran.push_back(action.title);
            if (answerLater) pending.push_back(done);
            else done(true);
        };
        // The order counts: the first action sits outermost and is the one a full swipe runs. Both
        // share a handler, so the logged title tells them apart.
        auto configuration = UISwipeActionsConfiguration::make(
            {UIContextualAction::make(UIContextualAction::Style::destructive, "Delete", handler),
             UIContextualAction::make(UIContextualAction::Style::normal, "Pause", handler)});
        configuration->performsFirstActionWithFullSwipe = fullSwipe;
        return configuration;
    }
};

class SwipeActions : public ::testing::Test {
protected:
    void SetUp() override {
        table = std::make_shared<UITableView>();
        table->dataSource = rows;
        table->delegate = rows;
        auto vc = UIViewController::make();
        vc->view()->addSubview(table);
        host.setRoot(vc);
        table->setFrame(vc->view()->bounds());
        host.drain();
    }
    // A leftward drag on the row by `distance`.
    void swipe(int item, double distance) {
        // The row must exist, as the optional rect is dereferenced unchecked. Converting to
        // nullptr gives window coordinates: with a right edge at 300, a distance of 120 drags from
        // x 290 to 170 at constant height.
        auto frame = table->convert(*table->rectForRow(IndexPath{item, 0}), nullptr);
        host.drag({frame.maxX() - 10, frame.midY()}, {frame.maxX() - 10 - distance, frame.midY()});
    }
    HeadlessHost host;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<UITableView> table;
};

TEST_F(SwipeActions, ADragPastHalfOpensTheActionsFirstOutermost) {
    swipe(0, 120);
    ASSERT_EQ(table->swipedRow(), (IndexPath{0, 0}));
    auto buttons = table->swipeActionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->titleLabel()->text(), "Delete");
    // Each button's bounds are in its own space, so both are converted to the window before their
    // left edges are compared.
    EXPECT_GT(buttons[0]->convert(buttons[0]->bounds(), nullptr).minX(), buttons[1]->convert(buttons[1]->bounds(), nullptr).minX());
    auto cell = table->cellForRow(IndexPath{0, 0});
    EXPECT_DOUBLE_EQ(cell->frame().minX(), -2 * UITableView::swipeActionWidth) << "the row slid aside";
    host.tap(*buttons[1]);
    EXPECT_EQ(rows->ran, std::vector<std::string>{"Pause"});
    EXPECT_FALSE(table->swipedRow()) << "its completion closed the row";
    EXPECT_DOUBLE_EQ(cell->frame().minX(), 0);
}

TEST_F(SwipeActions, AShortDragSnapsBackAndARowWithoutActionsScrollsOn) {
    swipe(0, 40);
    EXPECT_FALSE(table->swipedRow());
    swipe(2, 200);
    EXPECT_FALSE(table->swipedRow());
    EXPECT_TRUE(rows->ran.empty());
}

TEST_F(SwipeActions, AFullSwipeRunsTheFirstActionOnlyWhenAllowed) {
    rows->fullSwipe = false;
    swipe(0, 360);
    EXPECT_TRUE(rows->ran.empty());
    EXPECT_EQ(table->swipeActionButtons().size(), 2u) << "only opened";
    // Closes row 0 so that the second swipe starts from a closed table and differs by the flag.
    table->closeSwipeActions();
    rows->fullSwipe = true;
    swipe(1, 360);
    EXPECT_EQ(rows->ran, std::vector<std::string>{"Delete"});
}

TEST_F(SwipeActions, TheRowStaysOpenUntilTheHandlerCompletesAndATouchElsewhereCloses) {
    rows->answerLater = true;
    swipe(0, 120);
    host.tap(*table->swipeActionButtons()[0]);
    EXPECT_TRUE(table->swipedRow()) << "waiting for its answer";
    // Answering false closes the row as well, just as true does in the first test.
    rows->pending.front()(false);
    EXPECT_FALSE(table->swipedRow());

    swipe(1, 120);
    ASSERT_TRUE(table->swipedRow());
    // Row 2 is 60 points high, so its middle is 150 points down. Had the tap selected it, "select
    // 2" would be in the log.
    auto other = table->convert(*table->rectForRow(IndexPath{2, 0}), nullptr);
    host.tap({other.midX(), other.midY()});
    EXPECT_FALSE(table->swipedRow());
    EXPECT_EQ(rows->ran, std::vector<std::string>{"Delete"}) << "that touch selected nothing";
    // Edit mode and reloads close it too.
    swipe(1, 120);
    table->setEditing(true, false);
    EXPECT_FALSE(table->swipedRow());
    table->setEditing(false, false);
    swipe(1, 120);
    table->reloadData();
    EXPECT_FALSE(table->swipedRow());
}

TEST_F(SwipeActions, TheHeaderViewSitsAboveTheRowsUntilRemoved) {
    // The width of 10 is deliberately wrong: the table stretches the band to its own width but
    // keeps the height of 40, which pushes row 0 down to 40.
    auto band = UIView::make({0, 0, 10, 40});
    table->setTableHeaderView(band);
    table->layoutIfNeeded();
    EXPECT_EQ(band->superview(), table.get());
    EXPECT_EQ(band->frame(), (CGRect{0, 0, table->bounds().width(), 40}));
    EXPECT_DOUBLE_EQ(table->rectForRow(IndexPath{0, 0})->minY(), 40);
    table->setTableHeaderView(nullptr);
    table->layoutIfNeeded();
    EXPECT_FALSE(band->superview());
    EXPECT_DOUBLE_EQ(table->rectForRow(IndexPath{0, 0})->minY(), 0);
}

TEST(SegmentedControl, ATapSelectsAnotherSegmentAndSendsValueChanged) {
    HeadlessHost host;
    auto vc = UIViewController::make();
    auto control = UISegmentedControl::make({"One", "Two"});
    control->setFrame({20, 100, 200, 32});
    vc->view()->addSubview(control);
    host.setRoot(vc);
    int changes = 0;
    control->addTarget([&](UIControl&) { ++changes; }, UIControlEvents::valueChanged);
    control->setSelectedSegmentIndex(0);
    EXPECT_EQ(changes, 0) << "from code: no action";
    // The control spans x 20 to 220, so 170 is 150 points in, within the second segment.
    host.tap({170, 116});
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    host.tap({170, 116});
    EXPECT_EQ(changes, 1) << "the selected one again: nothing";
    // Two segments allow only 0 and 1, so 5 leaves the selection at 1.
    control->setSelectedSegmentIndex(5);
    EXPECT_EQ(control->selectedSegmentIndex(), 1) << "out of range is ignored";
    EXPECT_EQ(control->titleForSegment(0), "One");
}

} // namespace
