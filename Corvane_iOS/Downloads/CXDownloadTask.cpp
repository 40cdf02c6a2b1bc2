/*
 * Carries one download from its record to a running transfer and back to rest. enqueue() marks the
 * record preparing and queues an operation, and start() then resumes, revives or builds a platform
 * task, except for SMB, which has its own start. pause(), cancel() and deletion may arrive from
 * other threads while start() blocks on a builder, so adoptBuiltTask() checks the record again
 * before it lets a built task run. Shared fields are read and written under downloadsLock(),
 * usually by copying out what is needed and acting after the lock is released. Status changes made
 * through setStatusIf() also end the queue operation once the status no longer needs a slot.
 */
#include "Corvane_iOS/Downloads/CXDownloadTask.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/URLRequest.h"

#include <algorithm>

// The mutex is not recursive. Code that holds it must use the fields directly, because accessors
// such as task(), status() or manager() lock it again and would deadlock.
std::mutex& downloadsLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: start threads may outlive main
    return *lock;
}

double downloadBuildTimeLimit() {
    auto stored = CXDefaults::object(kDownloadBuildTimeLimitKey);
    if (stored && stored->isNumber() && stored->doubleValue().value_or(0) > 0) return *stored->doubleValue();
    return 120;
}

namespace {

bool holdsSlot(DownloadTaskStatus status) {
    return status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::downloading ||
           status == DownloadTaskStatus::resuming;
}

// A suspended task does not count as ended, so start() can simply resume it. A canceling one does,
// although it may not have completed yet, because it can no longer be resumed.
bool ended(const std::shared_ptr<BackgroundDownloadTask>& task) {
    auto state = task->state();
    return state == BackgroundDownloadTask::State::canceling || state == BackgroundDownloadTask::State::completed;
}

// A builder's answer, taken once: by the waiting start, or, after it gave up, dropped.
struct BuildSlot {
    // Guards the three fields below the semaphore. Waiter and builder both decide under it, so a
    // built task is either handed to the start or cancelled as an orphan.
    std::mutex mutex;
    DispatchSemaphore answered{0};
    std::optional<DownloadTaskBuildAnswer> answer;
    // Set by the waiter, and only while fulfilled is still false; a later answer then knows that
    // nobody will collect its task.
    bool abandoned = false;
    bool fulfilled = false;
};

} // namespace

CXDownloadTask::CXDownloadTask() = default;

// Fills the record without taking the lock, since no other thread can hold the new task yet.
std::shared_ptr<CXDownloadTask> CXDownloadTask::make(std::string fileName, std::string sourcePath,
                                                     std::optional<std::string> cloudDriveFileID,
                                                     std::optional<std::string> downloadUrl,
                                                     CXBackgroundTaskDriverType driverType,
                                                     std::optional<UUID> mediaItemId,
                                                     std::optional<UUID> fileSourceProviderId,
                                                     std::optional<UUID> fileSourceId, int64_t fileSize,
                                                     std::optional<double> originalMediaItemProgress) {
    auto task = std::make_shared<CXDownloadTask>();
    auto& info = task->taskInfo_;
    info.fileName = std::move(fileName);
    info.sourcePath = std::move(sourcePath);
    info.cloudDriveFileID = std::move(cloudDriveFileID);
    // A missing link is stored as an empty string, which commonDownloadTask() treats as no link.
    info.downloadUrl = downloadUrl.value_or("");
    info.driverType = driverType;
    info.mediaItemId = mediaItemId;
    info.fileSourceProviderId = fileSourceProviderId;
    info.fileSourceId = fileSourceId;
    info.fileSize = fileSize;
    info.originalMediaItemProgress = originalMediaItemProgress;
    info.taskIdentifier = makeDownloadTaskIdentifier();
    info.startTime = Date::now();
    return task;
}

