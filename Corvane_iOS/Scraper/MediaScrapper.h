#pragma once
// The scraper's one coordinator: its operation queues, the walks in progress, the found and
// finished counters, the busy flags that the home screen and the screen-sleep rule read, and
// the 2-second debounce of media-item updates. One process-wide instance, made on first use.
//
// Thread-safety: any thread. Flags and counters are atomics; the queue observers' tokens and
// the waiting media-item update sit under one private lock, so that writing an update's flag
// and its user info is one step against the debounce tick. The target lists guard themselves.

#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FileObject;
class FileProviderBasic;
struct FileNameExtractedMediaInfo;
struct NSError;
class Progress;
class Timer;

class MediaScrapper {
public:
    static MediaScrapper& shared();
    MediaScrapper(const MediaScrapper&) = delete;
    MediaScrapper& operator=(const MediaScrapper&) = delete;

    using UserInfo = std::map<std::string, std::any>;

    // Operation queues. The lazy ones are made on first request; every request returns the same
    // queue. Nothing cancels or suspends them.
    std::shared_ptr<OperationQueue> tvScrapeQueue();
    std::shared_ptr<OperationQueue> movieScrapeQueue();
    std::shared_ptr<OperationQueue> failedVideoScrapeQueue();
    std::shared_ptr<OperationQueue> addNewScrapeTvQueue();
    std::shared_ptr<OperationQueue> addNewScrapeMovieQueue();
    std::shared_ptr<OperationQueue> refreshMediaItemTmdbInfoQueue();
    std::shared_ptr<OperationQueue> localScrapeFileInfoQueue();
    std::shared_ptr<OperationQueue> addNewLocalScrapeFileInfoQueue();
    const std::shared_ptr<OperationQueue> matchLocalScrapperFilesQueue;

    // Serial background queues on which walks and the TMDB refresh set-up start.
    const std::shared_ptr<DispatchQueue> searchAllMediaItemFilesQueue;
    const std::shared_ptr<DispatchQueue> refreshAllMediaItemFilesQueue;
    const std::shared_ptr<DispatchQueue> refreshTmdbInfoQueue;

    // Scan targets (a source's id text followed by the walk's start path) of the walks running:
    // source refreshes in progress, refresh walks still walking, full-scan walks still walking.
    const std::shared_ptr<ThreadSafeArray<std::string>> refreshingFileSourceTargetList;
    const std::shared_ptr<ThreadSafeArray<std::string>> recursiveSearchFileSourceTargetList;
    const std::shared_ptr<ThreadSafeArray<std::string>> scrapeFileSourceList;
    static std::string scanTarget(const FileSource& fileSource, const std::string& startPath);

    // A full scan or a failed-video rescrape is running.
    std::atomic<bool> isScrapping{false};
    // A TMDB refresh of the library is running.
    std::atomic<bool> isRefreshTmdbInfo{false};
    // Some walk of the current full scan met a video of an enabled source.
    std::atomic<bool> hasFoundMediaItem{false};
    // The home footer's progress since the last finish step: scrapes queued, scrapes ended.
    std::atomic<int64_t> foundFileCount{0};
    std::atomic<int64_t> finishedFileCount{0};
    // Nothing reads it; kept with the value the scraper was given.
    const double connectTimeout = 30.0;

    // The progress of every video search a walk starts. Walks append; nothing reads them back.
    void addRecursiveSearchProgress(std::shared_ptr<Progress> progress);

    // The operation-count observations of the queues, by queue. Each is one token of
    // OperationQueue::observeOperationCount; take removes and returns it, so that of two
    // threads ending one observation only one gets the token.
    enum class ObservedQueue {
        tvScrape,
        movieScrape,
        failedVideoScrape,
        addNewScrapeTv,
        addNewScrapeMovie,
        refreshMediaItemTmdbInfo,
        matchLocalScrapperFiles,
        localScrapeFileInfo,
        addNewLocalScrapeFileInfo,
    };
    void setQueueObserver(ObservedQueue queue, uint64_t token);
    std::optional<uint64_t> takeQueueObserver(ObservedQueue queue);
    bool hasQueueObserver(ObservedQueue queue) const;

