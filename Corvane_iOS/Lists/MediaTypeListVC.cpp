// The grid of playlists or groups: its view, loading, tiles and their sizes, taps, the playlist
// menu and the new, rename and delete actions.
#include "Corvane_iOS/Lists/MediaTypeListVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Home/HomeTileInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>
#include <iostream>
#include <mutex>

namespace {

// Shows a grid of playlists or library groups, picked by displayType, and opens a MediaListVC for
// a tapped tile. loadDisplayItems reads the store on a global queue and hands the result to the
// main queue, where a load number lets only the newest one through. The playlist grid adds
// sorting, creating, renaming and deleting, which end in another load so that the tiles follow the
// store. The sort choice lives in CXDefaults and is read afresh for each menu and load. Without a
// displayType nothing is set up or loaded.
constexpr const char* kSortTypeKey = "playlistSortType";
constexpr const char* kSortOrderKey = "playlistSortOrderType";
constexpr const char* kSpinKey = "rotationAnimation";

// Types that are not a grouping give no value, which loadDisplayItems treats as nothing to fetch.
std::optional<MediaGroupType> groupType(std::optional<MediaDisplayType> type) {
    if (!type) return std::nullopt;
    switch (*type) {
    case MediaDisplayType::byGenres: return MediaGroupType::Genres;
    case MediaDisplayType::byRating: return MediaGroupType::Rating;
    case MediaDisplayType::byReleaseDate: return MediaGroupType::ReleaseDate;
    case MediaDisplayType::byCertification: return MediaGroupType::Certification;
    default: return std::nullopt;
    }
}

void showWriteFailed() {
    ProgressHUD::showFailed(localized("Alert.Title.Error"));
}

// Tag 1 is how loadView finds the grid, so the two must agree. The size is only a starting one:
// the grid stretches with its parent, and viewWillLayoutSubviews sets its real frame.
std::vector<std::shared_ptr<UIView>> mediaTypeListNib() {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 844});
    auto grid = std::make_shared<UICollectionView>(root->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    grid->tag = 1;
    grid->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    grid->setBackgroundColor(UIColor::clear());
    root->addSubview(grid);
    return {root};
}

} // namespace

// loadView calls this each time it runs, and the once_flag makes the repeats do nothing. The home
// tile files are registered too because setupViews registers HomeMediaTypeCell by its nib name.
void registerMediaTypeListInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerHomeTileInterfaceFiles();
        UINib::registerNib(MediaTypeListVC::className, mediaTypeListNib);
        UIStoryboard::registerViewController(MediaTypeListVC::className, MediaTypeListVC::className,
                                             [] { return std::make_shared<MediaTypeListVC>(); }, true);
    });
}

// Works only once a shared_ptr owns the screen. Blocks that the screen itself ends up holding take
// weakSelf; self is for actions that should keep the screen alive until they have run.
std::shared_ptr<MediaTypeListVC> MediaTypeListVC::self() {
    return std::static_pointer_cast<MediaTypeListVC>(shared_from_this());
}

std::weak_ptr<MediaTypeListVC> MediaTypeListVC::weakSelf() {
    return self();
}

// ---- Life cycle -----------------------------------------------------------------------------

void MediaTypeListVC::loadView() {
    registerMediaTypeListInterfaceFiles();
    auto views = UINib::instantiate(className);
    if (views.empty()) return UIViewController::loadView();
    setView(views.front());
    listCollectionView = std::dynamic_pointer_cast<UICollectionView>(views.front()->viewWithTag(1));
}

void MediaTypeListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    // Set-up comes before the load so that the empty view can show its loading state while the
    // first read runs.
    setupViews();
    loadDisplayItems();
}

void MediaTypeListVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void MediaTypeListVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // The bar is hidden on every disappearance, also when a list is pushed on top; MediaListVC
    // shows it again in its own viewWillAppear.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
}

void MediaTypeListVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!listCollectionView) return;
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    listCollectionView->setFrame(
        {0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    listCollectionView->contentInset = {0, 0, safe.bottom, 0};
    // Tile sizes follow a rotation or a resized window. Only a new size lays the grid out again
    // (a new frame does that itself): the root view is laid out for much else, and each time
    // every tile would be placed anew.
    const CGSize tile = currentTileSize(*listCollectionView);
    if (!laidOutTileSize_ || !(*laidOutTileSize_ == tile)) {
        laidOutTileSize_ = tile;
        listCollectionView->collectionViewLayout().invalidateLayout();
    }
}

void MediaTypeListVC::setupViews() {
    if (!displayType) return;
    title = ::title(*displayType);
    navigationItem.title = title;
    updateNavigationItems();
    if (!listCollectionView) return;
    auto me = self();
    listCollectionView->dataSource = me;
    listCollectionView->delegate = me;
    listCollectionView->registerNib(HomeMediaTypeCell::className, HomeMediaTypeCell::className);
    auto empty = EmptyStateView::make();
    auto weak = weakSelf();
    // The screen holds the grid and the grid is given this view, so a strong pointer in the block
    // could close a cycle that keeps the screen alive.
    empty->configure = [weak](EmptyStateView& v) {
        if (auto screen = weak.lock()) screen->emptyStateContent(v);
    };
    listCollectionView->setEmptyStateView(empty);
    empty->reload();
}

// Loading, no playlists and no groups share one image view and one pair of labels. The loading
// branch blanks the title, and the code after it clears the detail text and stops the spin.
void MediaTypeListVC::emptyStateContent(EmptyStateView& view) {
    if (!displayType) return;
    view.setSpacing(8);
    view.allowsScroll = false;
    auto& image = *view.imageView();
    if (isLoading) {
        view.titleLabel()->setText("");
        view.detailLabel()->setFont(UIFont::systemFont(13));
        view.detailLabel()->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
        view.detailLabel()->setText(localized("EmptyView.Loading"));
        image.setImage(UIImage::named("ic_loading"));
        if (!image.layer().animation(kSpinKey)) startRotating(image);
        return;
    }
    const bool playlists = displayType == MediaDisplayType::playlists;
    view.titleLabel()->setFont(UIFont::boldSystemFont(16));
    view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    view.titleLabel()->setText(localized(playlists ? "Home.Title.Playlist.Empty" : "Home.Title.Corvane.Media.Empty"));
    view.detailLabel()->setText("");
    image.setImage(UIImage::named(playlists ? "ic_media_playlist_empty_ios" : "ic_filesource_failed"));
    image.layer().removeAllAnimations();
}

// ---- Loading --------------------------------------------------------------------------------

PlaylistSortType MediaTypeListVC::storedSortType() {
    // The saved number is checked before the cast: 0 to 3 pass, anything else, such as 7 or -1,
    // becomes createDate, and an absent key reads as 0. A further sort type needs the upper bound
    // raised as well.
    const int64_t raw = CXDefaults::integer(kSortTypeKey, 0);
    if (raw < 0 || raw > 3) return PlaylistSortType::createDate;
    return static_cast<PlaylistSortType>(raw);
}

PlaylistSortOrderType MediaTypeListVC::storedSortOrder() {
    // Only a stored 0 is ascending. An absent key defaults to 1 and reads as descending, as does
    // any other number; chooseSortType relies on the same reading.
    return CXDefaults::integer(kSortOrderKey, 1) == 0 ? PlaylistSortOrderType::ascending
                                                       : PlaylistSortOrderType::descending;
}

// Hands out a reference to one static function, so assigning through it installs the hook. A load
// calls it on the global queue, after reading and before the result goes to the main queue.
std::function<void()>& MediaTypeListVC::loadDidRead() {
    static std::function<void()> hook;
    return hook;
}

void MediaTypeListVC::loadDisplayItems() {
    if (!displayType) return;
    const MediaDisplayType type = *displayType;
    // The number and the count are touched here and in the main-queue block, not in the background
    // part. If load 2 starts while load 1 is reading, load 1 finds loadNumber_ at 2 and is
    // dropped, whichever finishes first.
    const uint64_t number = ++loadNumber_;
    ++loadsInFlight_;
    auto weak = weakSelf();
    // Read before the hop to the global queue, so a load keeps the sorting in force when it was
    // asked for; a later choice starts a load of its own.
    const auto sortType = storedSortType();
    const auto sortOrder = storedSortOrder();
    DispatchQueue::global()->async([weak, type, number, sortType, sortOrder] {
        // No value means nothing was fetched and the old tiles stay. A vector with no elements is
        // a real result and clears the grid.
        std::optional<std::vector<Element>> fetched;
        auto& store = LocalDBManager::shared();
        if (type == MediaDisplayType::playlists) {
            auto playlists = store.fetchAllPlaylists(sortType, sortOrder, 0, true);
            fetched.emplace();
            // A failed read was logged by the store; the grid shows its empty state.
            if (playlists.ok()) {
                fetched->reserve(playlists->size());
                for (auto& p : *playlists) fetched->emplace_back(std::move(p));
            }
        } else if (auto group = groupType(type)) {
            fetched.emplace();
            for (auto& g : store.getDisplayMediaItemGroup(*group, 0, true)) fetched->emplace_back(std::move(g));
        }
        if (auto& hook = loadDidRead()) hook();
        // The vector is moved into the block, not copied, and mutable is needed so that it can be
        // moved out again into displayItems.
        DispatchQueue::main()->async([weak, number, fetched = std::move(fetched)]() mutable {
            auto screen = weak.lock();
            if (!screen) return;
            // Counted down before the number check, so an outdated load leaves the count too:
            // after loads 1 and 2 have both come back it is 0, although only one was stored.
            --screen->loadsInFlight_;
            // A newer load is on its way: its list wins.
            if (number != screen->loadNumber_) return;
            if (fetched) screen->displayItems = std::move(*fetched);
            if (!screen->listCollectionView) return;
            screen->listCollectionView->reloadData();
            // Must be false before the empty view reloads below, or that view would go on showing
            // the loading state.
            screen->isLoading = false;
            if (auto empty = screen->listCollectionView->emptyStateView()) empty->reload();
        });
    });
}

// ---- Tiles ----------------------------------------------------------------------------------

int MediaTypeListVC::numberOfItemsInSection(UICollectionView&, int) {
    return static_cast<int>(displayItems.size());
}

std::shared_ptr<UICollectionViewCell> MediaTypeListVC::cellForItemAt(UICollectionView& collectionView,
                                                                     const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<HomeMediaTypeCell>(
        collectionView.dequeueReusableCell(HomeMediaTypeCell::className, indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    cell->showSmallImage = false;
    const size_t row = static_cast<size_t>(indexPath.item);
    // Both the index and the element's kind are checked against the current list and displayType
    // before the tile is filled. An element holds one kind at a time, so at most one of the two
    // pointers is set.
    if (row < displayItems.size()) {
        const auto& element = displayItems[row];
        const auto* playlist = std::get_if<Playlist>(&element);
        const auto* group = std::get_if<DisplayMediaItemGroup>(&element);
        const bool playlists = displayType == MediaDisplayType::playlists;
        if ((playlists && playlist) || (!playlists && group)) {
            cell->index = indexPath.item;
            cell->section = indexPath.section % 8;
            if (playlist) cell->setMediaItemPlaylist(*playlist);
            else cell->setDisplayMediaItemGroup(*group);
        }
    }
    // A reused tile keeps its one interaction.
    if (UIContextMenuInteraction::interactions(*cell->contentView()).empty())
        UIContextMenuInteraction::make(self())->attach(cell->contentView());
    return cell;
}

// Tiles are three times as wide as high. Phones and narrow tablet windows get one column, the
// grid's width less two side insets of 16. A full-screen tablet gets three columns in landscape
// and two otherwise, so the gaps of 12 come off as well: a window 1366 wide in landscape gives
// floor(1310 / 3) = 436, and a height of about 145.3. Rounding down keeps a row of tiles from
// growing wider than the grid and wrapping.
CGSize MediaTypeListVC::tileSize(bool hasWindow, bool tablet, bool landscape, double windowWidth, double screenWidth,
                                 double gridWidth) {
    // Outside a window there is no width to go by. Once there is one, the layout check sees a
    // different size and lays the grid out again.
    if (!hasWindow) return {0, 0};
    // A tablet window at least half the screen wide, but not all of it, gets two columns in
    // landscape and one otherwise: 683 of 1366 gives floor(639 / 2) = 319. Narrower ones use the
    // phone rule.
    double w = 0;
    if (!tablet) w = gridWidth - 32;
    else if (windowWidth == screenWidth)
        w = landscape ? std::floor((windowWidth - 32 - 24) / 3) : std::floor((windowWidth - 32 - 12) / 2);
    else if (windowWidth >= screenWidth / 2)
        w = landscape ? std::floor((windowWidth - 32 - 12) / 2) : std::floor(windowWidth - 32);
    else w = gridWidth - 32;
    // A grid still 0 wide would otherwise give a width of -32.
    w = std::max(0.0, w);
    return {w, w / 3};
}

std::optional<CGSize> MediaTypeListVC::sizeForItemAt(UICollectionView& collectionView,
                                                     UICollectionViewFlowLayout&,
                                                     const IndexPath& indexPath) {
    // Every tile of a pass has one size, and a pass asks for the tiles in order: the first
    // tile's answer serves the rest (reading the window, screen and device per tile was most
    // of a pass over thousands of them).
    if (indexPath.item == 0 || !passTileSize_) passTileSize_ = currentTileSize(collectionView);
    return *passTileSize_;
}

// Both the layout check and the sizing pass take the size from here, so laidOutTileSize_ can be
// compared with what the tiles get.
CGSize MediaTypeListVC::currentTileSize(const UICollectionView& collectionView) {
    auto* window = view()->window();
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    const bool tablet = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    return tileSize(window != nullptr, tablet, landscape, window ? window->frame().width() : 0,
                    UIScreen::main()->bounds().width(), collectionView.frame().width());
}

std::optional<UIEdgeInsets> MediaTypeListVC::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    // tileSize counts these side insets as 32 and the gaps as 12 or 24. Changing one place without
    // the other upsets the number of columns.
    return UIEdgeInsets{12, 16, 12, 16};
}

std::optional<double> MediaTypeListVC::minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                                      int) {
    return 12;
}

std::optional<double> MediaTypeListVC::minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                           UICollectionViewFlowLayout&, int) {
    return 12;
}

void MediaTypeListVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    const size_t row = static_cast<size_t>(indexPath.item);
    if (row >= displayItems.size() || !displayType) return;
    const auto& element = displayItems[row];
    std::shared_ptr<MediaListVC> list;
    if (displayType == MediaDisplayType::playlists) {
        const auto* playlist = std::get_if<Playlist>(&element);
        if (!playlist) return;
        // The new list starts without items and loads its own when it appears. No title is passed,
        // so the playlist's name becomes its heading.
        list = std::make_shared<MediaListVC>(displayType, std::nullopt, std::nullopt, *playlist,
                                             std::vector<DisplayMediaItem>{}, std::nullopt);
    } else {
        const auto* group = std::get_if<DisplayMediaItemGroup>(&element);
        if (!group) return;
        list = std::make_shared<MediaListVC>(displayType, std::nullopt, *group, std::nullopt,
                                             std::vector<DisplayMediaItem>{}, std::nullopt);
    }
    auto* navigation = navigationController();
    if (!navigation) return;
    list->hidesBottomBarWhenPushed = true;
    navigation->pushViewController(list, true);
}

// ---- Menus ----------------------------------------------------------------------------------

void MediaTypeListVC::updateNavigationItems() {
    // Only the playlist grid has this button. The tick and arrow are fixed when the menu's actions
    // are made, so the menu is built anew after each sort choice.
    if (displayType != MediaDisplayType::playlists) return;
    auto weak = weakSelf();
    auto create = UIAction::make(localized("Menu.NewPlaylist"), {}, 0, [weak](UIAction&) {
        if (auto screen = weak.lock()) screen->showNewPlaylistAlert();
    });
    auto menu = UIMenu::make("", {create});
    menu->menus = {sortMenu()};
    navigationItem.rightBarButtonItems = {UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), menu)};
    if (auto* navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

std::shared_ptr<UIMenu> MediaTypeListVC::sortMenu() {
    const auto current = storedSortType();
    const bool ascending = storedSortOrder() == PlaylistSortOrderType::ascending;
    auto weak = weakSelf();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto type : {PlaylistSortType::createDate, PlaylistSortType::updateDate, PlaylistSortType::name,
                      PlaylistSortType::count}) {
        auto action = UIAction::make(::title(type), type == current ? (ascending ? "arrow.up" : "arrow.down") : "", 0,
                                     [weak, type](UIAction&) {
                                         if (auto screen = weak.lock()) screen->chooseSortType(type);
                                     });
        action->state = type == current ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    return UIMenu::make(localized("Menu.Sort"), actions, UIMenuOptions::displayInline);
}

// Choosing another type starts it descending; choosing the current one turns its order round. The
// order is settled before the type is saved, because the comparison needs the old type still in
// the settings.
void MediaTypeListVC::chooseSortType(PlaylistSortType type) {
    // The type as the menu marks it: an unknown stored one is create date there, so choosing
    // the marked entry flips the arrow the user sees.
    if (type != storedSortType()) CXDefaults::set(int64_t{1}, kSortOrderKey);
    else {
        // An absent order counts as descending, so the first flip writes 0: absent or 1 becomes 0,
        // and 0 becomes 1.
        const auto order = CXDefaults::optionalInteger(kSortOrderKey);
        CXDefaults::set(int64_t{order && *order == 0 ? 1 : 0}, kSortOrderKey);
    }
    CXDefaults::set(static_cast<int64_t>(type), kSortTypeKey);
    updateNavigationItems();
    loadDisplayItems();
}

// The pointer leads into displayItems and is good only until a load replaces that list, so code
// that waits for the user must copy the playlist first. Null stands for a row past the end or an
// element that is a group.
const Playlist* MediaTypeListVC::playlistAt(size_t row) const {
    if (row >= displayItems.size()) return nullptr;
    return std::get_if<Playlist>(&displayItems[row]);
}

std::shared_ptr<UIContextMenuConfiguration>
MediaTypeListVC::configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) {
    // Group tiles carry the interaction too; this check is what limits the menu to playlists.
    if (displayType != MediaDisplayType::playlists || !listCollectionView) return nullptr;
    auto* view = interaction.view();
    if (!view) return nullptr;
    // The press arrives in the tile's own coordinates and is converted to the grid's before the
    // lookup. A point that hits no tile gives no index path and so no menu.
    auto indexPath = listCollectionView->indexPathForItem(view->convert(location, listCollectionView.get()));
    if (!indexPath) return nullptr;
    std::cout << "contextMenuInteraction at IndexPath: [" << indexPath->section << ", " << indexPath->item << "]"
              << std::endl;
    const size_t row = static_cast<size_t>(indexPath->item);
    // The actions hold the screen until they have run.
    auto me = self();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr, [me, row](const auto&) {
        auto rename = UIAction::make(localized("Menu.Playlist.Rename"), "pencil", 0,
                                     [me, row](UIAction&) { me->renamePlaylist(row); });
        auto remove = UIAction::make(localized("Menu.Playlist.Delete"), "trash", UIMenuElementAttributes::destructive,
                                     [me, row](UIAction&) { me->deletePlaylist(row); });
        return UIMenu::make("", {rename, remove});
    });
}

