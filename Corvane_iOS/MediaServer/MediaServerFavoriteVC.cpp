/*
 * Turns one server's favourites into rows of a collection view and keeps those rows right while
 * loads, server changes and menu edits overlap. setupNavigationBar builds the client for
 * mediaServer and has to run before reloadFavorites, which passes that client through
 * loadFavorites to apply, where the rows are replaced. The collection view callbacks read
 * mediaServerItemSectionList, and menu actions edit it in place after looking the item up again by
 * kind and id. Each new load raises latestRun_ and cancels the previous LoadRequests, so older
 * answers are counted but not shown.
 */
#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"

#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerListItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/MediaServerSwitchMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <mutex>

namespace {

using T = MediaServerItemType;

// Pairs the type asked for with the localization key that names it in the row title. loadFavorites
// walks the table and numbers rows by position, so a new entry brings its own request and row, and
// moving an entry moves its row.
struct FavoriteKind {
    T type;
    const char* titleKey;
};
// Requested and shown in this order; a row's sequence is its place here, from 1.
constexpr FavoriteKind kFavoriteKinds[] = {
    {T::Series, "MediaServer.UI.Series"}, {T::Episode, "MediaServer.UI.Episode"}, {T::Movie, "MediaServer.UI.Movie"},
    {T::Video, "MediaServer.UI.Video"},   {T::BoxSet, "MediaServer.UI.BoxSet"},   {T::Playlist, "MediaServer.UI.Playlist"},
};

// Fills the first %@ of a localized format: "Favourite %@" with "Movies" gives "Favourite Movies".
// A format without the mark comes back unchanged, and a second %@ would stay in the text.
std::string withArgument(std::string format, const std::string& argument) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

} // namespace

// The queue is concurrent, so a new load can send its requests while an earlier one is still at
// work. The loading view may be null if the nib yields nothing, which is why its users test it
// first.
MediaServerFavoriteVC::MediaServerFavoriteVC()
    : getFavMediaServerDataQueue(DispatchQueue::make("com.lumora.getFavMediaServerData",
                                                     DispatchQueue::Attributes::concurrent, DispatchQoS::defaultQoS)),
      dataLoadingView(loadFromNib<CXDataLoadingView>()) {}

// The screen must already be owned by a shared_ptr, so this can't be called from the constructor.
// Callbacks keep the weak pointer and lock it when they run, so a pending request or stored
// closure doesn't hold a closed screen in memory.
std::weak_ptr<MediaServerFavoriteVC> MediaServerFavoriteVC::weakSelf() {
    return std::static_pointer_cast<MediaServerFavoriteVC>(shared_from_this());
}

void MediaServerFavoriteVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    if (dataLoadingView) dataLoadingView->show(view());
    setupCollectionView();
    // Has to come before updateUI: it creates the client the load needs, and it also raises the
    // run number and cancels the current load, so a load started earlier would be thrown away.
    setupNavigationBar();
    updateUI();
    hasLoad = true;
}

void MediaServerFavoriteVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // On first display this replaces the load viewDidLoad has just started. Counting from zero,
    // setupNavigationBar takes run 1, updateUI run 2 and this call run 3, so only run 3 may fill
    // the rows.
    reloadFavorites();
}

void MediaServerFavoriteVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Stops the spinner only. The load goes on and may still update the rows while the screen is
    // hidden.
    refreshControl()->endRefreshing();
}

void MediaServerFavoriteVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!favoriteCollectionView) return;
    const CGRect b = view()->bounds();
    // The list starts below the safe area's top but reaches the bottom edge of the view. With
    // bounds 800 high and a top of 90 it gets y 90 and height 710; the clamps keep both values
    // from going negative.
    const double top = std::max(0.0, view()->safeAreaFrame().minY());
    favoriteCollectionView->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
    // Poster widths follow the window, the screen and the orientation.
    if (auto layout = favoriteCollectionView->layout()) layout->invalidateLayout();
}

