#pragma once
// The cloud sync engine: one shared instance that keeps the library's records in step with the
// account's private cloud database, in two zones of its own. This is its spine (switch,
// account check, zones and subscriptions, change tokens, pushes, key-value changes,
// termination) and its push half (submission, merged media-item saves, batches, failure
// handling). Bound to no queue: its calls run on the caller's thread and wait for the cloud
// (never call them on the main queue); the merge timer fires on the main run loop.

#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Platform/CloudKit/CKServerChangeToken.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DirtyCloudItemCleaner;
class DispatchSemaphore;
class LocalDBManager;
class MediaItemProcessor;
class ParentRelationProcessor;
class Progress;
class RetryProcessor;
class Timer;
struct Notification;
template <class> class NoDestructor;
template <class> class Task;

class SyncEngine {
public:
    static constexpr size_t batchLimit = 200;
    static constexpr double batchPause = 0.5;
    static constexpr double mergeFlushInterval = 3.0;
    // A pull's operation still running after this long (shared clock) ends its cycle.
    static constexpr double cycleTimeLimit = 600.0;
    static constexpr const char* deprecatedSubscriptionID = "cloudkit-SyncFile-changes";
    static constexpr const char* deprecatedRecordName = "SyncFile";

    static SyncEngine& shared();

    // ---- spine --------------------------------------------------------------------------
    static void clearCloudKitAssetCache();
    // Guarded: a second call returns at once.
    SyncOutcome<bool> startCloudSync();
    SyncOutcome<bool> createZone();
    bool checkRecordZoneExist();
    SyncOutcome<bool> tryCreateRecordZoneSubscription();
    SyncOutcome<bool> enableCloudSync();
    void disableCloudSync();
    bool checkAccountStatus();
    std::optional<CKServerChangeToken> changeToken(RecordZone zone) const;
    // Also the processors' saveZoneChangeToken(_:zone:).
    void saveChangeToken(const std::optional<CKServerChangeToken>& token, RecordZone zone);
    void saveZoneChangeToken(const std::optional<CKServerChangeToken>& token, RecordZone zone) { saveChangeToken(token, zone); }
    void setZoneCreated(bool created, RecordZone zone);
    void setSubscriptionCreated(bool created, RecordZone zone);
    bool zoneCreated(RecordZone zone) const;
    bool subscriptionCreated(RecordZone zone) const;
    void handleNotification(const CKRecordZoneID& zoneID);
    // Flushes waiting merged saves and starts one retry pass; true when saves were waiting.
    // The flush runs in a task that waitForTerminationFlush() waits for.
    bool doTerminateSyncing();
    // Waits until the flush that doTerminateSyncing() started has submitted, at most until the
    // shared clock reaches `deadline`; true when it finished.
    bool waitForTerminationFlush(double deadline);
    SyncOutcome<bool> tryRemoveDeprecatedDatabaseSubscription();
    void ubiquitousKeyValueStoreDidChange(const Notification& notification);
    void startMergeSubmissionTimer();

    // ---- push ---------------------------------------------------------------------------
    SyncOutcome<bool> submitTask(const std::vector<SyncItem>& items, CloudAction action, bool mergeSubmission,
                                 bool supportRetry, bool forParentRelation);
    bool saveRecords(const std::vector<SyncItem>& items, CloudAction action, bool supportRetry, bool isAtomic,
                     std::function<void(Progress&)> progressHandler = nullptr);
    bool deleteRecords(const std::vector<SyncItem>& items, bool supportRetry, bool isAtomic);
    bool saveRecordsInBatches(const std::vector<SyncItem>& items, CloudAction action, bool supportRetry);
    bool deleteRecordsInBatches(const std::vector<SyncItem>& items, bool supportRetry);
    // The merge timer's tick: takes every waiting media-item save and submits them in a task.
    void tryDealMergeSubmissionTask();
    bool dealMergedTasks(const std::vector<CloudSyncMediaItem>& items);

