// The long-press menu of one row or tile: play, playlist, favourite, watched marks, match,
// download, rescan and removal, by the kind of list and of item. A write the store refuses
// shows the HUD's failure display and announces nothing.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"

#include <cstdio>

namespace {

// Shorthand for the default notification center, used for the changes this menu announces once a
// write has succeeded.
void post(const char* name) {
    NotificationCenter::defaultCenter()->post(name);
}

using LibraryItemActions::showWriteFailed;

// Gives section and item for the log line, so the fourth row of the first section reads "[0, 3]".
std::string describe(const IndexPath& indexPath) {
    return "[" + std::to_string(indexPath.section) + ", " + std::to_string(indexPath.item) + "]";
}

} // namespace

// Answers a long press by finding the item under it and returning a configuration that builds the
// menu when asked. Returning null means no menu opens, which is the result while editing, before
// both list views exist, and for a press that hits no item.
std::shared_ptr<UIContextMenuConfiguration> MediaListVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (isInEditing || !interaction.view() || !listTableView || !listCollectionView) return nullptr;
    // Both views are handed over along with showsGrid(), because the table and the collection view
    // show the same items and the press belongs to whichever one is visible. The item count goes
    // along as well, since the index found here subscripts displayMediaItems below.
    auto indexPath = LibraryListViews::pressedItem(interaction, location, *listTableView, *listCollectionView, showsGrid(),
                                                   displayMediaItems.size());
    if (!indexPath) return nullptr;
    // A copy, not a reference: a load may replace displayMediaItems while the menu is open, and
    // the entries must still act on the item that was pressed.
    const DisplayMediaItem item = displayMediaItems[static_cast<size_t>(indexPath->item)];
    std::printf("contextMenuInteraction at IndexPath: %s\n", describe(*indexPath).c_str());
    // The configuration holds the screen weakly, so an open menu does not keep a closed screen
    // alive. If the screen has gone by the time the menu is built, the provider returns null.
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto screen = weak.lock();
                                                return screen ? screen->itemMenu(item, at) : nullptr;
                                            });
}

