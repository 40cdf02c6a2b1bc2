/*
 * Builds the home screen, fills it and keeps it current while it is visible. viewDidLoad arranges
 * the views and asks for the first read, which loadHomeData hands to the serial queue, where
 * fetchAllSectionData runs. Each appearance registers the notification observers again and leaving
 * drops them, so later visits ask for a fresh read. isLibraryBusy is the shared test behind the
 * menu, the empty state and the refresh animation, which differ on whether a tmdb refresh counts.
 * Callbacks that need the screen hold it weakly and do nothing once it is gone.
 */
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Home/EditCorvaneVC.h"
#include "Corvane_iOS/Home/HomeInterfaceFiles.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

std::shared_ptr<CXDataLoadingView> makeLoadingView() {
    auto view = loadFromNib<CXDataLoadingView>();
    // dataLoadingView is const and setupViews uses it without a null check, so a nib that yields
    // nothing is replaced by a plain instance.
    return view ? view : std::make_shared<CXDataLoadingView>();
}

} // namespace

// The interface files are registered before the storyboard is looked up. If the storyboard is
// absent, or its controller is not a HomeVC, a directly constructed one is returned, so the result
// is never null; loadView builds the views in code either way.
std::shared_ptr<HomeVC> HomeVC::make() {
    registerHomeInterfaceFiles();
    auto storyboard = UIStoryboard::named("Home");
    auto vc = storyboard ? std::dynamic_pointer_cast<HomeVC>(storyboard->instantiateViewController("HomeVC")) : nullptr;
    return vc ? vc : std::make_shared<HomeVC>();
}

// The semaphore starts at 1, so it works as a lock: the first wait passes and the next one blocks
// until a signal. Starting at 0 would block the very first job on the queue.
HomeVC::HomeVC()
    : dataLoadingView(makeLoadingView()),
      updateHomeCollectionQueue(
          DispatchQueue::make("com.lumora.updateHomeCollectionQueue", DispatchQueue::Attributes::serial,
                              DispatchQoS::userInteractive)),
      collectionSemaphore(std::make_shared<DispatchSemaphore>(1)) {}

// Covers a screen destroyed without viewWillDisappear having run; after a normal exit observers_
// is already empty and the loop does nothing.
HomeVC::~HomeVC() {
    for (auto& token : observers_) NotificationCenter::defaultCenter()->removeObserver(token);
    CXLogger::info("[HomeVC] deinit");
}

// Relies on shared_from_this, so the screen must already be owned by a shared_ptr. Calling this
// from the constructor would throw std::bad_weak_ptr.
std::weak_ptr<HomeVC> HomeVC::weakSelf() { return std::static_pointer_cast<HomeVC>(shared_from_this()); }

// Section numbers here are not indexes into mediaHomeDisplayTypeSectionList. With stored rows of
// 3, 0 and 2 tiles the result has two elements, and section 1 is the stored row 2. The sections
// are copies, so changing them leaves the stored rows as they were.
std::vector<MediaHomeDisplayTypeSection> HomeVC::displaySectionList() const {
    std::vector<MediaHomeDisplayTypeSection> out;
    for (const auto& section : mediaHomeDisplayTypeSectionList)
        if (!section.items.empty()) out.push_back(section);
    return out;
}

// Any one source of work is enough: a scrape, a file source still waiting to be refreshed, or at
// least one syncing item. When only the tmdb refresh runs, the answer is true for
// updateRefreshState but false for the menu and the empty state, so the animation plays while
// Refresh can still be chosen.
bool HomeVC::isLibraryBusy(bool countingTmdbRefresh) const {
    auto& scrapper = MediaScrapper::shared();
    return scrapper.isScrapping || !scrapper.refreshingFileSourceTargetList->isEmpty() ||
           (countingTmdbRefresh && scrapper.isRefreshTmdbInfo) || SyncEngine::shared().syncingItemCount() >= 1;
}

// ---- Views --------------------------------------------------------------------------------