    // ---- pull ---------------------------------------------------------------------------
    // One cycle of a zone: fetch, apply through the delegate, then store the zone's token. Runs
    // on the caller's thread and returns once the cycle has ended. A request while the zone's
    // cycle runs is only marked pending (and answers success); one new cycle follows it.
    struct FetchResult {
        std::optional<CKError> error;
        bool ok() const { return !error; }
    };
    FetchResult fetchMediaItemZoneChanges(bool initFetch, bool freshStart, bool isAppLaunching);
    // The processor of the media-item zone's current (or last) fetch.
    std::shared_ptr<MediaItemProcessor> mediaItemProcessor() const;
    // The processor's end of its fetch: clears the fetch flag and starts the fetch that was asked
    // for meanwhile, in one step with the flag's test at the start of a fetch.
    void endMediaItemCycle();
    FetchResult fetchOtherZoneChanges(bool initFetch, bool freshStart);
    // Both zones, others first. Fails only before it starts (no account, sync switched off).
    SyncOutcome<bool> syncToLocal(bool isAppLaunching, bool initFetch);
    // Every file source of the store (the app's when none is named). A failed read keeps the
    // list as it was and answers false.
    bool refreshCachedFileSources(LocalDBManager* store = nullptr);
    std::vector<FileSource> cachedFileSources() const;
    // The store the pull decides against and reads file sources from, the pushes read parent
    // records from, and the first upload and the legacy migration read and write when given
    // none (the app's when unset).
    void setPullStoreForTesting(LocalDBManager* store);
    LocalDBManager& pullStore() const;
    // The most changes a page of a pull holds; 0 (the default) keeps the cloud store's own.
    void setPullPageSizeForTesting(int64_t changes) { pullPageSize_ = changes; }
    // True while pulls go into the app's own library, the one the scraper reads and writes.
    bool pullsIntoAppLibrary() const;

    // ---- first full upload and legacy migration -------------------------------------------
    // Documents/"SyncEngine", the former scheme's folder, made with intermediate folders when it
    // is missing or no folder; none (logged) when it cannot be made.
    static std::optional<URL> syncEngineDirectoryURL();
    // A legacy file in that folder. When the folder cannot be made the path is still given: the
    // file then reads as missing.
    static URL legacyFileURL(const std::string& fileName);
    // The legacy media items of "MediaItem.json" without the Local ones; none (logged) when the
    // file cannot be read or decoded.
    static std::optional<std::vector<CloudSyncMediaItem>> readLegacyMediaItems();
    // Moves the legacy files into the library store, once per installation (the flag
    // "migrateJsonFileToDB"); the files stay as they are. Runs on the caller's thread.
    void migrateJsonFileToDB(LocalDBManager* store = nullptr);
    // Copies the former scheme's "SyncFile" records' files into the legacy folder; never fails.
    void syncOldCloudJsonToLocal();
    // Every record type in pages and single saves, with an overall progress of 900 units. Fails
    // (zoneNotCreated) when either zone is not marked created; false when a save failed or the
    // storage ran full.
    SyncOutcome<bool> uploadAllRecordsToCloudKit(const std::optional<std::vector<CloudSyncMediaItem>>& legacyItems,
                                                 std::function<void(Progress&)> progressHandler = nullptr,
                                                 LocalDBManager* store = nullptr);
    // The first full upload of the account, the legacy migration before it on an installation
    // not upgraded since its first install. isInitingCloudRecords is set for its run and cleared
    // on every exit (after the forced first pull when legacy media items went up).
    SyncOutcome<bool> initRecords(std::function<void(Progress&)> progressHandler = nullptr,
                                  LocalDBManager* store = nullptr);

