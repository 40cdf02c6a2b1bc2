// The tiles' long-press menus: media tiles get play, playlist, favourite, watched marks, edit,
// download, rescan and removal entries by row and kind; playlist tiles rename and delete.
// Group tiles have none. The actions hold the screen until they have run.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIMenu.h"

// Finds the tile under a long press and returns a configuration whose closure builds the menu
// later, through mediaItemMenu or playlistMenu. That closure holds copies of the item and its row,
// so the menu describes the row as it was at the press, even if the screen has re-read it since.
// The entries change the store and then either call updatePlayStatus, which re-reads the play
// rows, or post a notice. Marks, removals and rescans do their store work on the global queue,
// while favourite changes and playlist deletion run on the thread that calls them.
std::shared_ptr<UIContextMenuConfiguration> HomeVC::configurationForMenuAtLocation(UIContextMenuInteraction& interaction,
                                                                                   CGPoint location) {
    if (!mediaCollectionView || !interaction.view()) return nullptr;
    // The interaction is attached to a view inside the tile, so its location is in that view's
    // coordinates. indexPathForItem needs a point in the collection view, and without the
    // conversion nearly every press would resolve to a tile near the top left.
    const CGPoint point = interaction.view()->convert(location, mediaCollectionView.get());
    auto indexPath = mediaCollectionView->indexPathForItem(point);
    if (!indexPath) return nullptr;
    const auto sections = displaySectionList();
    // The path comes from what the collection view shows and the sections from the current list,
    // and the two can differ while rows are changing. Both indexes are therefore checked: item 5
    // in a row that now holds 5 items gives no menu.
    if (indexPath->section < 0 || indexPath->section >= static_cast<int>(sections.size())) return nullptr;
    const auto& section = sections[static_cast<size_t>(indexPath->section)];
    if (indexPath->item < 0 || indexPath->item >= static_cast<int>(section.items.size())) return nullptr;
    CXLogger::debug("contextMenuInteraction at IndexPath: [" + std::to_string(indexPath->section) + ", " +
                    std::to_string(indexPath->item) + "]");
    const auto& item = section.items[static_cast<size_t>(indexPath->item)];
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    // The pointer form of any_cast yields null for another type instead of throwing, so the item
    // kinds can be tried one after the other.
    if (auto* media = std::any_cast<DisplayMediaItem>(&item)) {
        // section and item point into the local list, which is gone when this closure runs, so
        // everything it needs is captured by value. The strong self keeps the screen alive for as
        // long as the configuration holds the closure.
        return UIContextMenuConfiguration::make(
            std::nullopt, nullptr,
            [self, type = section.displayType, items = section.items, at = *indexPath,
             media = *media](const std::vector<std::shared_ptr<UIAction>>&) {
                return self->mediaItemMenu(type, items, at, media);
            });
    }
    if (auto* playlist = std::any_cast<Playlist>(&item)) {
        return UIContextMenuConfiguration::make(
            std::nullopt, nullptr,
            [self, playlist = *playlist](const std::vector<std::shared_ptr<UIAction>>&) {
                return self->playlistMenu(playlist);
            });
    }
    return nullptr;
}

