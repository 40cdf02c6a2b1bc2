// The home's rows on screen: registration and layout, the server menu and search button, the
// cells and headers, taps, long presses and the play button.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/MediaServerSwitchMenu.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageCircle.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// The layout and the cell provider both choose through this one test, so a row's group size and
// its cell class cannot disagree.
bool isBackdropRow(MediaServerDisplayType type) { return showsBackdropCells(type); }

} // namespace

// Builds the collection view once, before the first load, and makes this controller its data
// source and delegate. The layout and the empty state get weak references, because the controller
// owns the view that keeps those closures and a strong capture would hold both alive.
void MediaServerHomeVC::setupCollectionView() {
    registerMediaServerItemCellNibs();
    registerHomeViewInterfaceFiles();
    auto weak = weakSelf();
    // The layout asks for one section at a time, so each row can be sized by its own type. Once
    // the controller is gone the closure returns null.
    auto layout = std::make_shared<UICollectionViewCompositionalLayout>([weak](int section) {
        auto self = weak.lock();
        return self ? self->makeSectionLayout(section) : nullptr;
    });
    // The flow layout only satisfies the constructor; the compositional layout replaces it before
    // the view goes on screen.
    homeCollectionView = std::make_shared<UICollectionView>(view()->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    homeCollectionView->accessibilityIdentifier = "mediaserver.home";
    homeCollectionView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    homeCollectionView->setBackgroundColor(UIColor::clear());
    homeCollectionView->setCollectionViewLayout(layout);
    view()->addSubview(homeCollectionView);
    homeCollectionView->addSubview(refreshControl());
    auto me = std::static_pointer_cast<MediaServerHomeVC>(shared_from_this());
    homeCollectionView->dataSource = me;
    homeCollectionView->delegate = me;
    // A plain cell under "default" is what cellForItemAt falls back to when a row is missing or a
    // dequeued cell has another class, so this registration has to stay.
    homeCollectionView->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
    homeCollectionView->registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
    homeCollectionView->registerNib(MediaServerItemHorizontalCell::className, MediaServerItemHorizontalCell::className);
    homeCollectionView->registerSupplementaryNib(HomeMediaHeaderView::className, UICollectionElementKindSectionHeader,
                                                 HomeMediaHeaderView::className);
    emptyState_ = EmptyStateView::make();
    emptyState_->allowsScroll = true; // pull-to-refresh works on an empty list
    emptyState_->setSpacing(8);
    emptyState_->setVerticalOffset(-36);
    // Runs when the empty state reloads and reads emptyMessage_ at that moment. Code that changes
    // the message must set it first and call reload() afterwards, or the old text stays.
    emptyState_->configure = [weak](EmptyStateView& v) {
        auto self = weak.lock();
        v.titleLabel()->setText(self ? self->emptyMessage_ : std::string());
        v.titleLabel()->setFont(UIFont::boldSystemFont(16));
        v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    };
    homeCollectionView->setEmptyStateView(emptyState_);
    emptyState_->reload();
}

// Sizes one row as a horizontally scrolling strip with a header above it. Both group dimensions
// are fractions of the container's width, so the tile keeps its shape r at any width: a phone
// poster row has g = 1/4 and r = 11/6, which in a 360-point container gives a group 90 wide and
// 165 high.
std::shared_ptr<NSCollectionLayoutSection> MediaServerHomeVC::makeSectionLayout(int sectionIndex) {
    double c = 1;
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    if (pad)
        if (auto window = KitFoundation::mainWindow()) {
            // On a pad the window may cover just part of the screen, and c is that share. A screen
            // width of zero leaves c at 1 and avoids the division.
            const double screen = UIScreen::main()->bounds().width();
            if (screen > 0) c = window->frame().width() / screen;
        }
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    // These values serve a section index with no row behind it: a square group as wide as the
    // container.
    double g = 1, r = 1, spacing = 6;
    if (auto row = (*mediaServerItemSectionList)[sectionIndex]) {
        const bool backdrop = isBackdropRow(row->type);
        // n is how many tiles fit across a full-width window. The fractional values leave the last
        // tile cut off, which shows that the row scrolls. Orientation matters on a pad only; a
        // phone uses 2.2 or 4 either way.
        const double n = backdrop ? (pad ? (landscape ? 6.4 : 4.8) : 2.2) : (pad ? (landscape ? 10 : 8) : 4);
        r = backdrop ? 0.8125 : 11.0 / 6;
        // Dividing by c keeps tiles about the same size in points when the window shrinks. A
        // landscape pad poster row has n = 10, so g is 0.1 at full width and 1 / (0.5 * 10) = 0.2
        // in a half-width window. The lower bound on c prevents a division by zero for a window
        // without width.
        g = 1 / (std::max(c, 1e-3) * n);
        spacing = 12;
    }
    auto item = NSCollectionLayoutItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::fractionalHeight(1)});
    // The height is given as a fraction of the width too, r * g, because a fraction of the height
    // would tie the tile's shape to the size of the view.
    auto group = NSCollectionLayoutGroup::horizontal(
        {NSCollectionLayoutDimension::fractionalWidth(g), NSCollectionLayoutDimension::fractionalWidth(r * g)}, {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    section->interGroupSpacing = spacing;
    section->contentInsets = {0, 16, 8, 16};
    section->boundarySupplementaryItems = {NSCollectionLayoutBoundarySupplementaryItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(48)},
        UICollectionElementKindSectionHeader, NSRectAlignment::topLeading)};
    return section;
}

