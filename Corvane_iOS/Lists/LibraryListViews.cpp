/*
 * Applies each operation to a table and a grid that share one item list, with `showsGrid` choosing
 * the view for editing, selection and hit testing. The free functions keep no state: views, items
 * and flags come from the caller on each call. Removal is the one operation that changes the list
 * and both views together, and its order matters. SelectionToolbar does hold state, its lazily
 * made bar items, which the screen refreshes by calling update with the current counts.
 */
#include "Corvane_iOS/Lists/LibraryListViews.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

namespace LibraryListViews {

namespace {

// Serves both cell classes, which share these member names. The value is stored on the cell even
// when its bar is already gone.
template <class Cell>
void showProgress(Cell& cell, double progress) {
    cell.progress = progress;
    if (auto bar = cell.progressIndicator.lock()) {
        bar->setProgress(static_cast<float>(progress));
        bar->setHidden(progress <= 0);
    }
}

} // namespace

void fillRow(MediaListCell& cell, const DisplayMediaItem* item, double progress,
             const std::shared_ptr<UIContextMenuInteractionDelegate>& menu) {
    if (item) cell.setDisplayMediaItem(*item);
    showProgress(cell, progress);
    // Attaching on every fill would pile up interactions on a reused cell. Once one is there, the
    // menu delegate passed to later fills is ignored.
    if (UIContextMenuInteraction::interactions(*cell.contentView()).empty())
        UIContextMenuInteraction::make(menu)->attach(cell.contentView());
}

void fillTile(MediaGridCell& cell, const DisplayMediaItem* item, double progress,
              const std::shared_ptr<UIContextMenuInteractionDelegate>& menu, bool editing) {
    if (item) cell.setDisplayMediaItem(*item);
    showProgress(cell, progress);
    // The tile remembers its interaction through a weak pointer instead of asking the view. If the
    // interaction has been released, the next fill attaches a new one.
    if (auto cover = cell.mediaCoverImgView.lock(); cover && !cell.menuInteraction.lock()) {
        auto interaction = UIContextMenuInteraction::make(menu);
        interaction->attach(cover);
        cell.menuInteraction = interaction;
    }
    // Set on every fill, so a reused tile does not carry over the edit state or selection of the
    // item it showed before.
    cell.isEditing = editing;
    cell.setSelected(false);
    if (auto check = cell.selectedImgView.lock()) check->setHidden(!editing);
}

void setTilesEditing(UICollectionView& grid, bool editing) {
    grid.allowsMultipleSelection = editing;
    // Tiles off screen are not reached here; they take their edit state from fillTile when they
    // are next filled.
    for (const auto& cell : grid.visibleCells()) {
        auto tile = std::dynamic_pointer_cast<MediaGridCell>(cell);
        if (!tile) continue;
        tile->isEditing = editing;
        tile->setSelected(false);
        if (auto check = tile->selectedImgView.lock()) check->setHidden(!editing);
    }
}

void setEditing(UIViewController& screen, UITableView& table, UICollectionView& grid, bool showsGrid, bool editing) {
    if (!showsGrid) {
        table.setEditing(editing, true);
        if (editing) deselectAllRows(table, false);
    } else {
        // This changes the screen's state alone. The tiles' check marks and multiple selection are
        // the work of setTilesEditing.
        screen.setEditing(editing, true);
        if (editing) deselectAllItems(grid, false);
    }
}

std::vector<DisplayMediaItem> selectedItems(const UITableView& table, const UICollectionView& grid, bool showsGrid,
                                            const std::vector<DisplayMediaItem>& items) {
    std::vector<DisplayMediaItem> out;
    for (const auto& index : showsGrid ? grid.indexPathsForSelectedItems() : table.indexPathsForSelectedRows()) {
        // A negative index turns into a huge unsigned number, so the one bounds test drops it
        // along with indexes past the end. The result can therefore be shorter than selectedCount,
        // which counts index paths unchecked.
        const size_t at = static_cast<size_t>(index.item);
        if (at < items.size()) out.push_back(items[at]);
    }
    return out;
}

size_t selectedCount(const UITableView& table, const UICollectionView& grid, bool showsGrid) {
    return showsGrid ? grid.indexPathsForSelectedItems().size() : table.indexPathsForSelectedRows().size();
}

void toggleSelectAll(UITableView& table, UICollectionView& grid, bool showsGrid, size_t itemCount) {
    const size_t selected = selectedCount(table, grid, showsGrid);
    // With 5 items, 3 selected leads to selecting all and 5 selected to clearing. The first test
    // keeps an empty list, 0 of 0, from counting as fully selected.
    const bool all = selected > 0 && selected == itemCount;
    if (!showsGrid) {
        if (all) deselectAllRows(table, true);
        else selectAllRows(table);
    } else {
        if (all) deselectAllItems(grid, true);
        else selectAllItems(grid);
    }
}

std::optional<IndexPath> pressedItem(UIContextMenuInteraction& interaction, CGPoint location, UITableView& table,
                                     UICollectionView& grid, bool showsGrid, size_t itemCount) {
    if (!interaction.view()) return std::nullopt;
    std::optional<IndexPath> indexPath;
    // The location is relative to the pressed view, so it is converted first: (10, 10) in a view
    // that starts at (0, 88) of the table is (10, 98) there.
    if (!showsGrid) indexPath = table.indexPathForRow(interaction.view()->convert(location, &table));
    else indexPath = grid.indexPathForItem(interaction.view()->convert(location, &grid));
    // The view may still show more items than the list now holds, so the index is checked against
    // the count before callers use it.
    if (!indexPath || indexPath->item < 0 || indexPath->item >= static_cast<int>(itemCount)) return std::nullopt;
    return indexPath;
}

bool removeItem(std::vector<DisplayMediaItem>& items, const DisplayMediaItem& item, const IndexPath& noted,
                UITableView& table, UICollectionView& grid) {
    std::optional<size_t> at;
    const size_t first = static_cast<size_t>(std::max(0, noted.item));
    // The noted place counts only if it still holds an equal item. If the item moved from 4 to 2,
    // this test fails and the search below finds 2; among equal items the first one wins.
    if (first < items.size() && items[first] == item) at = first;
    for (size_t k = 0; !at && k < items.size(); ++k)
        if (items[k] == item) at = k;
    // Returns before the list or either view has been touched.
    if (!at) return false;
    const IndexPath gone{static_cast<int>(*at), 0};
    // The grid compares the counts before and after the block, so the model changes inside it.
    grid.performBatchUpdates([&] {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*at));
        grid.deleteItems({gone});
    });
    // Has to follow the batch block: the table also checks its row count against the model, which
    // is one item shorter by now.
    table.deleteRows({gone}, UITableView::RowAnimation::fade);
    return true;
}