// Builds the entries in the order they are pushed, which is the order they appear in. The
// conditions are evaluated once, here, so the menu reflects the state at the press. displayType is
// optional, and an empty one compares unequal to every mode, so a list without a mode passes each
// "!=" test below and fails each "==" test.
std::shared_ptr<UIMenu> MediaListVC::itemMenu(const DisplayMediaItem& item, const IndexPath& indexPath) {
    using enum MediaDisplayType;
    auto weak = weakSelf();
    // Wraps a body so that it runs only if the screen still exists, and holds it strongly for the
    // length of the call. The references a body receives point into this closure, so work that a
    // body starts for later must capture its own copies, as the alert and queue blocks below do.
    auto entry = [weak, item, indexPath](const char* key, const char* image, unsigned attributes,
                                         std::function<void(MediaListVC&, const DisplayMediaItem&, const IndexPath&)> body) {
        return UIAction::make(localized(key), image, attributes, [weak, item, indexPath, body](UIAction&) {
            if (auto screen = weak.lock()) body(*screen, item, indexPath);
        });
    };
    const auto destructive = UIMenuElementAttributes::destructive;
    // Read once and captured by the favourite entry, so its title, its image and the write it
    // performs all follow the same answer.
    const bool isFavorite = LocalDBManager::shared().isFavorite({item});
    std::vector<std::shared_ptr<UIAction>> entries;

    entries.push_back(entry("Menu.Play", "play", 0, [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath&) {
        std::vector<PlaylistPlayableMediaItem> upNext;
        // Only a playlist passes a queue. It holds every listed item in the shown order, including
        // the pressed one: long-pressing the second of three rows sends all three, with the second
        // as the start item. Other lists pass an empty queue.
        if (screen.displayType == playlists)
            for (const auto& listed : screen.displayMediaItems)
                upNext.push_back(PlaylistPlayableMediaItem::fromDisplayMediaItem(listed));
        // The starter is a replaceable hook; while none is set, choosing Play does nothing.
        if (auto& start = LibraryItemActions::playbackStarter()) start(screen.self(), item, std::move(upNext));
    }));
    // Add and remove exclude each other: a screen showing a playlist offers removal from that
    // playlist, and other screens offer adding to one.
    if (!playlist)
        entries.push_back(entry("Menu.AddToPlaylist", "list.triangle", 0,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath&) {
                                    LibraryItemActions::presentAddToPlaylist(screen, item);
                                }));
    else
        entries.push_back(entry("Menu.RemoveFromPlaylist", "trash", destructive,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath&) {
                                    // The alert's answer arrives after this handler has returned,
                                    // so it gets a weak screen and its own copy of the item.
                                    auto weak = screen.weakSelf();
                                    CXAlert::show(std::nullopt, localized("PlaylistEdit.RemoveFromPlaylist.Msg"),
                                                  CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true,
                                                  [weak, item] {
                                                      auto screen = weak.lock();
                                                      // The playlist is read when the user confirms, not
                                                      // when the alert is shown, so its presence is tested
                                                      // again before it is dereferenced.
                                                      if (!screen || !screen->playlist) return;
                                                      const bool ok =
                                                          LocalDBManager::shared().removeFromPlaylist({item}, *screen->playlist).ok();
                                                      // The HUD and the notification are left to the main
                                                      // queue. No row is taken out here: on success the
                                                      // notification is the only thing that follows.
                                                      DispatchQueue::main()->async([ok] {
                                                          if (!ok) return showWriteFailed();
                                                          post(kPlaylistItemChanged);
                                                      });
                                                  });
                                }));
    // An item that is already a favourite gets the removal entry even if canFavorite would refuse
    // it, so it can still be taken out.
    if (isFavorite || LocalDBManager::canFavorite(item))
        entries.push_back(entry(
            isFavorite ? "Menu.RemoveFromFav" : "Menu.AddToFav", isFavorite ? "star.slash.fill" : "star", 0,
            [isFavorite](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath&) {
                auto& store = LocalDBManager::shared();
                const bool ok = isFavorite ? store.removeFavorites({item}) : store.addFavorite({item});
                // Only a removal made from the favourites list changes what that list shows, so
                // only that case reloads. Elsewhere the item stays where it is.
                if (ok && isFavorite && screen.displayType == favorite) screen.loadDisplayMediaItems();
                // isFavorite is the state before the write: true means that a removal was just
                // tried, false an addition.
                LibraryItemActions::confirmFavorites(ok, isFavorite);
            }));
    // The two mark entries are tested independently, so an item for which both flags are set gets
    // both. The watched list leaves out the first and the unwatched list the second, as their
    // items already carry that mark.
    const auto marks = LocalDBManager::shared().watchMarksOf(item);
    if (displayType != watched && marks.canMarkWatched)
        entries.push_back(entry("Menu.MarkAsWatched", "flag.fill", 0,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath& at) {
                                    screen.markItemWatched(item, at);
                                }));
    if (displayType != unwatched && marks.canMarkUnwatched)
        entries.push_back(entry("Menu.MarkAsUnwatched", "flag", 0,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath& at) {
                                    // The write finishes before the next line, so its outcome is
                                    // known when the row is considered. That is why the row leaves
                                    // the watched list only after an accepted write and nothing
                                    // has to be restored on failure, unlike in markItemWatched.
                                    const bool ok = LocalDBManager::shared().setWatched(item, false);
                                    const bool recent = screen.displayType == recentlyPlayed;
                                    DispatchQueue::main()->async([ok, recent] {
                                        if (!ok) return showWriteFailed();
                                        ProgressHUD::showSuccess("");
                                        if (recent) post(kRecentlyPlayedUpdated);
                                    });
                                    if (ok && screen.displayType == watched) screen.removeItemRow(item, at);
                                }));
    // The file entries are appended at this point so that they follow the marks and precede the
    // removals.
    LibraryItemActions::appendFileEntries(entries, self(), item);
    if (displayType == recentlyPlayed)
        entries.push_back(entry("Menu.RemoveFromRecentlyPlayed", "trash", destructive,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath& at) {
                                    auto weak = screen.weakSelf();
                                    // The write runs in the background while the row below is
                                    // removed at once, without waiting for the outcome.
                                    DispatchQueue::global()->async([weak, item] {
                                        auto& store = LocalDBManager::shared();
                                        // An item of no source is in the library only because it was played.
                                        const bool ok = item.fileSouceId ? store.removeFromRecentlyPlayed({item})
                                                                         : store.deleteMediaItem(item.mediaItemID, false);
                                        if (ok) return;
                                        // The row is already gone when a refusal arrives, so the
                                        // list is read again to bring it back. If the screen has
                                        // closed, the failure is still shown.
                                        DispatchQueue::main()->async([weak] {
                                            showWriteFailed();
                                            if (auto screen = weak.lock()) screen->loadDisplayMediaItems();
                                        });
                                    });
                                    screen.removeItemRow(item, at);
                                    // Taking out the last row leaves the list empty without a full
                                    // reload, so the empty-state views are refreshed explicitly.
                                    // Both are, because the user can switch between table and
                                    // grid.
                                    screen.listTableView->reloadEmptyState();
                                    screen.listCollectionView->reloadEmptyState();
                                }));
    // These three modes have their own way out: recently played and playlists through the removals
    // above, favourites through the favourite entry. Deleting from the library is offered in every
    // other mode, and also when there is no mode.
    if (displayType != recentlyPlayed && displayType != favorite && displayType != playlists)
        entries.push_back(entry("Menu.RemoveFromCorvane", "trash", destructive,
                                [](MediaListVC& screen, const DisplayMediaItem& item, const IndexPath& at) {
                                    auto weak = screen.weakSelf();
                                    CXAlert::show(std::nullopt,
                                                  LibraryItemActions::removalQuestion(item.type),
                                                  CXAlertType::warning, std::nullopt, std::nullopt,
                                                  std::nullopt, true, [weak, item, at] {
                                                      auto screen = weak.lock();
                                                      if (!screen) return;
                                                      // Same pattern as for recently played: the row goes
                                                      // immediately, the deletion runs in the background,
                                                      // and a refusal shows the HUD and reloads. Here
                                                      // success is announced too, since the item leaves
                                                      // the library and not just this list.
                                                      DispatchQueue::global()->async([weak, item] {
                                                          if (LocalDBManager::shared().deleteDisplayMediaItems({item}))
                                                              return post(kMediaItemUpdated);
                                                          DispatchQueue::main()->async([weak] {
                                                              showWriteFailed();
                                                              if (auto screen = weak.lock()) screen->loadDisplayMediaItems();
                                                          });
                                                      });
                                                      screen->removeItemRow(item, at);
                                                      screen->listTableView->reloadEmptyState();
                                                      screen->listCollectionView->reloadEmptyState();
                                                  });
                                }));
    return UIMenu::make("", std::move(entries));
}

