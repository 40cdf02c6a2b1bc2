// The search's edit mode (selection toolbar, select-all, three bulk actions) and the item menu
// of one media result. A write the store refuses shows the HUD's failure display and
// announces nothing.
#include "Corvane_iOS/Search/HomeSearchVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>
#include <cstdio>

namespace {

// Drives selection and the single-item menu on top of the shared list helpers, which work on
// whichever of table and grid the display setting shows. Entering edit mode swaps the header
// buttons and brings up the navigation toolbar; each selection change then flows through
// updateSelectionToolbar. Deletions run on a background queue and come back to the main queue to
// change the results, while favorites are written directly. Closures hold the screen weakly and
// lock it when they run, so a screen closed in the meantime is skipped.
void post(const char* name) {
    NotificationCenter::defaultCenter()->post(name);
}

using LibraryItemActions::confirmFavorites;
using LibraryItemActions::showWriteFailed;

} // namespace

// ---- Toolbar --------------------------------------------------------------------------------

LibraryListViews::SelectionToolbar& HomeSearchVC::toolbar() {
    // Built at first use, not in the constructor: weakSelf goes through shared_from_this, which
    // needs a shared_ptr that already owns the screen. In practice setupViews asks first, when it
    // fills toolbarItems.
    if (!toolbar_) toolbar_ = LibraryListViews::makeSelectionToolbar(weakSelf());
    return *toolbar_;
}

std::shared_ptr<UIBarButtonItem> HomeSearchVC::selectAllItem() { return toolbar().selectAllItem(); }
std::shared_ptr<UILabel> HomeSearchVC::selectCountLabel() { return toolbar().countLabel(); }
std::shared_ptr<UIBarButtonItem> HomeSearchVC::selectCountLabelItem() { return toolbar().countLabelItem(); }
std::shared_ptr<UIBarButtonItem> HomeSearchVC::bottomActionItem() { return toolbar().actionItem(); }

std::shared_ptr<UIMenu> HomeSearchVC::bottomActionMenu() {
    auto weak = weakSelf();
    // Each entry keeps a weak screen and a pointer to the member function to call, so a menu held
    // by the screen's own toolbar does not keep the screen alive.
    auto entry = [weak](const char* key, const char* image, unsigned attributes, void (HomeSearchVC::*action)()) {
        return UIAction::make(localized(key), image, attributes, [weak, action](UIAction&) {
            if (auto screen = weak.lock()) ((*screen).*action)();
        });
    };
    return UIMenu::make("", {entry("Menu.RemoveFromCorvane", "trash", UIMenuElementAttributes::destructive,
                                   &HomeSearchVC::removeSelectedFromLibrary),
                             entry("MenuEdit.AddToPlaylist", "list.triangle", 0, &HomeSearchVC::addSelectedToPlaylist),
                             entry("MenuEdit.AddToFavorite", "star", 0, &HomeSearchVC::addSelectedToFavorites)});
}

// ---- Entering and leaving -------------------------------------------------------------------

void HomeSearchVC::beginEditingMode() {
    // Both lists are checked because the helpers take references to the two of them, whichever is
    // on show.
    if (!listTableView || !listCollectionView) return;
    LibraryListViews::setEditing(*this, *listTableView, *listCollectionView, showsGrid(), true);
    doneBtn->setHidden(false);
    listDisplayTypeBtn->setHidden(true);
    editBtn->setHidden(true);
    // viewDidLayoutSubviews skips hidden buttons when it places them from the right. Without a new
    // layout pass, Done would keep the frame it had while it was hidden.
    view()->setNeedsLayout();
    if (auto* navigation = navigationController()) navigation->setToolbarHidden(false, true);
    // Selection callbacks come with the first tap, so the count has to be brought up to date once
    // on entry.
    updateSelectionToolbar();
}

// Undoes beginEditingMode step by step; a control changed there needs its counterpart here.
void HomeSearchVC::doneBtnAction() {
    if (!listTableView || !listCollectionView) return;
    LibraryListViews::setEditing(*this, *listTableView, *listCollectionView, showsGrid(), false);
    doneBtn->setHidden(true);
    listDisplayTypeBtn->setHidden(false);
    editBtn->setHidden(false);
    view()->setNeedsLayout();
    if (auto* navigation = navigationController()) navigation->setToolbarHidden(true, true);
}

void HomeSearchVC::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    // Only the grid's tiles need this extra step. With the table on show, or before the views are
    // loaded, the base class call is all that happens.
    if (!showsGrid() || !listCollectionView) return;
    LibraryListViews::setTilesEditing(*listCollectionView, editing);
}