// Builds the entries in the order they appear in the menu. Their conditions are evaluated once,
// here, and not again on a tap. Only the item is looked up when an action runs, through onTile.
std::shared_ptr<UIMenu> HomeVC::mediaItemMenu(MediaDisplayType displayType, std::vector<std::any> items,
                                              IndexPath indexPath, DisplayMediaItem displayMediaItem) {
    using enum MediaDisplayType;
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    // Each action looks its tile up again in the row as it was when the menu opened.
    auto tile = [items, indexPath]() -> std::optional<DisplayMediaItem> {
        if (indexPath.item < 0 || indexPath.item >= static_cast<int>(items.size())) return std::nullopt;
        auto* item = std::any_cast<DisplayMediaItem>(&items[static_cast<size_t>(indexPath.item)]);
        return item ? std::optional<DisplayMediaItem>(*item) : std::nullopt;
    };
    // Turns a body that takes an item into an action handler. When the lookup finds no media item
    // at the path the tap does nothing, so the bodies below can rely on having one. Each handler
    // carries its own copy of the row.
    auto onTile = [tile](std::function<void(const DisplayMediaItem&)> body) {
        return [tile, body](UIAction&) {
            if (auto item = tile()) body(*item);
        };
    };
    const MediaType type = displayMediaItem.type;
    // Read once and used for the label, the icon and the direction of the write. The tap therefore
    // does what the entry says, even if the favourite was changed elsewhere while the menu was
    // open.
    const bool isFavorite = LocalDBManager::shared().isFavorite({displayMediaItem});
    std::vector<std::shared_ptr<UIAction>> entries;

    entries.push_back(UIAction::make(localized("Menu.Play"), "play", 0, onTile([self](const DisplayMediaItem& item) {
        playbackStarter()(self, item);
    })));
    entries.push_back(UIAction::make(localized("Menu.AddToPlaylist"), "list.triangle", 0,
                                     onTile([self](const DisplayMediaItem& item) {
                                         LibraryItemActions::presentAddToPlaylist(*self, item);
                                     })));
    // An item that is already a favourite gets the removal entry even when canFavorite refuses it.
    // Testing canFavorite alone would leave such an item with no way out of the favourites from
    // here.
    if (isFavorite || LocalDBManager::canFavorite(displayMediaItem))
        entries.push_back(UIAction::make(localized(isFavorite ? "Menu.RemoveFromFav" : "Menu.AddToFav"),
                                         isFavorite ? "star.slash.fill" : "star", 0,
                                         onTile([self, isFavorite](const DisplayMediaItem& item) {
                                             self->changeFavorite(item, isFavorite);
                                         })));
    // The row can overrule the marks. If both flags are set, a tile in the unwatched row offers
    // only the watched mark, one in the watched row only the unwatched mark, and one in any other
    // row both.
    const auto marks = LocalDBManager::shared().watchMarksOf(displayMediaItem);
    if (displayType != watched && marks.canMarkWatched)
        entries.push_back(UIAction::make(localized("Menu.MarkAsWatched"), "flag.fill", 0,
                                         onTile([self](const DisplayMediaItem& item) {
                                             self->markWatched(item);
                                         })));
    if (displayType != unwatched && marks.canMarkUnwatched)
        entries.push_back(UIAction::make(localized("Menu.MarkAsUnwatched"), "flag", 0,
                                         onTile([self](const DisplayMediaItem& item) {
                                             // The store is called off the main queue to keep the
                                             // interface responsive. updatePlayStatus has to come
                                             // after setWatched, because the row queries it queues
                                             // should see the new state. The confirmation then
                                             // goes back to the main queue.
                                             DispatchQueue::global()->async([self, item] {
                                                 LocalDBManager::shared().setWatched(item, false);
                                                 self->updatePlayStatus();
                                                 DispatchQueue::main()->async([] { ProgressHUD::showSuccess(""); });
                                             });
                                         })));
    // Editing and downloading both work on a file of the item itself, so a type without one gets
    // neither entry.
    if (LibraryItemActions::hasOwnFile(type)) {
        entries.push_back(UIAction::make(localized("Menu.EditInfo"), "square.and.pencil", 0,
                                         onTile([self](const DisplayMediaItem& item) {
                                             LibraryItemActions::presentEditor(*self, item);
                                         })));
        entries.push_back(UIAction::make(localized("Menu.Download"), "arrow.down.to.line.compact", 0,
                                         onTile([self](const DisplayMediaItem& item) { self->download(item); })));
    }
    // This handler bypasses onTile and captures the item directly, so it needs no row lookup. It
    // does not touch the screen and so does not hold it.
    if (type != MediaType::Video)
        entries.push_back(UIAction::make(localized("Home.Action.Refresh"), "arrow.clockwise", 0,
                                         [displayMediaItem](UIAction&) {
                                             DispatchQueue::global()->async(
                                                 [displayMediaItem] { LibraryItemActions::rescanFolders(displayMediaItem); });
                                         }));
    // The last entry depends on the row. Recently played tiles leave the play history, most others
    // can be removed from the library, and favourites end without a removal entry: the way out of
    // that row is the favourite entry above.
    if (displayType == recentlyPlayed) {
        entries.push_back(UIAction::make(localized("Menu.RemoveFromRecentlyPlayed"), "trash",
                                         UIMenuElementAttributes::destructive, onTile([self](const DisplayMediaItem& item) {
                                             DispatchQueue::global()->async([self, item] {
                                                 auto& store = LocalDBManager::shared();
                                                 // An item of no source exists only for this row.
                                                 if (!item.fileSouceId) store.deleteMediaItem(item.mediaItemID, false);
                                                 else store.removeFromRecentlyPlayed({item});
                                                 // No notice is posted on this path. This call
                                                 // re-reads the recently played row, which is what
                                                 // makes the tile disappear.
                                                 self->updatePlayStatus();
                                             });
                                         })));
    } else if (displayType != favorite) {
        entries.push_back(UIAction::make(
            localized("Menu.RemoveFromCorvane"), "trash", UIMenuElementAttributes::destructive,
            onTile([](const DisplayMediaItem& item) {
                CXAlert::show(std::nullopt, LibraryItemActions::removalQuestion(item.type),
                              CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true, [item] {
                                  // The notice is posted from this background block once the
                                  // delete call has returned, so re-reads that it sets off come
                                  // after the deletion. Observers are called on this queue and
                                  // must switch to the main queue themselves before touching
                                  // views.
                                  DispatchQueue::global()->async([item] {
                                      LocalDBManager::shared().deleteDisplayMediaItems({item});
                                      NotificationCenter::defaultCenter()->post(kMediaItemUpdated);
                                  });
                              });
            })));
    }
    return UIMenu::make("", entries);
}

