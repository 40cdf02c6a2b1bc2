#include "Corvane_iOS/Sync/MediaItemProcessor.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Date.h"

#include <algorithm>

namespace {

std::string now() {
    return Date::now().description();
}

// A media item of a known file source takes that source's switch: an item of a disabled source
// arrives disabled.
std::vector<CreatedRecordInfo> withSourceSwitch(std::vector<CreatedRecordInfo> infos,
                                                const std::vector<FileSource>& sources) {
    for (auto& info : infos) {
        auto* media = dynamic_cast<const CloudSyncMediaItemRecord*>(info.record.get());
        if (!media || !media->item().fileSourceID) continue;
        auto source = std::find_if(sources.begin(), sources.end(),
                                   [&](const FileSource& s) { return s.id == *media->item().fileSourceID; });
        if (source == sources.end() || media->item().isEnable == source->isEnable) continue;
        auto value = media->item();
        value.isEnable = source->isEnable;
        info.record = std::make_shared<CloudSyncMediaItemRecord>(std::move(value));
    }
    return infos;
}

// Videos of another device's sources arrive without the records of their side files, which the
// device that read them keeps: a refresh of each such source reads them here, as its scan did
// there. The videos are known by then and are not scraped again.
void readSideFilesOfSources(const std::set<UUID>& ids) {
    auto& engine = SyncEngine::shared();
    // The scraper works on the app's library only.
    if (ids.empty() || !engine.pullsIntoAppLibrary()) return;
    for (const auto& source : engine.cachedFileSources())
        if (ids.contains(source.id) && source.isEnable && source.providerType != FileSourceProviderType::Local)
            MediaScrapper::shared().refreshMediaItemFiles(source, std::nullopt, std::nullopt);
}

} // namespace

MediaItemProcessor::MediaItemProcessor(bool isAPPFromLaunching)
    : isAPPFromLaunching(isAPPFromLaunching), wake_(std::make_shared<DispatchSemaphore>(0)) {}

MediaItemProcessor::~MediaItemProcessor() {
    CXLogger::info("[MediaItemProcessor] deinit");
}

void MediaItemProcessor::start() {
    auto self = shared_from_this();
    auto loop = std::make_shared<Task<void>>(Task<void>::detached([self] { self->startProcessing(); }));
    std::lock_guard lock(mutex_);
    // A notification that came first has already stopped the loop: it returns at its first look.
    timer_ = std::move(loop);
}

bool MediaItemProcessor::hasWaitingRecordsLocked() const {
    return !createdRecordInfos_.empty() || !updatedRecordInfos_.empty() || !deletedRecordInfos_.empty();
}

int64_t MediaItemProcessor::currentConcurrentTaskCount() const {
    std::lock_guard lock(mutex_);
    return std::count(processTaskStatus_.begin(), processTaskStatus_.end(), false);
}

void MediaItemProcessor::startProcessTaskLocked() {
    processTaskStatus_.push_back(false);
    std::weak_ptr<MediaItemProcessor> weak = weak_from_this();
    Task<void>::detached([weak] {
        if (auto self = weak.lock()) self->processTask();
    });
}

void MediaItemProcessor::startProcessing() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (allRcordAppended_ || cancelled_) return;
            if (hasWaitingRecordsLocked() && std::count(processTaskStatus_.begin(), processTaskStatus_.end(),
                                                        false) < kMaxConcurrentTaskCount) {
                CXLogger::debug("[MediaItemProcessor] fire task at " + now());
                startProcessTaskLocked();
            }
        }
        // The sleep is on the shared clock; stopProcessing() ends it at once.
        bool woken = false;
        TaskRuntime::blockingWait([&] { woken = waitOnClock(*wake_, processPeriod); });
        if (woken) return;
    }
}

void MediaItemProcessor::appendCreated(CreatedRecordInfo info) {
    std::lock_guard lock(mutex_);
    createdRecordInfos_.push_back(std::move(info));
    // The loop has stopped: a record that comes after the notification gets a task of its own,
    // and the fetch does not finish before it is applied.
    if (allRcordAppended_ && !finished_) startProcessTaskLocked();
}