// Created on first use, because the target needs weakSelf and so a shared owner. The screen owns
// the control, so a strong capture in the target would form a cycle and neither would be freed.
const std::shared_ptr<UIRefreshControl>& MediaServerFavoriteVC::refreshControl() {
    if (!refreshControl_) {
        refreshControl_ = UIRefreshControl::make();
        refreshControl_->setTintColor(UIColor::named("AccentColor"));
        auto weak = weakSelf();
        refreshControl_->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->updateUI();
        }, UIControlEvents::valueChanged);
    }
    return refreshControl_;
}

void MediaServerFavoriteVC::setupCollectionView() {
    registerMediaServerItemCellNibs();
    registerHomeViewInterfaceFiles();
    // Starts with a plain flow layout, as the view needs one to be constructed; the compositional
    // layout replaces it below once cells, header and data source are in place.
    favoriteCollectionView =
        std::make_shared<UICollectionView>(view()->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    favoriteCollectionView->accessibilityIdentifier = "mediaserver.favorites";
    favoriteCollectionView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    favoriteCollectionView->setBackgroundColor(UIColor::clear());
    view()->addSubview(favoriteCollectionView);
    favoriteCollectionView->addSubview(refreshControl());
    auto me = std::static_pointer_cast<MediaServerFavoriteVC>(shared_from_this());
    favoriteCollectionView->dataSource = me;
    favoriteCollectionView->delegate = me;
    // The plain cell is the fallback of cellForItemAt for when the poster cell can't be dequeued
    // as its expected class.
    favoriteCollectionView->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
    favoriteCollectionView->registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
    favoriteCollectionView->registerNib(MediaServerItemHorizontalCell::className,
                                        MediaServerItemHorizontalCell::className);
    favoriteCollectionView->registerSupplementaryNib(HomeMediaHeaderView::className,
                                                     UICollectionElementKindSectionHeader, HomeMediaHeaderView::className);
    auto weak = weakSelf();
    // The layout belongs to the collection view, which belongs to this screen, so the section
    // provider captures weakly to avoid a cycle. Once the screen is gone it returns no section.
    favoriteCollectionView->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>([weak](int section) {
        auto self = weak.lock();
        return self ? self->sectionLayout(section) : nullptr;
    }));
    emptyState_ = EmptyStateView::make();
    emptyState_->allowsScroll = true; // pull to refresh works on an empty list
    emptyState_->setSpacing(8);
    emptyState_->setVerticalOffset(-36);
    emptyState_->configure = [](EmptyStateView& v) {
        v.titleLabel()->setText(localized("Home.Title.Corvane.Media.Empty"));
        v.titleLabel()->setFont(UIFont::boldSystemFont(16));
        v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    };
}

void MediaServerFavoriteVC::setupNavigationBar() {
    // Whatever a load still running finds belongs to the list being left.
    ++latestRun_;
    // Cancelling spares the network work; raising the run number is what makes a late result
    // harmless. Both are needed, since an answer may already be on its way to the main queue when
    // the cancel is made.
    cancelLoad();
    mediaServerItemSectionList.clear();
    if (favoriteCollectionView) {
        favoriteCollectionView->reloadData();
        // Without this the emptied list would claim that there are no favourites while the new
        // server hasn't been asked yet. reloadUI puts the view back when a load has finished.
        favoriteCollectionView->setEmptyStateView(nullptr);
    }
    emptyStateInstalled_ = false;

    auto weak = weakSelf();
    auto search = UIBarButtonItem::make(std::nullopt, UIImage::systemImage("magnifyingglass"), nullptr);
    search->action = [weak] {
        if (auto self = weak.lock()) self->searchMediaAction();
    };
    navigationItem.leftBarButtonItems = {search};
    setServerMenuButton();
    // With no server chosen the bar still offers search and the server menu, so one can be picked.
    if (!mediaServer) return;
    mediaServerFileProvider = nullptr;
    // The cast gives null when the server's provider is of another kind. loadFavorites treats a
    // null client as an empty result, so the screen ends in its empty state instead of waiting.
    mediaServerFileProvider = std::dynamic_pointer_cast<MediaServerFileProvider>(mediaServer->makeFileProvider());
    // The name is user text and may mix writing directions; isolating it keeps it from reordering
    // the text around it.
    navigationItem.title = ControlCharacters::bidiIsolated(mediaServer->name);
    title = navigationItem.title;
    if (auto nav = navigationController()) nav->updateBar();
}

