#pragma once
// Applies one fetch of the media-item zone to the library in batches while the fetch goes on:
// a loop task starts a processing task at most once a second, none while five are unfinished,
// and each processing task hands everything waiting to the engine's delegate (created, then
// updated, then deleted). Once the fetch has delivered everything and every task has ended, the
// zone's token is stored (only when every batch was applied), the engine's cycle ends, and after
// a launch fetch the scraper retries its failed videos before the dirty items are cleared.
//
// Thread-safe: its state is guarded by one mutex (it plays the part of an actor); the loop and
// the processing tasks run on the shared worker threads. The engine owns it for one fetch; the
// loop holds it until it returns, processing tasks only while they run.

#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Platform/CloudKit/CKServerChangeToken.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class DispatchSemaphore;
template <class> class Task;

class MediaItemProcessor : public std::enable_shared_from_this<MediaItemProcessor> {
public:
    static constexpr int64_t kMaxConcurrentTaskCount = 5;
    // The loop's period, on the shared clock.
    static constexpr double processPeriod = 1.0;

    explicit MediaItemProcessor(bool isAPPFromLaunching);
    ~MediaItemProcessor();
    MediaItemProcessor(const MediaItemProcessor&) = delete;
    MediaItemProcessor& operator=(const MediaItemProcessor&) = delete;

    const bool isAPPFromLaunching;

    // Starts the loop task and keeps it in `timer`; called once, by the engine.
    void start();
    // The loop: returns once every record was appended or its sleep was cancelled.
    void startProcessing();
    void appendCreated(CreatedRecordInfo info);
    void appendUpdated(CreatedRecordInfo info);
    void appendDeleted(DeletedRecordInfo info);
    // A record of this fetch could not be judged: the zone's token must stay.
    void markUnapplied();
    void notifyAllRecordsAppended(const std::optional<CKServerChangeToken>& finalToken);
    void processTask();
    void mediaItemProcessorTaskDone();
    void stopProcessing();

    // Blocks until the fetch has finished (its token stored or kept); true when every batch of
    // the fetch was applied. Any thread but the main queue.
    bool waitUntilFinished();
    bool finished() const;
    int64_t currentConcurrentTaskCount() const;
    int64_t createdRecordCount() const;
    int64_t updatedRecordCount() const;
    int64_t deletedRecordCount() const;

private:
    // With mutex_ held: appends an unfinished entry and starts a task holding this weakly.
    void startProcessTaskLocked();
    bool hasWaitingRecordsLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    // All guarded by mutex_.
    std::vector<CreatedRecordInfo> createdRecordInfos_, updatedRecordInfos_;
    std::vector<DeletedRecordInfo> deletedRecordInfos_;
    std::vector<bool> processTaskStatus_;
    int64_t createdRecordCount_ = 0, updatedRecordCount_ = 0, deletedRecordCount_ = 0;
    std::set<UUID> sourcesOfCreatedItems_;
    std::optional<CKServerChangeToken> finalToken_;
    bool allRcordAppended_ = false;
    bool applied_ = true;
    bool finished_ = false; // the finishing steps have begun
    bool done_ = false;     // and ended
    bool doneApplied_ = false;
    bool cancelled_ = false;
    std::shared_ptr<Task<void>> timer_;
    // Signalled by stopProcessing(): ends the loop's sleep at once.
    std::shared_ptr<DispatchSemaphore> wake_;
};
