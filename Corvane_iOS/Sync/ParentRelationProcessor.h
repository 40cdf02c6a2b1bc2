#pragma once
// Sends a child's parent record before the child, once, and keeps the trusted list of parents
// known to be in the cloud (RelationTrustManager). Serial over its processing list.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <mutex>
#include <vector>

class ParentRelationProcessor {
public:
    ParentRelationProcessor();
    void dealParentRelationIfNeed(const ParentRelationRequired& item, CloudAction action);
    // Parent records among the deleted items leave the trusted list.
    void removeParentRelationRecordIfNeed(const std::vector<SyncItem>& items);

private:
    std::mutex mutex_;
    std::vector<UUID> processingParentItemIds_;
};
