/*
 * Builds the screen's views in code, then keeps rows, list header, storage bar and edit toolbar in
 * step with the download manager. Control starts in make, runs through loadView, viewDidLoad and
 * setupViews, and from then on is driven by table callbacks, bar items and task reports. What the
 * table shows comes from shownTasks, which either asks the manager or, inside a PassList, returns
 * the list held for that pass. Reports cross from other threads through reported_ under its lock,
 * and redrawReported consumes them on the main queue. Handlers stored in views or queues hold the
 * screen weakly.
 */
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadItemCell.h"
#include "Corvane_iOS/Downloads/DownloadItemHeaderView.h"
#include "Corvane_iOS/Downloads/DownloadsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/VolumeCapacity.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISegmentedControl.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

constexpr double kSMBNoticeHeight = 40;
constexpr double kStorageHeight = 54;
// Height of the whole strip, not of the control: the control is 12 less, so 32, and starts 6 down,
// which leaves 6 above and below it.
constexpr double kSegmentHeight = 44;


// The translation's one placeholder filled with `value`; the text never goes to printf.
std::string filled(const std::string& key, const std::string& value) {
    std::string text = localized(key);
    // Only the first match is replaced, and "%@" is tried before "%s": "Used %@" with "3 GB" gives
    // "Used 3 GB". A translation with neither placeholder still shows the value, appended after a
    // space.
    for (const char* placeholder : {"%@", "%s"})
        if (auto at = text.find(placeholder); at != std::string::npos)
            return text.replace(at, std::char_traits<char>::length(placeholder), value);
    return text + " " + value;
}

} // namespace

// The constructor is private, so std::make_shared can't reach it and the object is created with
// new. A shared_ptr must own the screen before weakSelf is first called, which this return
// ensures.
std::shared_ptr<DownloadCenterVC> DownloadCenterVC::make() {
    ensureInterfaceFilesRegistered();
    return std::shared_ptr<DownloadCenterVC>(new DownloadCenterVC());
}

void DownloadCenterVC::registerInterfaceFile() {
    registerDownloadsInterfaceFiles();
}

// Relies on shared_from_this, which throws std::bad_weak_ptr if no shared_ptr owns the object;
// don't call it from a constructor.
std::weak_ptr<DownloadCenterVC> DownloadCenterVC::weakSelf() {
    return std::static_pointer_cast<DownloadCenterVC>(shared_from_this());
}

// Asks the manager anew at each call, so two calls within one operation can return different
// lists. Code that needs a stable list takes it once or opens a PassList.
std::vector<std::shared_ptr<CXDownloadTask>> DownloadCenterVC::downloadingTasks() {
    return CXDataTaskManager::shared()->downloadTasks(false);
}
std::vector<std::shared_ptr<CXDownloadTask>> DownloadCenterVC::downloadedTasks() {
    return CXDataTaskManager::shared()->downloadTasks(true);
}

// Scope guard around a reload or redraw. Only the outermost instance fills passList_ and only that
// one clears it, so when redrawReported calls reloadList the inner guard neither replaces the list
// nor drops it early.
class DownloadCenterVC::PassList {
public:
    explicit PassList(DownloadCenterVC& screen) : screen_(screen), outer_(screen.passList_.has_value()) {
        if (outer_) return;
        screen.passType_ = screen.displayType;
        // passList_ is still empty here, so shownTasks goes to the manager instead of returning a
        // held list.
        screen.passList_ = screen.shownTasks();
    }
    ~PassList() {
        if (!outer_) screen_.passList_.reset();
    }
    PassList(const PassList&) = delete;
    PassList& operator=(const PassList&) = delete;

private:
    DownloadCenterVC& screen_;
    bool outer_;
};

// Returns a copy, so an index checked against the result stays valid for that result even if the
// manager's list changes meanwhile.
std::vector<std::shared_ptr<CXDownloadTask>> DownloadCenterVC::shownTasks() const {
    // A segment switched within the pass asks the manager again.
    if (passList_ && passType_ == displayType) return *passList_;
    return displayType == DownloadDisplayType::downloaded ? downloadedTasks() : downloadingTasks();
}