void MediaItemProcessor::appendUpdated(CreatedRecordInfo info) {
    std::lock_guard lock(mutex_);
    updatedRecordInfos_.push_back(std::move(info));
    if (allRcordAppended_ && !finished_) startProcessTaskLocked();
}

void MediaItemProcessor::appendDeleted(DeletedRecordInfo info) {
    std::lock_guard lock(mutex_);
    deletedRecordInfos_.push_back(std::move(info));
    if (allRcordAppended_ && !finished_) startProcessTaskLocked();
}

void MediaItemProcessor::markUnapplied() {
    std::lock_guard lock(mutex_);
    applied_ = false;
}

void MediaItemProcessor::notifyAllRecordsAppended(const std::optional<CKServerChangeToken>& finalToken) {
    bool waiting;
    {
        std::lock_guard lock(mutex_);
        finalToken_ = finalToken;
        allRcordAppended_ = true;
        CXLogger::debug("[MediaItemProcessor] notifyAllRecordsAppended at " + now());
        waiting = hasWaitingRecordsLocked();
        if (waiting) {
            CXLogger::debug("[MediaItemProcessor] fire task when notifyAllRecordsAppended at " + now());
            startProcessTaskLocked();
        }
    }
    if (!waiting) mediaItemProcessorTaskDone();
    stopProcessing();
}

void MediaItemProcessor::processTask() {
    std::vector<CreatedRecordInfo> created, updated;
    std::vector<DeletedRecordInfo> deleted;
    {
        std::lock_guard lock(mutex_);
        created.swap(createdRecordInfos_);
        updated.swap(updatedRecordInfos_);
        deleted.swap(deletedRecordInfos_);
        deletedRecordCount_ += static_cast<int64_t>(deleted.size());
    }
    CXLogger::debug("[MediaItemProcessor] processTask with willProcessCreatedRecord  " +
                    std::to_string(created.size()) + ", willProcessUpdatedRecord  " +
                    std::to_string(updated.size()) + ", willProcessDeletedRecord  " +
                    std::to_string(deleted.size()));
    auto& engine = SyncEngine::shared();
    bool applied = true;
    auto handled = [&applied](bool ok, const char* handler) {
        if (ok) return;
        applied = false;
        CXLogger::error(std::string("[MediaItemProcessor] ") + handler +
                        " was not applied, the zone's token stays for the next fetch");
    };
    std::vector<FileSource> sources;
    if (!created.empty() || !updated.empty()) sources = engine.cachedFileSources();
    // The delegate is looked up before each kind: it may go while a batch is applied.
    if (!created.empty()) {
        auto records = withSourceSwitch(std::move(created), sources);
        {
            std::lock_guard lock(mutex_);
            createdRecordCount_ += static_cast<int64_t>(records.size());
            for (const auto& info : records)
                if (auto* media = dynamic_cast<const CloudSyncMediaItemRecord*>(info.record.get());
                    media && media->item().fileSourceID)
                    sourcesOfCreatedItems_.insert(*media->item().fileSourceID);
        }
        auto delegate = engine.delegate();
        handled(delegate && delegate->recordsCreated(records, CloudRecordType::MediaItem), "recordsCreated");
    }
    if (!updated.empty()) {
        auto records = withSourceSwitch(std::move(updated), sources);
        {
            std::lock_guard lock(mutex_);
            updatedRecordCount_ += static_cast<int64_t>(records.size());
        }
        auto delegate = engine.delegate();
        handled(delegate && delegate->recordsUpdated(records, CloudRecordType::MediaItem), "recordsUpdated");
    }
    if (!deleted.empty()) {
        auto delegate = engine.delegate();
        handled(delegate && delegate->recordsDeleted(deleted, CloudRecordType::MediaItem), "recordsDeleted");
    }
    size_t index;
    {
        std::lock_guard lock(mutex_);
        if (!applied) applied_ = false;
        // An entry counts one task without belonging to one: the first unfinished is marked.
        auto entry = std::find(processTaskStatus_.begin(), processTaskStatus_.end(), false);
        if (entry == processTaskStatus_.end()) return;
        *entry = true;
        index = static_cast<size_t>(entry - processTaskStatus_.begin());
    }
    mediaItemProcessorTaskDone();
    CXLogger::debug("[MediaItemProcessor] set a task finished falg to true at index " +
                    std::to_string(index) + ", currentConcurrentTaskCount is " +
                    std::to_string(currentConcurrentTaskCount()));
}