// The playlist arrives by reference but both closures copy it, since they run long after this call
// has returned. Neither uses the screen, so unlike the media entries they do not keep it alive.
std::shared_ptr<UIMenu> HomeVC::playlistMenu(const Playlist& playlist) {
    auto rename = UIAction::make(localized("Menu.Playlist.Rename"), "pencil", 0, [playlist](UIAction&) {
        auto alert = loadFromNib<RenamePlaylistAlert>();
        // If the interface file yields no alert, the tap does nothing.
        if (alert) alert->show(playlist.name, playlist);
    });
    auto remove = UIAction::make(localized("Menu.Playlist.Delete"), "trash", UIMenuElementAttributes::destructive,
                                 [playlist](UIAction&) {
                                     CXAlert::show(localized("PlaylistEdit.DeleteAlert.Title"),
                                                   localized("PlaylistEdit.DeleteAlert.Msg"), CXAlertType::warning,
                                                   std::nullopt, std::nullopt, std::nullopt, true, [playlist] {
                                                       // Delete first, then notify: a listener that
                                                       // re-reads the playlists on the notice would
                                                       // otherwise still find this one.
                                                       LocalDBManager::shared().deletePlaylist(playlist);
                                                       NotificationCenter::defaultCenter()->post(kPlaylistItemChanged);
                                                   });
                                 });
    return UIMenu::make("", {rename, remove});
}