// Builds the menu anew each time, because the current server's id is passed in when the menu is
// made. It has to be called again whenever mediaServer changes, or the menu would go on using the
// previous id.
void MediaServerFavoriteVC::setServerMenuButton() {
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_tabbar_mediaserver_unselected"), serverMenu())};
    if (auto nav = navigationController()) nav->updateBar();
}

std::shared_ptr<UIMenu> MediaServerFavoriteVC::serverMenu() {
    auto weak = weakSelf();
    return makeMediaServerSwitchMenu(
        mediaServer ? std::optional(mediaServer->id) : std::nullopt,
        [weak](const MediaServer& server) {
            if (auto self = weak.lock()) self->switchServer(server);
        },
        view()->traitCollection().displayScale);
}

void MediaServerFavoriteVC::switchServer(const MediaServer& server) {
    // The change goes through the tab bar, which is what sets mediaServer here. The menu is
    // rebuilt only afterwards, so that it reads the new id.
    if (auto tabs = tabBarVC.lock()) tabs->setMediaServer(server);
    setServerMenuButton();
}

// Presented over the tabs, not pushed: the search is not the server's own here (it stays out of
// `inMediaServer`).
void MediaServerFavoriteVC::searchMediaAction() {
    auto board = UIStoryboard::named("MediaServer");
    auto nav = std::dynamic_pointer_cast<MediaServerCombinedSearchNC>(
        board ? board->instantiateViewController(MediaServerCombinedSearchNC::className) : nullptr);
    if (!nav) return;
    if (auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(nav->topViewController())) {
        auto servers = LocalDBManager::shared().listAllMediaServers();
        // A failed database read doesn't stop the search from opening; its server list is just
        // left as it was created.
        if (servers.ok()) search->mediaServers = *servers;
    }
    nav->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    present(nav, true);
}

// Starts a load and returns at once. Calling it again while one is running is fine: the earlier
// load is cancelled and its number no longer matches, so the last call decides what is shown.
void MediaServerFavoriteVC::reloadFavorites() {
    // The client and the run's number are taken here, on the main queue, where a server change
    // replaces them.
    const uint64_t run = ++latestRun_;
    cancelLoad();
    // Shared between this screen, which may cancel it, and the queued block, which fills it. If
    // the cancel comes before the block has even started, each task it sends later is cancelled as
    // it is added.
    auto requests = latestLoad_ = std::make_shared<LoadRequests>();
    auto client = mediaServerFileProvider;
    auto weak = weakSelf();
    getFavMediaServerDataQueue->async([weak, client, run, requests] {
        if (auto self = weak.lock()) self->loadFavorites(client, run, requests);
    });
}

void MediaServerFavoriteVC::cancelLoad() {
    if (latestLoad_) latestLoad_->cancel();
    // Dropping the pointer leaves the object alive for a loadFavorites call still using it, which
    // can then find it cancelled.
    latestLoad_ = nullptr;
}

// Called on the data queue while cancel may run on the main queue. The flag test and the push
// share one lock, so a task is either stored before the cancel collects the list or sees the flag
// and is cancelled here. Null tasks are ignored.
void MediaServerFavoriteVC::LoadRequests::add(std::shared_ptr<URLSessionDataTask> task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) return tasks_.push_back(std::move(task));
    }
    task->cancel(); // sent after its load was superseded
}

void MediaServerFavoriteVC::LoadRequests::cancel() {
    std::vector<std::shared_ptr<URLSessionDataTask>> sent;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // Takes the tasks out under the lock and cancels them after releasing it, so no outside
        // code runs while the mutex is held. A second call finds an empty list and does nothing.
        sent.swap(tasks_);
    }
    // A cancelled listing ends its call with an error, so the load still ends (and is dropped).
    for (auto& task : sent) task->cancel();
}