std::shared_ptr<CXDownloadTask> CXDownloadTask::make(std::string fileName, std::string sourcePath,
                                                     std::optional<std::string> cloudDriveFileID,
                                                     std::optional<std::string> downloadUrl,
                                                     CXBackgroundTaskDriverType driverType,
                                                     std::optional<UUID> mediaItemId,
                                                     std::optional<UUID> fileSourceProviderId,
                                                     std::optional<UUID> fileSourceId,
                                                     std::optional<std::string> basicAccessToken,
                                                     std::optional<std::string> bearerAccessToken,
                                                     std::optional<double> originalMediaItemProgress) {
    // Ten arguments select the overload above, so this is no recursion. The 0 is the file size,
    // which is not known here.
    auto task = make(std::move(fileName), std::move(sourcePath), std::move(cloudDriveFileID), std::move(downloadUrl),
                     driverType, mediaItemId, fileSourceProviderId, fileSourceId, 0, originalMediaItemProgress);
    task->taskInfo_.basicAccessToken = std::move(basicAccessToken);
    task->taskInfo_.bearerAccessToken = std::move(bearerAccessToken);
    return task;
}

void CXDownloadTask::setManager(std::weak_ptr<CXDataTaskManager> manager) {
    std::lock_guard lock(downloadsLock());
    manager_ = std::move(manager);
    // Tells "never set" from "set, but gone since": the weak pointer alone is empty in both cases,
    // and only the first may fall back to the shared manager.
    hasOwnManager_ = true;
}

std::shared_ptr<CXDataTaskManager> CXDownloadTask::manager() const {
    std::weak_ptr<CXDataTaskManager> manager;
    bool own = false;
    {
        std::lock_guard lock(downloadsLock());
        manager = manager_;
        own = hasOwnManager_;
    }
    // A task whose manager is gone has none: it must not move to another one's queue.
    return own ? manager.lock() : CXDataTaskManager::shared();
}

// Returns a copy whose fields belong to one moment. To change a field based on its current value
// use updateTaskInfo(); a copy changed and written back with setTaskInfo() would overwrite
// whatever another thread stored in between.
CXDownloadTaskInfo CXDownloadTask::taskInfo() const {
    std::lock_guard lock(downloadsLock());
    return taskInfo_;
}

void CXDownloadTask::setTaskInfo(CXDownloadTaskInfo info) {
    std::lock_guard lock(downloadsLock());
    taskInfo_ = std::move(info);
}

// The callback runs with the lock held, so it may touch only the record it is given. A status
// assigned here does not end the queue operation; setStatus() does that.
void CXDownloadTask::updateTaskInfo(const std::function<void(CXDownloadTaskInfo&)>& change) {
    std::lock_guard lock(downloadsLock());
    change(taskInfo_);
}

std::string CXDownloadTask::taskIdentifier() const {
    std::lock_guard lock(downloadsLock());
    return taskInfo_.taskIdentifier;
}

CXBackgroundTaskDriverType CXDownloadTask::driverType() const {
    std::lock_guard lock(downloadsLock());
    return taskInfo_.driverType;
}

DownloadTaskStatus CXDownloadTask::status() const {
    std::lock_guard lock(downloadsLock());
    return taskInfo_.status;
}

std::shared_ptr<BackgroundDownloadTask> CXDownloadTask::task() const {
    std::lock_guard lock(downloadsLock());
    return task_;
}

void CXDownloadTask::setTask(std::shared_ptr<BackgroundDownloadTask> task) {
    std::lock_guard lock(downloadsLock());
    task_ = std::move(task);
}

bool CXDownloadTask::manuallyCancleTask() const {
    std::lock_guard lock(downloadsLock());
    return manuallyCancleTask_;
}

void CXDownloadTask::setManuallyCancleTask(bool cancelled) {
    std::lock_guard lock(downloadsLock());
    manuallyCancleTask_ = cancelled;
}

std::optional<TaskFailedError> CXDownloadTask::taskFailedError() const {
    std::lock_guard lock(downloadsLock());
    return taskFailedError_;
}

