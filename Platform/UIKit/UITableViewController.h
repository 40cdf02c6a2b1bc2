#pragma once
// A screen whose root view is a table, the controller being its data source and delegate. The
// rows can be static: sections of ready-made cells (with optional header and footer titles)
// handed in by the screen's storyboard builder, which the default answers show as they are.
// Subclasses override the answers per position to hide rows (a height of 0, or any height
// below one point, collapses a row) or whole sections (no rows). Main thread only.

#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>
#include <string>
#include <vector>

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    struct StaticSection {
        std::optional<std::string> header;
        std::optional<std::string> footer;
        std::vector<std::shared_ptr<UITableViewCell>> rows;
    };

    explicit UITableViewController(UITableView::Style style = UITableView::Style::insetGrouped) : style_(style) {}

    // The table, in the root view below the bars; loaded on first use.
    std::shared_ptr<UITableView> tableView();
    // The static rows, set before the view loads.
    std::vector<StaticSection> staticSections;
    // The static cell at a position, nullptr outside the sections.
    std::shared_ptr<UITableViewCell> staticCell(const IndexPath& indexPath) const;

    void loadView() override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(UITableView&) override { return int(staticSections.size()); }
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;
    // Answers of the table delegate that size the titles' space from the titles asked above.
    std::optional<double> heightForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(UITableView& tableView, int section) override;
    bool canEditRowAt(UITableView&, const IndexPath&) override { return false; }

private:
    UITableView::Style style_;
    std::shared_ptr<UITableView> table_;
};