// Runs on the data queue and touches no rows. It works with the client and run it was given, not
// with the members, which the main queue may replace meanwhile.
void MediaServerFavoriteVC::loadFavorites(std::shared_ptr<MediaServerFileProvider> client, uint64_t run,
                                          std::shared_ptr<LoadRequests> requests) {
    auto weak = weakSelf();
    if (!client) {
        // Nothing to ask: the load ends at once, with the empty state.
        DispatchQueue::main()->async([weak, run] {
            if (auto self = weak.lock()) self->apply({}, run);
        });
        return;
    }
    // Shared by the request callbacks, which may finish on different threads and in any order. A
    // kind that fails or has no favourites adds nothing, so it gets no row.
    auto found = ThreadSafeArray<MediaServerItemSection>::make();
    auto group = DispatchGroup::make();
    int64_t sequence = 0;
    for (const auto& kind : kFavoriteKinds) {
        // Entered before the request is sent, so that an answer arriving at once can't leave a
        // group it hasn't entered.
        group->enter();
        // Each callback gets its own copy of this section with the position already set: Series
        // has 1, Episode 2, Movie 3. The kind is stored in the row as well, where view-all and
        // locate read it later.
        MediaServerItemSection section{MediaServerDisplayType::FavItem,
                                       withArgument(localized("MediaServer.UI.FavItems"), localized(kind.titleKey)),
                                       {}, std::nullopt, kind.type, ++sequence};
        requests->add(client->getFavoriteItems(
            kind.type, [found, group, section](std::optional<std::vector<MediaServerItem>> items,
                                               std::optional<NSError>) mutable {
                if (items && !items->empty()) {
                    section.items = std::move(*items);
                    found->append(std::move(section));
                }
                // Reached on success, on error and on an empty answer alike. A path that skipped
                // it would keep the group from finishing, and the loading view and spinner would
                // stay.
                group->leave();
            }));
    }
    // Set up after the loop, when all kinds have entered the group; earlier, it could fire between
    // two requests and show part of the list.
    group->notify(getFavMediaServerDataQueue, [weak, found, run] {
        // Restores table order from arrival order. If Movie (3) answers before Series (1) and
        // Episode fails, the rows become Series, Movie.
        auto sections = found->sorted([](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        DispatchQueue::main()->async([weak, sections = std::move(sections), run]() mutable {
            if (auto self = weak.lock()) self->apply(std::move(sections), run);
        });
    });
}

void MediaServerFavoriteVC::apply(std::vector<MediaServerItemSection> sections, uint64_t run) {
    // Counted before the stale check, so cancelled and outdated loads are included as well.
    ++endedLoads_;
    // A run matches only if no reload or server change came after it. With latestRun_ at 5, a late
    // run 4 leaves the rows, the loading view and the spinner to run 5.
    if (run != latestRun_) return;
    mediaServerItemSectionList = std::move(sections);
    reloadUI();
}

void MediaServerFavoriteVC::reloadUI() {
    if (dataLoadingView) dataLoadingView->hide();
    refreshControl()->endRefreshing();
    if (!favoriteCollectionView) return;
    // Installed by the first finished load rather than in setupCollectionView, so the empty
    // message can't appear behind the loading view before there is a result.
    if (!emptyStateInstalled_ && emptyState_) {
        favoriteCollectionView->setEmptyStateView(emptyState_);
        emptyStateInstalled_ = true;
    }
    if (emptyState_) emptyState_->reload();
    favoriteCollectionView->reloadData();
    if (auto layout = favoriteCollectionView->layout()) layout->invalidateLayout();
}

// Sizes posters as a fraction of the list's width. The section index is ignored, as all kinds use
// the same layout.
std::shared_ptr<NSCollectionLayoutSection> MediaServerFavoriteVC::sectionLayout(int) {
    double share = 1;
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    if (pad)
        if (auto window = KitFoundation::mainWindow()) {
            // An iPad window may cover just part of the screen. Its share of the screen's width is
            // divided out below, so posters keep about the same size in a narrow window instead of
            // shrinking with it.
            const double screen = UIScreen::main()->bounds().width();
            if (screen > 0) share = window->frame().width() / screen;
        }
    const auto orientation = CXUtils::currentDeviceOrientation();
    // Any orientation other than the two landscape ones, such as face up or unknown, counts as
    // portrait.
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    const double columns = pad ? (landscape ? 10 : 8) : 4;
    // A full-screen iPad in portrait gives 1 / (1 * 8) = 0.125. In a half-width window the share
    // is 0.5, so the result is 0.25 of half the width, the same size on screen. The lower bound
    // avoids dividing by zero.
    const double width = 1 / (std::max(share, 1e-3) * columns);
    auto item = NSCollectionLayoutItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::fractionalHeight(1)});
    // The height is also taken from the width, which fixes the shape at 6 to 11 whatever the row's
    // height: a width of 0.25 on a phone gives a height of about 0.458.
    auto group = NSCollectionLayoutGroup::horizontal(
        {NSCollectionLayoutDimension::fractionalWidth(width), NSCollectionLayoutDimension::fractionalWidth(width * 11.0 / 6)},
        {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    section->interGroupSpacing = 12;
    section->contentInsets = {0, 16, 8, 16};
    section->boundarySupplementaryItems = {NSCollectionLayoutBoundarySupplementaryItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(40)},
        UICollectionElementKindSectionHeader, NSRectAlignment::topLeading)};
    return section;
}

