/*
 * Builds a screen with a table below the top safe area and answers the table's questions from
 * staticSections. loadView makes the controller data source and delegate, and each later layout
 * pass places the table. A position outside the sections yields zero rows, no title or a blank
 * cell. Header and footer heights go through the virtual title methods, so a subclass that
 * overrides a title changes its space too.
 */
#include "Platform/UIKit/UITableViewController.h"

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<UITableView> UITableViewController::tableView() {
    loadViewIfNeeded();
    return table_;
}

void UITableViewController::loadView() {
    const CGRect bounds{{0, 0}, UIScreen::main()->bounds().size};
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::secondarySystemBackground());
    auto table = std::make_shared<UITableView>(bounds, style_);
    table->setBackgroundColor(UIColor::secondarySystemBackground());
    // The table holds the controller weakly, so the two do not keep each other alive.
    auto self = std::static_pointer_cast<UITableViewController>(shared());
    table->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    table->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    // Cells put into staticSections after this loop miss both settings.
    for (auto& section : staticSections)
        for (auto& cell : section.rows) {
            // A collapsed row must not show its controls over the next one.
            cell->setClipsToBounds(true);
            cell->selectionStyle = UITableViewCell::SelectionStyle::none;
        }
    table_ = table;
    root->addSubview(table);
    setView(root);
}

void UITableViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // Below the bars; the bottom inset keeps the last rows clear of the home indicator.
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    // With a root 800 high and a top inset of 90, the table starts at 90 and is 710 high, reaching
    // the bottom edge.
    table_->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    table_->contentInset = {0, 0, safe.bottom, 0};
}

std::shared_ptr<UITableViewCell> UITableViewController::staticCell(const IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= int(staticSections.size())) return nullptr;
    auto& rows = staticSections[indexPath.section].rows;
    if (indexPath.row() < 0 || indexPath.row() >= int(rows.size())) return nullptr;
    return rows[indexPath.row()];
}

int UITableViewController::numberOfRowsInSection(UITableView&, int section) {
    if (section < 0 || section >= int(staticSections.size())) return 0;
    return int(staticSections[section].rows.size());
}

std::shared_ptr<UITableViewCell> UITableViewController::cellForRowAt(UITableView&, const IndexPath& indexPath) {
    auto cell = staticCell(indexPath);
    // The table gets a cell even where there is no static one.
    return cell ? cell : std::make_shared<UITableViewCell>();
}

std::optional<std::string> UITableViewController::titleForHeaderInSection(UITableView&, int section) {
    if (section < 0 || section >= int(staticSections.size())) return std::nullopt;
    return staticSections[section].header;
}

std::optional<std::string> UITableViewController::titleForFooterInSection(UITableView&, int section) {
    if (section < 0 || section >= int(staticSections.size())) return std::nullopt;
    return staticSections[section].footer;
}

std::optional<double> UITableViewController::heightForHeaderInSection(UITableView& tableView, int section) {
    return titleForHeaderInSection(tableView, section) ? 40.0 : 20.0;
}

std::optional<double> UITableViewController::heightForFooterInSection(UITableView& tableView, int section) {
    auto footer = titleForFooterInSection(tableView, section);
    if (!footer || footer->empty()) return 8.0;
    // Wrapped at the label's width: about one line per 48 characters of 13-point text.
    const double width = std::max(100.0, tableView.bounds().width() - 32);
    // At a table width of 343 the text gets 311 points: 100 bytes make 650 / 311, rounded up to 3
    // lines, so 12 + 51 = 63 points.
    const double lines = std::ceil(double(footer->size()) * 6.5 / width);
    return 12 + 17 * std::max(1.0, lines);
}
