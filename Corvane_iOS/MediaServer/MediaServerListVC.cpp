/*
 * Shows the saved media servers with a section below for adding one of each kind, and leads to
 * sign-in, editing, sorting, search and the server's own screens. loadMediaServers reads the store
 * into addedMediaServers and builds groups from it; the table callbacks read groups, while
 * reordering works on addedMediaServers. Changes are written to the store, and its change notice
 * brings the screen back to loadMediaServers on the main queue. Menu actions and late completions
 * hold the screen weakly and name servers by id, because a reload can replace the rows at any time
 * between.
 */
#include "Corvane_iOS/MediaServer/MediaServerListVC.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerListSortVC.h"
#include "Corvane_iOS/MediaServer/MediaServerAddVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/PlexServerListVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr const char* kDetailInfoKey = "showMediaServerDetailInfo";

bool showsDetail() {
    // Detailed rows are the default until the user has chosen a mode.
    return CXDefaults::boolForKey(kDetailInfoKey, true);
}

std::string deviceName() {
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad ? "iPad" : "iPhone";
}

std::vector<MediaServer> storedServers() {
    auto stored = LocalDBManager::shared().listAllMediaServers();
    // A failed read looks the same as an empty store: the screen then offers only the add section.
    return stored ? *stored : std::vector<MediaServer>{};
}

} // namespace

MediaServerListVC::MediaServerListVC()
    : getMediaServerIconQueue(
          DispatchQueue::make("com.lumora.getMediaServerIconQueue", DispatchQueue::Attributes::concurrent)) {}

std::shared_ptr<MediaServerListVC> MediaServerListVC::make() {
    return std::shared_ptr<MediaServerListVC>(new MediaServerListVC());
}

void MediaServerListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The order matters: setupUI creates the table and search button that loadMediaServers
    // updates, and the icon refresh copies the list that loadMediaServers has just filled.
    setupUI();
    loadMediaServers();
    refreshMediaServerIcons();
    // The picture refresh saves on its own queue: the reload always runs on the main queue.
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    auto center = NotificationCenter::defaultCenter();
    // The observation is kept in changed_ and its closure holds the screen weakly, so the
    // notification center does not keep a closed screen alive.
    changed_ = ObserverGuard(center, center->addObserver(kMediaServerChanged, nullptr, DispatchQueue::main(),
                                                         [weak](const Notification&) {
                                                             if (auto self = weak.lock()) self->loadMediaServers();
                                                         }));
}

void MediaServerListVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // addServer shows the HUD before its PIN request. If this screen disappears meanwhile, the
    // polling ends without a completion, so nothing else here would take the HUD down.
    ProgressHUD::dismiss();
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void MediaServerListVC::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Ends a PIN polling this screen started; its completion then never comes.
    PlexServerFileProvider::isPinSignInActive = false;
}

void MediaServerListVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // Layout can run before setupUI has made the table. The frame starts below the top safe area:
    // with a height of 800 and a top inset of 90, the table begins at 90 and is 710 high. The
    // bottom inset only pads the content, so rows scroll beneath that area.
    if (!listTableView) return;
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    listTableView->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    listTableView->contentInset = {0, 0, safe.bottom, 0};
}

void MediaServerListVC::setupUI() {
    title = localized("MediaServer.Title");
    navigationItem.title = title;
    listTableView = std::make_shared<UITableView>(view()->bounds(), UITableView::Style::insetGrouped);
    listTableView->accessibilityIdentifier = "listTableView";
    auto self = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    listTableView->dataSource = self;
    listTableView->delegate = self;
    // UIKit leaves drag interaction off on iPhone by default, so without this line the rows could
    // be dragged only on iPad.
    listTableView->dragInteractionEnabled = true;
    listTableView->dragDelegate = self;
    listTableView->dropDelegate = self;
    registerMediaServerCellNibs();
    // Both nibs have to be registered before the first reload, because cellForRowAt and
    // viewForHeaderInSection dequeue by these names.
    listTableView->registerNib(MediaServerCell::className, MediaServerCell::className);
    listTableView->registerHeaderFooterNib(MediaServerHeaderView::className, MediaServerHeaderView::className);
    view()->addSubview(listTableView);
    std::weak_ptr<MediaServerListVC> weak = self;
    searchBarBtnItem = UIBarButtonItem::make(std::nullopt, UIImage::systemImage("magnifyingglass"), nullptr);
    // The screen owns the button and the button owns this closure; a strong capture would close a
    // cycle and keep the screen alive.
    searchBarBtnItem->action = [weak] {
        if (auto screen = weak.lock()) screen->showCombinedSearch();
    };
    navigationItem.leftBarButtonItems = {searchBarBtnItem};
    updateRightBarButtonItems();
}