SelectionToolbar::SelectionToolbar(std::function<void()> selectAll, std::function<std::shared_ptr<UIMenu>()> actionMenu)
    : selectAll_(std::move(selectAll)), actionMenu_(std::move(actionMenu)) {}

std::shared_ptr<UIBarButtonItem> SelectionToolbar::selectAllItem() {
    if (!selectAllItem_) {
        selectAllItem_ = UIBarButtonItem::make(localized("MenuEdit.SelectAll"), nullptr, nullptr);
        selectAllItem_->tintColor = UIColor::named("MainTintColor");
        selectAllItem_->action = selectAll_;
    }
    return selectAllItem_;
}

std::shared_ptr<UILabel> SelectionToolbar::countLabel() {
    if (!countLabel_) countLabel_ = makeSelectedCountTitleLabel();
    return countLabel_;
}

// Wraps the same label that update writes to, so a new count shows in the toolbar without
// replacing the item.
std::shared_ptr<UIBarButtonItem> SelectionToolbar::countLabelItem() {
    if (!countLabelItem_) countLabelItem_ = UIBarButtonItem::make(countLabel());
    return countLabelItem_;
}

std::shared_ptr<UIBarButtonItem> SelectionToolbar::actionItem() {
    if (!actionItem_) {
        // The menu is requested once, on first use, and stays with the button; later changes in
        // what the screen would return are not picked up.
        actionItem_ = UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), actionMenu_());
        // Stays disabled until update reports at least one selected item.
        actionItem_->isEnabled = false;
    }
    return actionItem_;
}

void SelectionToolbar::update(size_t selected, size_t total, bool showsGrid) {
    countLabel()->setText(selectedCountText(selected));
    // For 5 of 5 both views offer to deselect. For 0 of 0 the grid does too, while the table still
    // offers to select.
    const bool all = selected == total && (showsGrid || selected > 0);
    selectAllItem()->title = localized(all ? "MenuEdit.DeselectAll" : "MenuEdit.SelectAll");
    actionItem()->isEnabled = selected > 0;
}

} // namespace LibraryListViews
