/*
 * Shows a media server's items in a poster grid, with tabs, a sort menu, paging and pull to
 * refresh. What it lists follows from the parent item, person or favourite type set before the
 * view loads; with none of these it shows the items it was given. updateUI() is the entry to
 * loading: it picks the tab and passes to loadPage(), or to loadPersonItems() when there is no
 * tab. Both wait for the client on a background queue and return to the main queue, where the list
 * is changed. generation_ marks the current load, so an answer to a replaced one is dropped, and
 * loading_ holds back further pages until the answer is in.
 */
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerSortStore.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

using V = MediaServerSubViewType;
using T = MediaServerItemType;
using C = MediaServerItemCollectionType;

MediaServerBrowserVC::MediaServerBrowserVC() { dataLoadingView = loadFromNib<CXDataLoadingView>(); }

// shared_from_this() needs an existing shared owner, so this cannot be used in the constructor or
// on a browser that no shared_ptr holds.
std::weak_ptr<MediaServerBrowserVC> MediaServerBrowserVC::weakSelf() {
    return std::static_pointer_cast<MediaServerBrowserVC>(shared_from_this());
}

// Decides the tabs and their order. A parent item takes precedence over a favourite type, which is
// looked at when there is no parent. An empty result sends updateUI() to the person's works. A
// film library, for example, gives Movies, Genres and Folders, while a single genre gives one tab,
// whose strip is hidden but which still drives the load.
std::vector<MediaServerSubViewType> MediaServerBrowserVC::tabsFor(const std::optional<MediaServerItem>& parent,
                                                                 const std::optional<MediaServerItemType>& fav) {
    if (parent) {
        if (!parent->type) return {};
        const auto collection = parent->collectionType;
        switch (*parent->type) {
        case T::CollectionFolder:
        case T::UserView:
            // A library without a collection type can hold films and series alike, so it gets tabs
            // for both.
            if (!collection) return {V::Movies, V::Series, V::Genres, V::Folders};
            switch (*collection) {
            case C::TVShows: return {V::Series, V::Episodes, V::Genres, V::Folders};
            case C::Movies: return {V::Movies, V::Genres, V::Folders};
            case C::Playlists: return {V::Playlists};
            case C::BoxSets: return {V::Collections};
            case C::HomeVideos:
            case C::MusicVideos: return {V::Videos, V::Folders};
            }
            return {};
        case T::Folder: return {V::Folders};
        case T::Genre: return {V::Genre};
        case T::Playlist:
        case T::PlexPlaylist: return {V::Playlist};
        case T::BoxSet: return {V::BoxSet};
        case T::PlexPlaylists: return {V::PlexPlaylists};
        case T::PlexSection:
            if (!collection) return {};
            switch (*collection) {
            case C::TVShows: return {V::PlexSeries, V::PlexSeasons, V::PlexEpisodes, V::PlexFolders};
            case C::Movies: return {V::PlexMovies, V::Collections, V::PlexFolders};
            case C::HomeVideos:
            case C::MusicVideos: return {V::PlexMovies, V::PlexFolders};
            default: return {};
            }
        case T::PlexFolder: return {V::PlexFolders};
        default: return {};
        }
    }
    if (!fav) return {};
    switch (*fav) {
    case T::Series: return {V::Series};
    case T::Episode: return {V::Episodes};
    case T::Movie: return {V::Movies};
    case T::Video: return {V::Videos};
    case T::BoxSet: return {V::BoxSet};
    case T::Playlist: return {V::Playlist};
    default: return {};
    }
}

// Made on first use. The browser owns the control, so the control's action holds the browser
// weakly; a strong capture would keep both alive for good. endLoading() tests the field instead of
// calling this, so finishing a load does not create one.
const std::shared_ptr<UIRefreshControl>& MediaServerBrowserVC::refreshControl() {
    if (!refreshControl_) {
        refreshControl_ = UIRefreshControl::make();
        refreshControl_->setTintColor(UIColor::named("AccentColor"));
        auto weak = weakSelf();
        refreshControl_->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->updateUI(false);
        }, UIControlEvents::valueChanged);
    }
    return refreshControl_;
}

