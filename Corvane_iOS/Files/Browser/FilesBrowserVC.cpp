/*
 * Builds and runs one screen of a file browser: a list and a grid over the same folder, with
 * search, pull to refresh, an edit mode and an empty state. A browser comes from make, which sets
 * its source, account and folder before the view loads; viewDidLoad then builds the views,
 * registers the observers and starts the first load. The editing flag is shared state: it decides
 * which bar items show and whether the quota bars are hidden. When a load fails, the empty state
 * offers to add the account again, and each way of doing so ends in a new account record and
 * another refresh.
 */
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/FileListViews.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIRefreshControl.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
// A fixed key, because adding an animation under a key already in use replaces the old one; spins
// do not pile up when the empty state is filled repeatedly while loading.
constexpr const char* kSpinKey = "loading.spin";

// Each call makes a separate queue, so slow requests for one drive do not hold up the work on
// another's queue.
std::shared_ptr<DispatchQueue> workQueue(const char* label) {
    return DispatchQueue::make(label, DispatchQueue::Attributes::concurrent);
}
} // namespace

// Only the debouncer and the queues are set up here. Anything that needs a pointer to the browser
// itself has to wait until a shared pointer owns it, so observers and handlers are made later.
FilesBrowserVC::FilesBrowserVC()
    : debouncer(CXDebouncer::make(0.5, DispatchQueue::main())),
      batchDeleteFileQueue(workQueue("com.lumora.batchDeleteFileQueue")),
      getAliyunVipStatusAndSpaceInfoQueue(workQueue("com.lumora.getAliyunVipStatusAndSpaceInfoQueue")),
      getCloud189VipStatusAndSpaceInfoQueue(workQueue("com.lumora.getCloud189VipStatusAndSpaceInfoQueue")),
      getDrive115VipStatusAndSpaceInfoQueue(workQueue("com.lumora.getDrive115VipStatusAndSpaceInfoQueue")) {}

FilesBrowserVC::~FilesBrowserVC() = default;

// Works only while a shared pointer owns the browser, so neither this nor weakSelf may be used in
// the constructor.
std::shared_ptr<FilesBrowserVC> FilesBrowserVC::self() {
    return std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
}

// For handlers kept by the browser's own controls and for answers that come late: both must be
// able to outlast the browser without holding it.
std::weak_ptr<FilesBrowserVC> FilesBrowserVC::weakSelf() {
    return self();
}

std::shared_ptr<FilesBrowserVC> FilesBrowserVC::make(std::optional<FileSource> fileSource,
                                                     std::optional<FileSourceProvider> fileSourceProvider,
                                                     std::shared_ptr<FileObject> folder,
                                                     bool isSelectFileSource) {
    // Done before the browser exists, so that the interface files are registered by the time a
    // view is loaded from one.
    ensureInterfaceFilesRegistered();
    auto screen = std::shared_ptr<FilesBrowserVC>(new FilesBrowserVC());
    screen->selectedFileSource = std::move(fileSource);
    screen->fileSourceProvider = std::move(fileSourceProvider);
    screen->selectedFileFolderObject = std::move(folder);
    // True marks the root of a source. The quota bars are made and brought back only there.
    screen->isSelectFileSource = isSelectFileSource;
    return screen;
}

bool FilesBrowserVC::showsGrid() {
    return FileListViews::showsGrid();
}

// ---- Bar items ------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItem> FilesBrowserVC::doneBtnItem() {
    // Made on first use and then kept, so each later entry into edit mode shows the same button.
    // The browser owns the button, hence the weak pointer in its action.
    if (!doneBtnItem_) {
        auto weak = weakSelf();
        doneBtnItem_ = FileListViews::makeDoneItem([weak] {
            if (auto self = weak.lock()) self->doneEditingAction();
        });
    }
    return doneBtnItem_;
}

// The list and the grid need a refresh control each, since a view can have only one superview and
// both lists stay in place. Both controls start the same refreshContent.
std::shared_ptr<UIRefreshControl> FilesBrowserVC::tableRefreshControl() {
    if (!tableRefreshControl_) {
        tableRefreshControl_ = UIRefreshControl::make();
        tableRefreshControl_->setTintColor(UIColor::named("AccentColor"));
        auto weak = weakSelf();
        tableRefreshControl_->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->refreshContent();
            },
            UIControlEvents::valueChanged);
    }
    return tableRefreshControl_;
}

// The grid's counterpart of tableRefreshControl, made the same way on first use.
std::shared_ptr<UIRefreshControl> FilesBrowserVC::collectionRefreshControl() {
    if (!collectionRefreshControl_) {
        collectionRefreshControl_ = UIRefreshControl::make();
        collectionRefreshControl_->setTintColor(UIColor::named("AccentColor"));
        auto weak = weakSelf();
        collectionRefreshControl_->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->refreshContent();
            },
            UIControlEvents::valueChanged);
    }
    return collectionRefreshControl_;
}

