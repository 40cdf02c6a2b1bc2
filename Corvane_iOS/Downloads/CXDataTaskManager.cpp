/*
 * Creates the manager, keeps its download list and ties that list to the saved records and the
 * background session. make() loads the records before handing the manager out; addTasks() lists,
 * queues and saves new downloads; restoreBackgroundTasks() joins the session's surviving transfers
 * to their records by identifier. At the end of the process, prepareForTermination() settles the
 * SMB copies, which cannot outlive it, and flushes the session. The list, delegate, builders and
 * wake-up handler share downloadsLock(), while the session has a mutex of its own.
 */
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadTaskBuilders.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/Downloads/Semaphore.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Security/SecretStore.h"

#include <algorithm>
#include <cstdio>

const std::string CXDataTaskManager::taskStatusDescriptionNotification = "FABShouldRecivedTaskStatusDescriptionNotification";

std::string CXDataTaskManager::transferServiceCacheFolder() {
    return FileManager::defaultManager().cachesDirectory() + "/lumora-transfer-service";
}

// Must stay the same between launches: a background session is found again by its identifier, and
// restoreBackgroundTasks() depends on finding the earlier transfers.
std::string CXDataTaskManager::backgroundSessionIdentifier() {
    return Bundle::main().bundleIdentifier() + ".background.session";
}

namespace {
// Never destroyed: session events and start threads may still reach it while main returns.
std::mutex& sharedMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<CXDataTaskManager>& sharedManager() {
    static auto* manager = new std::shared_ptr<CXDataTaskManager>;
    return *manager;
}
} // namespace

// make() runs inside the lock, so two first callers get one manager. Nothing it runs may call
// shared(): the mutex is not recursive and the thread would wait for itself.
std::shared_ptr<CXDataTaskManager> CXDataTaskManager::shared() {
    std::lock_guard lock(sharedMutex());
    if (!sharedManager()) sharedManager() = make({});
    return sharedManager();
}

void CXDataTaskManager::replaceShared(std::shared_ptr<CXDataTaskManager> manager) {
    std::lock_guard lock(sharedMutex());
    sharedManager() = std::move(manager);
}

// Loading is a separate step because weak_from_this(), which each loaded task is given, is still
// empty inside the constructor.
std::shared_ptr<CXDataTaskManager> CXDataTaskManager::make(Options options) {
    std::shared_ptr<CXDataTaskManager> manager(new CXDataTaskManager(std::move(options)));
    manager->loadStoredTasks();
    return manager;
}

CXDataTaskManager::CXDataTaskManager(Options options) : options_(std::move(options)) {
    downloadTaskQueue_ = OperationQueue::make("com.lumora.downloadTaskQueue");
    downloadTaskQueue_->setMaxConcurrentOperationCount(downloadQueueWidth());
    registerDownloadTaskBuilders(*this);
}

CXDataTaskManager::~CXDataTaskManager() = default;

void CXDataTaskManager::loadStoredTasks() {
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    for (auto& info : loadDownloadTaskInfos()) {
        auto task = std::make_shared<CXDownloadTask>();
        // An SMB copy does not outlive the process that ran it.
        if (info.driverType == CXBackgroundTaskDriverType::SMB && info.status != DownloadTaskStatus::finished)
            info.status = DownloadTaskStatus::failed;
        task->setTaskInfo(std::move(info));
        // Weak, since the manager owns its tasks: a strong reference back would keep both alive
        // for ever.
        task->setManager(weak_from_this());
        tasks.push_back(std::move(task));
    }
    {
        // Built outside the lock and put in place at once, so a reader sees the old list or the
        // whole new one.
        std::lock_guard lock(downloadsLock());
        downloadTasks_ = std::move(tasks);
    }
    // No copy of this process runs yet: a partial file is what a killed process left.
    removeLeftoverSMBPartialFiles({});
}

// Two first callers share one session. The session gets the manager only as a weak delegate,
// because the manager already owns the session.
std::shared_ptr<BackgroundURLSession> CXDataTaskManager::backgroundSession() {
    std::lock_guard lock(sessionMutex_);
    if (!backgroundSession_) {
        BackgroundURLSession::Options sessionOptions;
        // The requests carry tokens: the table keeps them sealed with this machine's key.
        sessionOptions.sealer = SecretStore::shared().transferSealer("background-transfer-requests");
        sessionOptions.folder = options_.sessionFolder;
        auto identifier = options_.sessionIdentifier.empty() ? backgroundSessionIdentifier() : options_.sessionIdentifier;
        backgroundSession_ = BackgroundURLSession::make(identifier, weak_from_this(), std::move(sessionOptions));
    }
    return backgroundSession_;
}