// Looks at the running list whichever segment is shown. Any status other than finished or failed
// counts as active.
bool DownloadCenterVC::hasActiveSMBDownload() {
    for (auto& task : downloadingTasks()) {
        const auto status = task->status();
        if (task->driverType() == CXBackgroundTaskDriverType::SMB && status != DownloadTaskStatus::finished &&
            status != DownloadTaskStatus::failed)
            return true;
    }
    return false;
}

// ---- Bar items ------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItem> DownloadCenterVC::doneBtnItem() {
    // Built on first use because weakSelf needs an owned object. The screen owns the item and the
    // item owns its handler, so a strong capture would form a cycle and the screen would never be
    // freed.
    if (!doneBtnItem_) {
        auto weak = weakSelf();
        doneBtnItem_ = UIBarButtonItem::make(UIBarButtonItem::SystemItem::done, [weak] {
            if (auto self = weak.lock()) self->doneEditingAction();
        });
    }
    return doneBtnItem_;
}

std::shared_ptr<UIBarButtonItem> DownloadCenterVC::editBtnItem() {
    if (!editBtnItem_) {
        auto weak = weakSelf();
        editBtnItem_ = UIBarButtonItem::make(UIBarButtonItem::SystemItem::edit, [weak] {
            if (auto self = weak.lock()) self->startEditingAction();
        });
    }
    return editBtnItem_;
}

std::shared_ptr<UIBarButtonItem> DownloadCenterVC::selectAllItem() {
    if (!selectAllItem_) {
        // Only the initial title; updateEditBar switches it between selecting and deselecting all.
        selectAllItem_ = UIBarButtonItem::make(localized("MenuEdit.SelectAll"), nullptr, nullptr);
        selectAllItem_->tintColor = UIColor::named("MainTintColor");
        auto weak = weakSelf();
        selectAllItem_->action = [weak] {
            if (auto self = weak.lock()) self->handleSelectAllAction();
        };
    }
    return selectAllItem_;
}

std::shared_ptr<UILabel> DownloadCenterVC::selectCountLabel() {
    if (!selectCountLabel_) selectCountLabel_ = makeSelectedCountTitleLabel();
    return selectCountLabel_;
}

std::shared_ptr<UIBarButtonItem> DownloadCenterVC::selectCountLabelItem() {
    if (!selectCountLabelItem_) selectCountLabelItem_ = UIBarButtonItem::make(selectCountLabel());
    return selectCountLabelItem_;
}

std::shared_ptr<UIMenu> DownloadCenterVC::bottomActionMenu() {
    auto weak = weakSelf();
    // Turns a member function into a menu handler that does nothing once the screen is gone, so
    // each entry below only has to name its method.
    auto run = [weak](void (DownloadCenterVC::*action)()) {
        return [weak, action](UIAction&) {
            if (auto self = weak.lock()) ((*self).*action)();
        };
    };
    // The entries depend on the segment: finished downloads can only be deleted, running ones
    // cancelled, paused or continued. A menu built for one segment is wrong for the other, which
    // is why updateEditBar assigns a new one each time.
    if (displayType == DownloadDisplayType::downloaded)
        return UIMenu::make("", {UIAction::make(localized("Menu.Delete"), "trash", UIMenuElementAttributes::destructive,
                                                run(&DownloadCenterVC::deleteSelectedTasks))});
    return UIMenu::make("", {UIAction::make(localized("Menu.Cancel"), "delete.left", 0,
                                            run(&DownloadCenterVC::cancelSelectedTasks)),
                             UIAction::make(localized("Menu.Pause"), "pause", 0, run(&DownloadCenterVC::pauseSelectedTasks)),
                             UIAction::make(localized("Menu.Continue"), "play", 0,
                                            run(&DownloadCenterVC::continueSelectedTasks))});
}

