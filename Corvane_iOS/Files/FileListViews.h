#pragma once
// The list and the grid the file screens (the sources and a folder's contents) show one of, by
// "fileListDisplayType": how they are set up, laid out and put in and out of edit mode, the
// grid's layout answers, and the bar items of that edit mode. Main thread only.

#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>

// The grid's flow-layout answers, the same on both screens: items sized by
// FileSourcesVC::gridItemSize, insets of 10 above and 14 at the sides, 6 points between lines
// and between items. The screens are the grid's delegate through this.
class FileGridDelegate : public UICollectionViewDelegate {
public:
    std::optional<CGSize> sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout&,
                                        const IndexPath&) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                         int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;
};

namespace FileListViews {

// The grid shows for 0; the list is the default.
bool showsGrid();

// A list of list cells of one height (measuring each row's cell would build a cell per entry of
// a large folder) that selects several rows while editing, and a flow-layout grid of grid
// cells, both the size of `bounds`; `owner` feeds and hears both.
template <class Owner>
std::pair<std::shared_ptr<UITableView>, std::shared_ptr<UICollectionView>> make(const CGRect& bounds,
                                                                                const std::shared_ptr<Owner>& owner) {
    auto list = std::make_shared<UITableView>(bounds);
    auto grid = std::make_shared<UICollectionView>(bounds, std::make_shared<UICollectionViewFlowLayout>());
    list->dataSource = owner;
    list->delegate = owner;
    grid->dataSource = owner;
    grid->delegate = owner;
    list->allowsSelectionDuringEditing = true;
    list->allowsMultipleSelectionDuringEditing = true;
    list->rowHeight = FilesBrowserListCell::kHeight;
    list->estimatedRowHeight = FilesBrowserListCell::kHeight;
    list->registerNib("FilesBrowserListCell", "FilesBrowserListCell");
    grid->registerNib("FilesBrowserGridCell", "FilesBrowserGridCell");
    return {list, grid};
}

// Shows the one the display type names and hides the other.
void applyDisplayType(UITableView& list, UICollectionView& grid);
// Both fill `root` below the top of its safe area; the bottom inset keeps the last rows above
// what covers the foot (the safe area and `bottomRoom` more). Grid item sizes follow the width.
CGRect layOut(const UIView& root, UITableView& list, UICollectionView& grid, double bottomRoom);

// Puts the one showing in or out of edit mode with nothing selected. The grid's edit mode is the
// screen's own (`screen.setEditing`), which ends in setGridEditing.
void setEditing(UIViewController& screen, UITableView& list, UICollectionView& grid, bool editing);
// The grid selects several while editing, and its cells show their selection marks then.
void setGridEditing(UICollectionView& grid, bool editing);

// How many of the one showing are selected.
size_t selectedCount(const UITableView& list, const UICollectionView& grid);
// Deselects everything of the one showing when `allSelected`, else selects everything.
void toggleSelectAll(UITableView& list, UICollectionView& grid, bool allSelected);

// Edit mode's bar items: Done, and Select All (its title follows the selection).
std::shared_ptr<UIBarButtonItem> makeDoneItem(std::function<void()> action);
std::shared_ptr<UIBarButtonItem> makeSelectAllItem(std::function<void()> action);

} // namespace FileListViews