// Later assignments win for the title: a favourite type overrides titleName, which overrides the
// person's name, which overrides the parent's.
void MediaServerBrowserVC::setupUI() {
    if (parentMediaServerItem) title = parentMediaServerItem->name;
    if (people && people->name) title = *people->name;
    if (titleName) title = *titleName;
    if (favItemType) {
        switch (*favItemType) {
        case T::Series: title = localized("MediaServer.UI.Series"); break;
        case T::Episode: title = localized("MediaServer.UI.Episode"); break;
        case T::Movie: title = localized("MediaServer.UI.Movie"); break;
        case T::Video: title = localized("MediaServer.UI.Video"); break;
        case T::BoxSet: title = localized("MediaServer.UI.BoxSet"); break;
        case T::Playlist: title = localized("MediaServer.UI.Playlist"); break;
        default: title = ""; break;
        }
    }
    navigationItem.title = title;

    registerMediaServerItemCellNibs();
    const CGRect b = view()->bounds();
    headerView = UIView::make({0, 0, b.width(), HeaderMenu::tabHeight});
    headerView->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    headerMenuView = HeaderMenu::make({0, 0, b.width(), HeaderMenu::tabHeight});
    headerMenuView->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    headerMenuView->accessibilityIdentifier = "mediaserver.browser.tabs";
    headerMenuView->delegate = std::static_pointer_cast<MediaServerBrowserVC>(shared_from_this());
    headerView->addSubview(headerMenuView);
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->sectionInset = {20, 20, 0, 20};
    layout->minimumLineSpacing = 16;
    layout->minimumInteritemSpacing = 12;
    browserCollectionView = std::make_shared<UICollectionView>(b, layout);
    browserCollectionView->accessibilityIdentifier = "mediaserver.browser";
    browserCollectionView->setBackgroundColor(UIColor::clear());
    auto me = std::static_pointer_cast<MediaServerBrowserVC>(shared_from_this());
    browserCollectionView->dataSource = me;
    browserCollectionView->delegate = me;
    browserCollectionView->registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
    view()->addSubview(browserCollectionView);
    // Added after the grid so that the strip lies on top of it.
    view()->addSubview(headerView);

    auto weak = weakSelf();
    emptyState_ = EmptyStateView::make();
    emptyState_->allowsScroll = true;
    emptyState_->setSpacing(8);
    emptyState_->setVerticalOffset(-36);
    emptyState_->configure = [weak](EmptyStateView& v) {
        auto self = weak.lock();
        // Nothing while the first page is on its way.
        v.titleLabel()->setText(self && !self->loading_ ? localized("Home.Title.Corvane.Media.Empty") : std::string());
        v.titleLabel()->setFont(UIFont::boldSystemFont(16));
        v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    };
    browserCollectionView->setEmptyStateView(emptyState_);
}

// The titles are pushed in the order of subViewTypes because updateUI() uses the strip's index to
// look up the tab there; the two lists must stay parallel. With fewer than two tabs the strip is
// hidden, yet index 0 still selects a lone tab.
void MediaServerBrowserVC::setupHeaderMenu() {
    subViewTypes = tabsFor(parentMediaServerItem, favItemType);
    headerMenuView->menuItems.clear();
    for (auto tab : subViewTypes) headerMenuView->menuItems.push_back({localized(titleKey(tab))});
    headerMenuView->autoLayout = false;
    if (auto strip = headerMenuView->menuCollectionView()) strip->reloadData();
    headerView->setHidden(subViewTypes.size() < 2);
}

void MediaServerBrowserVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    setupUI();
    // Runs after setupUI(), which creates the strip and header view that this call uses without a
    // check.
    setupHeaderMenu();
    // Such a list has no tab or person to load from, so it gets neither the loading view nor the
    // refresh control.
    if (!parentMediaServerItem && !people && !favItemType) return; // a ready-made list
    if (dataLoadingView) dataLoadingView->show(view());
    updateUI(false);
    browserCollectionView->addSubview(refreshControl());
}

// openItem() hides the navigation bar for a detail page, so it has to be shown again on return.
void MediaServerBrowserVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        nav->setToolbarHidden(true, animated);
    }
}

void MediaServerBrowserVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Key commands are collected from the first responder upwards, so the Escape command below
    // depends on this.
    becomeFirstResponder();
}

std::vector<UIKeyCommand> MediaServerBrowserVC::keyCommands() const { return {escapeGoesBack(*this)}; }

void MediaServerBrowserVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // When one controller is left on the stack, as after popping this browser back to the root,
    // the bar is hidden for it. A push from a browser above the root leaves more than one and the
    // bar as it is.
    if (auto nav = navigationController(); nav && nav->viewControllers().size() == 1)
        nav->setNavigationBarHidden(true, animated);
}

void MediaServerBrowserVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    // The strip sits below the navigation bar; the grid takes the rest.
    const double safeTop = std::max(0.0, view()->safeAreaFrame().minY());
    // A hidden strip takes no room. In a view 800 high with a safe top of 100, the grid then
    // starts at 100 and is 700 high; a visible strip moves it down by tabHeight and shortens it by
    // as much.
    const double top = safeTop + (headerView && !headerView->isHidden() ? HeaderMenu::tabHeight : 0);
    if (headerView) headerView->setFrame({0, safeTop, b.width(), HeaderMenu::tabHeight});
    if (browserCollectionView) {
        browserCollectionView->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
        // Tile sizes follow rotation and split view.
        if (auto layout = browserCollectionView->layout()) layout->invalidateLayout();
    }
}

// Builds the menu from the saved sort of the current tab, so updateUI() must set
// currentSubViewType first. The action keeps the tab it was built for, and a choice is saved under
// that tab. The leading :: is needed because this member hides the free function of the same name.
std::shared_ptr<UIMenu> MediaServerBrowserVC::sortMenu() {
    std::vector<std::shared_ptr<UIAction>> actions;
    if (currentSubViewType) {
        const auto view = *currentSubViewType;
        auto weak = weakSelf();
        for (const auto& entry : ::sortMenu(view, currentSort(view))) {
            auto item = entry.item;
            auto action = UIAction::make(localized(entry.titleKey) + entry.suffix, {}, 0, [weak, view, item](UIAction&) {
                if (auto self = weak.lock()) self->chooseSort(view, item);
            });
            action->state = entry.chosen ? UIAction::State::on : UIAction::State::off;
            actions.push_back(action);
        }
    }
    return UIMenu::make(localized("MediaServerSort.SortBy"), actions);
}

// The choice has to be saved before the reload: updateUI() rebuilds the menu from the stored sort,
// and loadPage() reads it again on its background queue rather than receiving it from here.
void MediaServerBrowserVC::chooseSort(MediaServerSubViewType view, MediaServerSortItem item) {
    auto chosen = ::chooseSort(item, currentSort(view));
    saveSort(view, chosen.item, chosen.order);
    updateUI(false);
}

// With false the current tab starts again from the first item; with true the next page is
// appended. The tab is read from the strip on each call, so a changed selection takes effect here.
void MediaServerBrowserVC::updateUI(bool isLoadMore) {
    const int index = headerMenuView ? headerMenuView->currentIndex : 0;
    if (index >= 0 && size_t(index) < subViewTypes.size()) {
        const auto view = subViewTypes[size_t(index)];
        // willDisplay() can ask several times for the same page, and its request arrives a turn
        // late. Asking again during a load would append the same items twice, and after a tab
        // change the list's length would be a wrong offset for the new tab.
        if (isLoadMore && (loading_ || currentSubViewType != view)) return;
        currentSubViewType = view;
        // The number of items held is the offset of the next page: with 120 in the list, the next
        // request starts at 120.
        const int start = isLoadMore ? int(subMediaServerItems.size()) : 0;
        navigationItem.rightBarButtonItems.clear();
        if (!sortItems(view).empty()) {
            auto sort = UIBarButtonItem::make(std::nullopt, UIImage::named("ic_media_server_sort"), sortMenu());
            navigationItem.rightBarButtonItems = {sort};
        }
        if (auto nav = navigationController()) nav->updateBar();
        loadPage(view, start);
        return;
    }
    if (people) loadPersonItems();
}

