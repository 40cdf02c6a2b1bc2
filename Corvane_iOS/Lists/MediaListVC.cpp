// The list screen's making, set-up, life cycle, empty and loading views and library notices.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeNC.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Lists/ListsInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cmath>
#include <numbers>

namespace {
// Runs one screen that shows a set of library items as rows or poster tiles. The constructor
// copies a group's limits into the fields a load request carries, loadView finds the two list
// views by tag, and viewDidLoad wires them up and starts listening for library notices.
// Appearances and notices lead to loadDisplayMediaItems, while emptyStateContent fills the
// placeholder according to isLoading. Code that touches the lists first checks both pointers,
// since loadView can leave them null.
constexpr const char* kSpinKey = "loading.spin";
} // namespace

// Sets just the fields of the group's own type: a Rating group from 7 to 8 gives ratingMinValue 7
// and ratingMaxValue 8, and genresName stays unset. The body reads the member
// displayMediaItemGroup because the group parameter has been moved from by then.
MediaListVC::MediaListVC(std::optional<MediaDisplayType> displayType, std::optional<MediaItemPersonInfo> person,
                         std::optional<DisplayMediaItemGroup> group, std::optional<Playlist> playlist,
                         std::optional<std::vector<DisplayMediaItem>> items, std::optional<std::string> titleName)
    : displayType(displayType), person(std::move(person)), displayMediaItemGroup(std::move(group)),
      playlist(std::move(playlist)), titleName(std::move(titleName)) {
    if (items) displayMediaItems = std::move(*items);
    if (!displayMediaItemGroup) return;
    const auto& g = *displayMediaItemGroup;
    switch (g.type) {
    case MediaGroupType::Genres: genresName = g.name; break;
    case MediaGroupType::Rating:
        ratingMinValue = g.filterMinDoubleValue;
        ratingMaxValue = g.filterMaxDoubleValue;
        break;
    case MediaGroupType::ReleaseDate:
        releaseDateMinValue = g.filterMinDateValue;
        releaseDateMaxValue = g.filterMaxDateValue;
        break;
    case MediaGroupType::Certification: certificationName = g.name; break;
    }
}

MediaListVC::~MediaListVC() {
    CXLogger::info("[MediaListVC] deinit");
}

// Needs a shared_ptr to own the screen already, so neither this nor weakSelf can be used in the
// constructor; the set-up that needs them waits for viewDidLoad.
std::shared_ptr<MediaListVC> MediaListVC::self() {
    return std::static_pointer_cast<MediaListVC>(shared_from_this());
}

std::weak_ptr<MediaListVC> MediaListVC::weakSelf() {
    return self();
}

bool MediaListVC::showsGrid() {
    return CXSettings::mediaListDisplayType() == ListDisplayType::grid;
}

// Tag 1 must be the table and tag 2 the grid. A missing view or one of another class leaves its
// pointer null, and set-up and layout then skip both lists. With no nib views at all the base
// class supplies the view.
void MediaListVC::loadView() {
    registerListsInterfaceFiles();
    auto views = UINib::instantiate("MediaListVC");
    if (views.empty()) return UIViewController::loadView();
    setView(views.front());
    listTableView = std::dynamic_pointer_cast<UITableView>(views.front()->viewWithTag(1));
    listCollectionView = std::dynamic_pointer_cast<UICollectionView>(views.front()->viewWithTag(2));
}

void MediaListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
    // observers_ belongs to the screen, so the blocks hold the screen weakly; a strong pointer
    // would keep it alive through its own field. The main queue is passed because the handlers
    // touch views and load state.
    auto weak = weakSelf();
    auto center = NotificationCenter::defaultCenter();
    auto main = DispatchQueue::main();
    observers_.emplace_back(center, center->addObserver(kMediaMetadataChanged, nullptr, main, [weak](const Notification&) {
        if (auto screen = weak.lock()) screen->handleMetadataChanged();
    }));
    observers_.emplace_back(center, center->addObserver(kRecentlyPlayedUpdated, nullptr, main, [weak](const Notification&) {
        if (auto screen = weak.lock()) screen->handleRecentlyPlayedChanged();
    }));
    observers_.emplace_back(center, center->addObserver(kPlaylistItemChanged, nullptr, main, [weak](const Notification&) {
        if (auto screen = weak.lock()) screen->handlePlaylistItemChanged();
    }));
}

