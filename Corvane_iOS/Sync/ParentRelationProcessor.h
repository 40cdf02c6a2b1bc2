#pragma once
// Sends a child's parent record before the child, once, and keeps the trusted list of parents
// known to be in the cloud (RelationTrustManager). Thread-safe: its processing list is guarded
// by its mutex; a submission runs on the calling thread with the mutex released.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class ParentRelationProcessor {
public:
    ParentRelationProcessor();
    ~ParentRelationProcessor();
    // Returns once the parent is in the cloud, or could not be sent; never fails the child. A
    // call for a parent whose submission is under way waits for that submission's outcome.
    void dealParentRelationIfNeed(const ParentRelationRequired& item, CloudAction action);
    // Parent records among the deleted items leave the trusted list.
    void removeParentRelationRecordIfNeed(const std::vector<SyncItem>& items);
    std::vector<UUID> processingParentItemIds() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable submissionEnded_;
    std::vector<UUID> processingParentItemIds_;
};
