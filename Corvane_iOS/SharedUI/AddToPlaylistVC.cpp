/*
 * Builds the playlist screen from a nib, fills its table from the library store and keeps each
 * row's mark in step with what the store holds. Changes follow one path: write to the store, post
 * the notification, then refresh either the whole list or the tapped row. Marks are looked up in
 * the background and return to the main queue with a ticket, which must still be the cell's latest
 * for the answer to count.
 */
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIStoryboard.h"

AddToPlaylistVC::AddToPlaylistVC(std::string nibName) : nibName_(std::move(nibName)) {}

void AddToPlaylistVC::loadView() {
    // Registration has to precede instantiate, which looks the nib up by name.
    ensureInterfaceFilesRegistered();
    auto objects = UINib::instantiate(nibName_);
    if (objects.empty() || !objects.front()) {
        nibLoadingFailed(nibName_, UINib::exists(nibName_) ? "it has no top-level view" : "no such nib");
        // An empty screen the user can close, in place of the one that could not be built.
        return UIViewController::loadView();
    }
    auto root = objects.front();
    setView(root);
    // The view tree owns these views and the members are weak. A missing identifier or a wrong
    // type leaves them empty, which is why later code locks and checks them.
    listTableView = std::dynamic_pointer_cast<UITableView>(root->viewWithIdentifier("addtoplaylist.list"));
    naviBar = std::dynamic_pointer_cast<UINavigationBar>(root->viewWithIdentifier("addtoplaylist.navibar"));
    // The buttons belong to this screen's own view, so a strong capture in their actions would
    // form a cycle and keep the screen alive.
    std::weak_ptr<AddToPlaylistVC> weak = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    if (auto add = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("addtoplaylist.add")))
        add->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->addNewPlaylistAction();
            },
            UIControlEvents::touchUpInside);
    if (auto close = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("addtoplaylist.close")))
        close->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->dismissAction();
            },
            UIControlEvents::touchUpInside);
}

void AddToPlaylistVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The data source and cell nib must be in place before loadPlaylists reloads the table.
    setupViews();
    loadPlaylists();
}

void AddToPlaylistVC::viewDidLayoutSubviews() {
    auto bar = naviBar.lock();
    auto table = listTableView.lock();
    if (!bar || !table) return;
    const CGRect b = view()->bounds();
    const double barHeight = view()->safeAreaInsets().top + UINavigationBar::barHeight;
    bar->setFrame({0, 0, b.width(), barHeight});
    // The table takes what the bar leaves; the clamp keeps its height from going negative when the
    // view is shorter than the bar.
    table->setFrame({0, barHeight, b.width(), std::max(0.0, b.height() - barHeight)});
}

void AddToPlaylistVC::setupViews() {
    if (auto bar = naviBar.lock()) bar->titleLabel()->setText(titleName.value_or(std::string()));
    auto table = listTableView.lock();
    if (!table) return;
    auto self = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    table->dataSource = self;
    table->delegate = self;
    // Registered under the same identifier that cellForRowAt dequeues with.
    table->registerNib("PlaylistAddCell", cellIdentifier);
    auto empty = EmptyStateView::make();
    empty->titleLabel()->setText(localized("Home.Title.Playlist.Empty"));
    empty->titleLabel()->setFont(UIFont::boldSystemFont(16));
    empty->titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    empty->imageView()->setImage(UIImage::named("ic_media_playlist_empty_ios"));
    empty->setSpacing(8);
    empty->setVerticalOffset(-36);
    table->setEmptyStateView(empty);
}

void AddToPlaylistVC::loadPlaylists() {
    auto& store = LocalDBManager::shared();
    std::vector<Playlist> fetched;
    // The call waits for the block to finish, so capturing the locals by reference is sound and
    // fetched is complete when it is moved below.
    store.managedContext()->performAndWait([&] {
        // A failed fetch is logged by the store; the screen then shows its empty state.
        auto all =
            store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending, 0, true);
        if (all) fetched = std::move(*all);
    });
    playlists = std::move(fetched);
    if (auto table = listTableView.lock()) table->reloadData();
}

void AddToPlaylistVC::addNewPlaylistAction() {
    auto alert = loadFromNib<AddNewPlaylistAlert>();
    std::weak_ptr<AddToPlaylistVC> weak = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    // Weak, so an alert still open does not keep a closed screen alive; if the screen is gone by
    // then, no playlist is added.
    alert->confirmAction = [weak](const std::string& name) {
        auto self = weak.lock();
        if (!self) return;
        // An existing name creates nothing; the list is reloaded all the same.
        (void)LocalDBManager::shared().addPlaylist(name);
        NotificationCenter::defaultCenter()->post("kPlaylistItemChanged");
        self->loadPlaylists();
    };
    alert->show();
}

void AddToPlaylistVC::dismissAction() {
    dismiss(true);
}

int AddToPlaylistVC::numberOfRowsInSection(UITableView&, int) {
    return int(playlists.size());
}

void AddToPlaylistVC::setMark(PlaylistAddCell& cell, bool isInPlaylist) {
    cell.isInPlaylist = isInPlaylist;
    if (auto image = cell.selectedImgView.lock())
        image->setImage(UIImage::named(isInPlaylist ? "ic_selected" : "ic_unselected"));
}

