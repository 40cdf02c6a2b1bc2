// What the downloads screen does to downloads: the list headers' bulk actions, edit mode's
// menu on the selected rows and each row's swipe actions.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Downloads/DownloadItemCell.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"

namespace {

using Tasks = std::vector<std::shared_ptr<CXDownloadTask>>;

// Reads each status now, so two calls a moment apart can give different lists; the cancel actions
// rely on that to spare what has just finished.
Tasks unfinished(const Tasks& tasks) {
    Tasks kept;
    for (const auto& task : tasks)
        if (task->status() != DownloadTaskStatus::finished) kept.push_back(task);
    return kept;
}

// Removes `tasks` off the main queue, then runs `then` on it.
void removeThen(Tasks tasks, bool deleteFiles, std::function<void()> then) {
    // The closure holds the tasks until deleteTasks returns. The follow-up is queued even for an
    // empty list, so callers can dismiss the progress display there.
    DispatchQueue::global()->async([tasks = std::move(tasks), deleteFiles, then = std::move(then)] {
        CXDataTaskManager::shared()->deleteTasks(tasks, deleteFiles);
        DispatchQueue::main()->async(then);
    });
}

// The bulk actions leave the cancel handler empty; a swipe passes one, because its completion must
// be called on refusal as well.
void confirmCancel(const std::string& messageKey, CXAlert::Handler confirm, CXAlert::Handler cancel = {}) {
    CXAlert::show(localized("DownloadManager.UI.alert.ConfirmInfo"), localized(messageKey), CXAlertType::warning,
                  std::nullopt, std::nullopt, std::nullopt, true, std::move(confirm), std::move(cancel));
}

// Null when the nib cannot be loaded. The alert is already on show when the caller gets it, so the
// caller tests for null and then sets its handlers at once.
std::shared_ptr<DownloadDeleteAlert> showDeleteAlert(const std::string& messageKey) {
    auto alert = loadFromNib<DownloadDeleteAlert>();
    if (alert) alert->show(localized(messageKey));
    return alert;
}

} // namespace

// ---- List headers ---------------------------------------------------------------------------

void DownloadCenterVC::cancelAllTasks() {
    auto weak = weakSelf();
    confirmCancel("DownloadManager.UI.alert.CancelAllMsg", [weak] {
        if (!weak.lock()) return;
        for (auto& task : unfinished(CXDataTaskManager::shared()->downloadTasks())) task->cancel();
        ProgressHUD::show();
        // The list is read again after the cancels: a download that finished meanwhile is no
        // longer in it and keeps its file, since this removal deletes files too.
        removeThen(unfinished(CXDataTaskManager::shared()->downloadTasks()), true, [weak] {
            if (auto self = weak.lock()) {
                self->reloadList();
                self->updateStorageInfo();
            }
            // Outside the check on self, as the progress display was shown already and must go
            // even when the screen is gone.
            ProgressHUD::dismiss();
        });
    });
}

void DownloadCenterVC::pauseAllTasks() {
    CXDataTaskManager::shared()->pauseAllTasks();
    reloadList();
}

void DownloadCenterVC::continueAllTasks() {
    for (auto& task : CXDataTaskManager::shared()->downloadTasks()) {
        const auto status = task->status();
        // Finished, downloading and resuming tasks are left alone. continueSelectedTasks tests the
        // same three states, so the two conditions should change together.
        if (status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::suspended ||
            status == DownloadTaskStatus::failed)
            task->enqueue();
    }
    reloadList();
}

void DownloadCenterVC::deleteAllTasks() {
    auto alert = showDeleteAlert("DownloadManager.UI.alert.DeleteAllMsg");
    if (!alert) return;
    auto weak = weakSelf();
    alert->confirmAction = [weak](bool deleteFiles) {
        if (!weak.lock()) return;
        ProgressHUD::show();
        // The list is fetched on confirmation, not when the alert opened, so the state at that
        // moment counts.
        removeThen(downloadedTasks(), deleteFiles, [weak] {
            if (auto self = weak.lock()) {
                self->reloadList();
                self->updateStorageInfo();
            }
            ProgressHUD::dismiss();
        });
    };
}

