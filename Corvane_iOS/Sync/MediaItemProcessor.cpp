#include "Corvane_iOS/Sync/MediaItemProcessor.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"

void MediaItemProcessorStandIn::appendCreated(CreatedRecordInfo info) {
    std::lock_guard lock(mutex_);
    createdRecordInfos_.push_back(std::move(info));
}
void MediaItemProcessorStandIn::appendUpdated(CreatedRecordInfo info) {
    std::lock_guard lock(mutex_);
    updatedRecordInfos_.push_back(std::move(info));
}
void MediaItemProcessorStandIn::appendDeleted(DeletedRecordInfo info) {
    std::lock_guard lock(mutex_);
    deletedRecordInfos_.push_back(std::move(info));
}

bool MediaItemProcessorStandIn::notifyAllRecordsAppended(const std::shared_ptr<SyncEngineDelegate>& delegate) {
    std::vector<CreatedRecordInfo> created, updated;
    std::vector<DeletedRecordInfo> deleted;
    {
        std::lock_guard lock(mutex_);
        created = createdRecordInfos_;
        updated = updatedRecordInfos_;
        deleted = deletedRecordInfos_;
    }
    if (!delegate) return false;
    // Every batch is handed over even after one failed; any failure keeps the token.
    bool applied = true;
    auto handled = [&applied](bool ok, const char* handler) {
        if (ok) return;
        applied = false;
        CXLogger::error(std::string("[MediaItemProcessor] ") + handler +
                        " was not applied, the zone's token stays for the next fetch");
    };
    if (!created.empty()) handled(delegate->recordsCreated(created, CloudRecordType::MediaItem), "recordsCreated");
    if (!updated.empty()) handled(delegate->recordsUpdated(updated, CloudRecordType::MediaItem), "recordsUpdated");
    if (!deleted.empty()) handled(delegate->recordsDeleted(deleted, CloudRecordType::MediaItem), "recordsDeleted");
    CXLogger::info("[MediaItemProcessor] finished! ProcessUpdatedRecord " + std::to_string(created.size()) +
                   ", ProcessUpdatedRecord " + std::to_string(updated.size()) + ", ProcessDeletedRecord  " +
                   std::to_string(deleted.size()));
    return applied;
}
