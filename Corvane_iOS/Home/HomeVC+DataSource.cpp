// The rows' tiles, headers and footer.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"
#include "Corvane_iOS/Home/HomeTileInterfaceFiles.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdio>

// Registers the home screen's cell and view classes, then serves the collection view's requests
// for counts, tiles, headers and the footer. The interface files are registered first, since the
// nib registrations refer to them by name, and all of this has to happen before the first dequeue,
// with mediaCollectionView already set. The data callbacks take a fresh section list on each call
// and check the path against it. cellForItemAt chooses the tile class by row type, fills it
// through typedTile and falls back to a plain cell when the items do not fit. The footer is kept
// in bottomFooterView so that later notices can update it in place.
void HomeVC::registerCollectionViews() {
    auto& collection = *mediaCollectionView;
    registerHomeTileInterfaceFiles();
    // The fallback cell is made from its class and needs no interface file, so it is available
    // even when a tile class cannot be used.
    collection.registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
    // The class name serves as both the nib name and the reuse identifier. typedTile dequeues by
    // the same constant, so the two must stay in step.
    for (const char* cell : {HomeMediaCell::className, HomeMediaTypeCell::className, HomeRecentMediaCell::className})
        collection.registerNib(cell, cell);
    collection.registerSupplementaryNib(HomeMediaHeaderView::className, UICollectionElementKindSectionHeader,
                                        HomeMediaHeaderView::className);
    collection.registerSupplementaryNib(HomeMediaFooterView::className, UICollectionElementKindSectionFooter,
                                        HomeMediaFooterView::className);
}

int HomeVC::numberOfSections(UICollectionView&) { return static_cast<int>(displaySectionList().size()); }

int HomeVC::numberOfItemsInSection(UICollectionView&, int section) {
    auto sections = displaySectionList();
    // The list may have shrunk since the sections were counted, so an unknown section counts as
    // empty.
    if (section < 0 || section >= static_cast<int>(sections.size())) return 0;
    return static_cast<int>(sections[static_cast<size_t>(section)].items.size());
}

// Null is accepted because callers pass a tile's weakly held outlet straight from lock().
void HomeVC::addContextMenuOnce(const std::shared_ptr<UIView>& view) {
    // A reused tile already has one; another per dequeue would pile up.
    if (!view || !UIContextMenuInteraction::interactions(*view).empty()) return;
    // Image views take no touches by default: the press and the right click must reach it.
    view->setUserInteractionEnabled(true);
    // The interaction lives as long as its tile. A weak delegate keeps reused tiles from holding
    // the screen.
    std::weak_ptr<UIContextMenuInteractionDelegate> delegate =
        std::static_pointer_cast<HomeVC>(shared_from_this());
    UIContextMenuInteraction::make(delegate)->attach(view);
}

namespace {

// The section's items as T, or nothing when one is of another type.
template <class T>
std::optional<std::vector<const T*>> itemsAs(const std::vector<std::any>& items) {
    // The result points into the caller's vector, so it is valid only while that vector lives
    // unchanged. An empty row gives an empty list, not nullopt.
    std::vector<const T*> out;
    for (const auto& item : items) {
        auto* value = std::any_cast<T>(&item);
        if (!value) return std::nullopt;
        out.push_back(value);
    }
    return out;
}

// The row's tile of class Cell, dequeued, and filled with its item when the row lies inside the
// items (else left as dequeued); nothing when an item is not an Item or the cell another class.
template <class Cell, class Item, class Fill>
std::shared_ptr<Cell> typedTile(UICollectionView& collectionView, const IndexPath& indexPath,
                                const std::vector<std::any>& sectionItems, Fill fill) {
    auto items = itemsAs<Item>(sectionItems);
    // Leaving before the dequeue means the caller's plain cell is then the only one taken for this
    // path.
    if (!items) return nullptr;
    auto cell = std::dynamic_pointer_cast<Cell>(collectionView.dequeueReusableCell(Cell::className, indexPath));
    if (cell && indexPath.item >= 0 && indexPath.item < static_cast<int>(items->size()))
        fill(*cell, *(*items)[static_cast<size_t>(indexPath.item)]);
    return cell;
}

} // namespace

