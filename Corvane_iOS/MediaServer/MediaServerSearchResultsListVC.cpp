/*
 * Draws the matches handed over by the opener as a poster grid and keeps tile order equal to
 * vector order by editing both together. The matches have to be in place before the view loads,
 * because setupUI counts them for the title. Taps run through openItem and long presses through
 * makeItemContextMenu. What comes of them returns as an item id to refreshItem, changeItem or
 * removeItem, which look up the tile's present position on arrival. Callbacks that outlast a call
 * hold the screen weakly, so a closed screen ignores them.
 */
#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerListItemMenu.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// The type is optional, and an empty one equals none of the three values, so an item without a
// type is not a person. The answer steers taps to the browser and denies the item menu.
bool isPersonKind(const MediaServerItem& item) {
    return item.type == MediaServerItemType::Person || item.type == MediaServerItemType::Actor ||
           item.type == MediaServerItemType::Director;
}

// The title's one integer: "%d" (or "%ld") of the localized format replaced by the count.
std::string titleWithCount(std::string format, size_t count) {
    // "%d" does not occur inside "%ld", so neither spelling can be mistaken for the other. A
    // format with neither comes back unchanged.
    for (const char* conversion : {"%ld", "%d"})
        if (auto at = format.find(conversion); at != std::string::npos) {
            // The length is that of the conversion found: "Found %ld items" with 7 loses three
            // characters at offset 6 and becomes "Found 7 items".
            format.replace(at, std::char_traits<char>::length(conversion), std::to_string(count));
            // One count fills one place; going on could put the same number into a second
            // conversion.
            break;
        }
    return format;
}

} // namespace

// shared_from_this needs a shared_ptr that already owns the screen, so this cannot be called from
// a constructor. The cast brings the base pointer back to this class.
std::weak_ptr<MediaServerSearchResultsListVC> MediaServerSearchResultsListVC::weakSelf() {
    return std::static_pointer_cast<MediaServerSearchResultsListVC>(shared_from_this());
}

void MediaServerSearchResultsListVC::loadView() {
    UIViewController::loadView();
    // The frame given here is provisional; viewWillLayoutSubviews places the grid below the bar.
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    listCollectionView = std::make_shared<UICollectionView>(view()->bounds(), layout);
    listCollectionView->accessibilityIdentifier = "mediaserver.searchresults";
    listCollectionView->setBackgroundColor(UIColor::clear());
    view()->addSubview(listCollectionView);
}

void MediaServerSearchResultsListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    setupUI();
}

void MediaServerSearchResultsListVC::setupUI() {
    // Counted once: deletions later leave the title as it was.
    navigationItem.title = titleWithCount(localized("MediaServer.SearchResults.Title"), serverItems.size());
    // One object serves as data source and delegate, so the flow layout also asks it for tile
    // size, insets and spacing.
    auto me = std::static_pointer_cast<MediaServerSearchResultsListVC>(shared_from_this());
    listCollectionView->dataSource = me;
    listCollectionView->delegate = me;
    registerMediaServerItemCellNibs();
    // The class name is both the nib's name and the reuse identifier, and cellForItemAt must
    // dequeue with the same string.
    listCollectionView->registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
}

void MediaServerSearchResultsListVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Kept while the screen is still on the stack, since viewWillDisappear needs the stack
        // after a pop has cut that link.
        shownOn_ = std::static_pointer_cast<UINavigationController>(nav->shared());
        nav->setNavigationBarHidden(false, animated);
        nav->setToolbarHidden(true, true);
    }
}

void MediaServerSearchResultsListVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Key commands are gathered along the responder chain, so the screen has to join it before
    // Escape can reach keyCommands.
    becomeFirstResponder();
}

void MediaServerSearchResultsListVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // A count of one means a pop back to the root, which gets its bar hidden again. Pushing
    // another page leaves at least two controllers, and the bar is then left to that page.
    if (auto nav = shownOn_.lock(); nav && nav->viewControllers().size() == 1) nav->setNavigationBarHidden(true, animated);
}

void MediaServerSearchResultsListVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!listCollectionView) return;
    // Below the navigation bar, which lies over the screen's view.
    const CGRect b = view()->bounds();
    // Both clamps keep the frame valid in a window too small for the bar. With a height of 800 and
    // a safe area starting at 64, the grid gets 736 points.
    const double top = std::max(0.0, view()->safeAreaFrame().minY());
    listCollectionView->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
    // Tile sizes follow the window's width.
    if (auto layout = listCollectionView->layout()) layout->invalidateLayout();
}

