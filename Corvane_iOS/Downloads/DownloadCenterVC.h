#pragma once
// The downloads screen: the manager's downloads in two lists switched by a segment control
// (running ones, finished ones), the device storage above them and, while an SMB transfer is
// active, a notice band over the table. It is the manager's download delegate and redraws the
// row of each task that reports a change; a finished task reloads the list. Rows act through
// their status button, edit mode's toolbar menu, their swipe actions and the list header; a
// finished video plays on a tap.
//
// Main queue only. Both lists are taken from the manager's list at each use, never kept
// beyond it: a reload or a redraw of reported rows takes the shown list once and answers the
// table's questions of that pass (row count, cells, header, heights) from it. Removals run off
// the main queue and the screen refreshes on the main queue afterwards, holding itself weakly.
// Reports that arrive before the main queue gets to them are redrawn together: each reported
// row once, with the task's state at that time.

#include "Corvane_iOS/Downloads/CXDataTask.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CXProgressBar;
class DownloadDeleteAlert;
class DownloadItemCell;
class DownloadItemHeaderView;
class UIBarButtonItem;
class UILabel;
class UIMenu;
class UINavigationController;
class UISegmentedControl;

class DownloadCenterVC : public UIViewController,
                         public UITableViewDataSource,
                         public UITableViewDelegate,
                         public CXDataTaskManagerDelegate {
public:
    enum class DownloadDisplayType { downloading = 0, downloaded = 1 };

    // As the storyboard "Settings" builds it (identifier "DownloadCenterVC").
    static std::shared_ptr<DownloadCenterVC> make();
    static void registerInterfaceFile();
    // Plays a downloaded file over `from`: the play launcher sits above the downloads, so the
    // launch sets this at start-up (installAppSlots); empty, a tap on a file plays nothing.
    static inline std::function<void(const std::shared_ptr<UIViewController>& from, const URL& file)> playFile;

    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UISegmentedControl> segmentControl;
    std::shared_ptr<CXProgressBar> storageProgressBar;
    std::shared_ptr<UILabel> usedStorageLabel;
    std::shared_ptr<UILabel> availableStorageLabel;
    std::shared_ptr<UIBarButtonItem> doneBtnItem();
    std::shared_ptr<UIBarButtonItem> editBtnItem();
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> selectCountLabel();
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem();
    // A fresh menu of the shown list's actions at each read.
    std::shared_ptr<UIMenu> bottomActionMenu();
    std::shared_ptr<UIBarButtonItem> bottomActionItem();
    DownloadDisplayType displayType = DownloadDisplayType::downloading;
    std::shared_ptr<DownloadItemHeaderView> downloadingHeaderView;

    // The lists, in the manager's order.
    static std::vector<std::shared_ptr<CXDownloadTask>> downloadingTasks();
    static std::vector<std::shared_ptr<CXDownloadTask>> downloadedTasks();
    std::vector<std::shared_ptr<CXDownloadTask>> shownTasks() const;
    static bool hasActiveSMBDownload();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void setupViews();
    void showSMBTransferNotice();
    void refreshSMBTransferNotice();
    void reloadList();
    void updateStorageInfo();
    void segmentChanged();
    void enterEditMode();
    void exitEditMode();
    void updateEditBar();
    void handleSelectAllAction();
    std::vector<std::shared_ptr<CXDownloadTask>> selectedTasks() const;
    void selectDisplayTypeAction() { segmentChanged(); }
    void doneEditingAction() { exitEditMode(); }
    void startEditingAction() { enterEditMode(); }
    void handleDidBecomeActive() { updateStorageInfo(); }

    // The list headers' actions (DownloadCenterVC+Actions.cpp).
    void cancelAllTasks();
    void pauseAllTasks();
    void continueAllTasks();
    void deleteAllTasks();
    // The toolbar menu's actions on the selected rows.
    void pauseSelectedTasks();
    void continueSelectedTasks();
    void cancelSelectedTasks();
    void deleteSelectedTasks();

    // Table.
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    bool canEditRowAt(UITableView&, const IndexPath&) override { return true; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(UITableView& tableView, int section) override;
    UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) override {
        return UITableViewCellEditingStyle::none;
    }
    bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) override { return false; }
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    void didDeselectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::shared_ptr<UISwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAt(
        UITableView& tableView, const IndexPath& indexPath) override;

    // Any thread.
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) override;

private:
    DownloadCenterVC() = default;
    std::weak_ptr<DownloadCenterVC> weakSelf();
    // The rows of the tasks reported since the last pass, each once.
    void redrawReported();
    // After a removal: the captured row goes with the left slide when it still fits the shown
    // list, else the table reloads.
    void removeRowAfterDeletion(const IndexPath& indexPath);
    void playDownloadedTask(const std::shared_ptr<CXDownloadTask>& task);
    // Holds the shown list for one pass; a pass within a pass keeps the outer one's list.
    class PassList;


    std::shared_ptr<UIBarButtonItem> doneBtnItem_;
    std::shared_ptr<UIBarButtonItem> editBtnItem_;
    std::shared_ptr<UIBarButtonItem> selectAllItem_;
    std::shared_ptr<UILabel> selectCountLabel_;
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem_;
    std::shared_ptr<UIBarButtonItem> bottomActionItem_;
    std::shared_ptr<UIView> storageView_;
    ObserverGuard becomeActiveObserver_;
    // The stack edit mode showed the toolbar of: a pop takes the screen off it before the
    // screen's disappearance ends edit mode.
    std::weak_ptr<UINavigationController> editingNavigation_;
    // Reported tasks not yet redrawn, and whether a pass is queued for them; filled from the
    // session's queue, emptied on the main queue.
    std::mutex reportedLock_;
    std::vector<std::shared_ptr<CXDownloadTask>> reported_;
    bool redrawQueued_ = false;
    // The shown list of the pass running now, for the segment it was taken for.
    std::optional<std::vector<std::shared_ptr<CXDownloadTask>>> passList_;
    DownloadDisplayType passType_ = DownloadDisplayType::downloading;
};
