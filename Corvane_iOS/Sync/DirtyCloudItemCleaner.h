#pragma once
// Cloud records that belong to nothing on this device, deleted after each media-item pull.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <mutex>
#include <vector>

class DirtyCloudItemCleaner {
public:
    void appendDirtyRecord(SyncItem record);
    // Takes the whole list, then deletes it in one submission.
    void cleanDirtyRecords();
    size_t dirtyRecordCount() const;
    // The whole list, emptied.
    std::vector<SyncItem> takeDirtyRecords();

private:
    mutable std::mutex mutex_;
    std::vector<SyncItem> dirtyRecordInfos_;
};