std::shared_ptr<UIMenu> MediaServerListVC::addServerMenu() {
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    std::vector<std::shared_ptr<UIAction>> kinds;
    // The titles come from the free function, written ::title because the controller's own title
    // member hides it here. Each action captures its type by value, as the loop variable is gone
    // when the user taps.
    for (auto type : MediaServerTypeAllCases)
        kinds.push_back(UIAction::make(::title(type), "", 0, [weak, type](UIAction&) {
            if (auto self = weak.lock()) self->addServer(type);
        }));
    auto menu = UIMenu::make(localized("MediaServer.Menu.Add"), std::move(kinds));
    menu->image = UIImage::systemImage("plus");
    return menu;
}

std::shared_ptr<UIAction> MediaServerListVC::displayModeAction() {
    // The entry names the mode a tap leads to, not the one in use: with detailed rows showing, it
    // reads Brief.
    const bool detailed = showsDetail();
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    return UIAction::make(localized(detailed ? "MediaServer.Display.Brief" : "MediaServer.Display.Detailed"),
                          detailed ? "list.dash.header.rectangle" : "list.bullet.rectangle", 0, [weak](UIAction&) {
                              auto self = weak.lock();
                              if (!self) return;
                              // The setting is read again at the tap rather than taken from the
                              // captured menu state, so the toggle always flips what is stored.
                              CXDefaults::set(!showsDetail(), kDetailInfoKey);
                              // The menu is a snapshot of the mode, so it has to be rebuilt for
                              // the entry to offer the way back; the reload then redraws the rows
                              // in the new mode.
                              self->updateRightBarButtonItems();
                              if (self->listTableView) self->listTableView->reloadData();
                          });
}

// Builds the whole menu anew each time, since displayModeAction fixes its title and symbol when it
// is created. Called from setupUI and after each change of the display mode.
void MediaServerListVC::updateRightBarButtonItems() {
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    auto order = UIAction::make(localized("MediaServer.List.Sort"), "list.number", 0, [weak](UIAction&) {
        if (auto self = weak.lock()) self->showSortScreen();
    });
    auto menu = UIMenu::make("", {displayModeAction(), order});
    // The add kinds open beside the menu, from its first row.
    menu->submenus = {addServerMenu()};
    auto item = UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), menu);
    // The system symbol stands in when the app's own picture is not found, so the button never
    // lacks an image for that reason.
    if (!item->image) item->image = UIImage::systemImage("ellipsis.circle");
    navigationItem.rightBarButtonItems = {item};
    if (auto* navigation = navigationController()) navigation->updateBar();
}

// Rebuilds everything the table shows from the store. With two saved servers there are two
// sections, the first with two rows; with none, the added section is left out and section 0 is the
// add section. Code that wants servers therefore asks the first group for them instead of relying
// on the section number.
void MediaServerListVC::loadMediaServers() {
    addedMediaServers = storedServers();
    CXLogger::info("[MediaServerVC] MediaServerListVC mediaServers count " + std::to_string(addedMediaServers.size()));
    const bool any = !addedMediaServers.empty();
    if (searchBarBtnItem) {
        searchBarBtnItem->isEnabled = any;
        // Without servers there is nothing to search: the button is disabled and drawn in clear
        // colour, which hides it while it keeps its place in the bar.
        searchBarBtnItem->tintColor = any ? UIColor::label() : UIColor::clear();
    }
    groups.clear();
    if (any) {
        MediaServerGroup added{localized("MediaServerGroup.Title.Added"), {}};
        for (const auto& server : addedMediaServers)
            added.items.push_back(server);
        groups.push_back(std::move(added));
    }
    MediaServerGroup add{localized("MediaServerGroup.Title.Add"), {}};
    for (auto type : MediaServerTypeAllCases)
        add.items.push_back(type);
    groups.push_back(std::move(add));
    if (auto* navigation = navigationController()) navigation->updateBar();
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    // The reload comes in a later turn of the main queue, while groups is already new. Until then
    // the table may ask for rows of the old layout, which group and item answer with null when
    // they are out of range.
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock(); self && self->listTableView) self->listTableView->reloadData();
    });
}