void MediaItemProcessor::mediaItemProcessorTaskDone() {
    std::optional<CKServerChangeToken> token;
    bool applied;
    int64_t created, updated, deleted;
    std::set<UUID> sourcesOfCreatedItems;
    {
        std::lock_guard lock(mutex_);
        if (!allRcordAppended_ || finished_ || hasWaitingRecordsLocked()) return;
        if (std::find(processTaskStatus_.begin(), processTaskStatus_.end(), false) !=
            processTaskStatus_.end())
            return;
        finished_ = true;
        token = finalToken_;
        applied = applied_;
        created = createdRecordCount_;
        updated = updatedRecordCount_;
        deleted = deletedRecordCount_;
        sourcesOfCreatedItems.swap(sourcesOfCreatedItems_);
    }
    auto& engine = SyncEngine::shared();
    // Without a library to apply to nothing was applied, even when nothing was handed over: the
    // records judged away (to the cleaner) are judged again once there is one.
    if (!engine.delegate()) applied = false;
    // Only a fetch whose batches all reached the library moves the token; a failed fetch that
    // ended without a token leaves the stored one, so the next fetch goes on from there.
    if (!applied)
        CXLogger::error(
            "[MediaItemProcessor] not every batch was applied, the zone's token stays for the next fetch");
    else if (token)
        engine.saveZoneChangeToken(token, RecordZone::mediaItem);
    CXLogger::info("[MediaItemProcessor] finished! ProcessCreatedRecord " + std::to_string(created) +
                   ", ProcessUpdatedRecord " + std::to_string(updated) + ", ProcessDeletedRecord " +
                   std::to_string(deleted));
    // Clears the fetch flag and starts a fetch that was asked for meanwhile.
    engine.endMediaItemCycle();
    if (applied) readSideFilesOfSources(sourcesOfCreatedItems);
    if (isAPPFromLaunching) {
        CXLogger::info("[MediaItemProcessor] Scrape Failed Video File and Clear Dirty Media Items");
        auto* store = &engine.pullStore();
        MediaScrapper::shared().scrapeFailedVideoFiles([store] {
            CXLogger::info("[MediaItemProcessor] Scrape Failed Video File Finished");
            // Queued on the store's context by the store itself.
            store->clearAllDirtyMediaItems(false);
        });
    }
    {
        std::lock_guard lock(mutex_);
        doneApplied_ = applied;
        done_ = true;
    }
    finishedChanged_.notify_all();
}

void MediaItemProcessor::stopProcessing() {
    CXLogger::debug("[MediaItemProcessor] stopProcessing at " + now());
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    wake_->signal();
    timer_.reset();
}

bool MediaItemProcessor::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    TaskRuntime::blockingWait([&] { finishedChanged_.wait(lock, [&] { return done_; }); });
    return doneApplied_;
}

bool MediaItemProcessor::finished() const {
    std::lock_guard lock(mutex_);
    return done_;
}

int64_t MediaItemProcessor::createdRecordCount() const {
    std::lock_guard lock(mutex_);
    return createdRecordCount_;
}
int64_t MediaItemProcessor::updatedRecordCount() const {
    std::lock_guard lock(mutex_);
    return updatedRecordCount_;
}
int64_t MediaItemProcessor::deletedRecordCount() const {
    std::lock_guard lock(mutex_);
    return deletedRecordCount_;
}