void MediaListVC::setupViews() {
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    // Later fields win: a caller's title over a group's over a playlist's over a person's.
    std::string heading;
    // The leading :: is needed because the member title hides the function here. On a playlists
    // screen for a playlist named Travel, this value is replaced by Travel two steps later.
    if (displayType) heading = ::title(*displayType);
    if (person) heading = person->name.value_or("");
    if (playlist) heading = playlist->name;
    if (displayMediaItemGroup) heading = displayMediaItemGroup->name;
    if (titleName) heading = *titleName;
    title = heading;
    navigationItem.title = heading;
    updateNavigationItems();
    toolbarItems = {selectAllItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    selectCountLabelItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    bottomActionItem()};
    if (!listTableView || !listCollectionView) return;
    auto me = self();
    listTableView->dataSource = me;
    listTableView->delegate = me;
    listTableView->allowsSelectionDuringEditing = true;
    listTableView->allowsMultipleSelectionDuringEditing = true;
    listTableView->registerNib(MediaListCell::className, MediaListCell::className);
    listCollectionView->dataSource = me;
    listCollectionView->delegate = me;
    listCollectionView->registerNib(MediaGridCell::className, MediaGridCell::className);
    auto weak = weakSelf();
    // Each list gets its own empty view, because applyDisplayType merely hides one list and a
    // switch must find the other ready. The cast back is there to call setEmptyStateView on the
    // concrete class.
    for (const std::shared_ptr<UIScrollView>& list : {std::static_pointer_cast<UIScrollView>(listTableView),
                                                      std::static_pointer_cast<UIScrollView>(listCollectionView)}) {
        auto empty = EmptyStateView::make();
        empty->configure = [weak](EmptyStateView& v) {
            if (auto screen = weak.lock()) screen->emptyStateContent(v);
        };
        if (auto table = std::dynamic_pointer_cast<UITableView>(list)) table->setEmptyStateView(empty);
        else std::static_pointer_cast<UICollectionView>(list)->setEmptyStateView(empty);
        empty->reload();
    }
    applyDisplayType();
}

// Runs as the configure block of both empty views and reuses their labels and image, so each
// branch has to overwrite or clear what the other one left behind.
void MediaListVC::emptyStateContent(EmptyStateView& view) {
    view.setSpacing(8);
    view.setVerticalOffset(-36);
    view.allowsScroll = false;
    auto& image = *view.imageView();
    if (isLoading) {
        view.titleLabel()->setText("");
        view.detailLabel()->setFont(UIFont::systemFont(13));
        view.detailLabel()->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
        view.detailLabel()->setText(localized("EmptyView.Loading"));
        image.setImage(UIImage::named("ic_loading"));
        // The spin is added only when its key is absent, so one that is running carries on when
        // the view is configured again during a load.
        if (!image.layer().animation(kSpinKey)) {
            auto spin = CABasicAnimation::make("transform");
            // With the rotateZ value function the transform animation takes plain angles in
            // radians: 0 to 2 pi is one full turn every 2 seconds, repeated without end.
            spin->valueFunction = CAValueFunction::rotateZ;
            spin->fromValue = 0.0;
            spin->toValue = 2 * std::numbers::pi;
            spin->duration = 2;
            spin->repeatCount = HUGE_VALF;
            image.layer().add(spin, kSpinKey);
        }
        return;
    }
    // An absent displayType compares unequal to both values, so a list without one gets the
    // general text and icon.
    const bool favourites = displayType == MediaDisplayType::favorite;
    const bool playlists = displayType == MediaDisplayType::playlists;
    view.titleLabel()->setFont(UIFont::boldSystemFont(16));
    view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    view.titleLabel()->setText(localized(favourites  ? "Home.Title.Collection.Empty"
                                         : playlists ? "Home.Title.Playlist.Items.Empty"
                                                     : "Home.Title.Corvane.Media.Empty"));
    view.detailLabel()->setText("");
    image.setImage(UIImage::named(favourites  ? "ic_media_favorite_empty_ios"
                                  : playlists ? "ic_media_playlist_empty_ios"
                                              : "ic_filesource_failed"));
    image.layer().removeAllAnimations();
}