std::shared_ptr<UICollectionViewCell> HomeVC::cellForItemAt(UICollectionView& collectionView, const IndexPath& indexPath) {
    // Runs only when called, so a cell is taken from the default pool just on the fallback paths.
    // The collection view must be given a cell in any case; null is not an option.
    auto plain = [&] { return collectionView.dequeueReusableCell("default", indexPath); };
    const auto sections = displaySectionList();
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections.size())) return plain();
    const auto& section = sections[static_cast<size_t>(indexPath.section)];
    const auto type = section.displayType;

    // Tested ahead of the range check below, so this row gets its own tile class whatever its raw
    // value.
    if (type == MediaDisplayType::recentlyPlayed) {
        auto cell = typedTile<HomeRecentMediaCell, DisplayMediaItem>(
            collectionView, indexPath, section.items,
            [](HomeRecentMediaCell& tile, const DisplayMediaItem& item) { tile.setDisplayMediaItem(item); });
        if (!cell) return plain();
        addContextMenuOnce(cell->posterImgView.lock());
        // Assigned on each dequeue, so a reused tile does not keep an old handler. The screen
        // holds the collection view, which holds its tiles; a strong self here would close that
        // circle.
        cell->playAction = [weak = weakSelf()](std::optional<DisplayMediaItem> item) {
            if (auto self = weak.lock()) self->playRecentItem(std::move(item));
        };
        return cell;
    }
    // Relies on the order of the enum: each type up to favorite is shown with HomeMediaCell and
    // must hold DisplayMediaItem values. A new type has to be placed on the right side of
    // favorite.
    if (rawValue(type) <= rawValue(MediaDisplayType::favorite)) {
        auto cell = typedTile<HomeMediaCell, DisplayMediaItem>(
            collectionView, indexPath, section.items,
            [](HomeMediaCell& tile, const DisplayMediaItem& item) { tile.setDisplayMediaItem(item); });
        if (!cell) return plain();
        addContextMenuOnce(cell->mediaCoverImgView.lock());
        return cell;
    }
    // Both fill closures call this before setting their content, so the tile knows its place by
    // then. The section number wraps at eight: section 7 stays 7, 8 becomes 0 and 11 becomes 3.
    auto placeTypeTile = [&](HomeMediaTypeCell& cell) {
        cell.index = indexPath.item;
        cell.section = indexPath.section % 8;
        cell.showSmallImage = false;
    };
    if (type == MediaDisplayType::playlists) {
        auto cell = typedTile<HomeMediaTypeCell, Playlist>(collectionView, indexPath, section.items,
                                                           [&](HomeMediaTypeCell& tile, const Playlist& playlist) {
                                                               placeTypeTile(tile);
                                                               tile.setMediaItemPlaylist(playlist);
                                                           });
        if (!cell) return plain();
        addContextMenuOnce(cell->containerView.lock());
        return cell;
    }
    // All remaining types are taken as groups and no menu is attached. A tile reused from a
    // playlist row may still carry an interaction, but configurationForMenuAtLocation returns null
    // for a group.
    auto cell = typedTile<HomeMediaTypeCell, DisplayMediaItemGroup>(
        collectionView, indexPath, section.items, [&](HomeMediaTypeCell& tile, const DisplayMediaItemGroup& group) {
            placeTypeTile(tile);
            tile.setDisplayMediaItemGroup(group);
        });
    if (!cell) return plain();
    return cell;
}

std::shared_ptr<UICollectionReusableView> HomeVC::viewForSupplementaryElementOfKind(UICollectionView& collectionView,
                                                                                    const std::string& kind,
                                                                                    const IndexPath& indexPath) {
    if (kind == UICollectionElementKindSectionHeader) {
        auto sections = displaySectionList();
        if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections.size()))
            return std::make_shared<UICollectionReusableView>();
        auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            collectionView.dequeueReusableSupplementaryView(kind, HomeMediaHeaderView::className, indexPath));
        if (!header) return std::make_shared<UICollectionReusableView>();
        const auto type = sections[static_cast<size_t>(indexPath.section)].displayType;
        // The leading colons select the free function, not a member called title.
        if (auto label = header->nameLabel.lock()) label->setText(::title(type));
        auto weak = weakSelf();
        // Captures the row type and not the section index, so the button still opens the right
        // list after rows have moved.
        header->viewAllAction = [weak, type] {
            if (auto self = weak.lock()) self->showAll(type);
        };
        return header;
    }
    if (kind == UICollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<HomeMediaFooterView>(
            collectionView.dequeueReusableSupplementaryView(kind, HomeMediaFooterView::className, indexPath));
        if (!footer) return std::make_shared<UICollectionReusableView>();
        // A type missing from the map shows as 0: with only 12 movies counted the labels read 12,
        // 0 and 0.
        auto count = [this](MediaType type) {
            auto it = mediaTypeCount.find(type);
            return std::to_string(it == mediaTypeCount.end() ? 0 : it->second);
        };
        if (auto label = footer->movieCountLabel.lock()) label->setText(count(MediaType::Movie));
        if (auto label = footer->tvCountlabel.lock()) label->setText(count(MediaType::TV));
        if (auto label = footer->othersCountLabel.lock()) label->setText(count(MediaType::Video));
        // Kept so that counts and progress can be written to the footer without a reload. The
        // footer dequeued last replaces the earlier one.
        bottomFooterView = footer;
        footer->updateBottomState();
        // No progress is known at this point; clearing both values removes what a reused footer
        // may still show.
        footer->updateProcessingStatus(std::nullopt, std::nullopt);
        return footer;
    }
    return std::make_shared<UICollectionReusableView>();
}
