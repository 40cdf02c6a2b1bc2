#pragma once
// Owns every download: the list (oldest first, saved whole to user defaults), the background
// session that carries HTTP transfers and whose delegate it is, the queue whose width limits the
// active downloads, the downloads folder and its free names.
//
// Threads: the list and the records are guarded by downloadsLock(), never held while calling
// out. Session events and the answer of restoreBackgroundTasks() arrive on the session's serial
// delegate queue; pauses and the status text run on the main queue; deletes on the caller's.

#include "Corvane_iOS/Downloads/CXDataTask.h"
#include "Corvane_iOS/Downloads/CXDataTaskSpeedCalculator.h"
#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Platform/Foundation/BackgroundURLSession.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OperationQueue;
struct FileSource;
struct FileSourceProvider;

class CXDataTaskManager : public BackgroundURLSessionDelegate,
                          public std::enable_shared_from_this<CXDataTaskManager> {
public:
    struct Options {
        // The session's identifier; the bundle identifier + ".background.session" when empty.
        std::string sessionIdentifier;
        // Tests: the session's folder instead of the transfer-service cache.
        std::string sessionFolder;
    };
    // Made on first use from the stored list.
    static std::shared_ptr<CXDataTaskManager> shared();
    // A manager of its own (tests, benchmarks): loads the stored list like the shared one.
    static std::shared_ptr<CXDataTaskManager> make(Options options);
    // Tests: the shared manager becomes `manager` (none: made again from the stored list on
    // the next use), as after a relaunch.
    static void replaceShared(std::shared_ptr<CXDataTaskManager> manager);
    ~CXDataTaskManager() override;

    // Created on first read.
    std::shared_ptr<BackgroundURLSession> backgroundSession();
    const std::shared_ptr<OperationQueue>& downloadTaskQueue() const { return downloadTaskQueue_; }
    CXDataTaskSpeedCalculator& downloadSpeedCalculator() { return downloadSpeedCalculator_; }

    std::vector<std::shared_ptr<CXDownloadTask>> downloadTasks() const;
    // The records of downloadTasks, in order.
    std::vector<CXDownloadTaskInfo> taskInfos() const;
    std::shared_ptr<CXDownloadTask> taskWithIdentifier(const std::string& identifier) const;
    bool contains(const std::shared_ptr<CXDownloadTask>& task) const;

    void setDownloadDelegate(std::weak_ptr<CXDataTaskManagerDelegate> delegate);
    std::shared_ptr<CXDataTaskManagerDelegate> downloadDelegate() const;

    // Called on the main queue by the system's wake-up; kept until the next one replaces it.
    void setBackgroundCompletionHandler(std::function<void()> handler);
    bool hasBackgroundCompletionHandler() const;

    // Appends a CXDownloadTask, queues it and saves the list; other values are ignored.
    void addTask(const std::shared_ptr<CXDataTask>& task);
    // The free name in the downloads folder: (whether it is the given name, the name).
    std::pair<bool, std::string> uniqueDownloadFileName(const std::string& name) const;
    void restoreBackgroundTasks();
    void prepareForTermination();
    // Keeps the screen awake while an SMB copy is active. Main queue.
    void updateIdleTimer();
    void saveDownloadTaskInfos();

    // Control.
    void pauseTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks);
    // Cancels the queue and pauses every running download; returns the downloads it paused.
    std::vector<std::shared_ptr<CXDownloadTask>> pauseAllTasks();
    std::vector<CXDownloadTaskInfo> deleteTask(const std::shared_ptr<CXDownloadTask>& task, bool deleteFile);
    void deleteTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks, bool deleteFile);
    std::vector<std::shared_ptr<CXDownloadTask>> otherActiveTasks(const std::shared_ptr<CXDownloadTask>& excluding) const;
    void clearSessionCacheIfIdle(const std::shared_ptr<CXDownloadTask>& excluding);
    // (something is being transferred or prepared, the text) for the floating button. Main queue.
    std::pair<bool, std::optional<std::string>> taskStatusDescription();

    // The request builders of the driver types that fetch a link first. A builder answers once,
    // on any thread; the start waits at most downloadBuildTimeLimit() for it.
    using Builder = std::function<void(const std::shared_ptr<CXDownloadTask>& task, const FileSourceProvider& provider,
                                       const FileSource& source, std::function<void(DownloadTaskBuildAnswer)> answer)>;
    void setDownloadTaskBuilder(CXBackgroundTaskDriverType driverType, Builder builder);
    Builder downloadTaskBuilder(CXBackgroundTaskDriverType driverType) const;

    // Session events (on the session's delegate queue).
    void didWriteData(BackgroundURLSession&, BackgroundDownloadTask& task, int64_t bytesWritten,
                      int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
    void didFinishDownloadingTo(BackgroundURLSession&, BackgroundDownloadTask& task, const URL& location) override;
    void didCompleteWithError(BackgroundURLSession&, BackgroundDownloadTask& task,
                              const std::optional<NSError>& error) override;
    void urlSessionDidFinishEvents(BackgroundURLSession&) override;

    // "FABShouldRecivedTaskStatusDescriptionNotification".
    static const std::string taskStatusDescriptionNotification;
    // Library/Caches/lumora-transfer-service, deleted when no download holds partial data.
    static std::string transferServiceCacheFolder();
    // The shared manager's session identifier.
    static std::string backgroundSessionIdentifier();

private:
    explicit CXDataTaskManager(Options options);
    void loadStoredTasks();
    std::shared_ptr<CXDownloadTask> taskFor(BackgroundDownloadTask& task) const;
    void pauseRunning(const std::shared_ptr<CXDownloadTask>& task);
    void deleteLibraryEntry(const std::string& downloadedPath);

    Options options_;
    std::shared_ptr<BackgroundURLSession> backgroundSession_;
    std::mutex sessionMutex_;
    std::function<void()> backgroundCompletionHandler_;
    CXDataTaskSpeedCalculator downloadSpeedCalculator_;
    std::vector<std::shared_ptr<CXDownloadTask>> downloadTasks_;
    std::weak_ptr<CXDataTaskManagerDelegate> downloadDelegate_;
    std::shared_ptr<OperationQueue> downloadTaskQueue_;
    std::map<CXBackgroundTaskDriverType, Builder> builders_;
};

// True for NSPOSIXErrorDomain 28 (no space left on the device).
bool isDiskFullError(const std::optional<NSError>& error);
// The extensions (lower case) of the files that enter the library when downloaded.
bool isVideoFileExtension(const std::string& extension);
