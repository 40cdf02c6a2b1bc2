#pragma once
// Stand-in for the media-item zone's processor until the sync records land: it collects one
// pull's media items and hands them to the delegate in one go when the fetch is complete (no
// periodic processing task, no bounded task count, no scraper pass at launch).

#include "Corvane_iOS/Sync/SyncEngineDelegate.h"

#include <memory>
#include <mutex>
#include <vector>

class MediaItemProcessorStandIn {
public:
    explicit MediaItemProcessorStandIn(bool isAPPFromLaunching) : isAPPFromLaunching(isAPPFromLaunching) {}
    const bool isAPPFromLaunching;

    void appendCreated(CreatedRecordInfo info);
    void appendUpdated(CreatedRecordInfo info);
    void appendDeleted(DeletedRecordInfo info);
    // Applies what was collected; false when there was no delegate to apply it to, or when a
    // handler answered that its batch was not applied.
    bool notifyAllRecordsAppended(const std::shared_ptr<SyncEngineDelegate>& delegate);

private:
    std::mutex mutex_;
    std::vector<CreatedRecordInfo> createdRecordInfos_, updatedRecordInfos_;
    std::vector<DeletedRecordInfo> deletedRecordInfos_;
};
