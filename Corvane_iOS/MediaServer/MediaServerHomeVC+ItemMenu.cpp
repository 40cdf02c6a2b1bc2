// The home's item menu: the entries of a tile and the changes the server accepted.
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"

using E = MediaServerItemMenuEntry;

// Read anew at each use, so an action goes to the clients current when it is chosen, not when the
// menu was built. An unknown server type counts as Emby.
MediaServerClients MediaServerHomeVC::clients() const {
    return {mediaServerFileProvider(), plexServerFileProvider(), serverType().value_or(MediaServerType::Emby)};
}

std::shared_ptr<UIMenu> MediaServerHomeVC::itemMenu(const MediaServerItem& item, const MediaServerItemSection& section,
                                                    const IndexPath& indexPath) {
    // The entries depend on the row as well as on the item, so the same film can offer different
    // actions in different rows.
    auto entries = homeMenuEntries(item, serverType().value_or(MediaServerType::Emby), section.type);
    auto weak = weakSelf();
    // Item, section and index path are copied, since the menu can stay open while the home
    // reloads. The path is only a hint by then, and locate checks it again.
    return makeItemMenu(entries, [weak, item, section, indexPath](E entry) {
        if (auto self = weak.lock()) self->runMenuEntry(int(entry), item, section, indexPath);
    });
}