std::shared_ptr<UIBarButtonItem> DownloadCenterVC::bottomActionItem() {
    if (!bottomActionItem_) {
        bottomActionItem_ = UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), bottomActionMenu());
        // Nothing is selected at first; updateEditBar enables the item once a row is.
        bottomActionItem_->isEnabled = false;
    }
    return bottomActionItem_;
}

// ---- Screen ---------------------------------------------------------------------------------

void DownloadCenterVC::loadView() {
    auto root = UIView::make();
    root->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    // The two segments start without text and setupViews names them. Their order must match
    // DownloadDisplayType, whose values serve as segment indices.
    segmentControl = UISegmentedControl::make({"", ""});
    segmentControl->accessibilityIdentifier = "download.segments";
    auto weak = weakSelf();
    segmentControl->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->selectDisplayTypeAction();
        },
        UIControlEvents::valueChanged);
    storageView_ = UIView::make();
    storageProgressBar = CXProgressBar::make({0, 0, 100, 6});
    storageProgressBar->setTrackColor(UIColor::systemGray().withAlphaComponent(0.25));
    storageProgressBar->setTrackRadius(3);
    storageProgressBar->setProgressColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    usedStorageLabel = UILabel::make();
    availableStorageLabel = UILabel::make();
    for (auto& label : {usedStorageLabel, availableStorageLabel}) {
        label->setFont(UIFont::monospacedDigitSystemFont(12, UIFont::Weight::regular));
        label->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
        storageView_->addSubview(label);
    }
    availableStorageLabel->textAlignment = NSTextAlignment::right;
    storageView_->addSubview(storageProgressBar);
    listTableView = std::make_shared<UITableView>();
    listTableView->accessibilityIdentifier = "download.list";
    // The element type is spelled out because the three pointers have different types and could
    // not be deduced as one list.
    for (auto& view : std::initializer_list<std::shared_ptr<UIView>>{segmentControl, storageView_, listTableView})
        root->addSubview(view);
    setView(root);
}

void DownloadCenterVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = localized("DownloadCenter.Title");
    setupViews();
    // Comes after setupViews, so the table has its data source and cell types before this screen
    // is registered for reports.
    CXDataTaskManager::shared()->setDownloadDelegate(weakSelf());
    updateStorageInfo();
    auto center = NotificationCenter::defaultCenter();
    // The notification center stores the block, so a strong capture would keep the screen alive
    // for as long as the observer is registered.
    auto weak = weakSelf();
    becomeActiveObserver_ = ObserverGuard(
        center, center->addObserver(UIApplicationDidBecomeActiveNotification, nullptr, DispatchQueue::main(),
                                    [weak](const Notification&) {
                                        if (auto self = weak.lock()) self->handleDidBecomeActive();
                                    }));
}

// The app's badge is cleared at each appearance, not only the first.
void DownloadCenterVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    UNUserNotificationCenter::current().setBadgeCount(0);
}

void DownloadCenterVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Runs whether or not editing is on. The toolbar and the pop gesture belong to the navigation
    // controller, so leaving them changed would carry edit mode's state over to the next screen.
    exitEditMode();
}

void DownloadCenterVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    // Stacks three strips down the safe area. With an area at y 100, 390 wide and 700 high, the
    // control sits at 106, the storage strip at 150 and the table at 204 with the remaining 596.
    // The storage bar is 358 wide and each label gets half of that, 179. The max calls keep sizes
    // from going negative in a very small area.
    const CGRect area = view()->safeAreaFrame();
    double y = area.minY() + 6;
    segmentControl->setFrame({area.minX() + 16, y, std::max(0.0, area.width() - 32), kSegmentHeight - 12});
    y += kSegmentHeight;
    storageView_->setFrame({area.minX(), y, area.width(), kStorageHeight});
    const double inner = std::max(0.0, area.width() - 32);
    // These three frames are relative to storageView_, not to the screen, so they start from 16
    // without the safe area's offset.
    storageProgressBar->setFrame({16, 6, inner, 6});
    usedStorageLabel->setFrame({16, 18, inner / 2, 20});
    availableStorageLabel->setFrame({16 + inner / 2, 18, inner / 2, 20});
    y += kStorageHeight;
    listTableView->setFrame({area.minX(), y, area.width(), std::max(0.0, area.maxY() - y)});
    // The band is present only while the notice shows, and it is given the table's new width here.
    if (auto band = listTableView->tableHeaderView())
        band->setFrame({0, 0, listTableView->bounds().width(), kSMBNoticeHeight});
}