// Marks an item watched. Anything but a TV episode is written straight away; an episode first asks
// whether the mark covers the episode, its season or its series. Both paths go through `run`,
// which writes in the background and reports on the main queue.
void MediaListVC::markItemWatched(const DisplayMediaItem& item, const IndexPath& indexPath) {
    auto weak = weakSelf();
    const bool recent = displayType == MediaDisplayType::recentlyPlayed;
    // Runs on a global queue; `write` gives the store's outcome.
    auto run = [weak, recent](std::function<LibraryItemActions::MarkOutcome()> write) {
        DispatchQueue::global()->async([weak, recent, write] {
            const auto outcome = write();
            // Nothing was written and nothing was refused, so there is neither a HUD nor a
            // notification.
            if (outcome == LibraryItemActions::MarkOutcome::nothing) return;
            const bool ok = outcome == LibraryItemActions::MarkOutcome::written;
            DispatchQueue::main()->async([weak, ok] {
                if (ok) return ProgressHUD::showSuccess("");
                showWriteFailed();
                // A row taken out for the mark comes back.
                if (auto screen = weak.lock(); screen && screen->displayType == MediaDisplayType::unwatched)
                    screen->loadDisplayMediaItems();
            });
            if (ok && recent) post(kRecentlyPlayedUpdated);
        });
    };
    // Marks just the pressed item. Despite its name it also serves the items that are not
    // episodes, in the branch below.
    auto episode = [item] {
        return LocalDBManager::shared().setWatched(item, true) ? LibraryItemActions::MarkOutcome::written
                                                                : LibraryItemActions::MarkOutcome::refused;
    };
    const bool unwatchedList = displayType == MediaDisplayType::unwatched;
    if (item.type != MediaType::TVEpisode) {
        // The write is queued before the row goes, yet a refusal cannot overtake the removal: its
        // reload is queued on the main queue and waits until this call has returned. The restored
        // row is therefore not taken out again.
        run(episode);
        if (unwatchedList) removeItemRow(item, indexPath);
        return;
    }
    // The row leaves the unwatched list once a mark is chosen; a cancelled sheet keeps it.
    auto chosen = [weak, item, indexPath, unwatchedList, run](std::function<LibraryItemActions::MarkOutcome()> write) {
        run(std::move(write));
        if (auto screen = weak.lock(); screen && unwatchedList) screen->removeItemRow(item, indexPath);
    };
    // The sheet's handlers hold copies of the item and its position, because they run after this
    // method has returned.
    auto sheet = UIAlertController::make(localized("Menu.MarkAsWatched"), std::nullopt, UIAlertController::Style::actionSheet);
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Episode"), UIAlertAction::Style::defaultStyle,
                                         [chosen, episode](UIAlertAction&) { chosen(episode); }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Season"), UIAlertAction::Style::defaultStyle,
                                         [chosen, item](UIAlertAction&) {
                                             chosen([item] { return LibraryItemActions::markSeasonWatched(item); });
                                         }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Series"), UIAlertAction::Style::defaultStyle,
                                         [chosen, item](UIAlertAction&) {
                                             chosen([item] { return LibraryItemActions::markSeriesWatched(item); });
                                         }));
    // Cancel has no handler, so neither a write nor a row removal follows.
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    // After the actions: the view is built with their buttons.
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    // On iPad an action sheet is shown as a popover and needs an anchor before it is presented;
    // where there is no popover controller, the cast gives null and this is skipped.
    if (auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(sheet->popoverPresentationController())) {
        popover->sourceView = view();
        popover->sourceRect = sheetAnchor(indexPath);
    }
    present(sheet, true);
}

