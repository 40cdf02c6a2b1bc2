#include "Corvane_iOS/Sync/ParentRelationProcessor.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Sync/SyncEngine.h"

#include <algorithm>

ParentRelationProcessor::ParentRelationProcessor() { CXLogger::info("[ParentRelationProcessor] init"); }

void ParentRelationProcessor::dealParentRelationIfNeed(const ParentRelationRequired& item, CloudAction action) {
    auto parentID = item.parentID();
    if (!parentID) {
        CXLogger::error("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed no parent record id ");
        return;
    }
    auto trusted = RelationTrustManager::shared().loadRecords();
    if (std::find(trusted.begin(), trusted.end(), *parentID) != trusted.end()) return;
    auto parent = item.parentRecord();
    {
        std::lock_guard lock(mutex_);
        if (!parent || std::find(processingParentItemIds_.begin(), processingParentItemIds_.end(), *parentID) !=
                           processingParentItemIds_.end())
            return;
        processingParentItemIds_.push_back(*parentID);
    }
    auto result = SyncEngine::shared().submitTask({parent}, action, false, true, true);
    {
        std::lock_guard lock(mutex_);
        std::erase(processingParentItemIds_, *parentID);
    }
    if (!result.ok()) {
        CXLogger::error("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed occur error ");
        return;
    }
    CXLogger::info(std::string("[SyncEngine+ParentRelationRequired] dealParentRelationIfNeed with result ") +
                   (*result.value ? "true" : "false"));
    if (*result.value) RelationTrustManager::shared().addRecord(*parentID);
}

void ParentRelationProcessor::removeParentRelationRecordIfNeed(const std::vector<SyncItem>& items) {
    for (auto& item : items) {
        auto type = item->cloudRecordType();
        if (type != CloudRecordType::FileSource && type != CloudRecordType::FileSourceProvider) continue;
        auto id = UUID::fromString(item->CKRecordId().recordName);
        if (!id) continue;
        CXLogger::info("[SyncEngine+ParentRelationRequired] removeParentRelationRecordIfNeed with id " + id->uuidString());
        RelationTrustManager::shared().removeRecord(*id);
    }
}