// A copy, so callers can walk it without the lock. A task deleted meanwhile stays alive in the
// copy; contains() tells whether it is still listed.
std::vector<std::shared_ptr<CXDownloadTask>> CXDataTaskManager::downloadTasks() const {
    std::lock_guard lock(downloadsLock());
    return downloadTasks_;
}

std::vector<std::shared_ptr<CXDownloadTask>> CXDataTaskManager::downloadTasks(bool finished) const {
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    std::lock_guard lock(downloadsLock());
    // Reads the record directly because the lock that guards it is already held here. With
    // `finished` false this keeps every other state, failed ones included.
    for (const auto& task : downloadTasks_)
        if ((task->taskInfo_.status == DownloadTaskStatus::finished) == finished) tasks.push_back(task);
    return tasks;
}

// Each record is copied on its own, so two of them may come from slightly different moments.
std::vector<CXDownloadTaskInfo> CXDataTaskManager::taskInfos() const {
    std::vector<CXDownloadTaskInfo> infos;
    for (auto& task : downloadTasks())
        infos.push_back(task->taskInfo());
    return infos;
}

std::shared_ptr<CXDownloadTask> CXDataTaskManager::taskWithIdentifier(const std::string& identifier) const {
    for (auto& task : downloadTasks())
        if (task->taskIdentifier() == identifier) return task;
    return nullptr;
}

// Looks for this very object; another task with the same identifier does not count.
bool CXDataTaskManager::contains(const std::shared_ptr<CXDownloadTask>& task) const {
    std::lock_guard lock(downloadsLock());
    return std::find(downloadTasks_.begin(), downloadTasks_.end(), task) != downloadTasks_.end();
}

void CXDataTaskManager::setDownloadDelegate(std::weak_ptr<CXDataTaskManagerDelegate> delegate) {
    std::lock_guard lock(downloadsLock());
    downloadDelegate_ = std::move(delegate);
}

std::shared_ptr<CXDataTaskManagerDelegate> CXDataTaskManager::downloadDelegate() const {
    std::lock_guard lock(downloadsLock());
    return downloadDelegate_.lock();
}

void CXDataTaskManager::setBackgroundCompletionHandler(std::function<void()> handler) {
    // Declared outside the locked block so that the old handler is destroyed after the lock is
    // released: destroying what it captured may run code that needs the lock.
    std::function<void()> released;
    {
        std::lock_guard lock(downloadsLock());
        released = std::move(backgroundCompletionHandler_);
        backgroundCompletionHandler_ = std::move(handler);
    }
}

bool CXDataTaskManager::hasBackgroundCompletionHandler() const {
    std::lock_guard lock(downloadsLock());
    return bool(backgroundCompletionHandler_);
}

void CXDataTaskManager::setDownloadTaskBuilder(CXBackgroundTaskDriverType driverType, Builder builder) {
    std::lock_guard lock(downloadsLock());
    builders_[driverType] = std::move(builder);
}

// Returns a copy, to be called without the lock. It is empty when the driver type has no builder,
// and calling an empty one throws, so test it first.
CXDataTaskManager::Builder CXDataTaskManager::downloadTaskBuilder(CXBackgroundTaskDriverType driverType) const {
    std::lock_guard lock(downloadsLock());
    auto found = builders_.find(driverType);
    return found == builders_.end() ? Builder{} : found->second;
}

// The `::` is needed: the member's name hides the free function that writes the list.
void CXDataTaskManager::saveDownloadTaskInfos() { ::saveDownloadTaskInfos(taskInfos()); }

void CXDataTaskManager::addTask(const std::shared_ptr<CXDataTask>& value) {
    if (auto task = std::dynamic_pointer_cast<CXDownloadTask>(value)) return addTasks({task});
    // Adds nothing, but still refreshes the idle timer and saves the list.
    addTasks({});
}

// Each task knows its manager and is in the list before enqueue(), since session events find a
// download by looking up its identifier there. The lock covers only the push, not the call to
// enqueue().
void CXDataTaskManager::addTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks) {
    for (const auto& task : tasks) {
        task->setManager(weak_from_this());
        {
            std::lock_guard lock(downloadsLock());
            downloadTasks_.push_back(task);
        }
        task->enqueue();
    }
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto manager = weak.lock()) manager->updateIdleTimer();
    });
    saveDownloadTaskInfos();
}

