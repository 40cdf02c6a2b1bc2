/*
 * Stops and removes downloads the manager already lists, and answers questions about the rest. A
 * pause, for chosen downloads or for the whole queue, ends in pauseRunning(), which stops the
 * transfer, records the suspension and then tells the delegate. A delete cancels the start
 * operation, optionally removes the file and its library entry, takes the task off the list under
 * downloadsLock() and saves what is left. The queries work on copies, so the lock is not held
 * while they walk the list.
 */
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Platform/Security/SecretStore.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Progress.h"

#include <algorithm>

namespace {

// Suspended is left out, so pausing a paused download again does nothing.
bool isRunning(DownloadTaskStatus status) {
    return status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::downloading ||
           status == DownloadTaskStatus::resuming;
}

// A paused transfer may still hold partial data, so it counts as active when the session cache is
// about to be cleared.
bool isActive(DownloadTaskStatus status) { return isRunning(status) || status == DownloadTaskStatus::suspended; }

} // namespace

// The two kinds pause differently: an SMB copy is cancelled and its partial file deleted, while
// another driver's platform task is only suspended and can continue.
void CXDataTaskManager::pauseRunning(const std::shared_ptr<CXDownloadTask>& task) {
    auto operation = task->relatedOperation();
    if (task->driverType() == CXBackgroundTaskDriverType::SMB) {
        task->setManuallyCancleTask(true);
        if (auto progress = task->smbProgress()) progress->cancel();
    } else if (auto platformTask = task->task()) {
        platformTask->suspend();
    }
    // Once this says suspended, a late write cannot turn it back: didWriteData() marks downloading
    // only from preparing, resuming or downloading.
    task->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::suspended; });
    if (operation) operation->end();
    if (task->driverType() == CXBackgroundTaskDriverType::SMB) task->removeSMBPartialFile();
    DispatchQueue::main()->async([task] { task->notifyDelegate(); });
}

void CXDataTaskManager::pauseTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks) {
    for (auto& task : tasks) {
        if (!isRunning(task->status())) continue;
        if (auto operation = task->relatedOperation()) operation->cancel();
        pauseRunning(task);
    }
}

std::vector<std::shared_ptr<CXDownloadTask>> CXDataTaskManager::pauseAllTasks() {
    // Cancelled before the loop: ending one operation frees a place in the queue, which a waiting
    // start could take before its own download is paused.
    downloadTaskQueue_->cancelAllOperations();
    std::vector<std::shared_ptr<CXDownloadTask>> paused;
    for (auto& task : downloadTasks()) {
        if (!isRunning(task->status())) continue;
        pauseRunning(task);
        paused.push_back(task);
    }
    return paused;
}

void CXDataTaskManager::deleteLibraryEntry(const std::string& downloadedPath) {
    auto& library = LocalDBManager::shared();
    // The item is copied out, so it can be used after the context's block has returned.
    std::optional<MediaItem> item;
    library.managedContext()->performAndWait([&] {
        auto found = library.fetchMediaItemAtPath(std::nullopt, downloadedPath);
        if (found) item = *found;
    });
    // A file that is not a video does not enter the library when downloaded; then nothing is
    // posted.
    if (!item) return;
    library.deleteMediaItem(item->id, false);
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated);
}

std::vector<CXDownloadTaskInfo> CXDataTaskManager::deleteTask(const std::shared_ptr<CXDownloadTask>& task,
                                                              bool deleteFile) {
    if (auto operation = task->relatedOperation()) operation->cancel();
    if (deleteFile) {
        task->deleteDownloadedFile();
        if (auto path = task->taskInfo().downloadedPath) deleteLibraryEntry(*path);
    }
    {
        // The hold ends with this block, because taskInfos() below takes the lock again.
        std::lock_guard lock(downloadsLock());
        auto found = std::find(downloadTasks_.begin(), downloadTasks_.end(), task);
        if (found != downloadTasks_.end()) downloadTasks_.erase(found);
    }
    (void)SecretStore::shared().remove(downloadLinkSecretName(task->taskIdentifier()));
    auto infos = taskInfos();
    ::saveDownloadTaskInfos(infos);
    return infos;
}

void CXDataTaskManager::deleteTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks, bool deleteFile) {
    if (tasks.empty()) return;
    for (auto& task : tasks) {
        if (auto operation = task->relatedOperation()) operation->cancel();
        if (deleteFile) {
            // One copy of the record, so the status and the path tested below belong to the same
            // moment.
            auto info = task->taskInfo();
            if (info.status == DownloadTaskStatus::finished && info.downloadedPath) {
                auto url = CXUtils::relocatedDownloadURL(URL::fileURLWithPath(*info.downloadedPath));
                (void)FileManager::defaultManager().removeItem(url.path());
            }
            if (info.downloadedPath) deleteLibraryEntry(*info.downloadedPath);
        }
        std::lock_guard lock(downloadsLock());
        auto found = std::find(downloadTasks_.begin(), downloadTasks_.end(), task);
        if (found != downloadTasks_.end()) downloadTasks_.erase(found);
    }
    saveDownloadTaskInfos();
}

std::vector<std::shared_ptr<CXDownloadTask>>
CXDataTaskManager::otherActiveTasks(const std::shared_ptr<CXDownloadTask>& excluding) const {
    // Compared by identifier, not by pointer. With no task to exclude, every active download
    // outside SMB is returned.
    std::string excluded = excluding ? excluding->taskIdentifier() : std::string();
    std::vector<std::shared_ptr<CXDownloadTask>> others;
    for (auto& task : downloadTasks()) {
        auto info = task->taskInfo();
        if (info.driverType == CXBackgroundTaskDriverType::SMB || !isActive(info.status)) continue;
        if (excluding && info.taskIdentifier == excluded) continue;
        others.push_back(task);
    }
    return others;
}

// The folder goes only if no other active download has written bytes: a suspended one with 4096
// bytes keeps it, one still preparing with 0 does not.
void CXDataTaskManager::clearSessionCacheIfIdle(const std::shared_ptr<CXDownloadTask>& excluding) {
    for (auto& task : otherActiveTasks(excluding))
        if (task->taskInfo().totalBytesWritten != 0) return;
    (void)FileManager::defaultManager().removeItem(transferServiceCacheFolder());
}

// The first matching state wins: with one download downloading and two preparing, the text is the
// speed. An empty list, or one without running downloads, gives false and the paused text.
std::pair<bool, std::optional<std::string>> CXDataTaskManager::taskStatusDescription() {
    auto infos = taskInfos();
    auto has = [&](DownloadTaskStatus status) {
        return std::any_of(infos.begin(), infos.end(), [status](auto& info) { return info.status == status; });
    };
    if (has(DownloadTaskStatus::downloading)) {
        auto speed = downloadSpeedCalculator_.storedSpeed();
        // A speed recorded 2.5 s ago is shown; from 3 s on it is stale and "--" takes its place.
        bool current = Clock::currentTime() - downloadSpeedCalculator_.recordTime() < 3.0;
        return {true, speed && current ? *speed : std::string("--")};
    }
    if (has(DownloadTaskStatus::preparing)) return {true, NSLocalizedString("DownloadManager.UI.status.Preparing")};
    if (has(DownloadTaskStatus::resuming)) return {true, NSLocalizedString("DownloadManager.UI.status.Resuming")};
    return {false, NSLocalizedString("DownloadManager.UI.status.Paused")};
}