std::vector<UIKeyCommand> MediaServerSearchResultsListVC::keyCommands() const { return {escapeGoesBack(*this)}; }

// ---- The grid. ----

int MediaServerSearchResultsListVC::numberOfItemsInSection(UICollectionView&, int) { return int(serverItems.size()); }

std::shared_ptr<UICollectionViewCell> MediaServerSearchResultsListVC::cellForItemAt(UICollectionView& collection,
                                                                                    const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
    if (!cell) return collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath);
    const bool listed = indexPath.item >= 0 && size_t(indexPath.item) < serverItems.size();
    // Stays empty for an index outside the vector, so the tile is configured with no item instead
    // of the vector being read past its end.
    std::optional<MediaServerItem> item;
    if (listed) item = serverItems[size_t(indexPath.item)];
    cell->configure(item);
    // Set in both directions, because a reused tile would otherwise keep the mark of the item it
    // showed before.
    if (auto fav = cell->favImgView.lock()) fav->setHidden(!(item && item->isFavorite == true));
    // A reused tile already carries the interaction.
    if (auto background = cell->backgroundImgView.lock();
        background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(background);
    return cell;
}

std::optional<CGSize> MediaServerSearchResultsListVC::sizeForItemAt(UICollectionView& collection,
                                                                    UICollectionViewFlowLayout&, const IndexPath&) {
    return posterGridItemSize(collection);
}

std::optional<UIEdgeInsets> MediaServerSearchResultsListVC::insetForSectionAt(UICollectionView&,
                                                                              UICollectionViewFlowLayout&, int) {
    // The side insets take 40 points: a grid 400 wide leaves 360 for the tiles and the gaps
    // between them.
    return UIEdgeInsets{20, 20, 0, 20};
}

std::optional<double> MediaServerSearchResultsListVC::minimumLineSpacingForSectionAt(UICollectionView&,
                                                                                     UICollectionViewFlowLayout&, int) {
    return 16;
}

std::optional<double> MediaServerSearchResultsListVC::minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                                          UICollectionViewFlowLayout&,
                                                                                          int) {
    // A lower bound only: the flow layout widens the gaps when a full row leaves room over.
    return 12;
}

// ---- Opening an item. ----

void MediaServerSearchResultsListVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    if (indexPath.item < 0 || size_t(indexPath.item) >= serverItems.size()) return;
    openItem(serverItems[size_t(indexPath.item)]);
}

void MediaServerSearchResultsListVC::openItem(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto nav = navigationController();
    if (!board || !nav) return;
    // Items without a type fall through to the detail page, as do playable ones. The type is
    // tested first because isBrowsable needs a value.
    if (item.type && (isBrowsable(*item.type) || isPersonKind(item))) {
        if (auto browser = MediaServerBrowserVC::opening(item, {mediaServerFileProvider, plexServerFileProvider, mediaServerType}))
            nav->pushViewController(browser, true);
        // Returns even when no browser could be made, so a folder or person never ends up on the
        // detail page.
        return;
    }
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        board->instantiateViewController(MediaServerItemDetailVC::className));
    if (!detail) return;
    detail->mediaServerFileProvider = mediaServerFileProvider;
    detail->plexServerFileProvider = plexServerFileProvider;
    detail->mediaServerItem = item;
    detail->mediaServerType = mediaServerType;
    auto weak = weakSelf();
    // The id is copied because `item` refers to an element of serverItems, which a later deletion
    // may move or destroy while the detail page is open.
    detail->stateChanged = [weak, id = item.id](MediaServerDetailStateChangedType) {
        if (auto self = weak.lock()) self->refreshItem(id);
    };
    detail->hidesBottomBarWhenPushed = true;
    // The detail page draws its own bar.
    nav->setNavigationBarHidden(true, true);
    nav->pushViewController(detail, true);
}

// ---- Edits of the list, by item id. ----

std::optional<size_t> MediaServerSearchResultsListVC::indexOfItem(const std::string& itemId) const {
    // Positions are searched for afresh instead of being remembered: after tile 2 is removed, the
    // item at 5 sits at 4. With duplicate ids the first one wins.
    for (size_t i = 0; i < serverItems.size(); ++i)
        if (serverItems[i].id == itemId) return i;
    return std::nullopt;
}