std::pair<bool, std::string> CXDataTaskManager::uniqueDownloadFileName(const std::string& name) const {
    // A stored list may still hold a name from before names were reduced: reduce it here too,
    // where every file that is moved in or copied gets its place.
    auto url = URL::fileURLWithPath(DirectoryConstants::downloadsDirectoryPath() + "/" + safeDownloadFileName(name));
    auto free = uniqueFileURL(url).lastPathComponent();
    // Compared with the name as given, not as reduced: "a/b.mp4" becomes "a_b.mp4", so the answer
    // is false even when that name is free, and didFinishDownloadingTo() then stores the new name
    // in the record.
    return {free == name, free};
}

// Works in two passes: the first attaches the session's transfers to their downloads, the second
// queues the waiting downloads that had no transfer.
void CXDataTaskManager::restoreBackgroundTasks() {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    auto session = backgroundSession();
    session->getTasks([weak, delegateQueue = session->delegateQueue()](
                          std::vector<std::shared_ptr<BackgroundDownloadTask>> platformTasks) {
        // Attached before the ended tasks' events, which follow on the same queue.
        dispatchPrecondition(DispatchPredicate::onQueue(delegateQueue));
        for (auto& platformTask : platformTasks) {
            // Locked anew for each transfer. Once the manager is gone nobody would receive the
            // result, so the transfer is cancelled.
            auto manager = weak.lock();
            if (!manager) {
                platformTask->cancel();
                continue;
            }
            auto description = platformTask->taskDescription();
            if (description.empty()) {
                std::puts("unknwon download task");
                platformTask->cancel();
                continue;
            }
            auto task = manager->taskWithIdentifier(description);
            // The download was deleted or its record lost; without this cancel the transfer would
            // go on for nothing.
            if (!task) {
                platformTask->cancel();
                continue;
            }
            // Must come before the second pass, which takes a download without a platform task for
            // one that still has to be queued.
            task->setTask(platformTask);
            auto status = task->status();
            // These were waiting for a start when the old process ended, and its queue went with
            // it. A downloading transfer needs no new start, and a suspended one stays paused.
            if (status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::resuming) task->enqueue();
        }
        auto manager = weak.lock();
        if (!manager) return;
        // Downloads attached above now have a task and are skipped, so none is queued twice here.
        for (auto& task : manager->downloadTasks()) {
            auto status = task->status();
            if (task->driverType() != CXBackgroundTaskDriverType::SMB && !task->task() &&
                (status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::resuming))
                task->enqueue();
        }
    });
}

// Active SMB copies are recorded as failed, because they stop with the process. Any other active
// download, even one with no bytes yet, keeps the session cache for the next launch.
void CXDataTaskManager::prepareForTermination() {
    bool otherKindActive = false;
    for (auto& task : downloadTasks()) {
        auto status = task->status();
        bool active = status == DownloadTaskStatus::preparing || status == DownloadTaskStatus::downloading ||
                      status == DownloadTaskStatus::suspended || status == DownloadTaskStatus::resuming;
        if (!active) continue;
        if (task->driverType() != CXBackgroundTaskDriverType::SMB) {
            otherKindActive = true;
            continue;
        }
        task->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::failed; });
        if (auto operation = task->relatedOperation()) operation->end();
    }
    if (!otherKindActive) (void)FileManager::defaultManager().removeItem(transferServiceCacheFolder());
    // Covers the copies just failed and those that failed earlier. A finished copy is skipped, as
    // its destination is the downloaded file itself.
    for (auto& task : downloadTasks()) {
        if (task->driverType() != CXBackgroundTaskDriverType::SMB || task->status() == DownloadTaskStatus::finished)
            continue;
        if (auto destination = task->smbLocalDestinationUrl())
            (void)FileManager::defaultManager().removeItem(destination->path());
    }
    // Reads the member instead of calling backgroundSession(), which would create a session just
    // to flush it. The lambda releases the mutex before flush() runs.
    if (auto session = [this] {
            std::lock_guard lock(sessionMutex_);
            return backgroundSession_;
        }())
        session->flush();
}

// A suspended SMB copy counts as active too; only finished and failed ones let the screen sleep.
void CXDataTaskManager::updateIdleTimer() {
    bool smbActive = false;
    for (auto& task : downloadTasks()) {
        auto status = task->status();
        if (task->driverType() == CXBackgroundTaskDriverType::SMB && status != DownloadTaskStatus::finished &&
            status != DownloadTaskStatus::failed)
            smbActive = true;
    }
    if (smbActive) CXUtils::keepScreenAwake();
    else CXUtils::allowScreenSleepIfIdle();
}