void CXDownloadTask::setTaskFailedError(std::optional<TaskFailedError> error) {
    std::lock_guard lock(downloadsLock());
    taskFailedError_ = error;
}

// The reference is weak, so this is null before the first enqueue() and again once nothing else
// keeps the operation alive.
std::shared_ptr<CXDownloadDataTaskOperation> CXDownloadTask::relatedOperation() const {
    std::lock_guard lock(downloadsLock());
    return relatedOperation_.lock();
}

double CXDownloadTask::progress() const {
    auto platformTask = task();
    return platformTask ? platformTask->progress() : 0;
}

std::optional<URL> CXDownloadTask::smbLocalDestinationUrl() const {
    std::lock_guard lock(downloadsLock());
    return smbLocalDestinationUrl_;
}

void CXDownloadTask::setSmbLocalDestinationUrl(std::optional<URL> url) {
    std::lock_guard lock(downloadsLock());
    smbLocalDestinationUrl_ = std::move(url);
}

std::shared_ptr<Progress> CXDownloadTask::smbProgress() const {
    std::lock_guard lock(downloadsLock());
    return smbProgress_;
}

void CXDownloadTask::setSmbProgress(std::shared_ptr<Progress> progress) {
    std::lock_guard lock(downloadsLock());
    smbProgress_ = std::move(progress);
}

void CXDownloadTask::notifyDelegate() {
    auto owner = manager();
    if (!owner) return;
    // shared_from_this() needs the object to be owned by a shared_ptr, as make() arranges; a task
    // built on the stack would throw here.
    if (auto delegate = owner->downloadDelegate()) delegate->downloadTaskDidUpdate(shared_from_this());
}

void CXDownloadTask::setStatus(DownloadTaskStatus status) {
    setStatusIf({}, status);
}

// Does not tell the delegate; callers do that themselves. For example, with from = {downloading}
// and a record that is suspended, it returns false and leaves record, operation and files
// untouched.
bool CXDownloadTask::setStatusIf(std::initializer_list<DownloadTaskStatus> from, DownloadTaskStatus status) {
    std::shared_ptr<CXDownloadDataTaskOperation> operation;
    CXBackgroundTaskDriverType driver;
    {
        std::lock_guard lock(downloadsLock());
        if (from.size() != 0 && std::find(from.begin(), from.end(), taskInfo_.status) == from.end()) return false;
        taskInfo_.status = status;
        // Taken together with the status change, so that end() below reaches the operation that
        // belonged to the old status, even if enqueue() installs a new one right after the lock is
        // released.
        operation = relatedOperation_.lock();
        driver = taskInfo_.driverType;
    }
    // An operation the queue has not started yet is left to the queue: marking it executing
    // would run it past the queue's width.
    if (!holdsSlot(status) && operation) operation->end();
    // An SMB copy keeps no partial data: paused or failed, its file goes. This has to stay outside
    // the block above, because removeSMBPartialFile() takes the same lock.
    if (driver == CXBackgroundTaskDriverType::SMB &&
        (status == DownloadTaskStatus::failed || status == DownloadTaskStatus::suspended))
        removeSMBPartialFile();
    return true;
}

void CXDownloadTask::endRelatedOperation() {
    if (auto operation = relatedOperation()) operation->end();
}

void CXDownloadTask::enqueue() {
    // Must come before relatedOperation_ is replaced. Afterwards the old operation could no longer
    // be reached from here to give up its slot.
    endRelatedOperation();
    auto owner = manager();
    auto operation = std::make_shared<CXDownloadDataTaskOperation>(weak_from_this());
    bool changed = false;
    {
        // Operation and status are stored together and before queueing, so a start() run by the
        // queue finds the status preparing and skips its own change to resuming.
        std::lock_guard lock(downloadsLock());
        relatedOperation_ = operation;
        if (taskInfo_.status != DownloadTaskStatus::preparing) {
            taskInfo_.status = DownloadTaskStatus::preparing;
            changed = true;
        }
    }
    if (changed) notifyDelegate();
    if (owner) owner->downloadTaskQueue()->addOperation(operation);
}