std::shared_ptr<UIBarButtonItem> FilesBrowserVC::selectAllItem() {
    if (!selectAllItem_) {
        auto weak = weakSelf();
        selectAllItem_ = FileListViews::makeSelectAllItem([weak] {
            if (auto self = weak.lock()) self->handleSelectAllAction();
        });
    }
    return selectAllItem_;
}

// Kept as a member of its own, so that the bar item made around it always wraps this same label.
std::shared_ptr<UILabel> FilesBrowserVC::selectCountLabel() {
    if (!selectCountLabel_) selectCountLabel_ = makeSelectedCountTitleLabel();
    return selectCountLabel_;
}

std::shared_ptr<UIBarButtonItem> FilesBrowserVC::selectCountLabelItem() {
    if (!selectCountLabelItem_) selectCountLabelItem_ = UIBarButtonItem::make(selectCountLabel());
    return selectCountLabelItem_;
}

std::shared_ptr<UIBarButtonItem> FilesBrowserVC::bottomActionItem() {
    if (!bottomActionItem_) {
        bottomActionItem_ = UIBarButtonItem::make(localized("MenuEdit.Actions"), nullptr, bottomActionMenu());
        // Disabled from the start, because nothing is selected when setupViews puts the item in
        // the toolbar.
        bottomActionItem_->isEnabled = false;
    }
    return bottomActionItem_;
}

// ---- Life cycle -----------------------------------------------------------------------------

void FilesBrowserVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
    // Registered only once the views are there, as the handler may add a quota bar to them.
    observeBecomeActive();
}

// The order matters: the lists come first, since the display type and the empty state dereference
// them, and the first load comes last, when everything it might update exists.
void FilesBrowserVC::setupViews() {
    auto root = view();
    const auto bounds = root->bounds();
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu())};
    toolbarItems = {selectAllItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    selectCountLabelItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    bottomActionItem()};

    // Both presentations are created at once and both stay in the view, so switching between them
    // needs no rebuilding.
    std::tie(listTableView, listCollectionView) = FileListViews::make(bounds, self());
    listTableView->setEmptyStateView(EmptyStateView::make());
    listCollectionView->setEmptyStateView(EmptyStateView::make());
    // Only the safe area for now; makeRoomForQuotaBar sets a larger inset when a quota bar is
    // made.
    const UIEdgeInsets inset{0, 0, root->safeAreaInsets().bottom, 0};
    listTableView->contentInset = inset;
    listCollectionView->contentInset = inset;
    listTableView->addSubview(tableRefreshControl());
    listCollectionView->addSubview(collectionRefreshControl());
    // The casts give the braces one element type. Both lists are added here, before any quota bar,
    // so a bar added later lies on top of them.
    for (const std::shared_ptr<UIView>& list : {std::static_pointer_cast<UIView>(listTableView),
                                                std::static_pointer_cast<UIView>(listCollectionView)}) {
        list->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        root->addSubview(list);
    }

    auto weak = weakSelf();
    auto center = NotificationCenter::defaultCenter();
    observers_.emplace_back(
        center, center->addObserver(kRecentlyPlayedUpdated, nullptr, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) self->handleProgressChanged();
        }));
    observeSignInCallbacks();

    setupSearchController();
    applyDisplayType();
    setupEmptyDataSet();
    if (selectedFileSource) {
        // Read before the first load, so the stored progress is there when the files arrive. The
        // list is cleared first, so a failed read leaves it empty.
        auto played = LocalDBManager::shared().fetchPlayedMediaItems(selectedFileSource->id);
        mediaItemProgressList.clear();
        if (played)
            for (const auto& item : *played)
                mediaItemProgressList.push_back({item.path, item.progress});
    }
    refreshContent();
}

void FilesBrowserVC::setupSearchController() {
    searchController_ = UISearchController::make();
    // Results appear in the same list or grid, so the content must stay uncovered and usable
    // during a search.
    searchController_->obscuresBackgroundDuringPresentation = false;
    searchController_->hidesNavigationBarDuringPresentation = false;
    searchController_->searchResultsUpdater = self();
    searchController_->searchBar->searchTextField()->placeholder =
        localized("Search.Folder.Placeholder.Title");
    navigationItem.searchController = searchController_;
    navigationItem.hidesSearchBarWhenScrolling = false;
}

// Needs both lists to exist, so it may run only after setupViews has made them.
void FilesBrowserVC::applyDisplayType() {
    FileListViews::applyDisplayType(*listTableView, *listCollectionView);
}