void DownloadCenterVC::setupViews() {
    navigationItem.rightBarButtonItems = {editBtnItem()};
    // The flexible spaces on both sides push the count label to the middle, with the select item
    // at one end and the action menu at the other.
    toolbarItems = {selectAllItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    selectCountLabelItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    bottomActionItem()};
    segmentControl->setTitle(localized("DownloadManager.UI.status.Downloading"), 0);
    segmentControl->setTitle(localized("DownloadManager.UI.status.Downloaded"), 1);
    // The enum value is used directly as the index, so displayType may be set before the view
    // loads and the control will agree with it.
    segmentControl->setSelectedSegmentIndex(int(displayType));
    listTableView->dataSource = weakSelf();
    listTableView->delegate = weakSelf();
    listTableView->allowsSelectionDuringEditing = true;
    // Edit mode depends on multiple selection: the count, the select-all item and the toolbar
    // actions all read the table's selected rows.
    listTableView->allowsMultipleSelectionDuringEditing = true;
    // Rows size themselves; only those shown are measured.
    listTableView->rowHeight = UITableView::automaticDimension;
    listTableView->estimatedRowHeight = UITableView::automaticDimension;
    listTableView->registerNib(DownloadItemCell::className, DownloadItemCell::className);
    listTableView->registerHeaderFooterNib(DownloadItemHeaderView::className, DownloadItemHeaderView::className);
    auto empty = EmptyStateView::make();
    empty->accessibilityIdentifier = "download.empty";
    // Captures nothing, so the table's empty state holds no reference back to the screen.
    empty->configure = [](EmptyStateView& view) {
        view.titleLabel()->setText(localized("DownloadCenter.Empty.Title"));
        view.titleLabel()->setFont(UIFont::boldSystemFont(16));
        view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
        view.imageView()->setImage(UIImage::named("ic_filesource_failed"));
        view.setSpacing(8);
        view.setVerticalOffset(-36);
        view.allowsScroll = false;
    };
    listTableView->setEmptyStateView(empty);
    empty->reload();
    // Only the showing case is needed here, as the table has no header band yet; later changes go
    // through refreshSMBTransferNotice, which can also remove it.
    if (hasActiveSMBDownload()) showSMBTransferNotice();
}

// Makes a new band at each call and sets it as the table's one header, so repeated calls replace
// the band instead of stacking another.
void DownloadCenterVC::showSMBTransferNotice() {
    auto band = UIView::make({0, 0, listTableView->bounds().width(), kSMBNoticeHeight});
    band->accessibilityIdentifier = "download.smbNotice";
    band->setBackgroundColor(UIColor(0.9868943, 0.8991914, 0.6847747, 1));
    auto label = UILabel::make();
    label->setText(localized("DownloadManager.UI.label.SMBTransferNotification"));
    label->textColor = UIColor(0.6621640, 0.5120614, 0.3070994, 1);
    label->setFont(UIFont::systemFont(10));
    label->setNumberOfLines(0);
    label->setBackgroundColor(UIColor::clear());
    label->setFrame({15, 0, std::max(0.0, band->bounds().width() - 30), kSMBNoticeHeight});
    label->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    band->addSubview(label);
    listTableView->setTableHeaderView(band);
}

// Shows or removes the notice to match the manager's state at this moment. That check asks the
// manager itself and does not use the list held by a PassList.
void DownloadCenterVC::refreshSMBTransferNotice() {
    if (hasActiveSMBDownload()) return showSMBTransferNotice();
    listTableView->setTableHeaderView(nullptr);
}

void DownloadCenterVC::reloadList() {
    // The empty state's layout lays the table out at once, inside this pass.
    PassList pass(*this);
    listTableView->reloadData();
    listTableView->reloadEmptyState();
    refreshSMBTransferNotice();
}