// Asks each server other than Plex for its user picture and stores the ones that changed. The work
// runs on the icon queue in two steps: the loop collects differences, then the notify block writes
// them in a single update.
void MediaServerListVC::refreshMediaServerIcons() {
    CXLogger::info("refreshMediaServerIcons");
    // Copied here, so that the background block never reads addedMediaServers while the main queue
    // changes it.
    const std::vector<MediaServer> servers = addedMediaServers;
    auto queue = getMediaServerIconQueue;
    queue->async([servers, queue] {
        auto group = DispatchGroup::make();
        // Only this loop and the one completion it waits for touch the list.
        auto changed = std::make_shared<std::vector<std::pair<UUID, std::optional<std::string>>>>();
        for (const auto& server : servers) {
            if (server.type == MediaServerType::Plex) continue;
            auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
            CXLogger::info("refreshMediaServerIcons getUserPrimaryImage " + server.name);
            if (!client) continue;
            // Every enter needs its leave, and the completion must come on failure too: the wait
            // below has no time limit, and the remaining servers are asked only after it returns.
            group->enter();
            client->getUserPrimaryImageURL([group, changed, server](std::optional<std::string> url,
                                                                    std::optional<NSError> error) {
                // An error keeps the stored picture. An answer without a URL and without an error
                // counts as a change if a picture is stored, so the picture is then cleared.
                if (!error && url != server.primaryImage) {
                    CXLogger::info("refreshMediaServerIcons need update primary image " + server.name + " " +
                                   url.value_or("nil"));
                    changed->emplace_back(server.id, url);
                } else {
                    CXLogger::info("refreshMediaServerIcons not need update primary image " + server.name);
                }
                group->leave();
            });
            // Waiting inside the loop handles one server at a time, which is why changed needs no
            // lock. It blocks this queue's block, never the main queue.
            group->wait();
        }
        // By now each request has left the group, so this block follows as soon as the queue takes
        // it. It runs once, also when nothing changed.
        group->notify(queue, [changed] {
            if (changed->empty()) return;
            // Only the picture changes: the rest is taken from the records as stored now.
            std::vector<MediaServer> updates;
            for (const auto& [id, picture] : *changed) {
                auto stored = LocalDBManager::shared().fetchMediaServer(id);
                // There are two layers to unwrap, the result of the read and the record in it. A
                // server deleted while the requests ran is skipped here and so is not written
                // back.
                if (!stored || !*stored) continue;
                MediaServer record = **stored;
                record.primaryImage = picture;
                updates.push_back(std::move(record));
            }
            if (!updates.empty()) LocalDBManager::shared().updateMediaServerList(updates);
        });
    });
}

// Two ways to add a server: Plex signs in with a PIN and then offers the account's servers, the
// other kinds open an empty form. Called from the add menu and from the rows of the add section.
void MediaServerListVC::addServer(MediaServerType type) {
    if (type != MediaServerType::Plex) {
        auto board = UIStoryboard::named("MediaServer");
        auto form = board ? std::dynamic_pointer_cast<MediaServerAddVC>(board->instantiateViewController("MediaServerAddVC"))
                          : nullptr;
        if (!form) return;
        // type and isEdit are set before the push, so the form already knows its role when it
        // comes on screen.
        form->type = type;
        form->isEdit = false;
        form->hidesBottomBarWhenPushed = true;
        if (auto* navigation = navigationController()) navigation->pushViewController(form, true);
        return;
    }
    ProgressHUD::show();
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    // The same client id goes into the PIN request and the resource request, so that the token is
    // used under the identity it was issued for.
    const std::string clientId = SharedUtils::persistentUUID();
    PlexServerFileProvider::requestPin(
        clientId, SharedUtils::appVersion(), "Lumora_iOS", deviceName(),
        [weak, clientId](std::optional<std::string> token, std::optional<NSError>) {
            if (!token) {
                // HUD and alerts belong to the main queue, so both outcomes go there first,
                // whatever queue the completion came on.
                DispatchQueue::main()->async([] {
                    ProgressHUD::dismiss();
                    CXAlert::show(std::nullopt, localized("FileBrowser.UI.error.NoNetwork"), CXAlertType::error,
                                  std::nullopt, std::nullopt, std::nullopt, false);
                });
                return;
            }
            PlexServerFileProvider::getResources(clientId, *token, true, [weak](std::vector<PlexServer> servers) {
                DispatchQueue::main()->async([weak, servers] {
                    ProgressHUD::dismiss();
                    // The HUD is taken down before this check, because it would otherwise stay up
                    // when the screen has gone.
                    auto self = weak.lock();
                    if (!self) return;
                    // Signing in can succeed for an account that has no server; the user gets a
                    // message then instead of an empty chooser.
                    if (servers.empty()) {
                        CXAlert::show(std::nullopt, localized("FileBrowser.UI.error.PlexServer"), CXAlertType::error,
                                      std::nullopt, std::nullopt, std::nullopt, false);
                        return;
                    }
                    auto chooser = PlexServerListVC::make();
                    chooser->plexServerList = servers;
                    if (auto* navigation = self->navigationController()) navigation->present(chooser, true);
                });
            });
        });
}