void HomeSearchVC::updateSelectionToolbar() {
    if (!listTableView || !listCollectionView) return;
    const bool grid = showsGrid();
    // The helper receives the selected count together with the total, which must be the size of
    // the same vector the lists show.
    toolbar().update(LibraryListViews::selectedCount(*listTableView, *listCollectionView, grid), searchMediaResults.size(),
                     grid);
    // The bar belongs to the navigation controller and is shared by its screens, so it is
    // refreshed only while this screen is on top.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

void HomeSearchVC::handleSelectAllAction() {
    if (!listTableView || !listCollectionView) return;
    // A change made in code is followed by an explicit toolbar update here instead of relying on
    // the tap callbacks to do it.
    LibraryListViews::toggleSelectAll(*listTableView, *listCollectionView, showsGrid(), searchMediaResults.size());
    updateSelectionToolbar();
}

// Returns the items by value, so callers can carry them to another queue or screen while the
// results change underneath. Before the lists exist the answer is empty.
std::vector<DisplayMediaItem> HomeSearchVC::selectedDisplayMediaItems() const {
    if (!listTableView || !listCollectionView) return {};
    return LibraryListViews::selectedItems(*listTableView, *listCollectionView, showsGrid(), searchMediaResults);
}

// ---- Bulk actions ---------------------------------------------------------------------------

void HomeSearchVC::removeSelectedFromLibrary() {
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, LibraryItemActions::removalQuestionForSelection(), CXAlertType::warning,
                  std::nullopt, std::nullopt, std::nullopt, true, [weak] {
                      auto screen = weak.lock();
                      if (!screen) return;
                      // The selection is read when the user confirms, not when the question
                      // appears, and it is read before leaving for the background queue, since it
                      // comes from the views.
                      auto items = screen->selectedDisplayMediaItems();
                      DispatchQueue::global()->async([weak, items] {
                          const bool ok = LocalDBManager::shared().deleteDisplayMediaItems(items);
                          // Posted from the background queue, before the screen's own update is
                          // queued; observers have to expect that thread.
                          if (ok) post(kMediaItemUpdated);
                          DispatchQueue::main()->async([weak, items, ok] {
                              // Comes before the screen is locked, so the failure is shown even if
                              // the user has left the search by then.
                              if (!ok) showWriteFailed();
                              auto screen = weak.lock();
                              if (!screen) return;
                              // Removed items leave the results before they are shown again.
                              if (ok)
                                  std::erase_if(screen->searchMediaResults, [&](const DisplayMediaItem& result) {
                                      // Matches by equality, not by index, because the results may
                                      // have been sorted or replaced while the store was working.
                                      // With A, B, C, D shown and B and D deleted, A and C remain.
                                      return std::find(items.begin(), items.end(), result) != items.end();
                                  });
                              // Runs after a failure too, with the results unchanged, so the lists
                              // are reloaded either way.
                              screen->sortAndReloadResults();
                          });
                      });
                  });
}

void HomeSearchVC::addSelectedToPlaylist() {
    auto picker = std::make_shared<AddToPlaylistVC>();
    // The picker gets the items selected at this moment; later changes to the selection do not
    // reach it.
    picker->displayMediaItems = selectedDisplayMediaItems();
    picker->titleName = localized("PlaylistEdit.Title");
    present(picker, true);
}

void HomeSearchVC::addSelectedToFavorites() {
    // The second argument tells an addition (false) from a removal (true), as the item menu's
    // favorite entry shows.
    confirmFavorites(LocalDBManager::shared().addFavorite(selectedDisplayMediaItems()), false);
}

// ---- Item menu ------------------------------------------------------------------------------

std::shared_ptr<UIContextMenuConfiguration> HomeSearchVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!listTableView || !listCollectionView) return nullptr;
    auto indexPath = LibraryListViews::pressedItem(interaction, location, *listTableView, *listCollectionView, showsGrid(),
                                                   searchMediaResults.size());
    // A press that hits no result gives no configuration, and so no menu.
    if (!indexPath) return nullptr;
    // A copy, so that the menu keeps acting on the pressed result even if a search or a sort
    // reorders the vector while it is open.
    const DisplayMediaItem item = searchMediaResults[static_cast<size_t>(indexPath->item)];
    std::printf("contextMenuInteraction at IndexPath: [%d, %d]\n", indexPath->section, indexPath->item);
    auto weak = weakSelf();
    // The menu is built when the provider runs, not at the press, and is null if the screen has
    // gone by then.
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto screen = weak.lock();
                                                return screen ? screen->itemContextMenu(item, at) : nullptr;
                                            });
}