void MediaServerSearchResultsListVC::changeItem(const std::string& itemId,
                                                const std::function<void(MediaServerItem&)>& change) {
    auto at = indexOfItem(itemId);
    if (!at) return;
    // The vector changes before the reload, since the reloaded tile reads its item from there
    // through cellForItemAt.
    change(serverItems[*at]);
    if (listCollectionView) listCollectionView->reloadItems({IndexPath(int(*at), 0)});
}

void MediaServerSearchResultsListVC::removeItem(const std::string& itemId) {
    auto at = indexOfItem(itemId);
    if (!at) return;
    // Erasing and deleting belong in one batch: the grid compares its item count before and after,
    // so ten items less one deleted tile must match a vector of nine.
    auto edit = [this, at = *at] {
        serverItems.erase(serverItems.begin() + long(at));
        if (listCollectionView) listCollectionView->deleteItems({IndexPath(int(at), 0)});
    };
    // Without a grid the same closure runs directly, which is why it tests the grid pointer
    // itself.
    if (listCollectionView) listCollectionView->performBatchUpdates(edit);
    else edit();
}

void MediaServerSearchResultsListVC::refreshItem(const std::string& itemId) {
    auto weak = weakSelf();
    // Shared ending for both clients, whose callbacks differ in their arguments. A failed fetch
    // brings no item and leaves the listed one as it was.
    auto arrived = [weak, itemId](std::optional<MediaServerItem> fresh) {
        if (!fresh) return;
        DispatchQueue::main()->async([weak, itemId, fresh] {
            if (auto self = weak.lock()) self->changeItem(itemId, [&](MediaServerItem& item) { item = *fresh; });
        });
    };
    // Whichever client is set gets the request; with neither, nothing happens.
    if (mediaServerFileProvider)
        mediaServerFileProvider->getItem(itemId, [arrived](std::optional<MediaServerItem> fresh, std::optional<NSError>) {
            arrived(std::move(fresh));
        });
    else if (plexServerFileProvider)
        plexServerFileProvider->getItemMetadata(itemId, arrived);
}

// ---- The item menu. ----

std::shared_ptr<UIContextMenuConfiguration> MediaServerSearchResultsListVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!listCollectionView || !interaction.view()) return nullptr;
    // The press is given in the coordinates of the tile's picture and must be converted for the
    // lookup. With a picture at (20, 300) in the grid, a press at (10, 15) becomes (30, 315).
    auto at = listCollectionView->indexPathForItem(interaction.view()->convert(location, listCollectionView.get()));
    if (!at || at->item < 0 || size_t(at->item) >= serverItems.size()) return nullptr;
    // A copy, because the menu is built later, when the vector may have changed.
    const auto item = serverItems[size_t(at->item)];
    if (isPersonKind(item)) return nullptr;
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto self = weak.lock();
                                                return self ? self->makeItemContextMenu(item) : nullptr;
                                            });
}

// Hands the shared menu builder a host of callbacks, through which it can edit this screen's list
// without knowing the screen's type.
std::shared_ptr<UIMenu> MediaServerSearchResultsListVC::makeItemContextMenu(const MediaServerItem& item) {
    auto weak = weakSelf();
    MediaServerListMenuHost host;
    host.screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    host.clients = clients();
    // The outcomes name the item, not the tile it had when the menu was built: an earlier
    // deletion that finished first has moved the tiles after it.
    host.changeItem = [weak](const std::string& id, const std::function<void(MediaServerItem&)>& change) {
        if (auto self = weak.lock()) self->changeItem(id, change);
    };
    host.removeItem = [weak](const std::string& id) {
        if (auto self = weak.lock()) self->removeItem(id);
    };
    host.selectVersionToDownload = [weak](const MediaServerItem& full) {
        if (auto self = weak.lock()) self->selectVersionToDownload(full);
    };
    return makeListItemMenu(item, std::move(host));
}

void MediaServerSearchResultsListVC::selectVersionToDownload(const MediaServerItem& item) {
    // An alert, not a sheet; this platform shows no alert as a popover, so it needs no anchor.
    MediaServerItemDownload::versionSheet(item, *this, UIAlertController::Style::alert);
}

void registerMediaServerSearchResultsListScreen() {
    static std::once_flag once;
    // Repeated calls pass by without registering again. The factory makes a new, empty screen for
    // each request, and the opener still has to supply client, server type and matches.
    std::call_once(once, [] {
        UIStoryboard::registerViewController("MediaServer", MediaServerSearchResultsListVC::className,
                                             [] { return std::make_shared<MediaServerSearchResultsListVC>(); });
    });
}
