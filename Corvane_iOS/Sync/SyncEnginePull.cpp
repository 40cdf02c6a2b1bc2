// The engine's pull half: one cycle per zone, and syncToLocal over both.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/MediaItemProcessor.h"
#include "Corvane_iOS/Sync/OtherZoneProcessor.h"
#include "Corvane_iOS/Sync/RecordReaders.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct SyncEngine::ZoneFetch {
    std::optional<CKError> error;
    std::optional<CKServerChangeToken> token;
    // The stored token is no longer valid: it expired, or the zone is gone.
    bool tokenLost = false;
};

namespace {

const char* fetchName(RecordZone zone) {
    return zone == RecordZone::mediaItem ? "fetchMediaItemZoneChanges" : "fetchOtherZoneChanges";
}

bool zoneIsGone(const CKError& error) {
    if (error.code == CKErrorCode::zoneNotFound) return true;
    for (auto& [name, partial] : error.partialErrorsByItemID)
        if (partial.code == CKErrorCode::zoneNotFound) return true;
    return false;
}

} // namespace

void SyncEngine::setPullStoreForTesting(LocalDBManager* store) {
    std::lock_guard lock(mutex_);
    pullStore_ = store;
}

LocalDBManager& SyncEngine::pullStore() const {
    std::lock_guard lock(mutex_);
    return pullStore_ ? *pullStore_ : LocalDBManager::shared();
}

bool SyncEngine::pullsIntoAppLibrary() const {
    std::lock_guard lock(mutex_);
    return pullStore_ == nullptr;
}

bool SyncEngine::beginCycle(RecordZone zone) {
    // The test and the setting of the flag are one step, taken with the end of a cycle's
    // reading of the pending flag, so that no request falls between the two.
    std::lock_guard lock(pullMutex_);
    auto& running = zone == RecordZone::mediaItem ? inFetchingMediaItemProgress : inFetchingOtherZoneProgress;
    auto& pending = zone == RecordZone::mediaItem ? pendingMediaItemFetchAction : pendingOtherZoneFetchAction;
    if (running) {
        pending = true;
        return false;
    }
    running = true;
    pending = false;
    (zone == RecordZone::mediaItem ? mediaCycleStartedAt_ : othersCycleStartedAt_) = Clock::currentTime();
    if (zone == RecordZone::others) ++othersCyclesStarted_;
    return true;
}

void SyncEngine::endCycle(RecordZone zone, bool applied) {
    bool pending;
    {
        std::lock_guard lock(pullMutex_);
        auto& running = zone == RecordZone::mediaItem ? inFetchingMediaItemProgress : inFetchingOtherZoneProgress;
        running = false;
        pending = (zone == RecordZone::mediaItem ? pendingMediaItemFetchAction : pendingOtherZoneFetchAction).load();
        if (zone == RecordZone::others) {
            othersCyclesEnded_ = othersCyclesStarted_;
            lastOthersCycleApplied_ = applied;
        }
    }
    othersCycleEnded_.notify_all();
    if (!pending) return;
    if (zone == RecordZone::others) {
        CXLogger::info("[OtherZoneProcessor] OtherZoneProcessor finished and exist pending other zone fetch action, "
                       "start a new fetch action");
        Task<void>::detached([] { SyncEngine::shared().fetchOtherZoneChanges(false, false); }, DispatchQoS::utility);
    } else {
        CXLogger::info("[MediaItemProcessor] mediaItemProcessorTaskDone finished and exist pending mediaItem fetch "
                       "action, start a new fetch action");
        Task<void>::detached([] { SyncEngine::shared().fetchMediaItemZoneChanges(false, false, false); },
                             DispatchQoS::utility);
    }
}