int MediaServerFavoriteVC::numberOfSections(UICollectionView&) { return int(mediaServerItemSectionList.size()); }

// Checks the range since a layout pass may ask for a section that a reload has just removed; the
// answer is then 0.
int MediaServerFavoriteVC::numberOfItemsInSection(UICollectionView&, int section) {
    if (section < 0 || size_t(section) >= mediaServerItemSectionList.size()) return 0;
    return int(mediaServerItemSectionList[size_t(section)].items.size());
}

std::shared_ptr<UICollectionViewCell> MediaServerFavoriteVC::cellForItemAt(UICollectionView& collection,
                                                                           const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
    if (!cell) return collection.dequeueReusableCell("default", indexPath);
    // A cell must be returned even for an index path the list no longer covers. The item then
    // stays empty, and configure gets no item rather than an out-of-range read.
    std::optional<MediaServerItem> item;
    if (indexPath.section >= 0 && size_t(indexPath.section) < mediaServerItemSectionList.size()) {
        const auto& items = mediaServerItemSectionList[size_t(indexPath.section)].items;
        if (indexPath.item >= 0 && size_t(indexPath.item) < items.size()) item = items[size_t(indexPath.item)];
    }
    cell->configure(item);
    // A reused tile already carries the interaction.
    if (auto background = cell->backgroundImgView.lock();
        background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(background);
    return cell;
}

std::shared_ptr<UICollectionReusableView> MediaServerFavoriteVC::viewForSupplementaryElementOfKind(
    UICollectionView& collection, const std::string& kind, const IndexPath& indexPath) {
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        collection.dequeueReusableSupplementaryView(kind, HomeMediaHeaderView::className, indexPath));
    if (!header) return nullptr;
    // Headers are reused, so the action of the row shown before is cleared first. Otherwise an
    // early return could leave a button that opens another kind.
    header->viewAllAction = nullptr;
    if (indexPath.section < 0 || size_t(indexPath.section) >= mediaServerItemSectionList.size()) return header;
    // Copied, because the action below may be tapped after a load has replaced the list.
    const auto section = mediaServerItemSectionList[size_t(indexPath.section)];
    if (auto name = header->nameLabel.lock()) name->setText(section.title);
    if (auto all = header->viewAllBtn.lock()) all->setHidden(false);
    auto weak = weakSelf();
    header->viewAllAction = [weak, section] {
        if (auto self = weak.lock()) self->showAllFavorites(section);
    };
    header->setNeedsLayout();
    return header;
}