// wasFavorite is the state the menu showed, and the write goes the opposite way. With true the
// item is removed, the removal text is shown and the notice follows; with false it is added. The
// store is written on the calling thread, and only the messages are sent to the main queue.
void HomeVC::changeFavorite(const DisplayMediaItem& item, bool wasFavorite) {
    auto& store = LocalDBManager::shared();
    const bool written = wasFavorite ? store.removeFavorites({item}) : store.addFavorite({item});
    // A write the store refused changed nothing: no confirmation, no notice.
    if (!written) {
        DispatchQueue::main()->async([] { ProgressHUD::showError(localized("ProgressHUD.FavoriteFailed")); });
        return;
    }
    DispatchQueue::main()->async([wasFavorite] {
        ProgressHUD::showSuccess(localized(wasFavorite ? "ProgressHUD.RemovedFromFavorites" : "ProgressHUD.AddedToFavorites"));
    });
    // Nothing here updates the favourites row directly; that is left to the listeners of this
    // notice. The second is counted from now, not from when the confirmation appears or goes away.
    DispatchQueue::main()->asyncAfter(1.0, [] { NotificationCenter::defaultCenter()->post(kFavItemChanged); });
}

// Marks at once, except for a TV episode, where a sheet first asks whether the mark is for the
// episode, the season or the series. The closure named one serves both the direct path and the
// episode button, so the two behave alike.
void HomeVC::markWatched(const DisplayMediaItem& item) {
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    auto one = [self, item] {
        DispatchQueue::global()->async([self, item] {
            LocalDBManager::shared().setWatched(item, true);
            self->updatePlayStatus();
            DispatchQueue::main()->async([] { ProgressHUD::showSuccess(""); });
        });
    };
    if (item.type != MediaType::TVEpisode) return one();
    auto sheet = UIAlertController::make(localized("Menu.MarkAsWatched"), std::nullopt,
                                         UIAlertController::Style::actionSheet);
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Episode"), UIAlertAction::Style::defaultStyle,
                                         [one](UIAlertAction&) { one(); }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Season"), UIAlertAction::Style::defaultStyle,
                                         [self, item](UIAlertAction&) {
                                             // Marking a whole season is left to the global queue.
                                             // didMarkShow gets the outcome only after the marking
                                             // call has returned, so the feedback reflects what
                                             // was written and not just that the button was
                                             // tapped.
                                             DispatchQueue::global()->async([self, item] {
                                                 self->didMarkShow(LibraryItemActions::markSeasonWatched(item));
                                             });
                                         }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Series"), UIAlertAction::Style::defaultStyle,
                                         [self, item](UIAlertAction&) {
                                             DispatchQueue::global()->async([self, item] {
                                                 self->didMarkShow(LibraryItemActions::markSeriesWatched(item));
                                             });
                                         }));
    // Cancel has no handler, so leaving the sheet this way marks nothing.
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    // After the actions: the view is built with their buttons.
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    // Action sheets show as alerts here: there is no popover to point at the tile.
    present(sheet, true);
}

// Gives the feedback for a season or series mark. With nothing to mark it stays silent, a refusal
// shows an error, and any other outcome re-reads the play rows and confirms.
void HomeVC::didMarkShow(LibraryItemActions::MarkOutcome outcome) {
    using enum LibraryItemActions::MarkOutcome;
    if (outcome == nothing) return;
    // A refused write changed no progress: nothing to re-read, and no confirmation.
    if (outcome == refused) return ProgressHUD::showFailed(localized("Alert.Title.Error"));
    // This only queues the row queries, so the confirmation may appear before the tiles have
    // changed.
    updatePlayStatus();
    DispatchQueue::main()->async([] { ProgressHUD::showSuccess(""); });
}

// Must run on the main queue, which selectVersionToDownload insists on. An item without a
// downloadable file ends here without a message.
void HomeVC::download(const DisplayMediaItem& item) {
    auto file = LibraryItemActions::downloadableFile(item);
    if (!file) return;
    // A movie with two related sources asks which version to fetch; with one it is queued
    // directly. An item of type Video never asks, however many sources it has.
    if (item.type != MediaType::Video && file->relatedMediaItemSources.size() >= 2) return selectVersionToDownload(*file);
    // The callback captures nothing, so the answer can be shown even after the screen is gone.
    CXDataTaskManager::shared()->addDownloadTask(
        *file, [](bool success, std::optional<std::string> message) { showDownloadAnswer(success, message); });
}
