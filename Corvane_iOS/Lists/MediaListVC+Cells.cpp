// Rows and tiles, the grid's layout numbers, taps (the detail page, or the selection in edit
// mode) and select-all.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cfloat>

int MediaListVC::numberOfRowsInSection(UITableView&, int) {
    return static_cast<int>(displayMediaItems.size());
}

// Rows are read from displayMediaItems by position, the same list that numberOfRowsInSection
// counts.
std::shared_ptr<UITableViewCell> MediaListVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaListCell>(tableView.dequeueReusableCell(MediaListCell::className, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    const size_t row = static_cast<size_t>(indexPath.row());
    // A row beyond the end gives null in place of a read past the vector. fillRow is still called
    // then, with a progress of 0.
    const DisplayMediaItem* item = row < displayMediaItems.size() ? &displayMediaItems[row] : nullptr;
    const bool showsProgress = item && displayType == MediaDisplayType::recentlyPlayed;
    LibraryListViews::fillRow(*cell, item, showsProgress ? item->progress : 0, self());
    return cell;
}

std::optional<double> MediaListVC::heightForHeaderInSection(UITableView&, int) {
    // The smallest positive normal double, in effect no header at all. UITableView can take a
    // plain 0 as a request for its default header height, hence not 0.
    return DBL_MIN;
}

int MediaListVC::numberOfItemsInSection(UICollectionView&, int) {
    return static_cast<int>(displayMediaItems.size());
}

std::shared_ptr<UICollectionViewCell> MediaListVC::cellForItemAt(UICollectionView& collectionView,
                                                                 const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaGridCell>(
        collectionView.dequeueReusableCell(MediaGridCell::className, indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    const size_t at = static_cast<size_t>(indexPath.item);
    const DisplayMediaItem* item = at < displayMediaItems.size() ? &displayMediaItems[at] : nullptr;
    // Progress is passed on for the recently played list alone; other lists hand over 0 even when
    // the item has a value.
    const bool showsProgress = item && displayType == MediaDisplayType::recentlyPlayed;
    // Unlike a row, a tile is also told whether the screen is in edit mode, because a tile
    // scrolled in or reused during editing must take on that look.
    LibraryListViews::fillTile(*cell, item, showsProgress ? item->progress : 0, self(), isEditing());
    return cell;
}

std::optional<CGSize> MediaListVC::sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout&,
                                                 const IndexPath&) {
    return posterGridItemSize(collectionView);
}

// The tile rule counts on these: 20 at each side, 12 between tiles.
std::optional<UIEdgeInsets> MediaListVC::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    return UIEdgeInsets{20, 20, 0, 20};
}

std::optional<double> MediaListVC::minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    // The gap between one row of tiles and the next; it has no part in the width of a tile.
    return 16;
}

std::optional<double> MediaListVC::minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                                       int) {
    // Together with the side insets this sets the room for tiles: three across a grid 390 wide
    // would share 390 - 40 - 24 = 326.
    return 12;
}

// In edit mode a tap is a change of selection, so the toolbar's count is refreshed and nothing
// opens. Otherwise the row is deselected first, so that it is not still highlighted on return from
// the detail page.
void MediaListVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    if (tableView.isEditing()) return updateSelectionToolbar();
    tableView.deselectRow(indexPath, true);
    openDetail(static_cast<size_t>(indexPath.row()), false);
}

void MediaListVC::didDeselectRowAt(UITableView& tableView, const IndexPath&) {
    if (tableView.isEditing()) updateSelectionToolbar();
}

void MediaListVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    if (isEditing()) return updateSelectionToolbar();
    // The tile is not deselected as a row is; MediaGridCell draws its selection frame in edit mode
    // only.
    openDetail(static_cast<size_t>(indexPath.item), true);
}

void MediaListVC::didDeselectItemAt(UICollectionView&, const IndexPath&) {
    if (isEditing()) updateSelectionToolbar();
}

// Builds the detail page for one item of the list and puts it on the navigation stack. Table and
// grid share it, and fromGrid decides only whether the bottom bar is hidden.
void MediaListVC::openDetail(size_t index, bool fromGrid) {
    if (index >= displayMediaItems.size()) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    // Must come before the storyboard is asked for, as it registers what the detail page is made
    // from.
    registerMediaDetailInterfaceFiles();
    auto storyboard = UIStoryboard::named("Home");
    auto detail = storyboard ? std::dynamic_pointer_cast<MediaDetailVC>(storyboard->instantiateViewController("MediaDetailVC"))
                             : nullptr;
    if (!detail) return;
    std::optional<std::string> related;
    if (displayType) related = ::title(*displayType);
    // A person's name wins over the list's title when both are set; with neither the title stays
    // empty.
    if (person) related = person->name;
    const auto& item = displayMediaItems[index];
    detail->displayMediaItem = item;
    if (item.type == MediaType::TV && item.tvID) {
        // A show opens on the episode to go on with.
        auto next = LocalDBManager::shared().fetchResumeEpisode(*item.tvID);
        // If the fetch fails or finds no episode, the page keeps the show itself, set above.
        if (next.ok() && *next) detail->displayMediaItem = **next;
    }
    detail->relatedDisplayItemsTitle = related;
    // The related items are the whole list as shown here, including the tapped item; an episode
    // chosen above does not replace the show in it.
    detail->relatedDisplayItems = displayMediaItems;
    detail->fromDisplayType = displayType;
    if (fromGrid) detail->hidesBottomBarWhenPushed = true;
    navigation->setNavigationBarHidden(true, true);
    auto stack = navigation->viewControllers();
    // A given list (a season's episodes over its detail page) hands its place and the page
    // below to the new page; pushed from anywhere shallower it simply pushes.
    if (displayType || person || stack.size() < 2) {
        navigation->pushViewController(detail, true);
        return;
    }
    // Example: a stack of root, detail page and this list has 3 entries, is cut to 1 and ends as
    // root and new page. The test above ensures at least 2 entries, so the subtraction cannot wrap
    // round.
    stack.resize(stack.size() - 2);
    stack.push_back(detail);
    navigation->setViewControllers(stack, true);
}

void MediaListVC::handleSelectAllAction() {
    if (!listTableView || !listCollectionView) return;
    LibraryListViews::toggleSelectAll(*listTableView, *listCollectionView, showsGrid(), displayMediaItems.size());
    // Selecting from code does not call the didSelect and didDeselect methods in UIKit, so the
    // count has to be refreshed by hand.
    updateSelectionToolbar();
}
