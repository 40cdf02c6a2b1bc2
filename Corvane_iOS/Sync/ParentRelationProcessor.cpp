/*
 * Gets a child's parent submitted ahead of it by asking in turn the trusted list, the list of
 * submissions under way and, last, SyncEngine. The first caller for a parent marks its id in the
 * processing list, submits on its own thread and unmarks it; callers arriving meanwhile sleep on
 * the condition variable until the id is gone. A true result puts the parent on the trusted list,
 * so later children return at the first check. Removing a deleted parent from that list makes the
 * next child submit it again.
 */
#include "Corvane_iOS/Sync/ParentRelationProcessor.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/Task.h"

#include <algorithm>

namespace {

std::string describe(const ParentRelationRequired& item) {
    // The pointer form of the cast gives null for an item that is no CKRecordConvertible, where a
    // reference cast would throw; the text is used for log lines only.
    auto* record = dynamic_cast<const CKRecordConvertible*>(&item);
    return record ? record->recordTypeName() + " " + record->CKRecordId().recordName
                  : std::string("unknown value");
}

bool contains(const std::vector<UUID>& ids, const UUID& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

ParentRelationProcessor::ParentRelationProcessor() {
    CXLogger::info("[ParentRelationProcessor] init");
}
ParentRelationProcessor::~ParentRelationProcessor() {
    CXLogger::info("[ParentRelationProcessor] deinit");
}

std::vector<UUID> ParentRelationProcessor::processingParentItemIds() const {
    // The caller gets a copy made under the lock, so it can walk the list while submissions change
    // the original.
    std::lock_guard lock(mutex_);
    return processingParentItemIds_;
}

void ParentRelationProcessor::dealParentRelationIfNeed(const ParentRelationRequired& item,
                                                       CloudAction action) {
    auto parentID = item.parentID();
    if (!parentID) {
        CXLogger::error("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed no parent record id " +
                        describe(item));
        return;
    }
    if (contains(RelationTrustManager::shared().loadRecords(), *parentID)) return;
    {
        std::unique_lock lock(mutex_);
        if (contains(processingParentItemIds_, *parentID)) {
            // The parent is on its way: the child follows once that submission has ended, so it
            // never reaches the cloud before its parent. This call submits nothing itself.
            CXLogger::debug("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed waits for the "
                            "submission of " +
                            parentID->uuidString());
            TaskRuntime::blockingWait([&] {
                // The wait releases the mutex while asleep, so the submitting call can unmark its
                // id. notify_all wakes the waiters of all parents, hence the test for this one.
                submissionEnded_.wait(lock, [&] { return !contains(processingParentItemIds_, *parentID); });
            });
            return;
        }
        // Test and mark in one step: two calls for one parent never both submit it.
        processingParentItemIds_.push_back(*parentID);
    }
    // Each return after the mark has to run this first: an id left in the list would keep later
    // callers for that parent waiting.
    auto ended = [&] {
        {
            std::lock_guard lock(mutex_);
            std::erase(processingParentItemIds_, *parentID);
        }
        submissionEnded_.notify_all();
    };
    auto parent = item.parentRecord();
    if (!parent) {
        ended();
        return;
    }
    auto result = SyncEngine::shared().submitTask({parent}, action, false, true, true);
    // Also after a refused submission, so that a later child tries again.
    ended();
    if (!result.ok()) {
        CXLogger::error("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed occur error " +
                        result.error->localizedMessage());
        return;
    }
    CXLogger::info(std::string("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed with result ") +
                   (*result.value ? "true" : "false"));
    // A false result leaves the parent untrusted, so the next child submits it again.
    if (*result.value) RelationTrustManager::shared().addRecord(*parentID);
}

void ParentRelationProcessor::removeParentRelationRecordIfNeed(const std::vector<SyncItem>& items) {
    for (auto& item : items) {
        if (!item->hasChildRelation()) continue;
        auto id = UUID::fromString(item->CKRecordId().recordName);
        // The trusted list is keyed by UUID, so a record name that is not one has no entry to
        // remove.
        if (!id) continue;
        CXLogger::info("[SyncEngine+ParentRelationRequired] removeParentRelationRecordIfNeed with id " +
                       id->uuidString());
        RelationTrustManager::shared().removeRecord(*id);
    }
}