// Hands the menu the id of the current server, or none when no server is set. The id is taken when
// the menu is built, so a menu built before a switch still carries the earlier one.
std::shared_ptr<UIMenu> MediaServerHomeVC::serverMenu() {
    auto weak = weakSelf();
    return makeMediaServerSwitchMenu(
        mediaServer ? std::optional(mediaServer->id) : std::nullopt,
        [weak](const MediaServer& server) {
            // The choice goes to the tab bar controller instead of being stored here. If either
            // controller is gone by then, the tap does nothing.
            auto self = weak.lock();
            if (!self) return;
            if (auto tabs = self->tabBarVC.lock()) tabs->setMediaServer(server);
        },
        view()->traitCollection().displayScale);
}

void MediaServerHomeVC::searchMediaAction() { pushCombinedSearchInServer(navigationController()); }

// This count comes straight from the row list, so a section insert or delete in the view has to go
// with the same change to the list, inside one batch update.
int MediaServerHomeVC::numberOfSections(UICollectionView&) { return int(mediaServerItemSectionList->count()); }

// A section with no row counts as empty, which keeps the view from asking for its cells.
int MediaServerHomeVC::numberOfItemsInSection(UICollectionView&, int section) {
    auto row = (*mediaServerItemSectionList)[section];
    return row ? int(row->items.size()) : 0;
}