void MediaListVC::applyDisplayType() {
    if (!listTableView || !listCollectionView) return;
    const bool grid = showsGrid();
    listTableView->setHidden(grid);
    listCollectionView->setHidden(!grid);
}

void MediaListVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
        navigation->setToolbarHidden(true, true);
    }
    loadDisplayMediaItems();
}

void MediaListVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto* home = dynamic_cast<HomeNC*>(navigationController())) home->setupNavigationBarAppearance();
}

void MediaListVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // One controller left means the stack is back at its root, and the bar is hidden for it. With
    // a page pushed above the list the count is higher and the bar stays.
    if (auto* navigation = navigationController(); navigation && navigation->viewControllers().size() == 1)
        navigation->setNavigationBarHidden(true, animated);
}

void MediaListVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!listTableView || !listCollectionView) return;
    // Below the bars; the bottom inset keeps the last rows clear of the toolbar and home indicator.
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    // The lists reach the bottom edge and the inset covers the lower bar. A root 844 high with
    // safe insets of 100 and 34 gives lists 744 high that scroll 34 further. The max stops a root
    // shorter than its top inset from giving a negative height.
    const CGRect frame{0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)};
    for (const std::shared_ptr<UIScrollView>& list : {std::static_pointer_cast<UIScrollView>(listTableView),
                                                      std::static_pointer_cast<UIScrollView>(listCollectionView)}) {
        list->setFrame(frame);
        list->contentInset = {0, 0, safe.bottom, 0};
    }
    // The tile size follows the width (rotation, a resized window).
    listCollectionView->collectionViewLayout().invalidateLayout();
}

// ---- Notices --------------------------------------------------------------------------------

void MediaListVC::handleMetadataChanged() {
    loadDisplayMediaItems();
}

void MediaListVC::handleRecentlyPlayedChanged() {
    if (displayType == MediaDisplayType::recentlyPlayed) loadDisplayMediaItems();
}

void MediaListVC::handlePlaylistItemChanged() {
    if (displayType != MediaDisplayType::playlists || !playlist) return;
    auto stored = LocalDBManager::shared().fetchPlaylist(playlist->id);
    // A failed read is not a deletion: the list stays as it is.
    if (!stored.ok()) return;
    // A successful read can still hold no playlist, and that is the deleted case. Otherwise the
    // stored copy replaces the old one before the reload.
    playlist = *stored;
    if (!playlist) {
        auto weak = weakSelf();
        // The removal waits for a later turn of the main queue. The screen and its navigation
        // controller are looked up again there, as either may be gone by then.
        DispatchQueue::main()->async([weak] {
            auto screen = weak.lock();
            if (!screen) return;
            auto* navigation = screen->navigationController();
            if (!navigation) return;
            // Deleted while a page above it shows: the list leaves the stack under that page.
            if (navigation->topViewController() == screen) {
                navigation->popViewController(true);
                return;
            }
            auto stack = navigation->viewControllers();
            std::erase(stack, std::static_pointer_cast<UIViewController>(screen));
            navigation->setViewControllers(stack, false);
        });
        return;
    }
    loadDisplayMediaItems();
}
