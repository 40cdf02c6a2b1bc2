// The browser's item menu: the entries of a tile and the changes the server accepted.
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"

using E = MediaServerItemMenuEntry;

// The action captures a weak reference and its own copies of the item and index path. A menu that
// outlives the browser therefore does nothing, and a list that changes while the menu is open
// cannot alter which item is meant. The index path may be out of date when an entry is chosen, so
// locate() checks it again.
std::shared_ptr<UIMenu> MediaServerBrowserVC::itemMenu(const MediaServerItem& item, const IndexPath& indexPath) {
    auto weak = weakSelf();
    return makeItemMenu(browserMenuEntries(item, mediaServerType, parentMediaServerItem), [weak, item, indexPath](E entry) {
        if (auto self = weak.lock()) self->runMenuEntry(int(entry), item, indexPath);
    });
}

void MediaServerBrowserVC::runMenuEntry(int chosen, const MediaServerItem& item, const IndexPath& indexPath) {
    auto weak = weakSelf();
    const auto all = clients();
    // Turns a step that takes the browser into a callback without arguments, for requests that
    // finish later. The step is skipped once the browser is gone.
    auto onSelf = [weak](auto step) {
        return [weak, step] {
            if (auto self = weak.lock()) step(*self);
        };
    };
    auto removeIt = onSelf([item, indexPath](MediaServerBrowserVC& self) { self.removeItem(item, indexPath); });
    switch (E(chosen)) {
    case E::play:
        MediaServerItemActions::play(std::static_pointer_cast<UIViewController>(shared_from_this()), all, item.id);
        return;
    case E::download:
        MediaServerItemDownload::afterDisclaimer(onSelf([item](MediaServerBrowserVC& self) { self.startDownload(item); }));
        return;
    case E::markAsWatched:
    // Both entries share one path and differ in the flag: markAsUnwatched gives played = false,
    // which goes to the server and then to the tile.
    case E::markAsUnwatched: {
        const bool played = E(chosen) == E::markAsWatched;
        MediaServerItemActions::setPlayed(all, item.id, played, onSelf([item, played, indexPath](MediaServerBrowserVC& self) {
                                              self.setItemPlayed(item, played, indexPath);
                                          }));
        return;
    }
    case E::addToFavorites:
    case E::removeFromFavorites: {
        const bool favorite = E(chosen) == E::addToFavorites;
        MediaServerItemActions::setFavorite(all, item.id, favorite,
                                            onSelf([item, favorite, indexPath](MediaServerBrowserVC& self) {
                                                self.setItemFavorite(item, favorite, indexPath);
                                            }));
        return;
    }
    case E::addToPlaylist: {
        auto picker = std::make_shared<MediaServerPlaylistAddVC>();
        picker->selectedMediaItem = item;
        picker->plexServerFileProvider = all.plex;
        present(picker, true);
        return;
    }
    // The request needs the id of the open playlist as well as the entry's own playlistItemID, so
    // without a parent item nothing is sent.
    case E::removeFromPlaylist:
        if (parentMediaServerItem)
            MediaServerItemActions::removeFromPlaylist(all.plex, parentMediaServerItem->id, item.playlistItemID, removeIt);
        return;
    case E::deletePlaylist:
        MediaServerItemActions::confirmDeletePlaylist(all.plex, item.id, removeIt);
        return;
    case E::deleteItem:
        MediaServerItemActions::confirmDeleteItem(all, item.id, removeIt);
        return;
    case E::removeFromRecentlyPlayed:
    case E::deletePlexPlaylist:
        return; // home entries
    }
}

// Tries the remembered row first and accepts it if the id still matches, then searches the list.
// If a menu was opened on row 5 and row 2 has since gone, row 5 holds another id and the search
// returns 4. Trying the row first also picks the right tile when an id occurs twice, since the
// search returns the first match.
std::optional<int> MediaServerBrowserVC::locate(const IndexPath& at, const std::string& itemId) const {
    const auto& items = subMediaServerItems;
    if (at.item >= 0 && size_t(at.item) < items.size() && items[size_t(at.item)].id == itemId) return at.item;
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == itemId; });
    if (found == items.end()) return std::nullopt;
    return int(found - items.begin());
}

// The array is changed before the reload because cellForItemAt() fills the tile from it. An item
// that has left the list is ignored.
void MediaServerBrowserVC::setItemPlayed(const MediaServerItem& item, bool played, const IndexPath& indexPath) {
    auto row = locate(indexPath, item.id);
    if (!row) return;
    subMediaServerItems[size_t(*row)].isPlayed = played;
    if (browserCollectionView) browserCollectionView->reloadItems({IndexPath(*row, 0)});
}

void MediaServerBrowserVC::setItemFavorite(const MediaServerItem& item, bool favorite, const IndexPath& indexPath) {
    // A list of favourites loses the item; anywhere else only its mark changes.
    if (!favorite && favItemType) {
        removeItem(item, indexPath);
        return;
    }
    auto row = locate(indexPath, item.id);
    if (!row) return;
    subMediaServerItems[size_t(*row)].isFavorite = favorite;
    if (browserCollectionView) browserCollectionView->reloadItems({IndexPath(*row, 0)});
}

// The grid takes its count from subMediaServerItems, so the erase and the tile's deletion belong
// in the same batch. Without a grid the array is left alone too. A later page starts at the
// shortened size, which fits a server list that has lost the same item.
void MediaServerBrowserVC::removeItem(const MediaServerItem& item, const IndexPath& indexPath) {
    auto row = locate(indexPath, item.id);
    if (!row || !browserCollectionView) return;
    browserCollectionView->performBatchUpdates([&] {
        subMediaServerItems.erase(subMediaServerItems.begin() + *row);
        browserCollectionView->deleteItems({IndexPath(*row, 0)});
    });
}

// First step of a download: fetch the item with its versions, let downloadSources() have one
// chosen, then show the sheet from selectVersionToDownload(). Each wait holds the browser weakly,
// so leaving the screen ends the chain.
void MediaServerBrowserVC::startDownload(const MediaServerItem& item) {
    auto weak = weakSelf();
    MediaServerItemDownload::fetchVersions(clients(), item.id, [weak](MediaServerItem full) {
        if (auto self = weak.lock()) self->downloadSources(full);
    });
}

void MediaServerBrowserVC::downloadSources(const MediaServerItem& full) {
    auto weak = weakSelf();
    MediaServerItemDownload::chooseVersion(full, [weak](const MediaServerItem& item) {
        if (auto self = weak.lock()) self->selectVersionToDownload(item);
    });
}

void MediaServerBrowserVC::selectVersionToDownload(const MediaServerItem& item) {
    MediaServerItemDownload::versionSheet(item, *this);
}