// Fills a wide cell or a poster cell depending on the row's type. Cells are reused between rows,
// so whatever depends on the item or the row, such as badges and the play button, is set on each
// pass in both directions, shown as well as hidden.
std::shared_ptr<UICollectionViewCell> MediaServerHomeVC::cellForItemAt(UICollectionView& collection,
                                                                       const IndexPath& indexPath) {
    auto row = (*mediaServerItemSectionList)[indexPath.section];
    if (!row) return collection.dequeueReusableCell("default", indexPath);
    // An index outside the row is not an error here: the cell is still returned, configured with
    // no item and with its favourite mark hidden.
    const bool hasItem = indexPath.item >= 0 && size_t(indexPath.item) < row->items.size();
    auto weak = weakSelf();
    if (isBackdropRow(row->type)) {
        auto cell = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(
            collection.dequeueReusableCell(MediaServerItemHorizontalCell::className, indexPath));
        if (!cell) return collection.dequeueReusableCell("default", indexPath);
        // configure() takes no arguments, so the server type and the item have to be on the cell
        // before it is called.
        cell->mediaServerType = serverType();
        cell->mediaServerItem = hasItem ? std::optional(row->items[size_t(indexPath.item)]) : std::nullopt;
        cell->configure();
        if (auto fav = cell->favBtn.lock()) fav->setHidden(!(hasItem && row->items[size_t(indexPath.item)].isFavorite == true));
        cell->displayType = row->type;
        auto background = cell->backgroundImgView.lock();
        // The interaction stays with the background view when the cell is reused. Attaching only
        // when there is none keeps one cell from collecting several menus as it scrolls in and
        // out.
        if (row->type != MediaServerDisplayType::MyMedia && background &&
            UIContextMenuInteraction::interactions(*background).empty())
            UIContextMenuInteraction::make(weak)->attach(background);
        // Only the resume row offers direct playback; a cell reused in another row must have its
        // button hidden again.
        if (auto play = cell->playBtn.lock()) play->setHidden(row->type != MediaServerDisplayType::ResumePlayback);
        // The cell passes its own item back, so the closure needs no index path that could go
        // stale after the rows change.
        cell->playAction = [weak](std::optional<MediaServerItem> item) {
            if (auto self = weak.lock()) self->playItem(item);
        };
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
    if (!cell) return collection.dequeueReusableCell("default", indexPath);
    cell->configure(hasItem ? std::optional(row->items[size_t(indexPath.item)]) : std::nullopt);
    if (auto fav = cell->favImgView.lock()) fav->setHidden(!(hasItem && row->items[size_t(indexPath.item)].isFavorite == true));
    // Poster cells take the same single long-press interaction, without a check for My Media at
    // this point; configurationForMenuAtLocation does that check when the press happens.
    if (auto background = cell->backgroundImgView.lock(); background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weak)->attach(background);
    return cell;
}

// Prepares a row header. The button and its action are cleared first because a reused header may
// still hold those of another row, and then restored for the two row types that can be opened in
// full.
std::shared_ptr<UICollectionReusableView> MediaServerHomeVC::viewForSupplementaryElementOfKind(
    UICollectionView& collection, const std::string& kind, const IndexPath& indexPath) {
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        collection.dequeueReusableSupplementaryView(kind, HomeMediaHeaderView::className, indexPath));
    if (!header) return nullptr;
    if (auto all = header->viewAllBtn.lock()) all->setHidden(true);
    header->viewAllAction = nullptr;
    auto row = (*mediaServerItemSectionList)[indexPath.section];
    if (auto name = header->nameLabel.lock()) name->setText(row ? row->title : std::string());
    if (row && (row->type == MediaServerDisplayType::LatestMedia || row->type == MediaServerDisplayType::Playlists)) {
        auto weak = weakSelf();
        // The row is copied into the closure, so a tap still opens what the header showed even if
        // the list has been replaced since.
        header->viewAllAction = [weak, section = *row] {
            if (auto self = weak.lock()) self->openSectionBrowser(section);
        };
        if (auto all = header->viewAllBtn.lock()) all->setHidden(false);
    }
    header->setNeedsLayout();
    return header;
}

// The view item is the library or playlists entry that the load stored with the row. A row without
// one ignores the call.
void MediaServerHomeVC::openSectionBrowser(const MediaServerItemSection& section) {
    if (section.viewItem) openBrowser(*section.viewItem);
}

// Browsable items open as a folder and the rest open the detail screen, including items whose type
// is unset. A tap whose index no longer matches the rows is dropped.
void MediaServerHomeVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    auto row = (*mediaServerItemSectionList)[indexPath.section];
    if (!row || indexPath.item < 0 || size_t(indexPath.item) >= row->items.size()) return;
    const auto& item = row->items[size_t(indexPath.item)];
    if (item.type && isBrowsable(*item.type)) openBrowser(item);
    else openDetail(item);
}

void MediaServerHomeVC::openBrowser(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        board ? board->instantiateViewController("MediaServerBrowserVC") : nullptr);
    auto nav = navigationController();
    // Without the storyboard, the expected class or a navigation controller nothing is pushed, and
    // the tap has no effect.
    if (!browser || !nav) return;
    // The browser receives the clients held at this moment and keeps its own references, so a
    // later setClients call here does not change what it was given.
    browser->mediaServerFileProvider = mediaServerFileProvider();
    browser->plexServerFileProvider = plexServerFileProvider();
    // Emby is the fallback when no server is set.
    browser->mediaServerType = serverType().value_or(MediaServerType::Emby);
    browser->parentMediaServerItem = item;
    browser->hidesBottomBarWhenPushed = true;
    nav->pushViewController(browser, true);
}