// Call on the main queue. Everything the background block needs from the browser is copied into
// locals first, because the members may change while the request runs.
void MediaServerBrowserVC::loadPage(MediaServerSubViewType view, int startIndex) {
    if (startIndex == 0) {
        // A reload replaces whatever page was still on its way.
        ++generation_;
        subMediaServerItems.clear();
        lastLoadSubItemsCount = 0;
        // The list has just been emptied, so the grid must be told at once; otherwise it would
        // keep tiles for rows that no longer exist.
        if (browserCollectionView) browserCollectionView->reloadData();
    }
    loading_ = true;
    const uint64_t generation = generation_;
    // A strong reference, unlike the menu callbacks: the browser stays alive until the answer has
    // been handled on the main queue.
    auto self = std::static_pointer_cast<MediaServerBrowserVC>(shared_from_this());
    auto parent = parentMediaServerItem;
    const bool favourites = favItemType.has_value();
    auto emby = mediaServerFileProvider;
    auto plex = plexServerFileProvider;
    const int limit = pageNum;
    DispatchQueue::global()->async([self, generation, startIndex, view, parent, favourites, emby, plex, limit] {
        auto sort = currentSort(view);
        auto group = DispatchGroup::make();
        // Shared by this block and the client's callback, which may run on another queue. It stays
        // nullopt when no request is made, and applyPage() treats that like a failed one.
        auto page = std::make_shared<std::optional<std::vector<MediaServerItem>>>();
        // The first client takes precedence. The other needs a parent item, so a favourites list
        // without one asks nothing; the group is then empty and wait() returns at once.
        if (emby) {
            group->enter();
            emby->getLibraryItems(parent, favourites ? std::optional(true) : std::nullopt, view, startIndex, limit, sort,
                                  [group, page](std::optional<std::vector<MediaServerItem>> items, std::optional<NSError>) {
                                      *page = std::move(items);
                                      group->leave();
                                  });
        } else if (plex && parent) {
            auto choice = sortChoice(sort);
            group->enter();
            plex->getSectionItems(*parent, view, startIndex, limit, choice.item, choice.order,
                                  [group, page](std::optional<std::vector<MediaServerItem>> items) {
                                      *page = std::move(items);
                                      group->leave();
                                  });
        }
        // Blocks this background thread, not the main queue, until the callback leaves the group.
        // The client must call back exactly once: with no call the wait does not end, and a second
        // call would leave a group that was not entered.
        group->wait();
        DispatchQueue::main()->async([self, generation, startIndex, page] { self->applyPage(generation, startIndex, *page); });
    });
}

void MediaServerBrowserVC::applyPage(uint64_t generation, int startIndex,
                                     std::optional<std::vector<MediaServerItem>> page) {
    // This returns before loading_ is touched, because the flag now belongs to the newer load.
    // Clearing it here would let a next page start while the reload is still running.
    if (generation != generation_) return; // for a tab or sort replaced meanwhile
    loading_ = false;
    if (page && !page->empty()) {
        // Taken before the move below, which leaves the vector without its items.
        lastLoadSubItemsCount = int(page->size());
        if (startIndex == 0) subMediaServerItems = std::move(*page);
        else subMediaServerItems.insert(subMediaServerItems.end(), page->begin(), page->end());
    } else {
        // A failed and an empty page are treated alike: items already shown stay, and the count of
        // 0 stops willDisplay() from asking again until a reload.
        lastLoadSubItemsCount = 0;
    }
    endLoading();
}

// Callers clear loading_ first, since the empty state's title is blank while it is set. The views
// are checked because a load can end without a refresh control ever having been made.
void MediaServerBrowserVC::endLoading() {
    if (dataLoadingView) dataLoadingView->hide();
    if (refreshControl_) refreshControl_->endRefreshing();
    if (emptyState_) emptyState_->reload();
    if (browserCollectionView) browserCollectionView->reloadData();
}

// Needs people to be set, as it is dereferenced unchecked; updateUI() tests it. The steps match
// loadPage(), but there is no offset, limit or sort.
void MediaServerBrowserVC::loadPersonItems() {
    subMediaServerItems.clear();
    ++generation_;
    loading_ = true;
    const uint64_t generation = generation_;
    auto self = std::static_pointer_cast<MediaServerBrowserVC>(shared_from_this());
    auto person = *people;
    auto emby = mediaServerFileProvider;
    auto plex = plexServerFileProvider;
    auto section = plexSectionId;
    DispatchQueue::global()->async([self, generation, person, emby, plex, section] {
        auto group = DispatchGroup::make();
        auto found = std::make_shared<std::optional<std::vector<MediaServerItem>>>();
        if (emby) {
            group->enter();
            emby->getPersonItems(person.id, [group, found](std::optional<std::vector<MediaServerItem>> items,
                                                           std::optional<NSError>) {
                *found = std::move(items);
                group->leave();
            });
        } else if (plex && section) {
            group->enter();
            plex->getPersonItems(*section, person, [group, found](std::optional<std::vector<MediaServerItem>> items) {
                *found = std::move(items);
                group->leave();
            });
        }
        group->wait();
        DispatchQueue::main()->async([self, generation, found] {
            if (generation != self->generation_) return;
            self->loading_ = false;
            // The list was emptied at the start, so a failed or empty answer needs no further
            // clearing.
            if (*found && !(*found)->empty()) self->subMediaServerItems = **found;
            self->lastLoadSubItemsCount = 0; // a person's works come whole
            self->endLoading();
        });
    });
}