    // Announces a media-item change at the next debounce tick; a later call before that tick
    // replaces the user info (cloud sync passes {"newDisplayMediaItem": DisplayMediaItem}).
    void setMediaItemUpdate(std::optional<UserInfo> userInfo);
    bool existUpdatedAction() const;
    // The debounce tick, every 2 seconds on the main thread: posts "kMediaItemUpdated" with an
    // empty text as object and the waiting user info, when an update waits.
    void tryFireMediaItemUpdated();
    // The repeating tick's timer; it lives as long as the process.
    std::shared_ptr<Timer> mediaItemUpdateTimer() const;

    // Queues the matching of the source's side files not yet matched with library items; posts
    // "kMediaItemUpdated" when the matching queue has drained.
    void matchLocalScrapperInfoWithMediaItem(const UUID& fileSourceID);

    // --- The full scan of a file source. Each kind's operation is called on the main thread and
    // returns at once: it reads the source's account, connects, and walks on
    // searchAllMediaItemFilesQueue. Missing account data starts nothing, silently; a failed
    // connection logs one line and starts nothing. A source whose walk is still running is not
    // walked a second time. ---
    void searchMediaFilesInLocalSource(const FileSource& fileSource);
    void searchMediaFilesInSMBSource(const FileSource& fileSource);
    void searchMediaFilesInWebDAVSource(const FileSource& fileSource);
    void searchMediaFilesInDropboxSource(const FileSource& fileSource);
    void searchMediaFilesInOneDriveSource(const FileSource& fileSource);
    void searchMediaFilesInGoogleDriveSource(const FileSource& fileSource);
    void searchMediaFilesInBaiduDriveSource(const FileSource& fileSource);
    void searchMediaFilesInAliyunDriveSource(const FileSource& fileSource);
    void searchMediaFilesInPremiumizeSource(const FileSource& fileSource);
    void searchMediaFilesInYun139Source(const FileSource& fileSource);
    void searchMediaFilesInDrive123Source(const FileSource& fileSource);
    void searchMediaFilesInDrive115Source(const FileSource& fileSource);
    void searchMediaFilesInDrive189Source(const FileSource& fileSource);
    // The walk of `fileSource` from `startPath` through a provider connected already, for a
    // source kind without an operation of its own (a media server's folder). Starts the walk
    // on searchAllMediaItemFilesQueue.
    void startSearchAllMediaFiles(std::shared_ptr<FileProviderBasic> provider, const FileSource& fileSource,
                                  const std::string& startPath);
    // The kind's operation above, as the add-source alert starts it; nothing for otherDrives.
    void searchMediaFilesInSource(FileSourceProviderType kind, const FileSource& fileSource);
    // The browser's folder on screen: its videos without a library item are queued (on
    // searchAllMediaItemFilesQueue); no start or finish of a scan, no side files.
    void scrapeFileObjects(std::vector<std::shared_ptr<FileObject>> fileObjects, const FileSource& fileSource,
                           std::shared_ptr<FileProviderBasic> fileProvider);

    // A found video's scrape on the TV queue (it has an episode number) or the movie queue,
    // counted in foundFileCount; "kScrapperChanged" follows. Any thread.
    void enqueueMediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                                       std::shared_ptr<FileProviderBasic> provider,
                                       const FileSource& fileSource);
    // The same for a source refresh, on its own queues, not counted.
    void enqueueAddNewMediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                                             std::shared_ptr<FileProviderBasic> provider,
                                             const FileSource& fileSource);
    // Ends the full scan when no walk runs and both scrape queues are empty, then matches the
    // side files once their queue has drained too.
    void checkSearchAllMediaFilesFinished(const FileSource& fileSource);
    // The finish step: not scraping, "lastCorvaneUpdateDate" now, counters 0, "kScrapperFinished".
    // Runs once per scan however many paths reach it; false when the scan had finished already.
    bool finishSearchAllMediaFiles();

    // --- Repair runs over stored items and the source refresh's shared state ---
    // Brings the source, or its folder at provider path `path`, in line with the library
    // (SourceRefresh.h); `namePath` is the folder's readable path on a file-id based drive.
    void refreshMediaItemFiles(const FileSource& fileSource, std::optional<std::string> path,
                               std::optional<std::string> namePath);
    // Rescrapes every stored failed video (failedVideoScrapeQueue, 10 at a time). The completion
    // is called once: at once when nothing is to do or a rescrape is already watched (that one's
    // completion reports the whole queue), else when the queue has drained.
    void scrapeFailedVideoFiles(std::function<void()> completion);
    // Fetches the movie and show-season records of the library again by their stored TMDB ids,
    // one request at a time; nothing while one runs.
    void refreshAllMediaItemTmdbInfo();
    // isScrapping is true while any run that sets it (a full scan, a rescrape) is under way:
    // each run begins once and ends once, and only the last to end clears it. endScrappingRun
    // says whether it was the last.
    void beginScrappingRun();
    bool endScrappingRun();