// With no reading, or a total of zero, the bar and labels keep what they showed, which also avoids
// dividing by zero. For a total of 128 GB with 32 GB available, used is 96 GB and the bar stands
// at 0.75. Used is derived from the available figure, so the two labels add up to the total.
void DownloadCenterVC::updateStorageInfo() {
    auto capacity = VolumeCapacity::ofHomeVolume();
    if (!capacity || capacity->total <= 0) return;
    const int64_t used = capacity->total - capacity->availableForImportantUsage;
    storageProgressBar->setProgress(float(used) / float(capacity->total));
    storageProgressBar->updateProgressLayout();
    usedStorageLabel->setText(filled("Storage.Used", byteCountString(used)));
    availableStorageLabel->setText(filled("Storage.Available", byteCountString(capacity->availableForImportantUsage)));
}

void DownloadCenterVC::segmentChanged() {
    // Index 1 means finished downloads; any other value, including no selection, falls back to the
    // running list.
    displayType = segmentControl->selectedSegmentIndex() == 1 ? DownloadDisplayType::downloaded
                                                               : DownloadDisplayType::downloading;
    listTableView->reloadData();
}

void DownloadCenterVC::enterEditMode() {
    navigationItem.rightBarButtonItems = {doneBtnItem()};
    listTableView->setEditing(true, true);
    // Clears leftover selection so the count starts from nothing. updateEditBar follows at once,
    // so the toolbar already has its count, title and menu when it slides in.
    deselectAllRows(*listTableView, false);
    updateEditBar();
    if (auto* navigation = navigationController()) {
        editingNavigation_ = std::static_pointer_cast<UINavigationController>(navigation->shared());
        navigation->setToolbarHidden(false, true);
        // While editing, a swipe from the screen's edge would otherwise pop the screen;
        // exitEditMode turns the gesture back on.
        navigation->interactivePopGestureEnabled = false;
        navigation->updateBar();
    }
}

void DownloadCenterVC::exitEditMode() {
    navigationItem.rightBarButtonItems = {editBtnItem()};
    listTableView->setEditing(false, true);
    // The controller remembered by enterEditMode comes first, and the current one is only a
    // fallback when none was remembered or it is gone. Calling this outside edit mode just sets
    // the normal state again.
    auto navigation = editingNavigation_.lock();
    if (!navigation && navigationController())
        navigation = std::static_pointer_cast<UINavigationController>(navigationController()->shared());
    editingNavigation_.reset();
    if (navigation) {
        navigation->setToolbarHidden(true, true);
        navigation->interactivePopGestureEnabled = true;
        navigation->updateBar();
    }
}

void DownloadCenterVC::updateEditBar() {
    const size_t selected = listTableView->indexPathsForSelectedRows().size();
    selectCountLabel()->setText(selectedCountText(selected));
    // The test for more than zero matters for an empty list, where 0 == 0 would otherwise offer to
    // deselect all. With three rows shown, three selected gives the deselect title and two gives
    // the select title.
    const bool all = selected > 0 && selected == shownTasks().size();
    selectAllItem()->title = localized(all ? "MenuEdit.DeselectAll" : "MenuEdit.SelectAll");
    bottomActionItem()->isEnabled = selected > 0;
    bottomActionItem()->menu = bottomActionMenu();
    if (auto* navigation = navigationController()) navigation->updateBar();
}

void DownloadCenterVC::handleSelectAllAction() {
    const size_t selected = listTableView->indexPathsForSelectedRows().size();
    // Must stay the same test as in updateEditBar, or the tap would do something other than what
    // the title says.
    if (selected > 0 && selected == shownTasks().size())
        deselectAllRows(*listTableView, true);
    else
        selectAllRows(*listTableView);
    // In UIKit, selecting rows from code doesn't call the delegate's selection methods, so the bar
    // has to be refreshed explicitly.
    updateEditBar();
}