int MediaServerBrowserVC::numberOfItemsInSection(UICollectionView&, int) { return int(subMediaServerItems.size()); }

std::shared_ptr<UICollectionViewCell> MediaServerBrowserVC::cellForItemAt(UICollectionView& collection,
                                                                          const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
    if (!cell) return collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath);
    const bool hasItem = indexPath.item >= 0 && size_t(indexPath.item) < subMediaServerItems.size();
    // A row outside the list gets a tile configured with no item rather than an access past the
    // end of the array.
    cell->configure(hasItem ? std::optional(subMediaServerItems[size_t(indexPath.item)]) : std::nullopt);
    if (auto fav = cell->favImgView.lock())
        fav->setHidden(!(hasItem && subMediaServerItems[size_t(indexPath.item)].isFavorite == true));
    // Tiles are reused, so the interaction is attached once per picture; without the test each
    // reuse would add another. It need not know its row, because the menu handler works that out
    // from the touched point.
    if (auto background = cell->backgroundImgView.lock(); background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(background);
    return cell;
}

std::optional<CGSize> MediaServerBrowserVC::sizeForItemAt(UICollectionView& collection, UICollectionViewFlowLayout&,
                                                          const IndexPath&) {
    return posterGridItemSize(collection);
}

// Asks for more when the last tile appears and the last page was full. If the library ends exactly
// on a full page, one more request returns nothing, sets the count to 0 and ends the paging.
// loadPage() requests pageNum items while this compares with kPageSize, so the two must agree for
// paging to continue.
void MediaServerBrowserVC::willDisplay(UICollectionView&, UICollectionViewCell&, const IndexPath& indexPath) {
    if (indexPath.item == int(subMediaServerItems.size()) - 1 && lastLoadSubItemsCount == kPageSize) {
        auto weak = weakSelf();
        // Not inside the grid's layout pass: the next page starts on the next main-queue turn.
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->updateUI(true);
        });
    }
}

void MediaServerBrowserVC::headerMenu(HeaderMenu& menu, const IndexPath& indexPath) {
    // Comes first because updateUI() takes the tab from the strip's current index.
    menu.selectItem(indexPath);
    updateUI(false);
}

void MediaServerBrowserVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    if (indexPath.item < 0 || size_t(indexPath.item) >= subMediaServerItems.size()) return;
    openItem(subMediaServerItems[size_t(indexPath.item)]);
}

// Creates a browser for a container or a person and sets its inputs before it is pushed, since
// viewDidLoad() reads them. Returns null when the storyboard or the expected class is not there.
// Every item that is not browsable, or has no type, is taken for a person, so callers must sort
// out films and episodes beforehand, as openItem() does.
std::shared_ptr<MediaServerBrowserVC> MediaServerBrowserVC::opening(const MediaServerItem& item,
                                                                    const MediaServerClients& clients) {
    auto board = UIStoryboard::named("MediaServer");
    auto browser = board ? std::dynamic_pointer_cast<MediaServerBrowserVC>(board->instantiateViewController(className))
                         : nullptr;
    if (!browser) return nullptr;
    browser->mediaServerFileProvider = clients.emby;
    browser->plexServerFileProvider = clients.plex;
    browser->mediaServerType = clients.kind;
    if (item.type && isBrowsable(*item.type)) {
        browser->parentMediaServerItem = item;
    } else {
        MediaServerPeople person;
        person.id = item.id;
        person.name = item.name;
        // Actor and Director are people kinds by name; a plain Person has none.
        if (item.type) person.type = MediaServerPeopleTypeFromRawValue(rawValue(*item.type));
        browser->people = person;
        // loadPersonItems() needs this section to ask the Plex client for the person's works.
        browser->plexSectionId = item.librarySectionID;
    }
    browser->hidesBottomBarWhenPushed = true;
    return browser;
}