std::shared_ptr<UIRefreshControl> HomeVC::refreshControl() {
    if (!refreshControl_) {
        refreshControl_ = UIRefreshControl::make();
        refreshControl_->setTintColor(UIColor::named("AccentColor"));
        refreshControl_->setAttributedTitle(NSAttributedString(
            localized("Home.Action.Refresh"),
            {UIFont::systemFont(13), UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel())}));
        // The screen owns the control and the control owns this closure, so a strong capture would
        // keep all of them alive for good.
        auto weak = weakSelf();
        refreshControl_->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->refreshCorvane();
            },
            UIControlEvents::valueChanged);
    }
    return refreshControl_;
}

std::shared_ptr<UIMenu> HomeVC::actionMenu() {
    // The tmdb refresh alone does not hold the menu back.
    const bool busy = isLibraryBusy(false);
    auto refresh = busy ? UIAction::make(localized("Home.Action.Refreshing"))
                        : UIAction::make(localized("Home.Action.Refresh"), "arrow.clockwise");
    if (busy) refresh->attributes |= UIMenuElementAttributes::disabled;
    auto weak = weakSelf();
    // Weakly: the menu lives on the screen's own button.
    refresh->handler = [weak](UIAction&) {
        if (auto self = weak.lock()) self->refreshCorvane();
    };
    auto edit = UIAction::make(localized("Home.Action.EditCorvane"), "pencil", 0, [weak](UIAction&) {
        auto self = weak.lock();
        // Without a navigation controller there is nothing to present from, and the tap does
        // nothing.
        if (!self || !self->navigationController()) return;
        self->navigationController()->present(std::make_shared<EditCorvaneVC>(), true);
    });
    return UIMenu::make("", {refresh, edit});
}

void HomeVC::loadView() {
    registerHomeInterfaceFiles();
    buildHomeVCView(*this);
}

void HomeVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Still false when the first viewWillAppear comes, which keeps that call from asking for a
    // second read right after the one started below.
    isLoaded = false;
    setupViews();
    loadHomeData();
}

// The loading view goes up first, before any data is asked for. Each outlet is tested because a
// view may not be connected; without a collection view the rest of the setup is skipped.
void HomeVC::setupViews() {
    dataLoadingView->show(view());
    navigationItem.title = localized("Home.Title");
    title = navigationItem.title;
    if (refreshView) {
        refreshView->loopMode = AnimationView::LoopMode::loop;
        refreshView->setHidden(true);
    }
    if (actionMenuBtn) {
        actionMenuBtn->showsMenuAsPrimaryAction = true;
        actionMenuBtn->menu = actionMenu();
    }
    if (!mediaCollectionView) return;
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    mediaCollectionView->dataSource = self;
    mediaCollectionView->delegate = self;
    mediaCollectionView->addSubview(refreshControl());
    registerCollectionViews();
    installCompositionalLayout();
}

void HomeVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    CXLogger::info("[HomeVC] viewWillAppear");
    updateCollectionBottomState();
    updateCollectionProcessingBottomData(std::nullopt);
    // From the second appearance on, a full read makes up for the notices missed while no
    // observers were registered.
    if (isLoaded) loadHomeData();
    isLoaded = true;
    addObservers();
}

void HomeVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Removing the tokens stops delivery, and clearing the list keeps the destructor and
    // addObservers from removing the same tokens again.
    for (auto& token : observers_) NotificationCenter::defaultCenter()->removeObserver(token);
    observers_.clear();
}

void HomeVC::viewWillLayoutSubviews() { UIViewController::viewWillLayoutSubviews(); }