void MediaServerListVC::showCombinedSearch() {
    auto board = UIStoryboard::named("MediaServer");
    auto nav = board ? std::dynamic_pointer_cast<UINavigationController>(
                           board->instantiateViewController("MediaServerCombinedSearchNC"))
                     : nullptr;
    if (!nav) return;
    // The search screen is the controller at the top of the storyboard's navigation stack. It gets
    // the servers before it is presented, as a copy of the list loaded now.
    if (!nav->viewControllers().empty())
        if (auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(nav->viewControllers().back()))
            search->mediaServers = addedMediaServers;
    nav->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    present(nav, true);
}

void MediaServerListVC::showSortScreen() {
    auto sort = MediaServerListSortVC::make(UITableView::Style::insetGrouped);
    sort->hidesBottomBarWhenPushed = true;
    if (auto* navigation = navigationController()) navigation->pushViewController(sort, true);
}

void MediaServerListVC::deleteMediaServer(const MediaServer& server) {
    CXLogger::info("[MediaServerListVC] deleteMediaServer with name " + server.name);
    LocalDBManager::shared().removeMediaServer(server.id);
    // Reloads directly, so the row is gone without waiting for the store's change notice.
    loadMediaServers();
}

// Looks a server up by id among the loaded rows and returns a copy, which stays valid when groups
// is rebuilt. The result is empty if the server has been removed, or if no server is loaded and
// the first group is the add section.
std::optional<MediaServer> MediaServerListVC::loadedServer(const UUID& id) const {
    if (groups.empty()) return std::nullopt;
    auto servers = groups.front().servers();
    if (!servers) return std::nullopt;
    auto it = std::find_if(servers->begin(), servers->end(), [&](const MediaServer& s) { return s.id == id; });
    if (it == servers->end()) return std::nullopt;
    return *it;
}

// Writes only the order, on freshly fetched records, so callers with old copies cannot overwrite a
// name or picture changed since. The ids must come in display order.
void MediaServerListVC::saveOrder(const std::vector<UUID>& ids) {
    std::vector<MediaServer> updates;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto stored = LocalDBManager::shared().fetchMediaServer(ids[i]);
        if (!stored || !*stored) continue;
        MediaServer record = **stored;
        // Numbered by what has been kept, not by i, so that a missing record leaves no gap: for
        // ids A, B, C with B deleted, A gets 0 and C gets 1.
        record.sequence = int64_t(updates.size());
        updates.push_back(std::move(record));
    }
    if (!updates.empty()) LocalDBManager::shared().updateMediaServerList(updates);
}

void MediaServerListVC::moveToTop(const UUID& id) {
    auto it = std::find_if(addedMediaServers.begin(), addedMediaServers.end(),
                           [&](const MediaServer& s) { return s.id == id; });
    if (it == addedMediaServers.end()) return;
    // Rotating just this one element to the front keeps the others in their order: choosing C in
    // A, B, C gives C, A, B. For the server already on top nothing moves.
    std::rotate(addedMediaServers.begin(), it, it + 1);
    std::vector<UUID> ids;
    for (const auto& s : addedMediaServers)
        ids.push_back(s.id);
    // groups still has the old order here; the rows follow when loadMediaServers runs again.
    saveOrder(ids);
}