    // ---- fields -------------------------------------------------------------------------
    std::shared_ptr<SyncEngineDelegate> delegate() const;
    void setDelegate(std::shared_ptr<SyncEngineDelegate> delegate);
    std::atomic<bool> isInitingCloudRecords{false};
    // Pulls in progress; read by the idle-timer rule and the home's busy animation.
    int syncingItemCount() const { return syncingItemCount_.load(); }
    std::atomic<int> syncingItemCount_{0};
    std::atomic<bool> isNetworkAvaliable{false};
    std::atomic<bool> inFetchingOtherZoneProgress{false};
    std::atomic<bool> pendingOtherZoneFetchAction{false};
    std::atomic<bool> inFetchingMediaItemProgress{false};
    std::atomic<bool> pendingMediaItemFetchAction{false};
    bool hasiCloudStorageExceeded() const { return storageExceeded_.load(); }
    std::shared_ptr<ThreadSafeArray<CloudSyncMediaItem>> mergeCloudSyncMediaItemTasks() const { return merge_; }

    RetryProcessor& retryProcessor();
    // The same processor, held by the caller: work queued on other threads keeps the one it
    // found, even when a test's reset drops the engine's own meanwhile.
    std::shared_ptr<RetryProcessor> retryProcessorHandle();
    DirtyCloudItemCleaner& dirtyMediaItemCleaner();
    ParentRelationProcessor& parentRelationProcessor();

    // For tests: back to a new engine's state (flags of this process, not the stored ones).
    void resetForTesting();

private:
    template <class> friend class NoDestructor;
    SyncEngine();
    bool syncEnabled() const;
    void handleStorageExceeded();
    bool beginCycle(RecordZone zone);
    void endCycle(RecordZone zone, bool applied);
    struct ZoneFetch;
    ZoneFetch runZoneFetch(RecordZone zone, bool initFetch, bool freshStart,
                           std::function<void(const CKRecord&)> changed,
                           std::function<void(const std::string&, CloudRecordType)> deleted);
    void storeTokenAfterApply(RecordZone zone, const ZoneFetch& fetch, bool applied);
    std::optional<CKError> runSave(const std::vector<SyncItem>& items, bool isAtomic,
                                   const std::function<void(Progress&)>& progressHandler,
                                   const std::shared_ptr<Progress>& progress);
    void classifyFailure(const CKError& error, const std::vector<SyncItem>& items, CloudAction action, bool supportRetry,
                         bool isSave);

    std::shared_ptr<ThreadSafeArray<CloudSyncMediaItem>> merge_;
    std::shared_ptr<Timer> mergeMediaItemSubmissionTimer_;
    std::atomic<bool> storageExceeded_{false};
    std::atomic<bool> started_{false};
    std::shared_ptr<void> keyValueObserver_;

    mutable std::mutex mutex_;
    std::weak_ptr<SyncEngineDelegate> delegate_;
    std::shared_ptr<SyncEngineDelegate> ownedDelegate_;
    std::vector<FileSource> cachedFileSources_;
    bool fileSourcesLoaded_ = false;
    LocalDBManager* pullStore_ = nullptr;
    std::atomic<int64_t> pullPageSize_{0};
    std::shared_ptr<MediaItemProcessor> mediaItemProcessor_;
    // Cycles of the others zone: the media-item zone waits for one that started after its own
    // fetch before it judges items of unknown file sources.
    std::mutex pullMutex_;
    std::condition_variable othersCycleEnded_;
    uint64_t othersCyclesStarted_ = 0;
    uint64_t othersCyclesEnded_ = 0;
    bool lastOthersCycleApplied_ = false;
    // When each zone's running cycle began on the shared clock: its time limit counts from here.
    double mediaCycleStartedAt_ = 0, othersCycleStartedAt_ = 0;
    struct Flush {
        std::shared_ptr<DispatchSemaphore> done; // signalled once the flush has submitted
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::optional<Flush> lastFlush_;
    std::shared_ptr<RetryProcessor> retryProcessor_;
    std::unique_ptr<DirtyCloudItemCleaner> dirtyMediaItemCleaner_;
    std::unique_ptr<ParentRelationProcessor> parentRelationProcessor_;
};