SyncEngine::ZoneFetch SyncEngine::runZoneFetch(RecordZone zone, bool initFetch, bool freshStart,
                                               std::function<void(const CKRecord&)> changed,
                                               std::function<void(const std::string&, CloudRecordType)> deleted) {
    const std::string name = fetchName(zone);
    auto zoneID = recordZoneID(zone);
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(
        zoneID, freshStart ? std::nullopt : changeToken(zone));
    // The changes come a page at a time, each handed to the processor before the next is read.
    op->fetchAllChanges = true;
    op->resultsLimit = pullPageSize_;
    // What the layer's callbacks share with the waiting caller. Once the caller has given up on
    // the operation (closed), late callbacks touch nothing of the finished cycle.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false, closed = false;
        ZoneFetch out;
    };
    auto state = std::make_shared<Shared>();
    // The layer calls these one after another on its own queue, the completion last, so every
    // record reaches the processor before the cycle applies it.
    op->recordWasChangedBlock = [name, changed, state](const CKRecordID& id,
                                                       const std::optional<CKRecord>& record,
                                                       const std::optional<CKError>& error) {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
        if (error || !record) {
            CXLogger::error("[SyncEngine] " + name + " recordWasChangedBlock failed with error " +
                            (error ? error->localizedDescription() : std::string("no record")) + ", and id is " +
                            id.recordName);
            return;
        }
        changed(*record);
    };
    op->recordWithIDWasDeletedBlock = [name, initFetch, deleted, state](const CKRecordID& id,
                                                                        const std::string& typeName) {
        std::lock_guard lock(state->mutex);
        if (state->closed || initFetch) return;
        auto type = cloudRecordType(typeName);
        if (!type) {
            CXLogger::error("[SyncEngine] " + name + " found unknown recordType " + typeName + " delete records id " +
                            id.recordName);
            return;
        }
        deleted(id.recordName, *type);
    };
    op->recordZoneChangeTokensUpdatedBlock = [](const CKRecordZoneID&, const std::optional<CKServerChangeToken>&) {};
    op->recordZoneFetchResultBlock = [this, name, zone,
                                      state](const CKRecordZoneID& id,
                                             const std::optional<CKServerChangeToken>& token, bool,
                                             const std::optional<CKError>& error) {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
        if (error) {
            if (error->code == CKErrorCode::changeTokenExpired) {
                CXLogger::error("[SyncEngine] " + name + " recordZoneFetchCompletionBlock got error " +
                                error->localizedDescription() + " for zoneID " + id.zoneName);
                saveChangeToken(std::nullopt, zone);
                state->out.tokenLost = true;
            } else if (zoneIsGone(*error)) {
                state->out.tokenLost = true;
            }
            return;
        }
        if (token) state->out.token = token;
    };
    op->fetchRecordZoneChangesResultBlock = [state](std::optional<CKError> error) {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) return;
            state->out.error = std::move(error);
            state->finished = true;
        }
        state->changed.notify_all();
    };
    op->qualityOfService = DispatchQoS::utility;
    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    // An operation that never completes must not keep the zone busy for the life of the
    // process: at the limit on the shared clock, counted from the cycle's start, the cycle ends
    // as a failed fetch, without a new token. A moved manual clock wakes the wait; the system
    // clock is polled.
    double deadline;
    {
        std::lock_guard lock(pullMutex_);
        deadline = (zone == RecordZone::mediaItem ? mediaCycleStartedAt_ : othersCycleStartedAt_) + cycleTimeLimit;
    }
    auto observer = Clock::addChangeObserver([state] { state->changed.notify_all(); });
    ZoneFetch result;
    {
        std::unique_lock lock(state->mutex);
        // Told to the worker pool: a pull may wait here on one of its threads.
        TaskRuntime::blockingWait([&] {
            while (!state->finished && Clock::currentTime() < deadline)
                state->changed.wait_for(lock, std::chrono::seconds(1));
        });
        if (!state->finished) {
            CXLogger::error("[SyncEngine] " + name + " did not complete within " +
                            std::to_string(int(cycleTimeLimit)) +
                            " s, the cycle is ended without a new token");
            state->out = ZoneFetch{};
            state->out.error = CKError(CKErrorCode::networkFailure, "the fetch did not complete in time");
        }
        state->closed = true;
        result = state->out;
    }
    Clock::removeChangeObserver(observer);
    if (zone == RecordZone::mediaItem) CXLogger::info("[SyncEngine] fetchRecordZoneChangesCompletionBlock finished");
    if (result.error && zoneIsGone(*result.error)) result.tokenLost = true;
    // A failed fetch is not a sync: the settings page shows the last one that worked.
    if (!result.error) SharedSettings::setLastCloudSyncDate(Date::now());
    return result;
}

void SyncEngine::storeTokenAfterApply(RecordZone zone, const ZoneFetch& fetch, bool applied) {
    // Only applied records move the token. Without a new one the stored token stays, so a
    // failed fetch does not turn the next pull into a full read that carries no deletions;
    // only an expired token or a lost zone clears it.
    if (!applied) return;
    if (fetch.token) saveChangeToken(fetch.token, zone);
    else if (fetch.tokenLost) saveChangeToken(std::nullopt, zone);
}

