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
    if (!created.empty()) delegate->recordsCreated(created, CloudRecordType::MediaItem);
    if (!updated.empty()) delegate->recordsUpdated(updated, CloudRecordType::MediaItem);
    if (!deleted.empty()) delegate->recordsDeleted(deleted, CloudRecordType::MediaItem);
    CXLogger::info("[MediaItemProcessor] finished! ProcessUpdatedRecord " + std::to_string(created.size()) +
                   ", ProcessUpdatedRecord " + std::to_string(updated.size()) + ", ProcessDeletedRecord  " +
                   std::to_string(deleted.size()));
    return true;
}