// Opens the browser on one kind of favourite, using the same client as this screen. A section
// without a kind gives it nothing to list, so the tap is ignored.
void MediaServerFavoriteVC::showAllFavorites(const MediaServerItemSection& section) {
    if (!section.favItemType) return;
    auto board = UIStoryboard::named("MediaServer");
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        board ? board->instantiateViewController(MediaServerBrowserVC::className) : nullptr);
    auto nav = navigationController();
    if (!browser || !nav) return;
    browser->mediaServerFileProvider = mediaServerFileProvider;
    browser->favItemType = section.favItemType;
    browser->mediaServerType = mediaServer ? mediaServer->type : MediaServerType::Emby;
    browser->hidesBottomBarWhenPushed = true;
    nav->pushViewController(browser, true);
}

void MediaServerFavoriteVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    if (indexPath.section < 0 || size_t(indexPath.section) >= mediaServerItemSectionList.size()) return;
    const auto& items = mediaServerItemSectionList[size_t(indexPath.section)].items;
    if (indexPath.item < 0 || size_t(indexPath.item) >= items.size()) return;
    // Copied before navigating, so the item stays valid if the rows change meanwhile. Browsable
    // types open as a list of their contents; others, including items with no type, open the
    // detail screen.
    const auto item = items[size_t(indexPath.item)];
    if (item.type && isBrowsable(*item.type)) openBrowser(item);
    else openDetail(item);
}

void MediaServerFavoriteVC::openBrowser(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        board ? board->instantiateViewController(MediaServerBrowserVC::className) : nullptr);
    auto nav = navigationController();
    if (!browser || !nav) return;
    browser->mediaServerFileProvider = mediaServerFileProvider;
    // This screen has no Plex client, so the browser works through the other one alone.
    browser->plexServerFileProvider = nullptr;
    browser->mediaServerType = mediaServer ? mediaServer->type : MediaServerType::Emby;
    browser->parentMediaServerItem = item;
    browser->hidesBottomBarWhenPushed = true;
    nav->pushViewController(browser, true);
}

void MediaServerFavoriteVC::openDetail(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        board ? board->instantiateViewController("MediaServerItemDetailVC") : nullptr);
    auto nav = navigationController();
    if (!detail || !nav) return;
    detail->mediaServerFileProvider = mediaServerFileProvider;
    detail->plexServerFileProvider = nullptr;
    detail->mediaServerItem = item;
    detail->mediaServerType = mediaServer ? mediaServer->type : MediaServerType::Emby;
    auto weak = weakSelf();
    // A change made on the detail screen, such as removing the favourite, can alter which rows
    // exist, so everything is loaded again rather than one tile patched.
    detail->stateChanged = [weak](MediaServerDetailStateChangedType) {
        if (auto self = weak.lock()) self->reloadFavorites();
    };
    detail->hidesBottomBarWhenPushed = true;
    // The detail screen is shown without the bar; viewWillAppear brings it back on return.
    nav->setNavigationBarHidden(true, true);
    nav->pushViewController(detail, true);
}

std::shared_ptr<UIContextMenuConfiguration> MediaServerFavoriteVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!favoriteCollectionView || !interaction.view()) return nullptr;
    // The press is reported in the poster image's coordinates, while indexPathForItem expects the
    // collection view's, scroll offset included.
    const CGPoint point = interaction.view()->convert(location, favoriteCollectionView.get());
    auto indexPath = favoriteCollectionView->indexPathForItem(point);
    if (!indexPath || indexPath->section < 0 || size_t(indexPath->section) >= mediaServerItemSectionList.size())
        return nullptr;
    const auto& items = mediaServerItemSectionList[size_t(indexPath->section)].items;
    if (indexPath->item < 0 || size_t(indexPath->item) >= items.size()) return nullptr;
    // The menu is built later, from this copy, so a reload in between can't change which item it
    // acts on.
    const auto item = items[size_t(indexPath->item)];
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto self = weak.lock();
                                                return self ? self->makeItemContextMenu(item, at) : nullptr;
                                            });
}

MediaServerClients MediaServerFavoriteVC::clients() const {
    return {mediaServerFileProvider, nullptr, mediaServer ? mediaServer->type : MediaServerType::Emby};
}

