// An SMB file is copied by the SMB provider itself, outside the background session; its
// progress object keeps the record, the speed figures and the screens informed.

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadUserNotice.h"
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

// Numbers each copy of this process, so that no two copies share a partial file.
std::atomic<uint64_t> nextCopyNumber{1};

} // namespace

struct CXDownloadTask::SMBCopy {
    explicit SMBCopy(URL file) : partial(std::move(file)) {}
    const URL partial;
    std::atomic<bool> ended{false};
};

std::string smbPartialFilePath(const std::string& taskIdentifier, uint64_t copy) {
    return DirectoryConstants::downloadsDirectoryPath() + "/." + safeDownloadFileName(taskIdentifier) + "." +
           std::to_string(copy) + partialSuffix;
}

void removeLeftoverSMBPartialFiles(const std::vector<std::string>& runningIdentifiers) {
    std::error_code ignored;
    const size_t suffix = std::char_traits<char>::length(partialSuffix);
    for (const auto& entry : std::filesystem::directory_iterator(DirectoryConstants::downloadsDirectoryPath(), ignored)) {
        auto name = entry.path().filename().string();
        if (name.size() <= 1 + suffix || name.front() != '.' || !name.ends_with(partialSuffix)) continue;
        // ".<identifier>.<copy>.partial"; older lists wrote ".<identifier>.partial".
        auto identifier = name.substr(1, name.size() - 1 - suffix);
        auto dot = identifier.rfind('.');
        if (dot != std::string::npos && dot + 1 < identifier.size() &&
            identifier.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            identifier.resize(dot);
        if (std::find(runningIdentifiers.begin(), runningIdentifiers.end(), identifier) != runningIdentifiers.end())
            continue;
        std::filesystem::remove(entry.path(), ignored);
    }
}

void CXDownloadTask::startSMBDownload() {
    auto info = taskInfo();
    // The copy goes to a hidden partial file: a copy cut short (a killed process) must never
    // leave a file under the video's name, which the library would take for a finished one.
    auto copy = std::make_shared<SMBCopy>(URL::fileURLWithPath(smbPartialFilePath(info.taskIdentifier, nextCopyNumber++)));
    (void)FileManager::defaultManager().createDirectory(DirectoryConstants::downloadsDirectoryPath(), true);
    {
        std::lock_guard lock(downloadsLock());
        smbCopy_ = copy;
        smbLocalDestinationUrl_ = copy->partial;
    }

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
    smb->connectShare(*folder.share, [weak, smb, copy](bool connected, std::optional<NSError> error) {
        auto task = weak.lock();
        if (!task) return;
        {
            std::lock_guard lock(downloadsLock());
            // Paused, cancelled or started again while the share was being connected.
            if (task->smbCopy_ != copy || task->manuallyCancleTask_) copy->ended = true;
        }
        if (copy->ended) return;
        if (!connected || error) {
            CXLogger::error("SMB download: the share could not be connected");
            return task->cancel();
        }
        {
            std::lock_guard lock(downloadsLock());
            task->smbProvider_ = smb;
        }
        auto source = task->taskInfo().sourcePath;
        auto progress = smb->copyItem(source, copy->partial, [weak, copy](std::optional<NSError> copyError) {
            auto copying = weak.lock();
            // A copy that was paused or replaced meanwhile tells the download nothing.
            if (!copying || copy->ended) return;
            if (isDiskFullError(copyError)) copying->setTaskFailedError(TaskFailedError::diskNoSpace);
            if (copyError) CXLogger::error("SMB download: the copy failed: " + copyError->localizedDescription());
            if (!copyError) copying->finishSMBCopy(copy);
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
    std::shared_ptr<SMBCopy> copy;
    {
        std::lock_guard lock(downloadsLock());
        copy = smbCopy_;
    }
    if (!copy) {
        // Observed without a copy of ours (set from outside): its file is the destination.
        auto destination = smbLocalDestinationUrl();
        copy = std::make_shared<SMBCopy>(destination ? *destination : URL::fileURLWithPath(smbPartialFilePath(
                                                                          taskIdentifier(), nextCopyNumber++)));
    }

    auto fraction = progress->observeFractionCompleted([weak, copy](Progress& changed, std::optional<double>) {
        auto task = weak.lock();
        if (!task || task->manuallyCancleTask() || copy->ended) return;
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
        [weak, copy](Progress&, std::optional<int64_t> newValue, std::optional<int64_t> oldValue) {
            auto task = weak.lock();
            if (!task || copy->ended) return;
            int64_t delta = newValue.value_or(0) - oldValue.value_or(0);
            if (auto owner = task->manager()) owner->downloadSpeedCalculator().record(delta, [] {});
            task->speedCalculator().record(delta);
        });
    auto cancelled = progress->observeIsCancelled(
        [weak, copy](Progress&, std::optional<bool> newValue, std::optional<bool>) {
            if (!newValue || !*newValue) return;
            if (auto task = weak.lock()) task->failSMBCopy(copy);
        });
    {
        std::lock_guard lock(downloadsLock());
        sbmFractionObservation = std::move(fraction);
        sbmReceiveUnitObservation = std::move(units);
        sbmCacnelObservation = std::move(cancelled);
    }
    // A copy that failed before it was observed.
    if (progress->isCancelled()) failSMBCopy(copy);
}

void CXDownloadTask::finishSMBCopy(const std::shared_ptr<SMBCopy>& copy) {
    if (copy->ended.exchange(true) || manuallyCancleTask()) return;
    auto owner = manager();
    const auto& partial = copy->partial;
    auto info = taskInfo();
    // The free name is taken now, as for a transfer of the session: another file of that name
    // may have arrived meanwhile.
    auto [same, freeName] = owner ? owner->uniqueDownloadFileName(info.fileName)
                                  : std::pair<bool, std::string>{true, safeDownloadFileName(info.fileName)};
    auto destination = URL::fileURLWithPath(DirectoryConstants::downloadsDirectoryPath() + "/" + freeName);
    auto& files = FileManager::defaultManager();
    if (!insideDownloads(destination.path()) || files.moveItem(partial.path(), destination.path())) {
        CXLogger::error("could not move the copied SMB file into the downloads folder");
        copy->ended = false;
        return failSMBCopy(copy);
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
    postDownloadNotification(NSLocalizedString("DownloadManager.Notification.DownloadSuccess"),
                         NSLocalizedString("DownloadManager.FAB.notify.TaskComplete"),
                                                      shared_from_this());
    updateIdleTimerOnMain(owner);
    notifyDelegate();
}

void CXDownloadTask::failSMBCopy(const std::shared_ptr<SMBCopy>& copy) {
    if (copy->ended.exchange(true)) return;
    bool manual = manuallyCancleTask();
    // A pause or cancel set its own status already; only a failure of the copy itself is told.
    if (!manual) {
        setStatus(DownloadTaskStatus::failed);
        postDownloadNotification(
            NSLocalizedString("DownloadManager.Notification.DownloadFailed"),
            NSLocalizedString("DownloadManager.FAB.notify.TaskFailed"), shared_from_this());
    } else if (status() != DownloadTaskStatus::suspended) {
        setStatus(DownloadTaskStatus::failed);
    }
    // This copy's own file: a copy started after it writes another.
    (void)FileManager::defaultManager().removeItem(copy->partial.path());
    notifyDelegate();
    updateIdleTimerOnMain(manager());
}