// ---- Playlist actions -----------------------------------------------------------------------

void MediaTypeListVC::showNewPlaylistAlert() {
    auto alert = loadFromNib<AddNewPlaylistAlert>();
    if (!alert) return;
    auto weak = weakSelf();
    alert->confirmAction = [weak](const std::string& name) {
        auto screen = weak.lock();
        if (!screen) return;
        // On success the notice makes an open playlist's MediaListVC read its playlist again. This
        // grid reloads itself directly, whether the write succeeded or not.
        auto added = LocalDBManager::shared().addPlaylist(name);
        // A refused write tells no one of a change; the grid shows what the store holds.
        if (added.ok()) NotificationCenter::defaultCenter()->post(kPlaylistItemChanged);
        else showWriteFailed();
        screen->loadDisplayItems();
    };
    alert->show();
}

void MediaTypeListVC::renamePlaylist(size_t row) {
    const auto* playlist = playlistAt(row);
    if (!playlist) return;
    auto alert = loadFromNib<RenamePlaylistAlert>();
    if (!alert) return;
    auto weak = weakSelf();
    alert->confirmAction = [weak] {
        if (auto screen = weak.lock()) screen->loadDisplayItems();
    };
    alert->show(playlist->name, *playlist);
}

void MediaTypeListVC::deletePlaylist(size_t row) {
    const auto* found = playlistAt(row);
    if (!found) return;
    // Copied because found points into displayItems, which a load ending while the alert is open
    // would replace. The block then deletes the playlist the user was asked about, whatever row it
    // has moved to.
    const Playlist playlist = *found;
    auto me = self();
    CXAlert::show(localized("PlaylistEdit.DeleteAlert.Title"), localized("PlaylistEdit.DeleteAlert.Msg"),
                  CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true, [me, playlist] {
                      // The store announces a deletion ("kPlaylistItemChanged") itself, and only
                      // one that happened.
                      if (!LocalDBManager::shared().deletePlaylist(playlist)) showWriteFailed();
                      me->loadDisplayItems();
                  });
}