// Gives two kinds of failure: nullopt when the manager, an identifier or a database record is
// missing, and an answer without a task when no builder is registered for the driver or the time
// ran out.
std::optional<DownloadTaskBuildAnswer> CXDownloadTask::awaitBuilder() {
    auto owner = manager();
    auto info = taskInfo();
    if (!owner) return std::nullopt;
    if (!info.fileSourceProviderId || !info.fileSourceId) return std::nullopt;
    auto provider = LocalDBManager::shared().fetchFileSourceProvider(*info.fileSourceProviderId);
    auto source = LocalDBManager::shared().fetchFileSource(*info.fileSourceId);
    // Each fetch result has two layers that can be empty; both are checked because the builder
    // call dereferences twice.
    if (!provider || !*provider || !source || !*source) return std::nullopt;
    auto builder = owner->downloadTaskBuilder(info.driverType);
    if (!builder) return DownloadTaskBuildAnswer{};

    // Shared with the callback, which may run long after this method has returned; a slot on the
    // stack would be gone by then.
    auto slot = std::make_shared<BuildSlot>();
    builder(shared_from_this(), **provider, **source, [slot](DownloadTaskBuildAnswer answer) {
        std::shared_ptr<BackgroundDownloadTask> orphan;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->fulfilled) return;  // answered twice: the first answer stands
            slot->fulfilled = true;
            if (slot->abandoned) orphan = answer.task;
            else slot->answer = std::move(answer);
        }
        // The start gave up waiting: nothing may run for a download that already failed.
        if (orphan) orphan->cancel();
        // Signalled after the mutex is released. If the builder answers before the wait begins,
        // the semaphore keeps the count and the wait returns at once.
        slot->answered.signal();
    });
    if (!waitOnClock(slot->answered, downloadBuildTimeLimit())) {
        std::lock_guard lock(slot->mutex);
        // The answer may land between the end of the wait and this lock. With a limit of 120
        // seconds, one arriving just after 120 but before the lock finds abandoned still false, is
        // stored, and is returned below instead of being lost.
        if (!slot->fulfilled) {
            slot->abandoned = true;
            return DownloadTaskBuildAnswer{};
        }
    }
    std::lock_guard lock(slot->mutex);
    return slot->answer;
}

// Three outcomes: still wanted, the task is stored and resumed; paused meanwhile, it is stored but
// not resumed; cancelled, removed from the manager or otherwise moved on, it is cancelled.
void CXDownloadTask::adoptBuiltTask(std::shared_ptr<BackgroundDownloadTask> built) {
    built->setTaskDescription(taskIdentifier());
    auto owner = manager();
    // Asked before the lock is taken, since the same lock guards the manager's list.
    bool listed = owner && owner->contains(shared_from_this());
    bool resume = false;
    bool keep = false;
    {
        std::lock_guard lock(downloadsLock());
        // A pause, cancel or delete made while the link was fetched stands.
        resume = listed && !manuallyCancleTask_ &&
                 (taskInfo_.status == DownloadTaskStatus::preparing || taskInfo_.status == DownloadTaskStatus::resuming);
        // A paused download keeps the finished build. The next start() finds a task that has not
        // ended and resumes it without asking the builder again.
        keep = listed && !manuallyCancleTask_ && taskInfo_.status == DownloadTaskStatus::suspended;
        if (resume || keep) task_ = built;
    }
    if (resume) {
        built->resume();
        speedCalculator_.reset();
    } else if (!keep) {
        // Nothing else refers to this task, so it would otherwise stay behind in the session.
        built->cancel();
    }
}