// Tickets come from one rising counter shared by all cells, so no two requests carry the same
// number. If a cell asks under 7 and is reused under 8, the answer to 7 no longer matches and is
// ignored.
uint64_t AddToPlaylistVC::renewMarkTicket(const PlaylistAddCell& cell) {
    return markTickets_[&cell] = ++lastTicket_;
}

std::shared_ptr<UITableViewCell> AddToPlaylistVC::cellForRowAt(UITableView& tableView,
                                                               const IndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<PlaylistAddCell>(tableView.dequeueReusableCell(cellIdentifier, indexPath));
    // The table still needs a cell when the row is out of range or the dequeued cell has another
    // type, so a plain one is returned.
    if (!cell || size_t(indexPath.row()) >= playlists.size()) return std::make_shared<UITableViewCell>();
    const Playlist& playlist = playlists[size_t(indexPath.row())];
    if (auto label = cell->nameLabel.lock()) label->setText(playlist.name);

    auto self = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    std::weak_ptr<AddToPlaylistVC> weak = self;
    // The cell keeps the index path it was configured with, not the playlist; the row is looked up
    // again when the action runs.
    cell->editAction = [weak, indexPath] {
        if (auto screen = weak.lock()) screen->renamePlaylist(indexPath);
    };
    cell->deleteAction = [weak, indexPath] {
        if (auto screen = weak.lock()) screen->deletePlaylist(indexPath);
    };

    // A reused cell still carries the mark of the row it showed before: until the check
    // answers, the row is unmarked, so a tap adds rather than removes.
    setMark(*cell, false);
    const uint64_t ticket = renewMarkTicket(*cell);
    ++checksInFlight_;
    // Holding self and cell strongly keeps both alive until the answer arrives, so the counter can
    // be lowered and the cell's address stays valid as a map key. The playlist is copied because
    // the list may be replaced meanwhile.
    DispatchQueue::global()->async([self, playlist, cell, ticket] {
        const bool holdsAll = LocalDBManager::shared().isInPlaylist(self->displayMediaItems, playlist);
        DispatchQueue::main()->async([self, cell, ticket, holdsAll] {
            // Lowered before the ticket test, so dropped answers also count as finished.
            --self->checksInFlight_;
            // The cell may show another playlist by now, or have been tapped since.
            auto current = self->markTickets_.find(cell.get());
            if (current == self->markTickets_.end() || current->second != ticket) return;
            setMark(*cell, holdsAll);
        });
    });
    return cell;
}

void AddToPlaylistVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    if (size_t(indexPath.row()) >= playlists.size()) return;
    auto cell = std::dynamic_pointer_cast<PlaylistAddCell>(tableView.cellForRow(indexPath));
    if (!cell) return;
    Playlist& playlist = playlists[size_t(indexPath.row())];
    auto& store = LocalDBManager::shared();
    bool holdsAll = false;
    // The mark on the cell picks the direction: a marked row removes the items, an unmarked one
    // adds them. A row whose check is still pending is unmarked and therefore adds.
    if (cell->isInPlaylist) {
        (void)store.removeFromPlaylist(displayMediaItems, playlist);
    } else {
        // The mark says what the playlist holds: an add that stored nothing (a show without
        // visible files) leaves the row unmarked.
        holdsAll = store.addToPlaylist(displayMediaItems, playlist);
    }
    // The row's copy must follow the store: a later check of this row reads its entries.
    if (auto stored = store.fetchPlaylist(playlist.id); stored && *stored) playlist = **stored;
    // After an add that reported success, the mark is confirmed against the refreshed copy; a
    // removal or a failed add skips this and ends unmarked.
    if (holdsAll) holdsAll = store.isInPlaylist(displayMediaItems, playlist);
    // Makes any check started before the tap stale; its late answer would otherwise overwrite the
    // mark set next.
    renewMarkTicket(*cell);
    setMark(*cell, holdsAll);
    NotificationCenter::defaultCenter()->post("kPlaylistItemChanged");
}

void AddToPlaylistVC::renamePlaylist(const IndexPath& indexPath) {
    // The list may have changed since the row was configured.
    if (size_t(indexPath.row()) >= playlists.size()) return;
    // A copy, because a reload replaces the vector and would leave a reference dangling.
    const Playlist playlist = playlists[size_t(indexPath.row())];
    auto alert = loadFromNib<RenamePlaylistAlert>();
    std::weak_ptr<AddToPlaylistVC> weak = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    alert->confirmAction = [weak] {
        if (auto self = weak.lock()) self->loadPlaylists();
    };
    alert->show(playlist.name, playlist);
}

void AddToPlaylistVC::deletePlaylist(const IndexPath& indexPath) {
    auto self = std::static_pointer_cast<AddToPlaylistVC>(shared_from_this());
    CXAlert::show(localized("PlaylistEdit.DeleteAlert.Title"), localized("PlaylistEdit.DeleteAlert.Msg"),
                  CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true, [self, indexPath] {
                      // The list may have become shorter while the alert was open, so the index is
                      // tested again on confirmation.
                      if (size_t(indexPath.row()) >= self->playlists.size()) return;
                      const Playlist playlist = self->playlists[size_t(indexPath.row())];
                      auto& store = LocalDBManager::shared();
                      // Waits for the deletion, so the observers and the reload below run after it
                      // rather than alongside it.
                      store.managedContext()->performAndWait([&] { store.deletePlaylist(playlist); });
                      NotificationCenter::defaultCenter()->post("kPlaylistItemChanged");
                      self->loadPlaylists();
                  });
}