void MediaServerListVC::edit(const UUID& id) {
    // The menu may be older than the list, so the server is looked up now; if it has been deleted,
    // no form opens.
    auto server = loadedServer(id);
    if (!server) return;
    auto board = UIStoryboard::named("MediaServer");
    auto form = board ? std::dynamic_pointer_cast<MediaServerAddVC>(board->instantiateViewController("MediaServerAddVC"))
                      : nullptr;
    if (!form) return;
    form->mediaServer = *server;
    form->type = server->type;
    form->isEdit = true;
    form->hidesBottomBarWhenPushed = true;
    if (auto* navigation = navigationController()) navigation->pushViewController(form, true);
}

void MediaServerListVC::confirmDelete(const UUID& id) {
    // No question is asked about a server that is already gone.
    if (!loadedServer(id)) return;
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    CXAlert::show(std::nullopt, localized("MediaServer.Delete.Msg"), CXAlertType::warning, std::nullopt, std::nullopt,
                  std::nullopt, true, [weak, id] {
                      auto self = weak.lock();
                      if (!self) return;
                      // The list may have changed while the alert was up.
                      if (auto server = self->loadedServer(id)) self->deleteMediaServer(*server);
                  });
}

// The sign is tested before the conversion to size_t, where -1 would become a huge index. The
// pointer goes into groups and is valid only until the next loadMediaServers.
const MediaServerGroup* MediaServerListVC::group(int section) const {
    return section >= 0 && size_t(section) < groups.size() ? &groups[size_t(section)] : nullptr;
}

// Null for a row outside the loaded data, which callers must check. Like the group pointer, the
// result must not be kept across a reload.
const MediaServerGroup::Item* MediaServerListVC::item(const IndexPath& indexPath) const {
    auto g = group(indexPath.section);
    if (!g || indexPath.row() < 0 || size_t(indexPath.row()) >= g->items.size()) return nullptr;
    return &g->items[size_t(indexPath.row())];
}

int MediaServerListVC::numberOfSections(UITableView&) {
    return int(groups.size());
}

int MediaServerListVC::numberOfRowsInSection(UITableView&, int section) {
    auto g = group(section);
    return g ? int(g->items.size()) : 0;
}

std::shared_ptr<UIView> MediaServerListVC::viewForHeaderInSection(UITableView& tableView, int section) {
    auto g = group(section);
    auto header = std::dynamic_pointer_cast<MediaServerHeaderView>(
        tableView.dequeueReusableHeaderFooterView(MediaServerHeaderView::className));
    if (!g || !header) return header;
    if (auto label = header->headerLabel.lock()) label->setText(g->name);
    return header;
}

std::optional<double> MediaServerListVC::heightForRowAt(UITableView&, const IndexPath& indexPath) {
    auto i = item(indexPath);
    // Rows of the add section are 50 high; servers, and rows that no longer exist, get 60.
    return i && std::holds_alternative<MediaServerType>(*i) ? 50 : 60;
}

// Cells are shared by both sections and reused, so what one branch hides or sets, the other has to
// put right. The edit button, for example, is hidden for a kind and shown again for a server.
std::shared_ptr<UITableViewCell> MediaServerListVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerCell>(tableView.dequeueReusableCell(MediaServerCell::className, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    auto i = item(indexPath);
    if (!i) return cell;
    if (auto type = std::get_if<MediaServerType>(i)) {
        if (auto icon = cell->serverIconImgView.lock()) icon->setHidden(true);
        if (auto kind = cell->serverImgView.lock()) {
            kind->setHidden(false);
            kind->setImage(UIImage::named(mediaServerIconName(*type)));
        }
        if (auto name = cell->serverNameLabel.lock()) name->setText(::title(*type));
        if (auto button = cell->editBtn.lock()) button->setHidden(true);
        if (auto detail = cell->serverDetailLabel.lock()) detail->setHidden(true);
        if (cell->iconWidthConstraint) cell->iconWidthConstraint->setConstant(20);
        cell->mediaServerType.reset();
        // A reused cell may still carry the actions of the server it showed before; clearing them
        // keeps a row of the add section from moving or deleting that server.
        cell->moveAction = cell->editAction = cell->deleteAction = nullptr;
        cell->accessibilityIdentifier = "mediaserver.add." + rawValue(*type);
        return cell;
    }
    const auto& server = std::get<MediaServer>(*i);
    fillMediaServerCell(*cell, server, showsDetail());
    if (auto button = cell->editBtn.lock()) button->setHidden(false);
    // The closures name the server, not the row: the list may be reloaded before a menu entry
    // is chosen.
    std::weak_ptr<MediaServerListVC> weak = std::static_pointer_cast<MediaServerListVC>(shared_from_this());
    const UUID id = server.id;
    cell->moveAction = [weak, id] {
        if (auto self = weak.lock()) self->moveToTop(id);
    };
    cell->editAction = [weak, id] {
        if (auto self = weak.lock()) self->edit(id);
    };
    cell->deleteAction = [weak, id] {
        if (auto self = weak.lock()) self->confirmDelete(id);
    };
    return cell;
}

void MediaServerListVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    auto i = item(indexPath);
    if (!i) return;
    if (auto type = std::get_if<MediaServerType>(i)) return addServer(*type);
    // A copy, because item points into groups, which a reload clears.
    const auto server = std::get<MediaServer>(*i);
    CXDefaults::set(std::optional<std::string>(server.id.uuidString()), "selectedMediaServerId");
    auto board = UIStoryboard::named("MediaServer");
    auto tabs = board ? std::dynamic_pointer_cast<MediaServerTabBarVC>(board->instantiateViewController("MediaServerTabBarVC"))
                      : nullptr;
    if (!tabs) return;
    // The server is handed over before the screen is presented, for it to be there when the tabs
    // load.
    tabs->mediaServer = server;
    present(tabs, true);
}