void CXDownloadTask::start() {
    // It waits for the gate and for a builder whose answer may come through the main queue.
    dispatchPrecondition(DispatchPredicate::notOnQueue(DispatchQueue::main()));
    // A start that came through enqueue() is already preparing and stays so; any other start shows
    // as resuming.
    if (status() != DownloadTaskStatus::preparing) {
        setStatus(DownloadTaskStatus::resuming);
        notifyDelegate();
    }
    // Cleared before the build begins, because adoptBuiltTask() reads the flag to learn of a
    // cancel made during the build. Clearing it later would wipe out that cancel.
    setManuallyCancleTask(false);
    auto driver = driverType();
    if (driver == CXBackgroundTaskDriverType::SMB) return startSMBDownload();

    if (auto current = task()) {
        if (!ended(current)) {
            current->resume();
            speedCalculator_.reset();
            return;
        }
        // Ended by the end of the process that ran it: continue from its resume data, so that
        // the bytes on disk are kept whichever of the relaunch's answers came first.
        if (auto resumed = taskFromResumeData(current)) {
            // Described and stored before it is resumed, so that the task is already identifiable
            // when its first events arrive.
            resumed->setTaskDescription(taskIdentifier());
            setTask(resumed);
            resumed->resume();
            speedCalculator_.reset();
            return;
        }
        // An ended task cannot go on; one that died of a full disk first frees the cache.
        bool diskFull = isDiskFullError(current->error());
        // From here until a new task is adopted, pause() and cancel() find no platform task and
        // only change the record, which adoptBuiltTask() then respects.
        setTask(nullptr);
        if (diskFull)
            if (auto owner = manager()) owner->clearSessionCacheIfIdle(shared_from_this());
    }

    std::optional<DownloadTaskBuildAnswer> answer;
    // Media-server downloads already have link and credentials in the record, so they need no
    // builder and no wait. Without a usable link the task is null and the start fails further
    // down.
    if (driver == CXBackgroundTaskDriverType::MediaServer) {
        answer = DownloadTaskBuildAnswer{commonDownloadTask(), std::nullopt};
    } else if (driver != CXBackgroundTaskDriverType::Unknown) {
        answer = awaitBuilder();
        if (!answer) {
            // No provider or source record to build from. The cause goes first: whoever sees the
            // failed status reads it with its cause.
            setTaskFailedError(TaskFailedError::taskBuildFailed);
            cancel();
            notifyDelegate();
            return;
        }
    } else {
        // With no driver there is nothing to ask; the empty answer leads to taskBuildFailed below.
        answer = DownloadTaskBuildAnswer{};
    }

    if (answer->task) return adoptBuiltTask(answer->task);
    // Code 5113 means a rate limit only when it comes from Drive123. The same code from another
    // driver is reported as taskBuildFailed.
    bool rateLimited = driver == CXBackgroundTaskDriverType::Drive123 && answer->error && answer->error->code == 5113;
    // Stored before cancel(), which notifies the delegate of the failed status.
    setTaskFailedError(rateLimited ? TaskFailedError::rateLimit : TaskFailedError::taskBuildFailed);
    cancel();
}

// Platform tasks are suspended and can go on later. An SMB copy is stopped through its progress
// instead and loses its partial file in setStatus(), so its next start copies from the beginning.
void CXDownloadTask::pause() {
    if (driverType() == CXBackgroundTaskDriverType::SMB) {
        // Raised before the progress is cancelled, so that code reacting to that cancellation
        // already sees it was requested.
        setManuallyCancleTask(true);
        if (auto progress = smbProgress()) progress->cancel();
    } else if (auto current = task()) {
        current->suspend();
    }
    setStatus(DownloadTaskStatus::suspended);
    notifyDelegate();
}

void CXDownloadTask::cancel() {
    if (status() == DownloadTaskStatus::finished) return;
    if (auto operation = relatedOperation()) operation->cancel();
    // Raised before the platform task is read. If adoptBuiltTask() stored its task first, the
    // lines below find and cancel it; if it comes later, it sees the flag and cancels the task
    // itself. Swapping the two steps would leave a gap in which a built task keeps running.
    setManuallyCancleTask(true);
    if (driverType() == CXBackgroundTaskDriverType::SMB) {
        if (auto progress = smbProgress()) progress->cancel();
    } else if (auto current = task()) {
        current->cancel();
    }
    // A cancelled download is recorded as failed; there is no separate status for it here. The
    // stored failure cause is left as it was.
    setStatus(DownloadTaskStatus::failed);
    notifyDelegate();
}