// Brings the bar into line with the editing flag. Outside edit mode it only puts in a newly built
// menu; hiding the toolbar and allowing the swipe back again is left to setEditingMode.
void FilesBrowserVC::updateNavigationItems() {
    if (isInEditing) {
        navigationItem.rightBarButtonItems = {doneBtnItem()};
        if (auto* navigation = navigationController()) {
            navigation->setToolbarHidden(false, true);
            // Otherwise a swipe from the edge could leave the screen in the middle of a selection.
            navigation->interactivePopGestureEnabled = false;
        }
        hideQuotaBars();
    } else {
        navigationItem.rightBarButtonItems = {
            UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu())};
    }
    // A browser further down the stack only changes its own items. The visible bar is redrawn only
    // when this browser is the one on top.
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

void FilesBrowserVC::enterEditingMode() {
    // Set before updateNavigationItems, which reads it to choose between the done button and the
    // menu.
    isInEditing = true;
    FileListViews::setEditing(*this, *listTableView, *listCollectionView, true);
    updateSelectionToolbar();
    updateNavigationItems();
}

// Leaves edit mode. It also runs each time the screen disappears, whether or not edit mode was on,
// so every step has to bear being repeated.
void FilesBrowserVC::setEditingMode() {
    isInEditing = false;
    // Before the view is loaded the lists are null, and there is nothing on screen to put back.
    if (!isViewLoaded()) return;
    FileListViews::setEditing(*this, *listTableView, *listCollectionView, false);
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu())};
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, true);
        navigation->interactivePopGestureEnabled = true;
    }
    // Undoes hideQuotaBars, but through the show rule, so this does not simply unhide the bar.
    restoreQuotaBar();
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

void FilesBrowserVC::doneEditingAction() {
    setEditingMode();
}

void FilesBrowserVC::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    // The grid is told separately, and only while it is the presentation in use. It is
    // dereferenced, so the view must be loaded by then.
    if (showsGrid()) FileListViews::setGridEditing(*listCollectionView, editing);
}

void FilesBrowserVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The navigation controller is shared, and the screen before this one may have hidden its bar.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void FilesBrowserVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // False on the first appearance, when viewDidLoad has only just started the first load. Coming
    // back to the screen later fetches the quota again.
    if (hasLoad) {
        updateAliyunUpgradeView();
        updateCloud189UpgradeView();
        updateDrive115UpgradeView();
    }
    hasLoad = true;
    if (selectedFileSource) {
        // An account changed elsewhere (signed in again, edited) is picked up here.
        auto stored = LocalDBManager::shared().fetchFileSourceProvider(selectedFileSource->providerId);
        // A failed read and an account that is no longer stored both leave the browser without a
        // record, and the empty state's button then does nothing.
        fileSourceProvider = stored ? *stored : std::nullopt;
    }
}

void FilesBrowserVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // The toolbar and the swipe gesture belong to the shared navigation controller, so edit mode
    // must end here or its changes would carry over to the next screen.
    setEditingMode();
}

void FilesBrowserVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // A layout pass may come before setupViews has made the lists.
    if (!listTableView) return;
    // Below the navigation and search bars, clear of the toolbar, the home indicator and a
    // placed quota bar.
    FileListViews::layOut(*view(), *listTableView, *listCollectionView, quotaBarRoom());
}

// ---- Empty state ----------------------------------------------------------------------------

void FilesBrowserVC::setupEmptyDataSet() {
    auto weak = weakSelf();
    // Both lists get the same two handlers. The view that asks is passed in, which lets
    // emptyStateContent tell the list from the grid.
    for (const auto& view : {listTableView->emptyStateView(), listCollectionView->emptyStateView()}) {
        view->configure = [weak](EmptyStateView& empty) {
            if (auto self = weak.lock()) self->emptyStateContent(empty);
        };
        view->onButtonTap = [weak](EmptyStateView& empty) {
            if (auto self = weak.lock()) self->emptyStateButtonTapped(empty);
        };
        // Comes after the handlers are set, so the first content already goes through them.
        view->reload();
    }
}

