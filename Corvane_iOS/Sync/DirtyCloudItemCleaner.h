#pragma once
// Cloud records that belong to nothing on this device, deleted after each media-item pull, off
// the pull's path: thousands of them go in paced batches, which the pull does not wait for.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <mutex>
#include <vector>

class DirtyCloudItemCleaner {
public:
    void appendDirtyRecord(SyncItem record);
    // Takes the whole list, then deletes it in one submission.
    void cleanDirtyRecords();
    // Takes the whole list now and deletes it in one submission on the cleaner's own serial
    // queue; returns at once.
    void cleanDirtyRecordsLater();
    // Waits until every cleaning handed to the queue so far has ended (tests). Not on the
    // main queue.
    void waitUntilCleaned();
    size_t dirtyRecordCount() const;
    // The whole list, emptied.
    std::vector<SyncItem> takeDirtyRecords();

private:
    mutable std::mutex mutex_;
    std::vector<SyncItem> dirtyRecordInfos_;
};
