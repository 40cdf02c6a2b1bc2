// Edit mode: the selection toolbar, the action menu of each mode and its actions, the
// playlist's deletion and the version sheet of a download. A write the store refuses shows the
// HUD's failure display and announces nothing.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"

namespace {
void post(const char* name) {
    NotificationCenter::defaultCenter()->post(name);
}
using LibraryItemActions::showWriteFailed;
} // namespace

// ---- Bar items ------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItem> MediaListVC::doneBtnItem() {
    if (!doneBtnItem_) {
        // The screen keeps the button and the button keeps this closure, so a strong reference
        // would hold the screen in a ring.
        auto weak = weakSelf();
        doneBtnItem_ = UIBarButtonItem::make(UIBarButtonItem::SystemItem::done, [weak] {
            if (auto screen = weak.lock()) screen->doneEditingAction();
        });
    }
    return doneBtnItem_;
}

// Built at first use and kept, so the getters below hand out parts of one and the same toolbar in
// whatever order they are called.
LibraryListViews::SelectionToolbar& MediaListVC::toolbar() {
    if (!toolbar_) toolbar_ = LibraryListViews::makeSelectionToolbar(weakSelf());
    return *toolbar_;
}

std::shared_ptr<UIBarButtonItem> MediaListVC::selectAllItem() { return toolbar().selectAllItem(); }
std::shared_ptr<UILabel> MediaListVC::selectCountLabel() { return toolbar().countLabel(); }
std::shared_ptr<UIBarButtonItem> MediaListVC::selectCountLabelItem() { return toolbar().countLabelItem(); }
std::shared_ptr<UIBarButtonItem> MediaListVC::bottomActionItem() { return toolbar().actionItem(); }

// The menu is built once from displayType and playlist and then reused. Both must therefore be set
// before the first call; a later change to them does not alter the entries.
std::shared_ptr<UIMenu> MediaListVC::bottomActionMenu() {
    if (bottomActionMenu_) return bottomActionMenu_;
    auto weak = weakSelf();
    // Turns a member function into a menu action. The screen is held weakly because it keeps the
    // menu, and a tap after the screen has gone does nothing.
    auto entry = [weak](const char* key, const char* image, unsigned attributes, void (MediaListVC::*action)()) {
        return UIAction::make(localized(key), image, attributes, [weak, action](UIAction&) {
            if (auto screen = weak.lock()) ((*screen).*action)();
        });
    };
    using enum MediaDisplayType;
    const auto destructive = UIMenuElementAttributes::destructive;
    std::vector<std::shared_ptr<UIAction>> entries;
    // displayType may be empty, and an empty optional differs from every value. A list without a
    // type thus gets this entry, and likewise the favourite and both watched entries below.
    if (displayType != recentlyPlayed && displayType != favorite && displayType != playlists)
        entries.push_back(entry("Menu.RemoveFromCorvane", "trash", destructive, &MediaListVC::removeFromLibraryAction));
    if (displayType == recentlyPlayed)
        entries.push_back(entry("Menu.RemoveFromRecentlyPlayed", "trash", destructive,
                                &MediaListVC::removeFromRecentlyPlayedAction));
    if (playlist)
        entries.push_back(entry("MenuEdit.RemoveFromPlaylist", "trash", destructive, &MediaListVC::removeFromPlaylistAction));
    else
        entries.push_back(entry("MenuEdit.AddToPlaylist", "list.triangle", 0, &MediaListVC::addToPlaylistAction));
    if (displayType != favorite)
        entries.push_back(entry("MenuEdit.AddToFavorite", "star", 0, &MediaListVC::addToFavoriteAction));
    else
        entries.push_back(entry("MenuEdit.RemoveFromFavorite", "star.slash.fill", 0, &MediaListVC::removeFromFavoriteAction));
    // Inside this lambda watched is the bool parameter, which hides the enumerator of the same
    // name; in the conditions that follow, watched is the enumerator again.
    auto mark = [weak](const char* key, const char* image, bool watched) {
        return UIAction::make(localized(key), image, 0, [weak, watched](UIAction&) {
            if (auto screen = weak.lock()) screen->markWatchedAction(watched);
        });
    };
    if (displayType != recentlyPlayed && displayType != watched) entries.push_back(mark("Menu.MarkAsWatched", "flag.fill", true));
    if (displayType != recentlyPlayed && displayType != unwatched)
        entries.push_back(mark("Menu.MarkAsUnwatched", "flag", false));
    // Example without a playlist: the recently played list gets three entries (remove from
    // recently played, add to playlist, add to favourites), while the watched list gets four
    // (remove from library, add to playlist, add to favourites, mark as unwatched).
    bottomActionMenu_ = UIMenu::make("", std::move(entries));
    return bottomActionMenu_;
}

