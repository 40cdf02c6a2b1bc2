// An SMB file is copied by the SMB provider itself, outside the background session; its
// progress object keeps the record, the speed figures and the screens informed.

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* partialSuffix = ".partial";

void updateIdleTimerOnMain(const std::shared_ptr<CXDataTaskManager>& manager) {
    if (!manager) return;
    std::weak_ptr<CXDataTaskManager> weak = manager;
    DispatchQueue::main()->async([weak] {
        if (auto owner = weak.lock()) owner->updateIdleTimer();
    });
}

std::optional<std::string> deciphered(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    return aesDecrypted(*stored);
}

// True when `path` names a file directly inside the downloads folder.
bool insideDownloads(const std::string& path) {
    auto folder = std::filesystem::path(DirectoryConstants::downloadsDirectoryPath()).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
    auto target = std::filesystem::path(path).lexically_normal();
    return target.parent_path() == folder && target.has_filename() && target.filename() != ".." &&
           target.filename() != ".";
}

} // namespace

std::string smbPartialFilePath(const std::string& taskIdentifier) {
    return DirectoryConstants::downloadsDirectoryPath() + "/." + safeDownloadFileName(taskIdentifier) + partialSuffix;
}

void removeLeftoverSMBPartialFiles(const std::vector<std::string>& runningIdentifiers) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(DirectoryConstants::downloadsDirectoryPath(), ignored)) {
        auto name = entry.path().filename().string();
        if (name.size() <= 1 + std::char_traits<char>::length(partialSuffix) || name.front() != '.' ||
            !name.ends_with(partialSuffix))
            continue;
        auto identifier = name.substr(1, name.size() - 1 - std::char_traits<char>::length(partialSuffix));
        if (std::find(runningIdentifiers.begin(), runningIdentifiers.end(), identifier) != runningIdentifiers.end())
            continue;
        std::filesystem::remove(entry.path(), ignored);
    }
}

void CXDownloadTask::startSMBDownload() {
    auto owner = manager();
    auto info = taskInfo();
    // The copy goes to a hidden partial file: a copy cut short (a killed process) must never
    // leave a file under the video's name, which the library would take for a finished one.
    auto partial = URL::fileURLWithPath(smbPartialFilePath(info.taskIdentifier));
    (void)FileManager::defaultManager().createDirectory(DirectoryConstants::downloadsDirectoryPath(), true);
    setSmbLocalDestinationUrl(partial);

    if (!info.fileSourceProviderId || !info.fileSourceId) return cancel();
    auto provider = LocalDBManager::shared().fetchFileSourceProvider(*info.fileSourceProviderId);
    auto source = LocalDBManager::shared().fetchFileSource(*info.fileSourceId);
    if (!provider || !*provider || !source || !*source) return cancel();
    const auto& account = **provider;
    const auto& folder = **source;
    if (!account.server || !folder.share) return cancel();

    SMBServerConfig config;
    config.name = account.name;
    config.server = *account.server;
    config.domain = account.domain;
    config.user = deciphered(account.username);
    config.password = deciphered(account.password);
    config.share = folder.share;
    auto smb = smbFileProvider(config);
    if (!smb) return cancel();

    std::weak_ptr<CXDownloadTask> weak = weak_from_this();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(downloadsLock());
        smbCopyEnded_ = ended;
    }
    smb->connectShare(*folder.share, [weak, smb, ended, partial](bool connected, std::optional<NSError> error) {
        auto task = weak.lock();
        if (!task) return;
        if (!connected || error) {
            CXLogger::error("SMB download: the share could not be connected");
            return task->cancel();
        }
        {
            std::lock_guard lock(downloadsLock());
            task->smbProvider_ = smb;
        }
        auto source = task->taskInfo().sourcePath;
        auto progress = smb->copyItem(source, partial, [weak, ended](std::optional<NSError> copyError) {
            auto copying = weak.lock();
            if (!copying) return;
            if (isDiskFullError(copyError)) copying->setTaskFailedError(TaskFailedError::diskNoSpace);
            if (copyError) CXLogger::error("SMB download: the copy failed: " + copyError->localizedDescription());
            if (!copyError) copying->finishSMBCopy(ended);
            // A failure also cancels the progress, which ends the task through its observation.
        });
        task->setSmbProgress(progress);
        task->observeSMBProgress();
    });
}