void MediaServerHomeVC::runMenuEntry(int chosen, const MediaServerItem& item, const MediaServerItemSection& section,
                                     const IndexPath& indexPath) {
    auto weak = weakSelf();
    const auto all = clients();
    // Wraps a step that needs the screen into a callback without arguments. The step is skipped if
    // the screen has closed by the time the answer comes, and the wrapper holds copies, so it may
    // outlive this method.
    auto onSelf = [weak](auto step) {
        return [weak, step] {
            if (auto self = weak.lock()) step(*self);
        };
    };
    switch (E(chosen)) {
    case E::play:
        MediaServerItemActions::play(std::static_pointer_cast<UIViewController>(shared_from_this()), all, item.id);
        return;
    case E::download:
        // The download starts from the disclaimer's callback, so nothing is fetched before that
        // step is done.
        MediaServerItemDownload::afterDisclaimer(onSelf([item](MediaServerHomeVC& self) { self.startDownload(item); }));
        return;
    case E::markAsWatched:
    case E::markAsUnwatched: {
        // Two entries share this case: markAsWatched gives true and markAsUnwatched false. The
        // tile is changed in the callback rather than here, so it doesn't run ahead of the
        // request.
        const bool played = E(chosen) == E::markAsWatched;
        MediaServerItemActions::setPlayed(all, item.id, played,
                                          onSelf([item, played, section, indexPath](MediaServerHomeVC& self) {
                                              self.setItemPlayed(item, played, section, indexPath);
                                          }));
        return;
    }
    case E::addToFavorites:
    case E::removeFromFavorites: {
        const bool favorite = E(chosen) == E::addToFavorites;
        MediaServerItemActions::setFavorite(all, item.id, favorite,
                                            onSelf([item, favorite, section, indexPath](MediaServerHomeVC& self) {
                                                self.setItemFavorite(item, favorite, section, indexPath);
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
    case E::removeFromRecentlyPlayed:
        MediaServerItemActions::removeFromRecentlyPlayed(
            all, item.id, onSelf([](MediaServerHomeVC& self) { self.refreshResumeNextUpSection(); }));
        return;
    case E::deletePlexPlaylist:
        MediaServerItemActions::confirmDeletePlaylist(all.plex, item.id,
                                                      onSelf([item, section, indexPath](MediaServerHomeVC& self) {
                                                          self.removeItem(item, section, indexPath);
                                                      }));
        return;
    case E::deleteItem:
        MediaServerItemActions::confirmDeleteItem(all, item.id, onSelf([item, section, indexPath](MediaServerHomeVC& self) {
                                                      self.removeItem(item, section, indexPath);
                                                  }));
        return;
    case E::removeFromPlaylist:
    case E::deletePlaylist:
        return; // browser entries
    }
}

// Finds a tile again after the home may have reloaded. A row is recognised by type and title
// together, then the item by id; if either is missing the result is empty and callers leave the
// list alone.
std::optional<IndexPath> MediaServerHomeVC::locate(const MediaServerItemSection& section, const IndexPath& at,
                                                   const std::string& itemId) const {
    const auto& list = *mediaServerItemSectionList;
    auto sameRow = [&section](const MediaServerItemSection& row) {
        return row.type == section.type && row.title == section.title;
    };
    std::optional<long> rowIndex;
    // Tries the old position first. If a new row was inserted above, section 2 no longer matches
    // and the search finds the row at 3.
    if (auto row = list[at.section]; row && sameRow(*row)) rowIndex = at.section;
    else rowIndex = list.firstIndex(sameRow);
    if (!rowIndex) return std::nullopt;
    auto row = list[*rowIndex];
    if (!row) return std::nullopt;
    const auto& items = row->items;
    // Checking the old slot first keeps the pressed tile when the same id occurs twice in the row;
    // the search below would return the first one.
    if (at.item >= 0 && size_t(at.item) < items.size() && items[size_t(at.item)].id == itemId)
        return IndexPath(at.item, int(*rowIndex));
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == itemId; });
    if (found == items.end()) return std::nullopt;
    return IndexPath(int(found - items.begin()), int(*rowIndex));
}

// Edits the row it has read and stores it back with set before asking for a redraw, so a cell
// drawn from the list shows the change. The list is read again after locate, hence the second
// check for a missing row.
void MediaServerHomeVC::changeItem(const MediaServerItem& item, const MediaServerItemSection& section,
                                   const IndexPath& at, const std::function<void(MediaServerItem&)>& change) {
    auto path = locate(section, at, item.id);
    if (!path) return;
    auto row = (*mediaServerItemSectionList)[path->section];
    if (!row) return;
    change(row->items[size_t(path->item)]);
    mediaServerItemSectionList->set(path->section, *row);
    if (homeCollectionView) homeCollectionView->reloadItems({*path});
}

void MediaServerHomeVC::setItemPlayed(const MediaServerItem& item, bool played, const MediaServerItemSection& section,
                                      const IndexPath& indexPath) {
    // The resume rows follow the mark on the server: they are read again instead.
    if (section.type == MediaServerDisplayType::ResumePlayback || section.type == MediaServerDisplayType::NextUpPlayback) {
        refreshResumeNextUpSection();
        return;
    }
    // Other rows keep the tile where it is and just update its mark.
    changeItem(item, section, indexPath, [played](MediaServerItem& shown) { shown.isPlayed = played; });
}

void MediaServerHomeVC::setItemFavorite(const MediaServerItem& item, bool favorite,
                                        const MediaServerItemSection& section, const IndexPath& indexPath) {
    // The tile stays in its row whichever way the flag goes; unlike on the favourites screen,
    // losing the mark doesn't remove it.
    changeItem(item, section, indexPath, [favorite](MediaServerItem& shown) { shown.isFavorite = favorite; });
}

void MediaServerHomeVC::removeItem(const MediaServerItem& item, const MediaServerItemSection& section,
                                   const IndexPath& at) {
    auto path = locate(section, at, item.id);
    if (!path || !homeCollectionView) return;
    auto row = (*mediaServerItemSectionList)[path->section];
    if (!row) return;
    // Only the row held here loses the item for now. The list gets it inside the batch below,
    // together with deleteItems, because UIKit expects the count to drop from, say, 5 to 4 exactly
    // there.
    row->items.erase(row->items.begin() + path->item);
    auto weak = weakSelf();
    homeCollectionView->performBatchUpdates(
        [&] {
            mediaServerItemSectionList->set(path->section, *row);
            homeCollectionView->deleteItems({*path});
        },
        [weak](bool) {
            // Waits for the animation to end before reloading, so the new rows don't arrive in the
            // middle of the batch. The item may have been in other rows too, and this reload
            // covers them.
            if (auto self = weak.lock()) self->reloadHomeData();
        });
}

// First step of a download: fetches the full item by id, then downloadSources has a version chosen
// and selectVersionToDownload opens the sheet. Each step locks the screen again, so closing it
// ends the chain.
void MediaServerHomeVC::startDownload(const MediaServerItem& item) {
    auto weak = weakSelf();
    MediaServerItemDownload::fetchVersions(clients(), item.id, [weak](MediaServerItem full) {
        if (auto self = weak.lock()) self->downloadSources(full);
    });
}

void MediaServerHomeVC::downloadSources(const MediaServerItem& full) {
    auto weak = weakSelf();
    MediaServerItemDownload::chooseVersion(full, [weak](const MediaServerItem& item) {
        if (auto self = weak.lock()) self->selectVersionToDownload(item);
    });
}

// Takes the item handed on by chooseVersion, not the tile's own copy, and presents the sheet from
// this screen.
void MediaServerHomeVC::selectVersionToDownload(const MediaServerItem& item) {
    MediaServerItemDownload::versionSheet(item, *this);
}