void HomeVC::addObservers() {
    // Appearing twice without leaving would otherwise register twice.
    for (auto& token : observers_) NotificationCenter::defaultCenter()->removeObserver(token);
    observers_.clear();
    auto center = NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // Passing no queue means a handler runs on whichever thread posts the notice. The locked
    // pointer keeps the screen alive until the handler returns, but no longer, so a handler must
    // not store the reference for later work.
    auto observe = [&](const char* name, std::function<void(HomeVC&, const Notification&)> handler) {
        observers_.push_back(center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) handler(*self, n);
        }));
    };
    // The handlers leave the posting thread at once; refreshAllData hops to the main queue.
    observe(kHomeResourceChanged, [weak](HomeVC&, const Notification&) {
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->refreshAllData();
        });
    });
    observe(kMediaItemUpdated, [](HomeVC& s, const Notification& n) { s.updateCollection(n); });
    observe(kRecentlyPlayedUpdated, [](HomeVC& s, const Notification&) { s.updatePlayStatus(); });
    for (const char* name :
         {kCloudSyncStart, kScrapperStart, kScrapperRefreshFileStart, kScrapperRefreshTmdbInfoStart,
          kCloudSyncFinished, kScrapperFinished, kScrapperRefreshFileFinished,
          kScrapperRefreshTmdbInfoFinished, kFileSourceChanged})
        observe(name, [](HomeVC& s, const Notification&) { s.updateCollectionBottomState(); });
    observe(kFavItemChanged, [](HomeVC& s, const Notification& n) { s.updateFav(n); });
    observe(kPlaylistItemChanged, [](HomeVC& s, const Notification& n) { s.updatePlaylist(n); });
    // kScrapperFinished, kCloudSyncFinished and kScrapperRefreshFileFinished are in the list above
    // too. Each gets two tokens, and one post runs both updates.
    for (const char* name : {kScrapperChanged, kScrapperFinished, kCloudSyncFinished, kScrapperRefreshFileFinished})
        observe(name, [](HomeVC& s, const Notification& n) { s.updateCollectionProcessingBottomData(n); });
}

// The flag is written by the two buttons, not when the alert is shown, so an intro that was never
// answered comes back at the next appearance.
void HomeVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (CXDefaults::boolForKey("show20CoreIntroAlert", false)) return;
    auto alert = UIAlertController::make(localized("Home.Alert.2_0CoreIntroTitle"),
                                         localized("Home.Alert.2_0CoreIntroMessage"), UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make(localized("Alert.Action.Cancel"), UIAlertAction::Style::cancel,
                                         [](UIAlertAction&) { CXDefaults::set(true, "show20CoreIntroAlert"); }));
    alert->addAction(UIAlertAction::make(localized("Home.Alert.2_0CoreIntro.Enable"), UIAlertAction::Style::defaultStyle,
                                         [](UIAlertAction&) {
                                             CXDefaults::set(true, "show20CoreIntroAlert");
                                             auto window = KitFoundation::mainWindow();
                                             // Indexes count from zero, so 3 selects the fourth
                                             // tab. If the root is not a tab bar controller, the
                                             // alert closes and the flag stays set, but no tab
                                             // changes.
                                             auto root = window ? window->rootViewController() : nullptr;
                                             if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(root))
                                                 tabs->setSelectedIndex(3);
                                         }));
    present(alert, true);
}

// ---- States -------------------------------------------------------------------------------

void HomeVC::loadHomeData() {
    // A request made while the flag is up is dropped, not queued. The flag is raised before the
    // job is queued, so two calls in a row on the main queue give one read.
    if (isRefreshingData) return;
    isRefreshingData = true;
    auto weak = weakSelf();
    updateHomeCollectionQueue->async([weak] {
        if (auto self = weak.lock()) self->fetchAllSectionData();
    });
}

// Chooses between three states: rows shown or a read under way hides both views; no rows while the
// library is busy shows searchingLabel; no rows and an idle library shows emptyStackView.
void HomeVC::updateEmptyView() {
    const bool hasSections = mediaCollectionView && numberOfSections(*mediaCollectionView) > 0;
    // Counting a running read as non-empty keeps the empty message from appearing before the rows
    // have had a chance to arrive.
    if (hasSections || isRefreshingData) {
        if (searchingLabel) searchingLabel->setHidden(true);
        if (emptyStackView) emptyStackView->setHidden(true);
        return;
    }
    const bool busy = isLibraryBusy(false);
    if (searchingLabel) searchingLabel->setHidden(!busy);
    if (emptyStackView) emptyStackView->setHidden(busy);
}

// refreshView and logoView take turns: exactly one of them is meant to be visible, so both
// branches set both.
void HomeVC::updateRefreshState() {
    if (isLibraryBusy(true)) {
        if (refreshView) {
            refreshView->setHidden(false);
            refreshView->play();
        }
        if (logoView) logoView->setHidden(true);
        return;
    }
    if (refreshView) {
        refreshView->setHidden(true);
        refreshView->stop();
    }
    if (logoView) logoView->setHidden(false);
    // Reuses the single control that refreshControl() keeps, so repeated calls do not stack up
    // several of them.
    if (mediaCollectionView) mediaCollectionView->addSubview(refreshControl());
}