// Finds the point the popover is anchored to: the middle of the pressed cell's bottom edge, in the
// coordinates of the screen's view. A cell at x 0, y 100 that is 390 wide and 80 high gives (195,
// 180) with zero size. Without a cell, for example once it has scrolled out of view, the result is
// empty.
std::optional<CGRect> MediaListVC::sheetAnchor(const IndexPath& indexPath) {
    std::shared_ptr<UIView> cell;
    if (!showsGrid()) {
        if (listTableView) cell = listTableView->cellForRow(indexPath);
    } else if (listCollectionView) {
        cell = listCollectionView->cellForItem(indexPath);
    }
    if (!cell) return std::nullopt;
    // The bounds are converted rather than the frame used, because the frame is relative to the
    // scrolling list and not to the view the popover is attached to.
    const CGRect frame = cell->convert(cell->bounds(), view().get());
    return CGRect{frame.midX(), frame.maxY(), 0, 0};
}

// Takes one item out of the data and out of both views in a single call, so that the hidden view
// stays in step with the visible one. It needs both views and does nothing until they exist.
void MediaListVC::removeItemRow(const DisplayMediaItem& item, const IndexPath& indexPath) {
    if (!listTableView || !listCollectionView) return;
    LibraryListViews::removeItem(displayMediaItems, item, indexPath, *listTableView, *listCollectionView);
}
