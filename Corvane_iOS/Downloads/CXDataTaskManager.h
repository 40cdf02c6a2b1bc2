#pragma once
// Owns every download: the list (oldest first, saved whole to user defaults), the background
// session that carries HTTP transfers and whose delegate it is, the queue whose width limits the
// active downloads, the downloads folder and its free names.
//
// Threads: the list and the records are guarded by downloadsLock(), never held while calling
// out. Session events and the answer of restoreBackgroundTasks() arrive on the session's serial
// delegate queue, and abort elsewhere (dispatchPrecondition); pauses and the status text run on
// the main queue; deletes on the caller's.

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

class FileObject;
class FileProvider;
class OperationQueue;
struct FileSource;
struct FileSourceProvider;
struct MediaItem;
struct MediaServerMediaSource;

class CXDataTaskManager : public BackgroundURLSessionDelegate,
                          public std::enable_shared_from_this<CXDataTaskManager> {
public:
    struct Options {
        // The session's identifier; the bundle identifier + ".background.session" when empty.
        std::string sessionIdentifier;
        // Tests: the session's folder instead of the transfer-service cache.
        std::string sessionFolder;
        // Tests: called on each builder's thread of append(serverMediaSources) once its version
        // is built and before its answer is kept (the order in which builders finish).
        std::function<void(size_t position)> serverVersionBuilt = nullptr;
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
    // The finished (or the unfinished) downloads, in order, their states read in one hold of
    // the lock: a screen asking for its list at every redraw does not take the lock once per
    // download.
    std::vector<std::shared_ptr<CXDownloadTask>> downloadTasks(bool finished) const;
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
    // Several in their order, the list saved once after all of them.
    void addTasks(const std::vector<std::shared_ptr<CXDownloadTask>>& tasks);
    // The free name in the downloads folder for `name` reduced to one safe file name (see
    // safeDownloadFileName): (whether it is the given name, the name).
    std::pair<bool, std::string> uniqueDownloadFileName(const std::string& name) const;
    void restoreBackgroundTasks();
    void prepareForTermination();
    // Keeps the screen awake while an SMB copy is active. Main queue.
    void updateIdleTimer();
    void saveDownloadTaskInfos();

    // Adding downloads (CXDataTaskManager+AddTasks.cpp). Each entry passes, in order, the Aliyun
    // reminder (items of an Aliyun drive whose download right is not active), the mobile-data
    // question and the refusal of the app's own storage. A refused question ends a single entry
    // without calling its completion. Single entries answer where their last gate called back
    // (the main queue after a dialog, else the caller's thread); batches work off the main queue,
    // since the drive check may wait 10 s, and answer on the main queue.
    using AddCompletion = std::function<void(bool added, std::optional<std::string> message)>;
    void addDownloadTask(const MediaItem& mediaItem, AddCompletion completion);
    // The items added, in the given order, and the message, if any.
    using MediaItemsAdded = std::function<void(std::vector<MediaItem> added, std::optional<std::string> message)>;
    void addDownloadTasks(const std::vector<MediaItem>& mediaItems, MediaItemsAdded completion);
    void enqueueDownloadTasks(const std::vector<MediaItem>& mediaItems, MediaItemsAdded completion);
    void addDownloadTask(const std::shared_ptr<FileObject>& fileObject, const std::shared_ptr<FileProvider>& provider,
                         const FileSource& fileSource, const FileSourceProvider& fileSourceProvider,
                         AddCompletion completion);
    using FilesAdded = std::function<void(std::vector<std::shared_ptr<FileObject>> added,
                                          std::optional<std::string> message)>;
    void addDownloadTasks(const std::vector<std::shared_ptr<FileObject>>& fileObjects,
                          const std::shared_ptr<FileProvider>& provider, const FileSource& fileSource,
                          const FileSourceProvider& fileSourceProvider, FilesAdded completion);
    void enqueueDownloadTasks(const std::vector<std::shared_ptr<FileObject>>& fileObjects, const FileSource& fileSource,
                              const FileSourceProvider& fileSourceProvider, FilesAdded completion);
    void addDownloadTask(const MediaServerMediaSource& serverMediaSource, std::function<void(bool added)> completion);
    // The versions added, in the given order; their tasks are made concurrently.
    void append(const std::vector<MediaServerMediaSource>& serverMediaSources,
                std::function<void(std::vector<MediaServerMediaSource> added)> completion);
    // The task of one item, not yet added; none when the item cannot be downloaded.
    std::shared_ptr<CXDownloadTask> makeDownloadTask(const MediaItem& mediaItem);
    std::shared_ptr<CXDownloadTask> makeDownloadTask(const FileObject& fileObject, const UUID& fileSourceId,
                                                     const FileSourceProvider& fileSourceProvider);
    std::shared_ptr<CXDownloadTask> makeDownloadTask(const MediaServerMediaSource& serverMediaSource);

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

// A name a server chose, made one file name that stays inside the downloads folder: separators
// and control characters become "_"; empty, "." and ".." become "download"; a name past 240
// bytes is cut on a character's boundary, keeping a short extension.
std::string safeDownloadFileName(const std::string& name);

// True for NSPOSIXErrorDomain 28 (no space left on the device).
bool isDiskFullError(const std::optional<NSError>& error);
// The extensions (lower case) of the files that enter the library when downloaded.
bool isVideoFileExtension(const std::string& extension);