// Opens the detail screen with the current clients, and reloads the home when that screen reports
// a change, so that marks and rows follow it.
void MediaServerHomeVC::openDetail(const MediaServerItem& item) {
    auto board = UIStoryboard::named("MediaServer");
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        board ? board->instantiateViewController("MediaServerItemDetailVC") : nullptr);
    auto nav = navigationController();
    if (!detail || !nav) return;
    detail->mediaServerFileProvider = mediaServerFileProvider();
    detail->plexServerFileProvider = plexServerFileProvider();
    detail->mediaServerItem = item;
    detail->mediaServerType = serverType().value_or(MediaServerType::Emby);
    auto weak = weakSelf();
    detail->stateChanged = [weak](MediaServerDetailStateChangedType) {
        if (auto self = weak.lock()) self->reloadHomeData();
    };
    detail->hidesBottomBarWhenPushed = true;
    // The detail screen is shown without the navigation bar; viewWillAppear brings the bar back
    // when the home returns.
    nav->setNavigationBarHidden(true, true);
    nav->pushViewController(detail, true);
}

// Finds the item from where the press landed, not from anything stored at cell creation, because a
// reused cell may by now show a different item. Returning null means that no menu opens.
std::shared_ptr<UIContextMenuConfiguration> MediaServerHomeVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!homeCollectionView || !interaction.view()) return nullptr;
    // The location arrives in the pressed view's coordinates, while indexPathForItem expects those
    // of the collection view.
    const CGPoint point = interaction.view()->convert(location, homeCollectionView.get());
    auto indexPath = homeCollectionView->indexPathForItem(point);
    if (!indexPath) return nullptr;
    auto row = (*mediaServerItemSectionList)[indexPath->section];
    if (!row || indexPath->item < 0 || size_t(indexPath->item) >= row->items.size()) return nullptr;
    // A reused tile can carry an interaction from another row; My Media has no item menu.
    if (row->type == MediaServerDisplayType::MyMedia) return nullptr;
    // The item, the row and the index path are copied because the menu is built later, when the
    // list may already have changed.
    const auto item = row->items[size_t(indexPath->item)];
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(
        std::nullopt, nullptr,
        [weak, item, section = *row, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
            auto self = weak.lock();
            return self ? self->itemMenu(item, section, at) : nullptr;
        });
}

// Fetches the full item and its play list, then starts the player. The exchange tests and claims
// the flag in one step, so of two quick taps the second finds it already true and returns.
void MediaServerHomeVC::playItem(const std::optional<MediaServerItem>& item) {
    if (isPlayerPresented.exchange(true)) return;
    auto all = clients();
    // Every way out without a launch gives the flag back, so play buttons do not stay dead.
    if (!item || (!all.emby && !all.plex)) {
        isPlayerPresented = false;
        return;
    }
    // A strong reference this time: the controller has to live until the fetch ends, since
    // startPlay uses it as the presenting screen.
    auto self = std::static_pointer_cast<MediaServerHomeVC>(shared_from_this());
    MediaServerItemActions::fetchForPlay(
        all, item->id,
        [self, all](MediaServerItem full, std::vector<MediaServerItem> list) {
            self->startPlay(full, all.emby, all.plex, std::move(list));
        },
        [] { isPlayerPresented = false; });
}

// Starts with the first media source, or with none when the item lists no sources, and leaves that
// case to the launcher. The clients and the list are moved on, so they must not be used after the
// call.
void MediaServerHomeVC::startPlay(const MediaServerItem& item, std::shared_ptr<MediaServerFileProvider> emby,
                                  std::shared_ptr<PlexServerFileProvider> plex, std::vector<MediaServerItem> list) {
    std::optional<MediaServerMediaSource> source;
    if (!item.mediaSources.empty()) source = item.mediaSources.front();
    auto from = std::static_pointer_cast<UIViewController>(shared_from_this());
    PlayLauncher::shared().startPlayMediaServerItem(from, false, item, source, std::move(emby), std::move(plex),
                                                    std::move(list));
}