std::vector<std::shared_ptr<CXDownloadTask>> DownloadCenterVC::selectedTasks() const {
    const auto shown = shownTasks();
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    // Row numbers are matched against one copy of the shown list. A selected row beyond its end,
    // possible if the list shrank since the table loaded, is skipped.
    for (const auto& indexPath : listTableView->indexPathsForSelectedRows())
        if (indexPath.item >= 0 && size_t(indexPath.item) < shown.size()) tasks.push_back(shown[size_t(indexPath.item)]);
    return tasks;
}

// ---- Table ----------------------------------------------------------------------------------

int DownloadCenterVC::numberOfRowsInSection(UITableView&, int) { return int(shownTasks().size()); }

std::shared_ptr<UITableViewCell> DownloadCenterVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(DownloadItemCell::className, indexPath);
    auto row = std::dynamic_pointer_cast<DownloadItemCell>(cell);
    // During a reload this is the pass's list, so the index matches the row count the table was
    // given. If the row has no task, the cell is returned without being filled in.
    const auto shown = shownTasks();
    if (row && indexPath.item >= 0 && size_t(indexPath.item) < shown.size()) {
        row->updateStatusButton(*shown[size_t(indexPath.item)]);
        row->updateInfo(shown[size_t(indexPath.item)]);
    }
    return cell;
}

std::shared_ptr<UIView> DownloadCenterVC::viewForHeaderInSection(UITableView& tableView, int) {
    const auto shown = shownTasks();
    if (shown.empty()) return nullptr;
    auto header = std::dynamic_pointer_cast<DownloadItemHeaderView>(
        tableView.dequeueReusableHeaderFooterView(DownloadItemHeaderView::className));
    if (!header) return nullptr;
    // Tasks are assigned before updateButtons so the buttons are refreshed with the new list
    // already in place.
    header->tasks = shown;
    header->updateButtons();
    // Kept only for the running list, so that redrawReported can refresh this header without
    // reloading the table.
    if (displayType == DownloadDisplayType::downloading) downloadingHeaderView = header;
    auto weak = weakSelf();
    auto run = [weak](void (DownloadCenterVC::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) ((*self).*action)();
        };
    };
    // Headers are reused, so the actions are assigned at each dequeue.
    header->cancelAction = run(&DownloadCenterVC::cancelAllTasks);
    header->pauseAction = run(&DownloadCenterVC::pauseAllTasks);
    header->continueAction = run(&DownloadCenterVC::continueAllTasks);
    header->deleteAction = run(&DownloadCenterVC::deleteAllTasks);
    return header;
}

std::optional<double> DownloadCenterVC::heightForHeaderInSection(UITableView&, int) {
    // For double, min() is the smallest positive normal value, not the most negative one: with no
    // rows the header takes practically no height, yet stays above zero.
    return shownTasks().empty() ? std::numeric_limits<double>::min() : 40.0;
}

std::optional<double> DownloadCenterVC::heightForFooterInSection(UITableView&, int) {
    return shownTasks().empty() ? std::numeric_limits<double>::min() : 12.0;
}

void DownloadCenterVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    // Returns before the deselection below, because in edit mode the row has to stay selected to
    // be counted and acted on.
    if (tableView.isEditing()) return updateEditBar();
    tableView.deselectRow(indexPath, true);
    if (displayType != DownloadDisplayType::downloaded) return;
    const auto shown = shownTasks();
    if (indexPath.item < 0 || size_t(indexPath.item) >= shown.size()) return;
    playDownloadedTask(shown[size_t(indexPath.item)]);
}

void DownloadCenterVC::didDeselectRowAt(UITableView& tableView, const IndexPath&) {
    if (tableView.isEditing()) updateEditBar();
}