// ---- Entering and leaving -------------------------------------------------------------------

void MediaListVC::beginEditingMode() {
    isInEditing = true;
    LibraryListViews::setEditing(*this, *listTableView, *listCollectionView, showsGrid(), true);
    // Comes after the lists have been switched, so that the count is read from their state in edit
    // mode.
    updateSelectionToolbar();
    navigationItem.rightBarButtonItems = {doneBtnItem()};
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(false, true);
        // A swipe from the edge must not leave the screen mid-selection.
        navigation->interactivePopGestureEnabled = false;
    }
    updateBars();
}

// Leaves edit mode, whatever the name suggests: it undoes beginEditingMode step by step and puts
// the more menu back in place of the done button.
void MediaListVC::setEditingMode() {
    isInEditing = false;
    LibraryListViews::setEditing(*this, *listTableView, *listCollectionView, showsGrid(), false);
    navigationItem.rightBarButtonItems = {moreMenuItem()};
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, true);
        // The navigation controller outlives this screen, so a gesture left off would stay off for
        // the other pages on its stack.
        navigation->interactivePopGestureEnabled = true;
    }
    updateBars();
}

void MediaListVC::setEditing(bool editing, bool animated) {
    // The base class goes first so that isEditing() already gives the new value when the tiles are
    // told. This is the controller's own state, kept apart from isInEditing.
    UIViewController::setEditing(editing, animated);
    if (!showsGrid() || !listCollectionView) return;
    LibraryListViews::setTilesEditing(*listCollectionView, editing);
}

void MediaListVC::updateSelectionToolbar() {
    if (!listTableView || !listCollectionView) return;
    const bool grid = showsGrid();
    // The count is read afresh from the list on show each time and not tallied tap by tap, so it
    // cannot drift after a reload or select-all.
    toolbar().update(LibraryListViews::selectedCount(*listTableView, *listCollectionView, grid), displayMediaItems.size(),
                     grid);
    updateBars();
}

// Returns copies, which the actions below can carry to another queue while the list itself
// changes. Before the view is loaded the result is empty.
std::vector<DisplayMediaItem> MediaListVC::selectedDisplayMediaItems() const {
    if (!listTableView || !listCollectionView) return {};
    return LibraryListViews::selectedItems(*listTableView, *listCollectionView, showsGrid(), displayMediaItems);
}

// ---- Actions --------------------------------------------------------------------------------

void MediaListVC::removeFromLibraryAction() {
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, LibraryItemActions::removalQuestionForSelection(), CXAlertType::warning,
                  std::nullopt, std::nullopt, std::nullopt, true, [weak] {
                      auto screen = weak.lock();
                      if (!screen) return;
                      // The selection is read when the question is confirmed, not when it is put.
                      auto items = screen->selectedDisplayMediaItems();
                      DispatchQueue::global()->async([weak, items] {
                          const bool ok = LocalDBManager::shared().deleteDisplayMediaItems(items);
                          // Sent from the global queue, and only once the write has succeeded.
                          if (ok) post(kMediaItemUpdated);
                          DispatchQueue::main()->async([weak, ok] {
                              if (!ok) showWriteFailed();
                              // Reloads after a failure too, so the list shows what the store
                              // really holds.
                              if (auto s = weak.lock()) s->loadDisplayMediaItems();
                          });
                      });
                  });
}

void MediaListVC::removeFromRecentlyPlayedAction() {
    // Read on the calling queue before the hop, since the selection lives in the views and those
    // belong to the main queue.
    auto items = selectedDisplayMediaItems();
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, items] {
        // Items of no file source are in the library only because they were played.
        std::vector<UUID> played;
        std::vector<DisplayMediaItem> ofSources;
        // Splits the selection in two, as each part needs a different write. Of three items, two
        // with a file source, those two lose just their place among the recently played, while the
        // third is deleted altogether.
        for (const auto& item : items) {
            if (item.fileSouceId) ofSources.push_back(item);
            else played.push_back(item.mediaItemID);
        }
        auto& store = LocalDBManager::shared();
        // An empty group is skipped and counts as success, so a selection of one kind makes a
        // single call to the store.
        bool ok = played.empty() || store.deleteMediaItems(played);
        // The write stands before ok on purpose: with ok first, a failed deletion would
        // short-circuit and this group would not be written at all.
        ok = (ofSources.empty() || store.removeFromRecentlyPlayed(ofSources)) && ok;
        DispatchQueue::main()->async([weak, ok] {
            if (!ok) showWriteFailed();
            if (auto s = weak.lock()) s->loadDisplayMediaItems();
        });
    });
}