// Gives the shared list menu its callbacks into this screen. They carry an id and a kind instead
// of an index path, because the server's answer may come after a reload has moved the tile.
std::shared_ptr<UIMenu> MediaServerFavoriteVC::makeItemContextMenu(const MediaServerItem& item,
                                                                   const IndexPath& indexPath) {
    auto weak = weakSelf();
    // The kind's row the item sits in now; the edits look for it there later.
    std::optional<MediaServerItemType> kind;
    if (indexPath.section >= 0 && size_t(indexPath.section) < mediaServerItemSectionList.size())
        kind = mediaServerItemSectionList[size_t(indexPath.section)].favItemType;
    MediaServerListMenuHost host;
    host.screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    host.clients = clients();
    host.favouritesList = true;
    // Edits the stored item first and then reloads its tile, so cellForItemAt draws the new state.
    // If the item is gone by now, nothing happens.
    host.changeItem = [weak, kind](const std::string& id, const std::function<void(MediaServerItem&)>& change) {
        auto self = weak.lock();
        if (!self) return;
        auto path = self->locate(id, kind);
        if (!path) return;
        change(self->mediaServerItemSectionList[size_t(path->section)].items[size_t(path->item)]);
        if (self->favoriteCollectionView) self->favoriteCollectionView->reloadItems({*path});
    };
    // An unfavoured item leaves its row, which stays, even empty, until the next load.
    host.removeItem = [weak, kind](const std::string& id) {
        if (auto self = weak.lock()) self->removeTile(id, kind, false);
    };
    host.deletedItem = [weak, kind](const std::string& id) {
        // A deleted item triggers a fresh load once the removal has been animated, unlike an
        // unfavoured one.
        if (auto self = weak.lock()) self->removeTile(id, kind, true);
    };
    host.selectVersionToDownload = [weak](const MediaServerItem& full) {
        if (auto self = weak.lock()) self->selectVersionToDownload(full);
    };
    return makeListItemMenu(item, std::move(host));
}

// The kind matters because ids are compared within matching rows only. IndexPath takes the item
// before the section: the third item of the first row is IndexPath(2, 0).
std::optional<IndexPath> MediaServerFavoriteVC::locate(const std::string& itemId,
                                                       const std::optional<MediaServerItemType>& kind) const {
    // A reload in between may have moved it: the same kind's row, by id, or nothing.
    for (size_t s = 0; s < mediaServerItemSectionList.size(); ++s) {
        if (mediaServerItemSectionList[s].favItemType != kind) continue;
        const auto& items = mediaServerItemSectionList[s].items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == itemId) return IndexPath(int(i), int(s));
    }
    return std::nullopt;
}

void MediaServerFavoriteVC::removeTile(const std::string& itemId, std::optional<MediaServerItemType> kind,
                                       bool reloadAfter) {
    auto path = locate(itemId, kind);
    if (!path || !favoriteCollectionView) return;
    auto weak = weakSelf();
    // The model and the view must change inside the same batch. UIKit compares counts before and
    // after: a row of 5 with one tile deleted has to report 4, or it raises an exception. The
    // block borrows path by reference, so it has to run before this method returns.
    favoriteCollectionView->performBatchUpdates(
        [&] {
            auto& items = mediaServerItemSectionList[size_t(path->section)].items;
            items.erase(items.begin() + path->item);
            favoriteCollectionView->deleteItems({*path});
        },
        [weak, reloadAfter](bool) {
            if (!reloadAfter) return;
            if (auto self = weak.lock()) self->reloadFavorites();
        });
}

void MediaServerFavoriteVC::selectVersionToDownload(const MediaServerItem& item) {
    MediaServerItemDownload::versionSheet(item, *this);
}

void registerMediaServerFavoriteScreen() {
    static std::once_flag once;
    // Repeated or simultaneous calls register the screen once. The factory uses make_shared
    // because the screen relies on shared_from_this.
    std::call_once(once, [] {
        UIStoryboard::registerViewController("MediaServer", MediaServerFavoriteVC::className,
                                             [] { return std::make_shared<MediaServerFavoriteVC>(); });
    });
}
