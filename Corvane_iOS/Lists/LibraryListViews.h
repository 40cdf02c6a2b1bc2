#pragma once
// What the library list and the search do alike with their pair of media views, a table of
// rows and a grid of tiles holding the same items (one of them shown by the display setting):
// filling a row or tile, edit mode and its selection toolbar, finding the pressed item and
// taking one item out of both views. Main queue.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UITableView.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MediaGridCell;
class MediaListCell;
class UIBarButtonItem;
class UILabel;
class UIMenu;
class UIViewController;

namespace LibraryListViews {

// The item (none leaves the cell as it is), its progress bar (hidden at 0) and the long-press
// menu; a reused cell keeps its one interaction.
void fillRow(MediaListCell& cell, const DisplayMediaItem* item, double progress,
             const std::shared_ptr<UIContextMenuInteractionDelegate>& menu);
// As fillRow, and the tile's check mark shown in edit mode.
void fillTile(MediaGridCell& cell, const DisplayMediaItem* item, double progress,
              const std::shared_ptr<UIContextMenuInteractionDelegate>& menu, bool editing);

// The grid's part of the screen's editing state: multiple selection, and each visible tile's
// check mark, unselected.
void setTilesEditing(UICollectionView& grid, bool editing);
// Into or out of edit mode on the view shown: the table itself, the grid through the screen's
// editing state; entering clears the selection.
void setEditing(UIViewController& screen, UITableView& table, UICollectionView& grid, bool showsGrid, bool editing);

// The selected items of the view shown, in the order the view reports them.
std::vector<DisplayMediaItem> selectedItems(const UITableView& table, const UICollectionView& grid, bool showsGrid,
                                            const std::vector<DisplayMediaItem>& items);
size_t selectedCount(const UITableView& table, const UICollectionView& grid, bool showsGrid);
// Selects every item of the view shown, or none when all of them are.
void toggleSelectAll(UITableView& table, UICollectionView& grid, bool showsGrid, size_t itemCount);

// The index path of the item under the long press, in the view shown; none beside the items.
std::optional<IndexPath> pressedItem(UIContextMenuInteraction& interaction, CGPoint location, UITableView& table,
                                     UICollectionView& grid, bool showsGrid, size_t itemCount);

// Takes the item out of `items` and both views: at `noted` when it is still there, else
// wherever it is now (the list may have been reloaded since). False when it is gone.
bool removeItem(std::vector<DisplayMediaItem>& items, const DisplayMediaItem& item, const IndexPath& noted,
                UITableView& table, UICollectionView& grid);

// Edit mode's toolbar items: select-all, the count label and the actions button with the
// screen's menu. Each is made on first use, then kept.
class SelectionToolbar {
public:
    SelectionToolbar(std::function<void()> selectAll, std::function<std::shared_ptr<UIMenu>()> actionMenu);
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> countLabel();
    std::shared_ptr<UIBarButtonItem> countLabelItem();
    std::shared_ptr<UIBarButtonItem> actionItem();
    // The count, select-all's title and the actions button for `selected` of `total` items.
    // The table reports no selection list when nothing is selected; the grid an empty one.
    void update(size_t selected, size_t total, bool showsGrid);

private:
    std::function<void()> selectAll_;
    std::function<std::shared_ptr<UIMenu>()> actionMenu_;
    std::shared_ptr<UIBarButtonItem> selectAllItem_, countLabelItem_, actionItem_;
    std::shared_ptr<UILabel> countLabel_;
};

// The toolbar of a screen with handleSelectAllAction() and bottomActionMenu(); it holds the
// screen weakly.
template <class Screen> std::unique_ptr<SelectionToolbar> makeSelectionToolbar(std::weak_ptr<Screen> weak) {
    return std::make_unique<SelectionToolbar>(
        [weak] {
            if (auto screen = weak.lock()) screen->handleSelectAllAction();
        },
        [weak] {
            auto screen = weak.lock();
            return screen ? screen->bottomActionMenu() : nullptr;
        });
}

} // namespace LibraryListViews
