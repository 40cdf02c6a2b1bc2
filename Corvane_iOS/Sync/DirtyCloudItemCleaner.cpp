/*
 * Gathers cloud records under a mutex and sends them to SyncEngine as one delete submission,
 * either on the calling thread or on a serial queue that all cleaners share. Both ways swap the
 * list out under the lock and submit after releasing it, so records appended meanwhile wait for
 * the next cleaning. A failed submission is logged and its records are not put back.
 */
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"

namespace {

// Never destroyed: a cleaning may still run while the process exits.
const std::shared_ptr<DispatchQueue>& cleaningQueue() {
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(
        DispatchQueue::make("dirty cloud items", DispatchQueue::Attributes::serial, DispatchQoS::utility));
    return *queue;
}

void submitDeletion(const std::vector<SyncItem>& taken) {
    auto result = SyncEngine::shared().submitTask(taken, CloudAction::delete_, false, true, false);
    if (result.ok()) CXLogger::info("[DirtyCloudItemCleaner] submit clean task succeed");
    else CXLogger::error("[DirtyCloudItemCleaner] submit clean task failed " + result.error->localizedMessage());
}

} // namespace

void DirtyCloudItemCleaner::appendDirtyRecord(SyncItem record) {
    std::lock_guard lock(mutex_);
    dirtyRecordInfos_.push_back(std::move(record));
}

size_t DirtyCloudItemCleaner::dirtyRecordCount() const {
    std::lock_guard lock(mutex_);
    return dirtyRecordInfos_.size();
}

std::vector<SyncItem> DirtyCloudItemCleaner::takeDirtyRecords() {
    std::lock_guard lock(mutex_);
    std::vector<SyncItem> taken;
    taken.swap(dirtyRecordInfos_);
    return taken;
}

void DirtyCloudItemCleaner::cleanDirtyRecords() {
    std::vector<SyncItem> taken;
    {
        std::lock_guard lock(mutex_);
        if (dirtyRecordInfos_.empty()) return;
        CXLogger::info("[DirtyCloudItemCleaner] will clean dirty item count " + std::to_string(dirtyRecordInfos_.size()));
        taken.swap(dirtyRecordInfos_);
    }
    submitDeletion(taken);
}

void DirtyCloudItemCleaner::cleanDirtyRecordsLater() {
    auto taken = takeDirtyRecords();
    if (taken.empty()) return;
    CXLogger::info("[DirtyCloudItemCleaner] will clean dirty item count " + std::to_string(taken.size()) +
                   " after the pull");
    // The block owns the taken records and does not capture the cleaner, which may be gone by the
    // time it runs.
    cleaningQueue()->async([taken = std::move(taken)] { submitDeletion(taken); });
}

void DirtyCloudItemCleaner::waitUntilCleaned() {
    // The queue is shared, so this also waits for cleanings queued by other cleaners. A
    // cleanDirtyRecords running on another thread is not covered.
    cleaningQueue()->sync([] {});
}