SyncEngine::FetchResult SyncEngine::fetchOtherZoneChanges(bool initFetch, bool freshStart) {
    if (!beginCycle(RecordZone::others)) {
        CXLogger::info("[SyncEngine] fetchOtherZoneChanges will pending due to a already processing other zone operation");
        return {};
    }
    CXLogger::info("[SyncEngine] start fetchOtherZoneChanges");
    auto processor = std::make_shared<OtherZoneProcessor>();
    auto fetch = runZoneFetch(
        RecordZone::others, initFetch, freshStart,
        [this, processor](const CKRecord& record) {
            SyncItem value = readRecord(record);
            if (!value) {
                CXLogger::error("[SyncEngine] fetchOtherZoneChanges recordWasChangedBlock changed record " +
                                record.recordType() + ", can not covert to CKRecordConvertable");
                return;
            }
            auto type = value->cloudRecordType();
            CreatedRecordInfo info{value, type};
            switch (type) {
            case CloudRecordType::FileSourceProvider:
            case CloudRecordType::FileSource:
            case CloudRecordType::PrivacyFolder:
            case CloudRecordType::MediaServer:
                // The processor judges these itself, after collapsing repeats.
                processor->appendCreatedRecordInfo(std::move(info), type);
                return;
            default:
                break;
            }
            MergeContext context;
            context.store = &pullStore();
            auto verdict = value->mergeLocalRecord(context);
            if (verdict.failed) {
                // Not judged: the zone's token stays so that the next pull judges it again.
                processor->markUnapplied();
                return;
            }
            if (!verdict.merged) return;
            CreatedRecordInfo merged{verdict.merged, type};
            switch (verdict.action) {
            case LocalMergeAction::save:
                processor->appendCreatedRecordInfo(std::move(merged), type);
                break;
            case LocalMergeAction::update:
                processor->appendUpdatedRecordInfo(std::move(merged));
                break;
            case LocalMergeAction::nothing:
                break;
            }
        },
        [processor](const std::string& id, CloudRecordType type) {
            processor->appendDeletedRecordInfo(DeletedRecordInfo{id, type}, type);
        });
    auto outcome = processor->processAllRecords(delegate(), &pullStore());
    bool applied = outcome.applied;
    if (outcome.fileSourcesChanged) {
        if (!refreshCachedFileSources()) applied = false;
        CXLogger::info("[OtherZoneProcessor] processFileSourceRecordChanges updateCachedFileSources");
    }
    storeTokenAfterApply(RecordZone::others, fetch, applied);
    endCycle(RecordZone::others, applied && !fetch.error);
    return {fetch.error};
}