void CXDownloadTask::removeSMBPartialFile() {
    std::optional<URL> destination;
    {
        std::lock_guard lock(downloadsLock());
        // Once finished, the destination names the completed file, and removing it would delete
        // the download itself.
        if (taskInfo_.status == DownloadTaskStatus::finished) return;
        destination = smbLocalDestinationUrl_;
    }
    if (destination) (void)FileManager::defaultManager().removeItem(destination->path());
}

void CXDownloadTask::deleteDownloadedFile() {
    auto info = taskInfo();
    if (info.status != DownloadTaskStatus::finished || !info.downloadedPath) return;
    // iOS can move an app's container, so an absolute path saved earlier may be out of date and is
    // mapped before use. The record itself stays finished and keeps its path.
    auto url = CXUtils::relocatedDownloadURL(URL::fileURLWithPath(*info.downloadedPath));
    (void)FileManager::defaultManager().removeItem(url.path());
}

std::shared_ptr<BackgroundDownloadTask>
CXDownloadTask::taskFromResumeData(const std::shared_ptr<BackgroundDownloadTask>& ended) {
    // Any missing piece gives null, and start() then goes on to build a new task. Only the
    // force-quit reason is accepted, so a task that ended with another error is not revived here.
    auto error = ended->error();
    if (!error) return nullptr;
    auto reason = error->userInfo.find(NSURLErrorBackgroundTaskCancelledReasonKey);
    if (reason == error->userInfo.end() ||
        reason->second != std::to_string(NSURLErrorCancelledReasonUserForceQuitApplication))
        return nullptr;
    auto encoded = error->userInfo.find(NSURLSessionDownloadTaskResumeData);
    if (encoded == error->userInfo.end()) return nullptr;
    // The user info holds strings, so the resume data arrives as base64 and has to be decoded
    // first.
    auto resumeData = Data::fromBase64(encoded->second);
    auto owner = manager();
    if (!resumeData || !owner) return nullptr;
    // The new task is not running yet; the caller describes and stores it.
    return owner->backgroundSession()->downloadTask(*resumeData);
}

// Replaces the ended task without resuming it; start() does that when the queued operation runs.
void CXDownloadTask::restartFromResumeData() {
    auto current = task();
    if (!current) return;
    auto restarted = taskFromResumeData(current);
    if (!restarted) return;
    restarted->setTaskDescription(taskIdentifier());
    setTask(restarted);
    // Comes after setTask(), since the operation may start at once and must find the new task. A
    // suspended download only has its task replaced and waits for its next start.
    if (status() == DownloadTaskStatus::downloading) enqueue();
}

std::shared_ptr<BackgroundDownloadTask> CXDownloadTask::commonDownloadTask() {
    auto info = taskInfo();
    auto url = URL::string(info.downloadUrl);
    auto owner = manager();
    if (!url || info.downloadUrl.empty() || !owner) return nullptr;
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    if (info.driverType == CXBackgroundTaskDriverType::Drive115)
        request.setValue("Lumora/" + AppVersion::current(), "User-Agent");
    // Basic wins when both tokens are present, and with neither no header is sent. The token is
    // only prefixed, so "abc" becomes "Basic abc"; it must be stored already encoded.
    if (info.basicAccessToken) request.setValue("Basic " + *info.basicAccessToken, "Authorization");
    else if (info.bearerAccessToken) request.setValue("Bearer " + *info.bearerAccessToken, "Authorization");
    // Returned without being resumed; in start(), adoptBuiltTask() decides whether it runs.
    return owner->backgroundSession()->downloadTask(request);
}