// ---- Edit mode's menu -----------------------------------------------------------------------

void DownloadCenterVC::pauseSelectedTasks() {
    // The selection is read before edit mode ends; the other selection actions keep the same
    // order.
    CXDataTaskManager::shared()->pauseTasks(selectedTasks());
    reloadList();
    exitEditMode();
}

void DownloadCenterVC::continueSelectedTasks() {
    for (auto& task : selectedTasks()) {
        const auto status = task->status();
        if (status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::suspended ||
            status == DownloadTaskStatus::failed)
            task->enqueue();
    }
    reloadList();
    exitEditMode();
}

void DownloadCenterVC::cancelSelectedTasks() {
    // A copy taken before the question, so that the answer applies to the rows selected at that
    // time, whatever is selected later.
    const Tasks selected = selectedTasks();
    auto weak = weakSelf();
    confirmCancel("DownloadManager.UI.alert.CancelAllMsg", [weak, selected] {
        if (!weak.lock()) return;
        // Only what this cancel stops is removed: a download that finished while the question
        // was open keeps its file and its library entry.
        const Tasks stopped = unfinished(selected);
        for (auto& task : stopped) task->cancel();
        ProgressHUD::show();
        removeThen(stopped, true, [weak] {
            if (auto self = weak.lock()) {
                self->reloadList();
                self->exitEditMode();
            }
            ProgressHUD::dismiss();
        });
    });
}

void DownloadCenterVC::deleteSelectedTasks() {
    const Tasks selected = selectedTasks();
    auto alert = showDeleteAlert("DownloadManager.UI.alert.DeleteMsg");
    if (!alert) return;
    auto weak = weakSelf();
    // No status filter here: each task of the copied selection is removed, and the user's answer
    // decides about the files.
    alert->confirmAction = [weak, selected](bool deleteFiles) {
        if (!weak.lock()) return;
        ProgressHUD::show();
        removeThen(selected, deleteFiles, [weak] {
            if (auto self = weak.lock()) {
                self->reloadList();
                self->exitEditMode();
            }
            ProgressHUD::dismiss();
        });
    };
}

// ---- Swipe actions --------------------------------------------------------------------------

