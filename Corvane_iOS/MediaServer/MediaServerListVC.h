#pragma once
// The media-server tab's root: the saved servers (when there are any) and the four kinds that
// can be added. A server is added (Plex through the PIN sign-in and the chooser, the others
// through the form), edited, deleted, moved to the top, dragged into place, and opened into its
// tab bar. Each Emby, Jellyfin or fnOS server's user picture is refreshed once when the screen
// loads. The list follows the store's "kMediaServerChanged". Main queue only.
//
// Saves read the stored records by id and change only what the step is about (the order, or
// the picture), so a name, token or order saved meanwhile is never written back.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <vector>

class MediaServerListVC : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UITableViewDragDelegate,
                          public UITableViewDropDelegate {
public:
    static std::shared_ptr<MediaServerListVC> make();

    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UIBarButtonItem> searchBarBtnItem;
    std::vector<MediaServer> addedMediaServers;
    std::vector<MediaServerGroup> groups;
    const std::shared_ptr<DispatchQueue> getMediaServerIconQueue;

    // New elements on every read: the menu always offers the display mode not in force.
    std::shared_ptr<UIMenu> addServerMenu();
    std::shared_ptr<UIAction> displayModeAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void setupUI();
    void updateRightBarButtonItems();
    void loadMediaServers();
    void refreshMediaServerIcons();
    void addServer(MediaServerType type);
    void showCombinedSearch();
    void showSortScreen();
    void deleteMediaServer(const MediaServer& server);
    // The server with that id as last loaded; none when it is gone.
    std::optional<MediaServer> loadedServer(const UUID& id) const;
    // Puts the server with that id first and saves the new order.
    void moveToTop(const UUID& id);
    void edit(const UUID& id);
    void confirmDelete(const UUID& id);

    // The reorder of the list: where a dragged row may land, and the move done.
    std::optional<IndexPath> targetIndexPathForMove(const IndexPath& from, const IndexPath& proposed) const;
    // Whether a drag may start at the row (server rows only).
    bool canBeginDrag(const IndexPath& indexPath) const;

    int numberOfSections(UITableView&) override;
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 36; }
    std::optional<double> heightForRowAt(UITableView&, const IndexPath& indexPath) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    bool canMoveRowAt(UITableView&, const IndexPath& indexPath) override { return canBeginDrag(indexPath); }
    void moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) override;
    IndexPath targetIndexPathForMoveFromRowAt(UITableView&, const IndexPath& from, const IndexPath& proposed) override {
        return targetIndexPathForMove(from, proposed).value_or(from);
    }
    // A server row's drag carries the server; an add row gives none, so no drag starts.
    std::vector<std::shared_ptr<UIDragItem>> itemsForBeginningDragSession(UITableView&, UIDragSession&,
                                                                         const IndexPath& indexPath) override;
    bool dragSessionIsRestrictedToDraggingApplication(UITableView&, UIDragSession&) override { return true; }
    void dragSessionWillBegin(UITableView&, UIDragSession& session) override;
    void dragSessionDidEnd(UITableView&, UIDragSession&) override { draggedServer_.reset(); }
    // The table's own move does the work (moveRowAt).
    void performDrop(UITableView&, UITableViewDropCoordinator&) override {}

    // Saves the servers' order: each stored record by id takes its index as sequence, nothing
    // else. Shared with the order screen.
    static void saveOrder(const std::vector<UUID>& ids);

private:
    MediaServerListVC();
    const MediaServerGroup* group(int section) const;
    const MediaServerGroup::Item* item(const IndexPath& indexPath) const;
    ObserverGuard changed_;
    // The server a drag carries: the list may be reloaded under it before the drop.
    std::optional<UUID> draggedServer_;
};
