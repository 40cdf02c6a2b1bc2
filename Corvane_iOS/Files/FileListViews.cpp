/*
 * Keeps a table and a grid in step while one of them is visible. The stored display type is read
 * afresh through showsGrid() by each function that must choose a view, so no choice is cached
 * here. Layout goes to both views, which lets the display type switch without a new layout pass,
 * while editing, counting and selecting go to the visible one. Grid editing takes a detour through
 * the screen's own edit mode.
 */
#include "Corvane_iOS/Files/FileListViews.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"

#include <algorithm>

std::optional<CGSize> FileGridDelegate::sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout&,
                                                      const IndexPath&) {
    return FileSourcesVC::gridItemSize(collectionView);
}

std::optional<UIEdgeInsets> FileGridDelegate::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    return UIEdgeInsets{10, 14, 0, 14};
}

std::optional<double> FileGridDelegate::minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                                       int) {
    return 6;
}

std::optional<double> FileGridDelegate::minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                            UICollectionViewFlowLayout&, int) {
    return 6;
}

namespace FileListViews {

bool showsGrid() {
    // A value other than 0 means the list, as does a setting never stored, through the default of
    // 1.
    return CXDefaults::integer("fileListDisplayType", 1) == 0;
}

void applyDisplayType(UITableView& list, UICollectionView& grid) {
    const bool showGrid = showsGrid();
    list.setHidden(showGrid);
    grid.setHidden(!showGrid);
}

CGRect layOut(const UIView& root, UITableView& list, UICollectionView& grid, double bottomRoom) {
    const auto safe = root.safeAreaInsets();
    // A root 844 high with a top inset of 59 gives a frame from y 59 with height 785. The clamp
    // keeps the height from going negative while the root is still smaller than its inset.
    const CGRect frame{0, safe.top, root.bounds().width(), std::max(0.0, root.bounds().height() - safe.top)};
    for (UIScrollView* view : {static_cast<UIScrollView*>(&list), static_cast<UIScrollView*>(&grid)}) {
        view->setFrame(frame);
        view->contentInset = {0, 0, safe.bottom + bottomRoom, 0};
    }
    // Item sizes are computed from the grid itself, so the flow layout must ask for them again
    // once the frame has changed.
    grid.collectionViewLayout().invalidateLayout();
    return frame;
}

void setEditing(UIViewController& screen, UITableView& list, UICollectionView& grid, bool editing) {
    if (!showsGrid()) {
        list.setEditing(editing, true);
        // Rows left selected from before would otherwise count as the first picks of the new edit
        // session.
        if (editing) deselectAllRows(list, false);
    } else {
        screen.setEditing(editing, true);
        if (editing) deselectAllItems(grid, false);
    }
}

void setGridEditing(UICollectionView& grid, bool editing) {
    grid.allowsMultipleSelection = editing;
    // This reaches the cells on screen. A cell that scrolls in later must get its editing state
    // where it is configured.
    for (const auto& cell : grid.visibleCells()) {
        auto gridCell = std::dynamic_pointer_cast<FilesBrowserGridCell>(cell);
        if (!gridCell) continue;
        gridCell->isEditing = editing;
        gridCell->setSelected(false);
        if (gridCell->selectedImgView) gridCell->selectedImgView->setHidden(!editing);
    }
}

size_t selectedCount(const UITableView& list, const UICollectionView& grid) {
    return showsGrid() ? grid.indexPathsForSelectedItems().size() : list.indexPathsForSelectedRows().size();
}

void toggleSelectAll(UITableView& list, UICollectionView& grid, bool allSelected) {
    const bool showGrid = showsGrid();
    // The caller says whether everything is selected; the selection isn't counted here.
    if (allSelected) {
        if (showGrid)
            deselectAllItems(grid, true);
        else
            deselectAllRows(list, true);
    } else if (showGrid) {
        selectAllItems(grid);
    } else {
        selectAllRows(list);
    }
}

std::shared_ptr<UIBarButtonItem> makeDoneItem(std::function<void()> action) {
    return UIBarButtonItem::make(UIBarButtonItem::SystemItem::done, std::move(action));
}

std::shared_ptr<UIBarButtonItem> makeSelectAllItem(std::function<void()> action) {
    auto item = UIBarButtonItem::make(localized("MenuEdit.SelectAll"), nullptr, nullptr);
    item->tintColor = UIColor::named("MainTintColor");
    item->action = std::move(action);
    return item;
}

} // namespace FileListViews
