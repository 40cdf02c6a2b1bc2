// Self-sizing table rows with an estimate: only the rows shown are asked for and measured, the
// others count at the estimate until they come into view, and scrolling, hit testing and the
// cell lookups follow the measured rows.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Row r is 40, 60 or 80 points high; a row's height is only known from its cell.
double heightOf(int row) { return 40 + (row % 3) * 20; }

class MeasuredCell : public UITableViewCell {
public:
    int row = -1;
    double extra = 0;
    int* measures = nullptr;
    CGSize sizeThatFits(const CGSize& size) const override {
        if (measures) ++*measures;
        return {size.width, heightOf(row) + extra};
    }
};

struct ManyRows : UITableViewDataSource, UITableViewDelegate {
    int count = 200;
    int asked = 0, made = 0, measures = 0;
    std::vector<IndexPath> selected;
    int numberOfRowsInSection(UITableView&, int) override { return count; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tv, const IndexPath& ip) override {
        ++asked;
        auto cell = std::static_pointer_cast<MeasuredCell>(tv.dequeueReusableCell("row", ip));
        cell->row = ip.row();
        cell->extra = 0;
        cell->measures = &measures;
        cell->accessibilityIdentifier = std::to_string(ip.row());
        return cell;
    }
    void didSelectRowAt(UITableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

double exactHeight(int rows) {
    double sum = 0;
    for (int r = 0; r < rows; ++r) sum += heightOf(r);
    return sum;
}

class TableSelfSizing : public ::testing::Test {
protected:
    void SetUp() override {
        table->registerClass(
            [rows = rows] {
                ++rows->made;
                return std::make_shared<MeasuredCell>();
            },
            "row");
        table->estimatedRowHeight = 50;
        table->dataSource = rows;
        table->delegate = rows;
        host.window()->addSubview(table);
        host.drain();
    }

    // Every cell on screen is where its row is, shows that row, and is found by its row.
    void expectCellsMatchRows() {
        const auto cells = table->visibleCells();
        ASSERT_FALSE(cells.empty());
        for (const auto& cell : cells) {
            auto at = table->indexPathForRow({10, cell->frame().midY()});
            ASSERT_TRUE(at);
            EXPECT_EQ(cell->accessibilityIdentifier, std::to_string(at->row()));
            EXPECT_EQ(table->indexPathForCell(*cell), at);
            EXPECT_EQ(table->cellForRow(*at), cell);
            EXPECT_EQ(cell->frame().height(), heightOf(at->row())) << "a row on screen is measured";
        }
    }

    HeadlessHost host{{300, 400}, 1, {}};
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRect{0, 0, 300, 200});
    std::shared_ptr<ManyRows> rows = std::make_shared<ManyRows>();
};

TEST_F(TableSelfSizing, OnlyTheRowsShownAreAskedForAndMeasured) {
    // Rows 0 to 3 (40 + 60 + 80 + 40 = 220) cover the 200 points shown.
    EXPECT_EQ(rows->asked, 4);
    EXPECT_EQ(table->contentSize().height, exactHeight(4) + 196 * 50);
    EXPECT_EQ(table->rectForRow({10, 0}), CGRect(0, exactHeight(4) + 6 * 50, 300, 50)) << "the estimate";
    expectCellsMatchRows();

    // A reload asks again for the rows shown only, and forgets the measures.
    rows->asked = 0;
    rows->count = 150;
    table->reloadData();
    host.drain();
    EXPECT_EQ(rows->asked, 4);
    EXPECT_EQ(table->contentSize().height, exactHeight(4) + 146 * 50);

    // A shown cell whose content grew is measured again at the next pass.
    auto cell = std::static_pointer_cast<MeasuredCell>(table->cellForRow({1, 0}));
    ASSERT_TRUE(cell);
    cell->extra = 25;
    table->setNeedsLayout();
    host.drain();
    EXPECT_EQ(table->rectForRow({1, 0})->height(), heightOf(1) + 25);
    EXPECT_EQ(table->rectForRow({2, 0})->minY(), heightOf(0) + heightOf(1) + 25);
    EXPECT_EQ(table->contentSize().height, exactHeight(4) + 25 + 146 * 50);

    // Without an estimate every row is measured at once.
    table->estimatedRowHeight = 0;
    table->reloadData();
    host.drain();
    EXPECT_EQ(rows->asked, 4 + 150);
    EXPECT_EQ(table->contentSize().height, exactHeight(150));
}

TEST_F(TableSelfSizing, ScrollingMeasuresTheRowsComingInWithoutMovingTheRowsShown) {
    // Straight to the end: the rows there are measured and the list grows to hold them.
    table->setContentOffset({0, table->contentSize().height - 200});
    table->layoutIfNeeded();
    table->setContentOffset({0, table->contentSize().height - 200});
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({199, 0})->maxY(), table->contentSize().height);
    EXPECT_EQ(table->rectForRow({199, 0})->height(), heightOf(199));
    expectCellsMatchRows();

    // Back up in small steps: a row measured as it comes in at the top does not push the rows
    // shown below it; they move by the step only.
    while (table->contentOffset().y > 0) {
        const auto anchor = table->indexPathForRow({10, table->contentOffset().y + 100});
        ASSERT_TRUE(anchor);
        const double before = table->rectForRow(*anchor)->minY() - table->contentOffset().y;
        const double step = std::min(23.0, table->contentOffset().y);
        table->setContentOffset({0, table->contentOffset().y - step});
        table->layoutIfNeeded();
        ASSERT_EQ(table->rectForRow(*anchor)->minY() - table->contentOffset().y, before + step)
            << "row " << anchor->row();
        expectCellsMatchRows();
    }
    EXPECT_LE(rows->made, 8) << "cells are reused, not made per row";
    EXPECT_EQ(table->cellForRow({150, 0}), nullptr);
    EXPECT_EQ(table->rectForRow({0, 0}), CGRect(0, 0, 300, heightOf(0)));
    EXPECT_EQ(table->contentSize().height, exactHeight(200)) << "every row has been shown";
}

TEST_F(TableSelfSizing, ATapAndADragReachTheRowsAsMeasured) {
    // A drag scrolls: the rows then shown are measured, and a tap selects the row under it.
    host.drag({150, 190}, {150, 10});
    host.drain();
    ASSERT_GT(table->contentOffset().y, 0);
    expectCellsMatchRows();
    auto cell = table->visibleCells()[1];
    const CGRect shown = cell->convert(cell->bounds(), nullptr);
    host.tap({shown.midX(), shown.midY()});
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], table->indexPathForCell(*cell));
    EXPECT_TRUE(cell->isSelected());
}

} // namespace