void MediaListVC::addToPlaylistAction() {
    auto picker = std::make_shared<AddToPlaylistVC>();
    // The picker gets a copy of the selection as it is now; later changes in this list do not
    // reach it.
    picker->displayMediaItems = selectedDisplayMediaItems();
    picker->titleName = localized("PlaylistEdit.Title");
    present(picker, true);
}

void MediaListVC::removeFromPlaylistAction() {
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, localized("PlaylistEdit.RemoveFromPlaylist.Msg"), CXAlertType::warning, std::nullopt,
                  std::nullopt, std::nullopt, true, [weak] {
                      auto screen = weak.lock();
                      // The playlist is checked again here because it is dereferenced below, and
                      // time has passed since the question was put.
                      if (!screen || !screen->playlist) return;
                      auto result = LocalDBManager::shared().removeFromPlaylist(screen->selectedDisplayMediaItems(),
                                                                                *screen->playlist);
                      const bool ok = result.ok();
                      // This block needs nothing from the screen and captures only the result, so
                      // the outcome is reported even if the screen has gone by then.
                      DispatchQueue::main()->async([ok] {
                          if (!ok) return showWriteFailed();
                          post(kPlaylistItemChanged);
                          ProgressHUD::showSuccess("");
                      });
                  });
}

void MediaListVC::addToFavoriteAction() {
    // The store's result goes straight into the confirmation. The second argument is false for an
    // addition and true for a removal, as the next method shows.
    LibraryItemActions::confirmFavorites(LocalDBManager::shared().addFavorite(selectedDisplayMediaItems()), false);
}

void MediaListVC::removeFromFavoriteAction() {
    const bool ok = LocalDBManager::shared().removeFavorites(selectedDisplayMediaItems());
    // Only on the favourites list do the items have to vanish; elsewhere they stay, and a reload
    // would change nothing about which items are listed.
    if (ok && displayType == MediaDisplayType::favorite) loadDisplayMediaItems();
    LibraryItemActions::confirmFavorites(ok, true);
}

void MediaListVC::markWatchedAction(bool watched) {
    auto items = selectedDisplayMediaItems();
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, items, watched] {
        bool ok = true;
        // setWatched stands on the left of the and, so each item is tried even after a failure. If
        // the second of three fails, the third is still written and ok ends as false.
        for (const auto& item : items) ok = LocalDBManager::shared().setWatched(item, watched) && ok;
        DispatchQueue::main()->async([weak, ok, watched] {
            auto screen = weak.lock();
            if (!screen) return;
            // Edit mode ends whether or not the writes succeeded. The items were copied before the
            // hop, so nothing here still depends on the selection.
            screen->setEditingMode();
            if (!ok) {
                showWriteFailed();
                // What did change leaves the list all the same.
                screen->loadDisplayMediaItems();
                return;
            }
            ProgressHUD::showSuccess("");
            if (screen->displayType == MediaDisplayType::recentlyPlayed) post(kRecentlyPlayedUpdated);
            // A reload is due only where the new mark takes items out of the list: marked watched
            // on the unwatched list, or unwatched on the watched one. Other lists keep the items,
            // and so are not reloaded.
            if ((watched && screen->displayType == MediaDisplayType::unwatched) ||
                (!watched && screen->displayType == MediaDisplayType::watched))
                screen->loadDisplayMediaItems();
        });
    });
}

void MediaListVC::deletePlaylistAction() {
    if (!playlist) return;
    // The copy fixes which playlist the question is about, whatever happens to the screen's own
    // field before the answer.
    const Playlist noted = *playlist;
    auto weak = weakSelf();
    CXAlert::show(localized("PlaylistEdit.DeleteAlert.Title"), localized("PlaylistEdit.DeleteAlert.Msg"),
                  CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true, [weak, noted] {
                      // The store announces the deletion ("kPlaylistItemChanged") itself.
                      if (!LocalDBManager::shared().deletePlaylist(noted)) return showWriteFailed();
                      // The deletion is done by this point and does not depend on the screen; a
                      // screen that has gone merely needs no popping.
                      auto screen = weak.lock();
                      if (!screen) return;
                      // Pops only while this screen is on top. Popping takes away whichever page
                      // is topmost, so without the check another page could be closed.
                      if (auto* navigation = screen->navigationController();
                          navigation && navigation->topViewController() == screen)
                          navigation->popViewController(true);
                  });
}

void MediaListVC::showDownloadOptions(const MediaItem& mediaItem) {
    LibraryItemActions::showDownloadOptions(*this, mediaItem);
}
