/*
 * Lists the servers in plexServerList one per row and keeps the user's ticks in
 * selectedPlexServerList until the done control stores them. loadView finds the views by
 * identifier and wires the two controls; viewDidLoad then connects the table, so the table
 * reference must already be set by that point. Each row reports a tick through a closure that
 * edits selectedPlexServerList, and cellForRowAt reads the same list back, so a tick outlives the
 * cell that showed it. Servers are matched by id.
 */
#include "Corvane_iOS/MediaServer/PlexServerListVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>

// The constructor is private, so std::make_shared can't reach it. The object must be owned by a
// shared_ptr because the loading code calls shared_from_this.
std::shared_ptr<PlexServerListVC> PlexServerListVC::make() {
    return std::shared_ptr<PlexServerListVC>(new PlexServerListVC());
}

void PlexServerListVC::loadView() {
    auto objects = UINib::instantiate(className);
    if (objects.empty() || !objects.front()) {
        nibLoadingFailed(className, UINib::exists(className) ? "it has no top-level view" : "no such nib");
        // The base class supplies a view instead and the view references stay empty; the null
        // checks in setupTableView and viewDidLayoutSubviews cover that case.
        return UIViewController::loadView();
    }
    auto root = objects.front();
    setView(root);
    serverListTableView = std::dynamic_pointer_cast<UITableView>(root->viewWithIdentifier("serverListTableView"));
    bar_ = root->viewWithIdentifier("plexservers.navibar");
    // The controls live inside this controller's own view, so a strong capture in their handlers
    // would keep the controller alive through itself.
    std::weak_ptr<PlexServerListVC> weak = std::static_pointer_cast<PlexServerListVC>(shared_from_this());
    if (auto cancel = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("plexservers.cancel")))
        cancel->addTarget(
            [weak](UIControl& sender) {
                if (auto self = weak.lock()) self->cancelAction(&sender);
            },
            UIControlEvents::touchUpInside);
    if (auto done = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("plexservers.done")))
        done->addTarget(
            [weak](UIControl& sender) {
                if (auto self = weak.lock()) self->doneAction(&sender);
            },
            UIControlEvents::touchUpInside);
}

void PlexServerListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupTableView();
}

void PlexServerListVC::viewDidLayoutSubviews() {
    auto bar = bar_.lock();
    auto table = serverListTableView.lock();
    if (!bar || !table) return;
    const CGRect b = view()->bounds();
    const double barHeight = view()->safeAreaInsets().top + UINavigationBar::barHeight;
    bar->setFrame({0, 0, b.width(), barHeight});
    // A view shorter than the bar gives the table height 0 instead of a negative one.
    table->setFrame({0, barHeight, b.width(), std::max(0.0, b.height() - barHeight)});
}

void PlexServerListVC::setupTableView() {
    auto table = serverListTableView.lock();
    if (!table) return;
    auto self = std::static_pointer_cast<PlexServerListVC>(shared_from_this());
    table->dataSource = self;
    table->delegate = self;
    registerMediaServerCellNibs();
    table->registerNib(PlexServerListCell::className, PlexServerListCell::className);
    table->reloadData();
}

std::string PlexServerListVC::rowTitle(const PlexServer& server) {
    // "Den" with the source title "Attic" reads "Den (Attic)"; with a missing or empty title it
    // reads "Den".
    if (server.sourceTitle && !server.sourceTitle->empty()) return server.name + " (" + *server.sourceTitle + ")";
    return server.name;
}

std::shared_ptr<UITableViewCell> PlexServerListVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<PlexServerListCell>(
        tableView.dequeueReusableCell(PlexServerListCell::className, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    // A row outside the list returns the dequeued cell unfilled, before plexServerList is indexed.
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= plexServerList.size()) return cell;
    const PlexServer& server = plexServerList[size_t(indexPath.row())];
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    if (auto label = cell->plexServerNameLabel.lock()) label->setText(rowTitle(server));
    // Worked out anew for every row shown, because a reused cell may still carry the tick of
    // another server.
    const bool ticked = std::any_of(selectedPlexServerList.begin(), selectedPlexServerList.end(),
                                    [&](const PlexServer& s) { return s.id == server.id; });
    if (auto button = cell->selectBtn.lock()) button->setSelected(ticked);
    cell->plexServer = server;
    cell->accessibilityIdentifier = "plexserver." + server.id;
    std::weak_ptr<PlexServerListVC> weak = std::static_pointer_cast<PlexServerListVC>(shared_from_this());
    // The closure works on the server the cell passes in, not on a row number. It holds the
    // controller weakly, and does nothing once the controller is gone or when no server is passed.
    cell->enableDisablePlexServer = [weak](bool selected, std::optional<PlexServer> plexServer) {
        auto self = weak.lock();
        if (!self || !plexServer) return;
        auto& list = self->selectedPlexServerList;
        auto same = [&](const PlexServer& s) { return s.id == plexServer->id; };
        if (selected) {
            // A row ticked twice without an untick in between is listed once.
            if (std::none_of(list.begin(), list.end(), same)) list.push_back(*plexServer);
        } else if (auto it = std::find_if(list.begin(), list.end(), same); it != list.end()) {
            // Unticking a server that isn't in the list falls through without a change.
            list.erase(it);
        }
    };
    return cell;
}

void PlexServerListVC::cancelAction(UIControl*) {
    dismiss(true);
}

void PlexServerListVC::doneAction(UIControl*) {
    addSelectedServers();
}

void PlexServerListVC::addSelectedServers() {
    dismiss(true);
    for (const auto& server : selectedPlexServerList) {
        MediaServerConfig config;
        config.name = server.name;
        config.plexServerId = server.id;
        config.plexAccessToken = server.plexAccessToken;
        config.token = server.accessToken;
        LocalDBManager::shared().addMediaServer(MediaServerType::Plex, server.name, CloudFileConfig(config));
    }
}