void DownloadCenterVC::playDownloadedTask(const std::shared_ptr<CXDownloadTask>& task) {
    const CXDownloadTaskInfo info = task->taskInfo();
    // The extension comes with its dot, so "clip.mp4" gives ".mp4" and then "mp4". A name without
    // one, or one such as ".mp4" that is only a leading dot and letters, gives an empty string and
    // nothing plays.
    std::string extension = std::filesystem::path(info.fileName).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (extension.empty() || !isVideoFileExtension(extension) || !info.downloadedPath) return;
    // The stored path names the container of the install that downloaded it; the file lives in
    // the current container's downloads folder.
    URL url = CXUtils::relocatedDownloadURL(URL::fileURLWithPath(*info.downloadedPath));
    auto weak = weakSelf();
    // Starts playback in a later turn of the main queue, after the table has finished handling the
    // tap. playFile is static, so it is read when the block runs rather than captured.
    DispatchQueue::main()->async([weak, url] {
        auto self = weak.lock();
        if (self && playFile) playFile(self, url);
    });
}

void DownloadCenterVC::downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) {
    {
        std::lock_guard lock(reportedLock_);
        // The task is recorded before the early return below, so a report that queues no pass of
        // its own is still redrawn. Reports for A, B and A again leave A and B in the list and one
        // block on the main queue.
        if (std::find(reported_.begin(), reported_.end(), task) == reported_.end()) reported_.push_back(task);
        // A pass already queued reads the task's state when it runs, so it shows this report too.
        if (redrawQueued_) return;
        redrawQueued_ = true;
    }
    std::weak_ptr<DownloadCenterVC> weak = std::static_pointer_cast<DownloadCenterVC>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->redrawReported();
    });
}

void DownloadCenterVC::redrawReported() {
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    {
        // Taking the list and clearing the flag under one lock means no report is lost: one that
        // came earlier is in the list taken here, one that comes later finds the flag off and
        // queues a new pass. The redraw itself runs without the lock, so reporting threads don't
        // wait for it.
        std::lock_guard lock(reportedLock_);
        tasks.swap(reported_);
        redrawQueued_ = false;
    }
    // Reports from before the view loads can be dropped, since the table reads the tasks' current
    // state when it first fills.
    if (!isViewLoaded() || tasks.empty()) return;
    // A finished task moves from one list to the other and uses storage, so redrawing single rows
    // isn't enough, whichever segment is shown.
    if (std::any_of(tasks.begin(), tasks.end(),
                    [](const auto& task) { return task->status() == DownloadTaskStatus::finished; })) {
        reloadList();
        updateStorageInfo();
        return;
    }
    if (displayType == DownloadDisplayType::downloaded) return;
    // Opened before shownTasks, so the row numbers worked out below and any reload started from
    // here rest on the same list.
    PassList pass(*this);
    const auto shown = shownTasks();
    // A download added while the list shows has no row yet: the rows follow the list again.
    if (listTableView->numberOfRows() != int(shown.size())) return reloadList();
    for (const auto& task : tasks) {
        auto at = std::find(shown.begin(), shown.end(), task);
        // A task that has left the running list since its report has no row to update.
        if (at == shown.end()) continue;
        // In UIKit, cellForRow gives null for a row that is off screen. Such a row needs nothing
        // now, because cellForRowAt fills it from the task when it scrolls in.
        if (auto cell = std::dynamic_pointer_cast<DownloadItemCell>(
                listTableView->cellForRow(IndexPath{int(at - shown.begin()), 0}))) {
            cell->updateStatusButton(*task);
            cell->updateInfo(task);
        }
    }
    if (downloadingHeaderView) {
        downloadingHeaderView->tasks = shown;
        downloadingHeaderView->updateButtons();
    }
}

void DownloadCenterVC::removeRowAfterDeletion(const IndexPath& indexPath) {
    // The table may have been reloaded with another list while the removal ran.
    const int shown = int(shownTasks().size());
    // The slide is used only if the table still has exactly one row more than the list. With 5
    // rows and 4 tasks left the row is removed; if a reload has already brought the table to 4, it
    // reloads instead. UIKit raises an exception when the row count after a deletion doesn't match
    // the data source.
    if (indexPath.item >= 0 && indexPath.item < listTableView->numberOfRows() && listTableView->numberOfRows() == shown + 1)
        listTableView->deleteRows({indexPath}, UITableView::RowAnimation::left);
    else
        listTableView->reloadData();
}