std::shared_ptr<UISwipeActionsConfiguration>
DownloadCenterVC::trailingSwipeActionsConfigurationForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    // Three rows allow items 0 to 2; 3 or -1 gives no actions. The sign is tested before the
    // conversion to size_t, which would turn -1 into a huge number.
    const auto shown = shownTasks();
    if (indexPath.item < 0 || size_t(indexPath.item) >= shown.size()) return nullptr;
    auto task = shown[size_t(indexPath.item)];
    // UIKit has no cell for a row that is not visible, and the second action needs the cell to
    // refresh it.
    auto cell = std::dynamic_pointer_cast<DownloadItemCell>(tableView.cellForRow(indexPath));
    if (!cell) return nullptr;
    const auto status = task->status();
    std::weak_ptr<DownloadCenterVC> weak = weakSelf();

    std::shared_ptr<UIContextualAction> main;
    // The status at the swipe picks the branch: what has finished or failed can be deleted with a
    // choice about its files; the rest can be cancelled, which deletes them with no such choice.
    if (status == DownloadTaskStatus::finished || status == DownloadTaskStatus::failed) {
        main = UIContextualAction::make(
            UIContextualAction::Style::destructive, localized("DownloadManager.UI.action.Delete"),
            [weak, task, indexPath](UIContextualAction&, UIView&, UIContextualAction::CompletionHandler completion) {
                auto alert = showDeleteAlert("DownloadManager.UI.alert.DeleteMsg");
                if (!alert) return completion(false);
                // Each way out reports back through completion: false for a missing alert, a
                // refusal or a screen that is gone, true once the removal is queued.
                alert->cancelAction = [completion] { completion(false); };
                alert->confirmAction = [weak, task, indexPath, completion](bool deleteFiles) {
                    if (!weak.lock()) return completion(false);
                    task->cancel();
                    ProgressHUD::show();
                    // The closure holds the task but the screen only weakly, so the deletion runs
                    // to its end even if the screen closes; only the updates of the list are then
                    // skipped.
                    DispatchQueue::global()->async([weak, task, indexPath, deleteFiles] {
                        CXDataTaskManager::shared()->deleteTask(task, deleteFiles);
                        DispatchQueue::main()->async([weak, indexPath] {
                            if (auto self = weak.lock()) {
                                self->removeRowAfterDeletion(indexPath);
                                self->listTableView->reloadEmptyState();
                                self->refreshSMBTransferNotice();
                                self->updateStorageInfo();
                            }
                            ProgressHUD::dismiss();
                        });
                    });
                    // Called without waiting for the deletion, which goes on in the background;
                    // the row itself goes later, in removeRowAfterDeletion.
                    completion(true);
                };
            });
    } else {
        // Holds the screen and the task until the removal ends.
        main = UIContextualAction::make(
            UIContextualAction::Style::destructive, localized("DownloadManager.UI.action.Cancel"),
            [weak, task, indexPath](UIContextualAction&, UIView&, UIContextualAction::CompletionHandler completion) {
                confirmCancel(
                    "DownloadManager.UI.alert.CancelMsg",
                    [weak, task, indexPath, completion] {
                        auto self = weak.lock();
                        if (!self) return completion(false);
                        // Finished while the question was open: its file stays.
                        if (task->status() == DownloadTaskStatus::finished) {
                            self->reloadList();
                            return completion(false);
                        }
                        task->cancel();
                        DispatchQueue::global()->async([self, task, indexPath] {
                            CXDataTaskManager::shared()->deleteTask(task, true);
                            DispatchQueue::main()->async([self, indexPath] {
                                self->removeRowAfterDeletion(indexPath);
                                self->listTableView->reloadEmptyState();
                                self->refreshSMBTransferNotice();
                                self->updateStorageInfo();
                            });
                        });
                        completion(true);
                    },
                    [completion] { completion(false); });
            });
    }

    std::shared_ptr<UIContextualAction> second;
    // Builds the action for one member function of the task. The handler runs after this function
    // has returned, so it copies the task and the operation and holds the cell weakly; only the
    // outer lambda captures by reference, as it is used right here.
    auto taskAction = [&](const char* key, void (CXDownloadTask::*operation)()) {
        std::weak_ptr<DownloadItemCell> weakCell = cell;
        return UIContextualAction::make(
            UIContextualAction::Style::normal, localized(key),
            [task, weakCell, operation](UIContextualAction&, UIView&, UIContextualAction::CompletionHandler completion) {
                ((*task).*operation)();
                if (auto row = weakCell.lock()) row->updateInfo(task);
                completion(true);
            });
    };
    // Preparing, resuming and finished tasks get only the main action. Retry and Resume are the
    // same enqueue under different titles.
    if (status == DownloadTaskStatus::failed) second = taskAction("DownloadManager.UI.action.Retry", &CXDownloadTask::enqueue);
    else if (status == DownloadTaskStatus::suspended)
        second = taskAction("DownloadManager.UI.action.Resume", &CXDownloadTask::enqueue);
    else if (status == DownloadTaskStatus::downloading)
        second = taskAction("DownloadManager.UI.action.Pause", &CXDownloadTask::pause);

    // The main action comes first, which for trailing actions is the place at the row's edge and
    // the one a full swipe would trigger.
    auto configuration = UISwipeActionsConfiguration::make(second ? std::vector{main, second} : std::vector{main});
    // Delete and Cancel need a deliberate tap; a long swipe just opens the actions.
    configuration->performsFirstActionWithFullSwipe = false;
    return configuration;
}