private:
    template <class> friend class NoDestructor;
    MediaScrapper();
    void startMediaItemUpdateTimer();

    struct WalkState;
    // The walk of one source from its start path; the provider is connected already.
    void searchAllMediaFiles(std::shared_ptr<FileProviderBasic> provider, const FileSource& fileSource,
                             const std::string& startPath);
    void handleFoundFile(const std::shared_ptr<FileProviderBasic>& provider, const FileSource& fileSource,
                         const std::shared_ptr<WalkState>& walk, const std::shared_ptr<FileObject>& file);
    // Looks the walk's found videos up in the library, a batch at a time, and queues the new ones.
    void checkFoundVideos(const std::shared_ptr<FileProviderBasic>& provider, const FileSource& fileSource,
                          const std::shared_ptr<WalkState>& walk);
    void handleBDMVStream(const std::shared_ptr<FileProviderBasic>& provider, const FileSource& fileSource,
                          const std::shared_ptr<WalkState>& walk, const std::shared_ptr<FileObject>& file);
    void searchAllMediaFilesCompleted(const std::shared_ptr<FileProviderBasic>& provider,
                                      const FileSource& fileSource, const std::shared_ptr<WalkState>& walk);
    void searchMediaFilesInDriveSource(FileSourceProviderType kind, const FileSource& fileSource);
    // The full-scan observers, each installed when none is; each checks its queue again once
    // installed, since a queue that drained before the install reports nothing more.
    void installScrapeQueueObservers(const FileSource& fileSource);
    void installLocalScrapeFileInfoQueueObserver(const FileSource& fileSource);
    // Side-file matching once the scrape and side-file queues are all empty, by whoever takes
    // the side-file observation first.
    void matchLocalScrapperInfoIfDrained(const FileSource& fileSource);
    void enqueue(std::shared_ptr<FileObject> fileObject, std::shared_ptr<FileProviderBasic> provider,
                 const FileSource& fileSource, const std::shared_ptr<OperationQueue>& tvQueue,
                 const std::shared_ptr<OperationQueue>& movieQueue);
    // The same with the file's name read already.
    void enqueueNamed(std::shared_ptr<FileObject> fileObject, std::optional<FileNameExtractedMediaInfo> info,
                      std::shared_ptr<FileProviderBasic> provider, const FileSource& fileSource,
                      const std::shared_ptr<OperationQueue>& tvQueue,
                      const std::shared_ptr<OperationQueue>& movieQueue);
    static std::optional<FileNameExtractedMediaInfo> extractedInfo(const FileObject& fileObject);

    struct LazyQueue {
        std::once_flag once;
        std::shared_ptr<OperationQueue> queue;
    };
    std::shared_ptr<OperationQueue> lazyQueue(LazyQueue& lazy, const char* label, int width,
                                              QualityOfService qos);
    LazyQueue tvScrapeQueue_, movieScrapeQueue_, failedVideoScrapeQueue_, addNewScrapeTvQueue_,
        addNewScrapeMovieQueue_, refreshMediaItemTmdbInfoQueue_, localScrapeFileInfoQueue_,
        addNewLocalScrapeFileInfoQueue_;

    mutable std::mutex progressMutex_;
    std::vector<std::shared_ptr<Progress>> recursiveSearchProgressList_;

    // Guards the observer tokens, the waiting update and the timer field.
    mutable std::mutex stateMutex_;
    std::map<ObservedQueue, uint64_t> queueObservers_;
    bool existUpdatedAction_ = false;
    std::optional<UserInfo> mediaItemUpdateUserInfo_;
    std::shared_ptr<Timer> mediaItemUpdateTimer_;

    std::atomic<int> scrappingRuns_{0};
    // A full scan is under way: set by its first walk, cleared by its finish step, once.
    std::atomic<bool> scanRunning_{false};
    // Makes "install when none is installed" one step for walks that end together.
    std::mutex observerInstallMutex_;
    // Sources whose full-scan walk has ended and whose side files wait for matching: the queue
    // observers carry the first walk's source only, and the match takes them all.
    std::mutex scannedSourcesMutex_;
    std::set<UUID> scannedSourcesToMatch_;
};