// Fills the view for one of three states: loading, which is tested first, failed, or empty. The
// same view is used for all of them, so each branch also clears what another may have left, such
// as the button or the spin.
void FilesBrowserVC::emptyStateContent(EmptyStateView& view) {
    const auto secondText = UIColor::named("SecondTextColor").value_or(UIColor::black());
    view.setSpacing(8);
    view.setVerticalOffset(-36);
    view.allowsScroll = false;
    auto& image = *view.imageView();
    view.detailLabel()->setFont(UIFont::systemFont(13));
    view.detailLabel()->textColor = secondText;
    if (isLoading) {
        view.titleLabel()->setText("");
        view.detailLabel()->setText(localized("EmptyView.Loading"));
        image.setImage(UIImage::named("ic_loading"));
        auto spin = CABasicAnimation::make("transform");
        // Lets plain numbers drive the transform as an angle about the z axis; from 0 to 2π is one
        // full turn, taking 2 seconds and repeated without end.
        spin->valueFunction = CAValueFunction::rotateZ;
        spin->fromValue = 0.0;
        spin->toValue = 2 * std::numbers::pi;
        spin->duration = 2;
        spin->repeatCount = HUGE_VALF;
        image.layer().add(spin, kSpinKey);
        // No title and no background: this takes away the button that an earlier failure may have
        // put there.
        view.setButton(std::nullopt, UIFont::boldSystemFont(14), UIColor::white(), std::nullopt);
        return;
    }
    view.titleLabel()->setFont(UIFont::boldSystemFont(16));
    view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::black());
    // A failure comes before everything else. Without one, an active search says that nothing was
    // found, and otherwise the folder is called empty.
    view.titleLabel()->setText(localized(loadFailed  ? "FileSourceProvider.LoadFailed"
                                         : searchKey ? "DownloadManager.UI.alert.FileNotExist"
                                                     : "FileSource.File.EmptyFolder"));
    view.detailLabel()->setText(localized(loadFailed ? "FileSourceProvider.LoadFailed.Detail"
                                                     : "FileSource.File.EmptyFolder.Detail"));
    image.setImage(UIImage::named(loadFailed ? "ic_filesource_failed" : "ic_filesource_empty"));
    // The image view is the one that turned while loading, so without this the new picture would
    // go on spinning.
    image.layer().removeAllAnimations();
    if (!loadFailed) {
        view.setButton(std::nullopt, UIFont::boldSystemFont(14), UIColor::white(), std::nullopt);
        return;
    }
    // The list or grid that asks gives the width the background reaches beyond the button.
    const bool ofGrid = listCollectionView && listCollectionView->emptyStateView().get() == &view;
    const double w = ofGrid ? listCollectionView->frame().width() : listTableView->frame().width();
    // Negative insets push the background out beyond the button. At a width of 375 that is 0.24 *
    // 375 = 90 on the left and right, and 20 above and below.
    EmptyStateView::ButtonBackground background{
        UIImage::named("ic_add_filesource"), {0, 14, 0, 14}, {-20, -0.24 * w, -20, -0.24 * w}};
    view.setButton(localized("FileSourceProvider.Readd"), UIFont::boldSystemFont(14), UIColor::white(),
                   background);
}

// Starts signing in again in the way the account's type needs. All the ways lead back to a new
// record and a refresh, but along different paths, noted at the cases.
void FilesBrowserVC::emptyStateButtonTapped(EmptyStateView&) {
    if (!fileSourceProvider) return;
    const auto type = fileSourceProvider->type;
    auto weak = weakSelf();
    switch (type) {
    case FileSourceProviderType::SMB:
    case FileSourceProviderType::WebDAV: {
        // These two are set up by form, so the setup screen opens with the present record.
        auto setup = AddFileProviderVC::make(type, fileSourceProvider, true);
        setup->editAction = [weak](bool success, std::optional<FileSourceProvider> record) {
            auto self = weak.lock();
            if (!self) return;
            // A failure shows the alert. A success that brings no record changes nothing, so the
            // alert is not shown for it.
            if (!success) return self->signInFinished(std::nullopt);
            if (record) self->signInFinished(record);
        };
        if (auto* navigation = navigationController()) navigation->pushViewController(setup, true);
        return;
    }
    // For these three drives the answer does not come back here: it arrives as a notification,
    // goes through the sign-in callbacks and ends in signInCallbackFinished.
    case FileSourceProviderType::Yun139:
        signIn->openYun139AuthorizationPage();
        return;
    case FileSourceProviderType::Drive115:
        signIn->openDrive115AuthorizationPage();
        return;
    case FileSourceProviderType::Drive189:
        signIn->openCloud189AuthorizationPage();
        return;
    // These types have no sign-in to repeat, so the tap has no effect.
    case FileSourceProviderType::Local:
    case FileSourceProviderType::otherDrives:
        return;
    default:
        signIn->signIn(type, fileSourceProvider->name, [weak](std::optional<FileSourceProvider> record) {
            // The completion may run on another queue, while signInFinished shows an alert or
            // reloads, so it is sent to the main queue and drops out if the browser is gone by
            // then.
            DispatchQueue::main()->async([weak, record] {
                if (auto self = weak.lock()) self->signInFinished(record);
            });
        });
    }
}

// No record means that signing in failed: the alert is shown and the old record stays. A record
// replaces the old one before the folder is loaded again.
void FilesBrowserVC::signInFinished(std::optional<FileSourceProvider> record) {
    if (!record) {
        CXAlert::show(std::nullopt, localized("FileSourceProvider.AddFailed"), CXAlertType::error,
                      std::nullopt, std::nullopt, std::nullopt, false);
        return;
    }
    fileSourceProvider = std::move(record);
    refreshContent();
}