SyncEngine::FetchResult SyncEngine::fetchMediaItemZoneChanges(bool initFetch, bool freshStart, bool isAppLaunching) {
    if (!beginCycle(RecordZone::mediaItem)) {
        CXLogger::info("[SyncEngine] fetchMediaItemZoneChanges will pending due to a already processing mediaItem zone operation");
        return {};
    }
    CXLogger::info("[SyncEngine] start fetchMediaItemZoneChanges");
    // The new fetch's processor replaces the last one before any record can reach it.
    auto processor = std::make_shared<MediaItemProcessor>(isAppLaunching);
    {
        std::lock_guard lock(mutex_);
        mediaItemProcessor_ = processor;
    }
    processor->start();
    auto unknownSource = std::make_shared<std::vector<std::shared_ptr<CloudSyncMediaItemRecord>>>();
    auto dirty = std::make_shared<std::vector<SyncItem>>();
    auto isKnown = [](const std::vector<FileSource>& sources, const UUID& id) {
        // Disabled sources count as known.
        return std::any_of(sources.begin(), sources.end(), [&](const FileSource& s) { return s.id == id; });
    };
    auto judgeClean = [this, processor, initFetch](const std::shared_ptr<CloudSyncMediaItemRecord>& item) {
        CreatedRecordInfo info{item, CloudRecordType::MediaItem};
        if (initFetch) return processor->appendCreated(std::move(info));
        MergeContext context;
        context.store = &pullStore();
        context.fileSources = cachedFileSources();
        auto verdict = item->mergeLocalRecord(context);
        if (verdict.failed) {
            // Not judged: the token stays so that the next pull judges it again.
            processor->markUnapplied();
            return;
        }
        if (!verdict.merged) return;
        CreatedRecordInfo merged{verdict.merged, CloudRecordType::MediaItem};
        switch (verdict.action) {
        case LocalMergeAction::save:
            processor->appendCreated(std::move(merged));
            break;
        case LocalMergeAction::update:
            processor->appendUpdated(std::move(merged));
            break;
        case LocalMergeAction::nothing:
            break;
        }
    };
    auto fetch = runZoneFetch(
        RecordZone::mediaItem, initFetch, freshStart,
        [&](const CKRecord& record) {
            auto item = CloudSyncMediaItemRecord::fromRecord(record);
            if (!item) {
                CXLogger::error("[SyncEngine] fetchMediaItemZoneChanges recordWasChangedBlock changed record " +
                                record.recordType() + ", can not covert to CKRecordConvertable");
                return;
            }
            auto& value = item->item();
            if (!value.fileSourceID || value.fileSourceProviderType == FileSourceProviderType::Local) {
                dirty->push_back(item);
                return;
            }
            if (!isKnown(cachedFileSources(), *value.fileSourceID)) {
                // Its file source may still be on its way through the others zone: judged after
                // that zone has been pulled and applied.
                unknownSource->push_back(item);
                return;
            }
            judgeClean(item);
        },
        [processor](const std::string& id, CloudRecordType type) { processor->appendDeleted(DeletedRecordInfo{id, type}); });

    bool judged = true;
    if (!unknownSource->empty()) {
        uint64_t startedBefore;
        {
            std::lock_guard lock(pullMutex_);
            startedBefore = othersCyclesStarted_;
        }
        fetchOtherZoneChanges(false, false);
        bool othersApplied;
        {
            // A cycle that started after these items arrived: ours, or the pending one that
            // follows the cycle running now.
            std::unique_lock lock(pullMutex_);
            // The cycle may be a task still to start: the pool must not count this thread.
            TaskRuntime::blockingWait(
                [&] { othersCycleEnded_.wait(lock, [&] { return othersCyclesEnded_ > startedBefore; }); });
            othersApplied = lastOthersCycleApplied_;
        }
        if (othersApplied && refreshCachedFileSources()) {
            auto sources = cachedFileSources();
            for (auto& item : *unknownSource) {
                if (isKnown(sources, *item->item().fileSourceID)) judgeClean(item);
                else dirty->push_back(item);
            }
        } else {
            // The file sources could not be known: nothing goes to the cleaner, and the token
            // stays so that the next pull judges these items again.
            CXLogger::error("[SyncEngine] fetchMediaItemZoneChanges could not read the file sources, " +
                            std::to_string(unknownSource->size()) + " items are judged at the next pull");
            judged = false;
        }
    }
    if (!judged) processor->markUnapplied();
    // A token of an expired position or of a lost zone leads nowhere: the next fetch reads the
    // zone from its beginning.
    if (fetch.tokenLost && !fetch.token) saveChangeToken(std::nullopt, RecordZone::mediaItem);
    // With no library to apply to (a push before sync has started), nothing is judged to belong
    // to nothing here, so nothing is deleted from the cloud either.
    if (delegate())
        for (auto& item : *dirty) dirtyMediaItemCleaner().appendDirtyRecord(item);
    // Every record has been handed over: the appends above ran before this on this thread.
    processor->notifyAllRecordsAppended(fetch.token);
    processor->waitUntilFinished();
    // The pull is over: deleting what belongs to nothing does not hold it up.
    dirtyMediaItemCleaner().cleanDirtyRecordsLater();
    return {fetch.error};
}

std::shared_ptr<MediaItemProcessor> SyncEngine::mediaItemProcessor() const {
    std::lock_guard lock(mutex_);
    return mediaItemProcessor_;
}

void SyncEngine::endMediaItemCycle() { endCycle(RecordZone::mediaItem, true); }

SyncOutcome<bool> SyncEngine::syncToLocal(bool isAppLaunching, bool initFetch) {
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    if (!syncEnabled()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::syncDisabled));
    ++syncingItemCount_;
    NotificationCenter::defaultCenter()->post(kCloudSyncStart);
    auto d = UserDefaults::standard();
    bool first = initFetch || (isAppLaunching && !d->boolForKey("hasDoInitFetch"));
    CXLogger::info(first ? "[SyncEngine] syncToLocal start with init fetch" : "[SyncEngine] syncToLocal start");
    auto others = fetchOtherZoneChanges(first, false);
    auto media = fetchMediaItemZoneChanges(first, false, isAppLaunching);
    if (--syncingItemCount_ <= 0) NotificationCenter::defaultCenter()->post(kCloudSyncFinished);
    if (!d->boolForKey("hasDoInitFetch")) d->set(true, "hasDoInitFetch");
    if (others.ok()) CXLogger::info("[SyncEngine] syncToLocal other zone success");
    else CXLogger::error("[SyncEngine] syncToLocal other zone failure with " + others.error->localizedDescription());
    if (media.ok()) CXLogger::info("[SyncEngine] syncToLocal mediaItem zone success");
    else CXLogger::error("[SyncEngine] syncToLocal mediaItem zone failure with " + media.error->localizedDescription());
    return SyncOutcome<bool>::success(true);
}