// Containers open in another browser, all else on a detail page. Without a navigation controller
// or storyboard the tap does nothing.
void MediaServerBrowserVC::openItem(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto nav = navigationController();
    if (!board || !nav) return;
    if (item.type && isBrowsable(*item.type)) {
        if (auto browser = opening(item, clients())) nav->pushViewController(browser, true);
        return;
    }
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(board->instantiateViewController("MediaServerItemDetailVC"));
    if (!detail) return;
    detail->mediaServerFileProvider = mediaServerFileProvider;
    detail->plexServerFileProvider = plexServerFileProvider;
    detail->mediaServerItem = item;
    detail->mediaServerType = mediaServerType;
    auto weak = weakSelf();
    const std::string id = item.id;
    // The detail page reports what kind of change was made, not the new values, so detailChanged()
    // fetches the item again. Keeping the id instead of a row lets the list change in the
    // meantime.
    detail->stateChanged = [weak, id](MediaServerDetailStateChangedType change) {
        if (auto self = weak.lock()) self->detailChanged(id, change == MediaServerDetailStateChangedType::favorite);
    };
    detail->hidesBottomBarWhenPushed = true;
    nav->setNavigationBarHidden(true, true);
    if (parentMediaServerItem || people || favItemType) {
        nav->pushViewController(detail, true);
        return;
    }
    // A ready-made list (a season's episodes from a detail page): the new page replaces both.
    auto stack = nav->viewControllers();
    // With a stack of root, detail and this list, the size goes from 3 to 1 and the new page is
    // added, giving root and new detail. With fewer than two controllers, the new page becomes the
    // whole stack.
    stack.resize(stack.size() >= 2 ? stack.size() - 2 : 0);
    stack.push_back(detail);
    nav->setViewControllers(stack, true);
}

// Brings one tile up to date after a change on its detail page, without reloading the list or
// losing the scroll position. If the item cannot be fetched, the tile stays as it was.
void MediaServerBrowserVC::detailChanged(const std::string& itemId, bool favouriteChange) {
    auto weak = weakSelf();
    const bool listsFavourites = favItemType.has_value();
    auto apply = [weak, itemId, favouriteChange, listsFavourites](std::optional<MediaServerItem> fresh) {
        if (!fresh) return;
        // The client may answer on another queue, while the list and grid belong to the main
        // queue. No generation check is needed, because the item is looked up by id in whichever
        // list is present by then.
        DispatchQueue::main()->async([weak, itemId, favouriteChange, listsFavourites, fresh] {
            auto self = weak.lock();
            if (!self || !self->browserCollectionView) return;
            auto& items = self->subMediaServerItems;
            // The item with that id, wherever it is now; nothing when it has gone.
            auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == itemId; });
            if (it == items.end()) return;
            // Worked out before the erase, which invalidates the iterator.
            const int row = int(it - items.begin());
            // isFavorite is optional, and a missing value does not equal false: the tile is
            // removed when the server clearly says the item is no longer a favourite, and
            // otherwise just refreshed.
            if (favouriteChange && listsFavourites && fresh->isFavorite == false) {
                self->browserCollectionView->performBatchUpdates([&] {
                    items.erase(it);
                    self->browserCollectionView->deleteItems({IndexPath(row, 0)});
                });
                return;
            }
            *it = *fresh;
            self->browserCollectionView->reloadItems({IndexPath(row, 0)});
        });
    };
    if (mediaServerFileProvider)
        mediaServerFileProvider->getItem(itemId, [apply](std::optional<MediaServerItem> item, std::optional<NSError>) {
            apply(std::move(item));
        });
    else if (plexServerFileProvider)
        plexServerFileProvider->getItemMetadata(itemId, [apply](std::optional<MediaServerItem> item) { apply(std::move(item)); });
}

// The point arrives in the coordinates of the touched picture and is converted to the grid's to
// find the row. Returning null shows no menu, as for a point between tiles or a row past the end.
std::shared_ptr<UIContextMenuConfiguration> MediaServerBrowserVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!browserCollectionView || !interaction.view()) return nullptr;
    auto indexPath = browserCollectionView->indexPathForItem(interaction.view()->convert(location, browserCollectionView.get()));
    if (!indexPath || indexPath->item < 0 || size_t(indexPath->item) >= subMediaServerItems.size()) return nullptr;
    // Copied because the menu is built later, when the list may have changed; the row goes along
    // as a hint that locate() verifies.
    const auto item = subMediaServerItems[size_t(indexPath->item)];
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto self = weak.lock();
                                                return self ? self->itemMenu(item, at) : nullptr;
                                            });
}
