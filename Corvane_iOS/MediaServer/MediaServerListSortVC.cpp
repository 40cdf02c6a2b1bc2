/*
 * Shows the saved servers in a table that stays in editing mode and writes the order back after
 * each move. viewDidLoad takes a copy of the stored list, the table callbacks read that copy, and
 * moveRowAt reorders it and passes the ids to MediaServerListVC::saveOrder.
 */
#include "Corvane_iOS/MediaServer/MediaServerListSortVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerListVC.h"

#include <algorithm>

std::shared_ptr<MediaServerListSortVC> MediaServerListSortVC::make(UITableView::Style style) {
    // The constructor is private, so instances start out in a shared_ptr; viewDidLoad needs that
    // for shared_from_this.
    return std::shared_ptr<MediaServerListSortVC>(new MediaServerListSortVC(style));
}

void MediaServerListSortVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = localized("MediaServer.List.Sort");
    navigationItem.title = title;
    auto stored = LocalDBManager::shared().listAllMediaServers();
    // A list that cannot be read is shown as an empty table.
    mediaServers = stored ? *stored : std::vector<MediaServer>{};
    CXLogger::info("[MediaServerListSortVC] viewDidLoad mediaServers count " + std::to_string(mediaServers.size()));
    tableView = std::make_shared<UITableView>(view()->bounds(), style_);
    tableView->accessibilityIdentifier = "sortTableView";
    auto self = std::static_pointer_cast<MediaServerListSortVC>(shared_from_this());
    tableView->dataSource = self;
    tableView->delegate = self;
    registerMediaServerCellNibs();
    tableView->registerNib(MediaServerCell::className, MediaServerCell::className);
    // Reorder handles appear only in editing mode, so it is switched on before the first reload.
    tableView->setEditing(true, false);
    view()->addSubview(tableView);
    tableView->reloadData();
}

void MediaServerListSortVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!tableView) return;
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    tableView->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    // The top safe area is cut from the frame, while the bottom one is only an inset, so rows can
    // scroll beneath it.
    tableView->contentInset = {0, 0, safe.bottom, 0};
}

std::shared_ptr<UITableViewCell> MediaServerListSortVC::cellForRowAt(UITableView& table, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerCell>(table.dequeueReusableCell(MediaServerCell::className, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= mediaServers.size()) return cell;
    fillMediaServerCell(*cell, mediaServers[size_t(indexPath.row())], CXDefaults::boolForKey("showMediaServerDetailInfo", true));
    // A reused or fresh cell may show the edit button, which has no use here.
    if (auto button = cell->editBtn.lock()) button->setHidden(true);
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    return cell;
}

void MediaServerListSortVC::moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) {
    if (from.row() < 0 || size_t(from.row()) >= mediaServers.size()) return;
    MediaServer moved = mediaServers[size_t(from.row())];
    mediaServers.erase(mediaServers.begin() + from.row());
    // The target row counts positions after the removal. Moving row 0 of A, B, C to row 2 leaves
    // B, C, clamps 2 to the range 0 to 2, and gives B, C, A.
    const int at = std::clamp(to.row(), 0, int(mediaServers.size()));
    mediaServers.insert(mediaServers.begin() + at, moved);
    std::vector<UUID> ids;
    for (size_t i = 0; i < mediaServers.size(); ++i) {
        // Keeps the local copies numbered like the rows, from 0 without gaps.
        mediaServers[i].sequence = int64_t(i);
        ids.push_back(mediaServers[i].id);
    }
    // By id, the order only: this screen's copies are as old as its opening.
    MediaServerListVC::saveOrder(ids);
}
