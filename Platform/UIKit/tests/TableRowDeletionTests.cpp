// Deleting rows from a table: the rows after a deleted one keep their selection as they move
// up, the deleted ones leave it, and an emptied table shows its empty view as soon as asked.
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

struct Rows : UITableViewDataSource, UITableViewDelegate {
    std::vector<std::string> names{"a", "b", "c", "d"};
    int numberOfRowsInSection(UITableView&, int) override { return int(names.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
};

TEST(TableRowDeletion, LaterRowsKeepTheirSelectionAndAnEmptiedTableShowsItsEmptyView) {
    HeadlessHost host;
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 320, 480});
    table->dataSource = rows;
    table->delegate = rows;
    table->allowsMultipleSelection = true;
    table->setEmptyStateView(EmptyStateView::make());
    host.window()->addSubview(table);
    table->layoutIfNeeded();
    for (int r : {0, 1, 3}) table->selectRow(IndexPath(r, 0), false, UITableView::ScrollPosition::none);

    rows->names.erase(rows->names.begin() + 1);  // "b"
    table->deleteRows({IndexPath(1, 0)}, UITableView::RowAnimation::fade);
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{IndexPath(0, 0), IndexPath(2, 0)}))
        << "\"d\" moved up with its selection";

    rows->names.clear();
    table->deleteRows({IndexPath(0, 0), IndexPath(1, 0), IndexPath(2, 0)}, UITableView::RowAnimation::fade);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    table->reloadEmptyState();
    EXPECT_TRUE(table->isShowingEmptyState()) << "at once, without waiting for a layout pass";
    EXPECT_EQ(table->numberOfRows(), 0);
}

} // namespace
