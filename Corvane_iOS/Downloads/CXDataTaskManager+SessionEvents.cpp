#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadUserNotice.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <iostream>

bool isDiskFullError(const std::optional<NSError>& error) {
    return error && error->domain == NSPOSIXErrorDomain && error->code == 28;
}

bool isVideoFileExtension(const std::string& extension) {
    static const std::array<const char*, 48> extensions = {
        "mkv",  "mp4",  "flv", "f4v",  "f4p",  "f4a",  "f4b",  "swf",  "rmvb", "rm",   "vob", "ogm",
        "ogv",  "avi",  "mov", "wmv",  "qt",   "divx", "dv",   "asf",  "wtv",  "mpg",  "mpeg", "mpeg1",
        "mpeg2", "m1v", "m2v", "mpv",  "mpeg4", "m4v", "m2p",  "ps",   "ts",   "m2ts", "mts", "mt2s",
        "3gp",  "3gpp", "3g2", "3gp2", "webm", "dat",  "amv",  "mxf",  "mcf",  "xvid", "yuv", "strm"};
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

namespace {

// A task's events are handled one at a time and in the session's order, on its serial delegate
// queue: a late write must not make a finished download downloading again, and a relaunch's
// ended tasks must come after the answer that attached them.
void requireDelegateQueue(const BackgroundURLSession& session) {
    dispatchPrecondition(DispatchPredicate::onQueue(session.delegateQueue()));
}

void postFailure(const std::shared_ptr<CXDownloadTask>& task) {
    postDownloadNotification(NSLocalizedString("DownloadManager.Notification.DownloadFailed"),
                         NSLocalizedString("DownloadManager.FAB.notify.TaskFailed"), task);
}

} // namespace

std::shared_ptr<CXDownloadTask> CXDataTaskManager::taskFor(BackgroundDownloadTask& platformTask) const {
    auto description = platformTask.taskDescription();
    if (description.empty()) {
        std::puts("unknwon download task");
        return nullptr;
    }
    return taskWithIdentifier(description);
}

void CXDataTaskManager::didWriteData(BackgroundURLSession& session, BackgroundDownloadTask& platformTask,
                                     int64_t bytesWritten, int64_t totalBytesWritten,
                                     int64_t totalBytesExpectedToWrite) {
    requireDelegateQueue(session);
    auto task = taskFor(platformTask);
    if (!task || task->manuallyCancleTask()) return;
    // Writes are reported after the fact: one may arrive after a pause, or after a pause and a
    // continue whose start has not resumed the transfer yet. Only a download still shown as
    // downloading is marked paused by it, and only a running one is marked downloading: a
    // continue's queued operation ended here would never start, and the download would wait
    // for ever.
    auto state = platformTask.state();
    if (state != BackgroundDownloadTask::State::running) {
        if (state == BackgroundDownloadTask::State::suspended &&
            task->setStatusIf({DownloadTaskStatus::downloading}, DownloadTaskStatus::suspended))
            task->notifyDelegate();
        return;
    }
    int64_t total = 0;
    task->updateTaskInfo([&](CXDownloadTaskInfo& info) {
        if (totalBytesExpectedToWrite >= 0) info.fileSize = totalBytesExpectedToWrite;
        total = info.fileSize;
        info.totalBytesWritten = totalBytesWritten;
    });
    platformTask.setProgress(total > 0 ? double(totalBytesWritten) / double(total) : 0);
    if (!task->setStatusIf({DownloadTaskStatus::preparing, DownloadTaskStatus::resuming, DownloadTaskStatus::downloading},
                           DownloadTaskStatus::downloading))
        return;
    downloadSpeedCalculator_.record(bytesWritten, [] {});
    task->speedCalculator().record(bytesWritten);
    task->notifyDelegate();
}

void CXDataTaskManager::didFinishDownloadingTo(BackgroundURLSession& session, BackgroundDownloadTask& platformTask,
                                               const URL& location) {
    requireDelegateQueue(session);
    std::cout << "urlSession(_:downloadTask:didFinishDownloadingTo:) download success file to " << location.path()
              << std::endl;
    auto task = taskFor(platformTask);
    if (!task) return;
    auto& files = FileManager::defaultManager();
    auto fail = [&] {
        (void)files.removeItem(location.path());
        task->setTaskFailedError(TaskFailedError::unknown);
        task->setStatus(DownloadTaskStatus::failed);
        task->notifyDelegate();
        postFailure(task);
        std::puts("failed to move download result ");
    };
    // The session ends an error answer (an expired link's 403, a removed file's 404) without an
    // error; its body is the server's page, not the file.
    auto response = platformTask.response();
    if (!response || (response->statusCode != 200 && response->statusCode != 206)) return fail();

    auto fileName = task->taskInfo().fileName;
    auto [same, freeName] = uniqueDownloadFileName(fileName);
    auto destination = URL::fileURLWithPath(DirectoryConstants::downloadsDirectoryPath() + "/" + freeName);
    if (files.moveItem(location.path(), destination.path())) return fail();

    std::optional<double> progress;
    const int64_t received = platformTask.countOfBytesReceived();
    task->updateTaskInfo([&](CXDownloadTaskInfo& info) {
        if (!same) info.fileName = freeName;
        // Progress is coalesced: the last bytes may not have been reported before the finish.
        info.totalBytesWritten = std::max(info.totalBytesWritten, received);
        info.downloadedPath = destination.path();
        progress = info.originalMediaItemProgress;
    });
    // After the record holds the file: a reader that sees finished also sees where it is.
    task->setStatus(DownloadTaskStatus::finished);
    task->notifyDelegate();
    saveDownloadTaskInfos();
    postDownloadNotification(NSLocalizedString("DownloadManager.Notification.DownloadSuccess"),
                         NSLocalizedString("DownloadManager.FAB.notify.TaskComplete"), task);
    if (isVideoFileExtension(destination.pathExtension())) {
        LocalDBManager::shared().saveMediaItem(destination, progress.value_or(0), [](std::optional<MediaItem>) {
            CXLogger::info("add downloaded file to media Item");
            NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
        });
    }
}

void CXDataTaskManager::didCompleteWithError(BackgroundURLSession& session, BackgroundDownloadTask& platformTask,
                                             const std::optional<NSError>& error) {
    requireDelegateQueue(session);
    std::cout << "urlSession(_:task:didCompleteWithError:) complete  task with error : "
              << (error ? error->localizedDescription() : std::string()) << std::endl;
    if (!error) return;
    auto task = taskFor(platformTask);
    if (!task) return;
    if (auto own = platformTask.error()) {
        auto reason = own->userInfo.find(NSURLErrorBackgroundTaskCancelledReasonKey);
        if (reason != own->userInfo.end() &&
            reason->second == std::to_string(NSURLErrorCancelledReasonUserForceQuitApplication)) {
            // The task may not be attached yet when this arrives before the launch's answer.
            if (!task->task()) task->setTask(platformTask.shared_from_this());
            if (task->task().get() == &platformTask) task->restartFromResumeData();
            return;
        }
    }
    // A platform task the download does not use (one built while it was paused or cancelled,
    // or one it replaced) says nothing of the download.
    if (task->task().get() != &platformTask) return;
    if (isDiskFullError(error)) {
        task->setTaskFailedError(TaskFailedError::diskNoSpace);
        task->setStatus(DownloadTaskStatus::failed);
        clearSessionCacheIfIdle(nullptr);
    } else {
        task->setTaskFailedError(TaskFailedError::unknown);
        task->setStatus(DownloadTaskStatus::failed);
    }
    task->notifyDelegate();
    if (!task->manuallyCancleTask()) postFailure(task);
}

void CXDataTaskManager::urlSessionDidFinishEvents(BackgroundURLSession&) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto manager = weak.lock();
        if (!manager) return;
        std::function<void()> handler;
        {
            std::lock_guard lock(downloadsLock());
            handler = manager->backgroundCompletionHandler_;
        }
        if (handler) handler();
    });
}