void CXDownloadTask::observeSMBProgress() {
    auto progress = smbProgress();
    if (!progress) return;
    progress->setUserInfoObject(taskIdentifier(), "taskIdentifier");
    progress->resume();
    std::weak_ptr<CXDownloadTask> weak = weak_from_this();
    std::shared_ptr<std::atomic<bool>> ended;
    {
        std::lock_guard lock(downloadsLock());
        ended = smbCopyEnded_;
    }
    if (!ended) ended = std::make_shared<std::atomic<bool>>(false);

    auto fraction = progress->observeFractionCompleted([weak](Progress& changed, std::optional<double>) {
        auto task = weak.lock();
        if (!task || task->manuallyCancleTask()) return;
        auto written = changed.completedUnitCount();
        task->updateTaskInfo([written](CXDownloadTaskInfo& info) { info.totalBytesWritten = written; });
        // The client reports its last chunk before that chunk is on disk: the copy is finished
        // when its completion says so, not here.
        if (changed.isFinished()) return;
        if (task->status() != DownloadTaskStatus::downloading) task->setStatus(DownloadTaskStatus::downloading);
        updateIdleTimerOnMain(task->manager());
        task->notifyDelegate();
    });
    auto units = progress->observeCompletedUnitCount(
        [weak](Progress&, std::optional<int64_t> newValue, std::optional<int64_t> oldValue) {
            auto task = weak.lock();
            if (!task) return;
            int64_t delta = newValue.value_or(0) - oldValue.value_or(0);
            if (auto owner = task->manager()) owner->downloadSpeedCalculator().record(delta, [] {});
            task->speedCalculator().record(delta);
        });
    auto cancelled = progress->observeIsCancelled(
        [weak, ended](Progress&, std::optional<bool> newValue, std::optional<bool>) {
            if (!newValue || !*newValue) return;
            if (auto task = weak.lock()) task->failSMBCopy(ended);
        });
    {
        std::lock_guard lock(downloadsLock());
        sbmFractionObservation = std::move(fraction);
        sbmReceiveUnitObservation = std::move(units);
        sbmCacnelObservation = std::move(cancelled);
    }
    // A copy that failed before it was observed.
    if (progress->isCancelled()) failSMBCopy(ended);
}

void CXDownloadTask::finishSMBCopy(const std::shared_ptr<std::atomic<bool>>& ended) {
    if (ended->exchange(true) || manuallyCancleTask()) return;
    auto owner = manager();
    auto partial = smbLocalDestinationUrl();
    auto info = taskInfo();
    // The free name is taken now, as for a transfer of the session: another file of that name
    // may have arrived meanwhile.
    auto [same, freeName] = owner ? owner->uniqueDownloadFileName(info.fileName)
                                  : std::pair<bool, std::string>{true, safeDownloadFileName(info.fileName)};
    auto destination = URL::fileURLWithPath(DirectoryConstants::downloadsDirectoryPath() + "/" + freeName);
    auto& files = FileManager::defaultManager();
    if (!partial || !insideDownloads(destination.path()) || files.moveItem(partial->path(), destination.path())) {
        CXLogger::error("could not move the copied SMB file into the downloads folder");
        ended->store(false);
        return failSMBCopy(ended);
    }
    std::optional<double> progress;
    auto written = smbProgress() ? smbProgress()->completedUnitCount() : info.totalBytesWritten;
    {
        std::lock_guard lock(downloadsLock());
        smbLocalDestinationUrl_ = destination;
    }
    updateTaskInfo([&](CXDownloadTaskInfo& record) {
        if (!same) record.fileName = freeName;
        record.totalBytesWritten = written;
        record.downloadedPath = destination.path();
        progress = record.originalMediaItemProgress;
    });
    setStatus(DownloadTaskStatus::finished);
    if (isVideoFileExtension(destination.pathExtension())) {
        LocalDBManager::shared().saveMediaItem(destination, progress.value_or(0), [](std::optional<MediaItem>) {
            CXLogger::info("add downloaded file to media Item");
            NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
        });
    }
    if (owner) owner->saveDownloadTaskInfos();
    LocalNotificationCenter::postDownloadNotification(NSLocalizedString("DownloadManager.Notification.DownloadSuccess"),
                                                      NSLocalizedString("DownloadManager.FAB.notify.TaskComplete"),
                                                      shared_from_this());
    updateIdleTimerOnMain(owner);
    notifyDelegate();
}

void CXDownloadTask::failSMBCopy(const std::shared_ptr<std::atomic<bool>>& ended) {
    if (ended->exchange(true)) return;
    bool manual = manuallyCancleTask();
    // A pause or cancel set its own status already; only a failure of the copy itself is told.
    if (!manual) {
        setStatus(DownloadTaskStatus::failed);
        LocalNotificationCenter::postDownloadNotification(
            NSLocalizedString("DownloadManager.Notification.DownloadFailed"),
            NSLocalizedString("DownloadManager.FAB.notify.TaskFailed"), shared_from_this());
    } else if (status() != DownloadTaskStatus::suspended) {
        setStatus(DownloadTaskStatus::failed);
    }
    removeSMBPartialFile();
    notifyDelegate();
    updateIdleTimerOnMain(manager());
}