std::shared_ptr<UIMenu> HomeSearchVC::itemContextMenu(const DisplayMediaItem& item, const IndexPath& indexPath) {
    auto weak = weakSelf();
    // Like the bulk menu's helper, but the body also receives the pressed item and its index path,
    // both copied into the action. Bodies get the screen as a parameter, so they need not capture
    // it.
    auto entry = [weak, item, indexPath](const char* key, const char* image, unsigned attributes,
                                         std::function<void(HomeSearchVC&, const DisplayMediaItem&, const IndexPath&)> body) {
        return UIAction::make(localized(key), image, attributes, [weak, item, indexPath, body](UIAction&) {
            if (auto screen = weak.lock()) body(*screen, item, indexPath);
        });
    };
    // Asked once while the menu is built; the entry's title, its image and the write it performs
    // all follow this one answer.
    const bool isFavorite = LocalDBManager::shared().isFavorite({item});
    std::vector<std::shared_ptr<UIAction>> entries;
    entries.push_back(entry("Menu.Play", "play", 0, [](HomeSearchVC& screen, const DisplayMediaItem& item, const IndexPath&) {
        // The starter is a replaceable function; while none is set, Play does nothing.
        if (auto& start = LibraryItemActions::playbackStarter()) start(screen.self(), item, {});
    }));
    entries.push_back(entry("Menu.AddToPlaylist", "list.triangle", 0,
                            [](HomeSearchVC& screen, const DisplayMediaItem& item, const IndexPath&) {
                                LibraryItemActions::presentAddToPlaylist(screen, item);
                            }));
    // An item that is already a favorite gets the entry even when it could not be added now, so
    // that it can still be removed.
    if (isFavorite || LocalDBManager::canFavorite(item))
        entries.push_back(entry(
            isFavorite ? "Menu.RemoveFromFav" : "Menu.AddToFav", isFavorite ? "star.slash.fill" : "star", 0,
            [isFavorite](HomeSearchVC&, const DisplayMediaItem& item, const IndexPath&) {
                auto& store = LocalDBManager::shared();
                confirmFavorites(isFavorite ? store.removeFavorites({item}) : store.addFavorite({item}),
                                 isFavorite);
            }));
    // Both entries are offered whatever the current state, because the menu does not ask whether
    // the item was watched.
    for (const bool watched : {true, false})
        entries.push_back(entry(watched ? "Menu.MarkAsWatched" : "Menu.MarkAsUnwatched", watched ? "flag.fill" : "flag", 0,
                                [watched](HomeSearchVC&, const DisplayMediaItem& item, const IndexPath&) {
                                    const bool ok = LocalDBManager::shared().setWatched(item, watched);
                                    // The HUD call is queued on the main queue and captures just
                                    // the outcome, so it does not depend on the screen.
                                    DispatchQueue::main()->async([ok] {
                                        if (!ok) return showWriteFailed();
                                        ProgressHUD::showSuccess("");
                                    });
                                }));
    LibraryItemActions::appendFileEntries(entries, self(), item);
    entries.push_back(entry("Menu.RemoveFromCorvane", "trash", UIMenuElementAttributes::destructive,
                            [](HomeSearchVC& screen, const DisplayMediaItem& item, const IndexPath& at) {
                                auto weak = screen.weakSelf();
                                CXAlert::show(std::nullopt, LibraryItemActions::removalQuestion(item.type),
                                              CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt,
                                              true, [weak, item, at] {
                                                  auto screen = weak.lock();
                                                  if (!screen) return;
                                                  // Unlike the bulk removal, this one does not wait
                                                  // for the store: the deletion is queued, and
                                                  // removeResult below takes the item off the screen
                                                  // at once.
                                                  DispatchQueue::global()->async([weak, item] {
                                                      // Success needs nothing more on this screen, so the
                                                      // block ends with the notification. Only a refused
                                                      // write goes on to the main queue.
                                                      if (LocalDBManager::shared().deleteDisplayMediaItems({item}))
                                                          return post(kMediaItemUpdated);
                                                      DispatchQueue::main()->async([weak, item] {
                                                          showWriteFailed();
                                                          // The result was taken out for a removal that did not happen.
                                                          if (auto screen = weak.lock()) {
                                                              // Appended at the end because the old index may no
                                                              // longer fit; the sort that follows puts the item
                                                              // back in its place.
                                                              screen->searchMediaResults.push_back(item);
                                                              screen->sortAndReloadResults();
                                                          }
                                                      });
                                                  });
                                                  screen->removeResult(item, at);
                                              });
                            }));
    return UIMenu::make("", std::move(entries));
}

// Takes one result out without a new sort. It needs the index path as well as the item, since the
// helper updates the vector and both lists together. If the helper reports that nothing was
// removed, the empty views stay as they are.
void HomeSearchVC::removeResult(const DisplayMediaItem& item, const IndexPath& indexPath) {
    if (!listTableView || !listCollectionView) return;
    if (!LibraryListViews::removeItem(searchMediaResults, item, indexPath, *listTableView, *listCollectionView)) return;
    refreshEmptyViews();
}