// Only rows of a group of servers can be dragged, not those of the add section.
// itemsForBeginningDragSession relies on this check when it takes the MediaServer out of the item,
// since std::get throws for the other alternative.
bool MediaServerListVC::canBeginDrag(const IndexPath& indexPath) const {
    auto g = group(indexPath.section);
    return g && g->servers() && item(indexPath);
}

std::vector<std::shared_ptr<UIDragItem>> MediaServerListVC::itemsForBeginningDragSession(UITableView&, UIDragSession&,
                                                                                      const IndexPath& indexPath) {
    if (!canBeginDrag(indexPath)) return {};
    // The item provider is empty, so the drag offers no data to other apps; the server travels in
    // localObject, which is seen only inside this app.
    auto item = UIDragItem::make(std::make_shared<NSItemProvider>());
    item->localObject = std::get<MediaServer>(*this->item(indexPath));
    return {item};
}

void MediaServerListVC::dragSessionWillBegin(UITableView&, UIDragSession& session) {
    // Cleared first, so that a session without a server never leaves the id of an earlier drag
    // behind. The pointer form of any_cast yields null for another type instead of throwing.
    draggedServer_.reset();
    if (session.items.empty()) return;
    if (auto server = std::any_cast<MediaServer>(&session.items.front()->localObject)) draggedServer_ = server->id;
}

// Keeps a drag within its section. An unwanted target is answered with the starting position: from
// section 0 row 1 to section 1 row 0 gives back section 0 row 1, which moveRowAt treats as no
// move.
std::optional<IndexPath> MediaServerListVC::targetIndexPathForMove(const IndexPath& from,
                                                                   const IndexPath& proposed) const {
    if (!canBeginDrag(from) || proposed.section != from.section) return from;
    return proposed;
}

void MediaServerListVC::moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) {
    auto target = targetIndexPathForMove(from, to);
    if (!canBeginDrag(from) || !target || *target == from) return;
    int source = from.row();
    if (draggedServer_) {
        // A reload during the drag may have put another server at the source row.
        auto it = std::find_if(addedMediaServers.begin(), addedMediaServers.end(),
                               [&](const MediaServer& s) { return s.id == *draggedServer_; });
        if (it == addedMediaServers.end()) return;
        // The row the server has now replaces the one the drag began at: if B was lifted from row
        // 1 and a reload put it at row 2, source becomes 2. Without a dragged id the given row is
        // used.
        source = int(it - addedMediaServers.begin());
    }
    // from was checked against groups, while the erase works on addedMediaServers, so the upper
    // bound is tested again for this list.
    if (source >= int(addedMediaServers.size())) return;
    MediaServer moved = addedMediaServers[size_t(source)];
    addedMediaServers.erase(addedMediaServers.begin() + source);
    // The target row counts positions after the removal. Dragging A to row 2 in A, B, C, D leaves
    // B, C, D and gives B, C, A, D. The clamp covers a list that became shorter during the drag.
    const int at = std::clamp(target->row(), 0, int(addedMediaServers.size()));
    addedMediaServers.insert(addedMediaServers.begin() + at, moved);
    std::vector<UUID> ids;
    for (const auto& s : addedMediaServers)
        ids.push_back(s.id);
    saveOrder(ids);
}
