#include "Corvane_iOS/Database/LocalDBManager.h"

#include <algorithm>

LocalDBManager& LocalDBManager::shared() {
    static LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane"));
    return manager;
}

LocalDBManager::LocalDBManager(std::unique_ptr<CoreDataStack> stack)
    : getMediaThumbnailOperationQueue(OperationQueue::make("com.lumora.getMediaThumbnailOperationQueue")),
      saveCloudMediaItemToLocalQueue(DispatchQueue::make("com.lumora.saveCloudMediaItemToLocalQueue",
                                                         DispatchQueue::Attributes::concurrent,
                                                         DispatchQoS::unspecified)),
      clearDirtyPrivacyFolderQueue(DispatchQueue::make("com.lumora.clearDirtyPrivacyFolderQueue",
                                                       DispatchQueue::Attributes::serial, DispatchQoS::background)),
      coreDataStack_(std::move(stack)) {
    // Opening the store here means it is open once the service exists.
    managedContext_ = coreDataStack_->backgroundContext();
    getMediaThumbnailOperationQueue->setQualityOfService(QualityOfService::background);
    getMediaThumbnailOperationQueue->setMaxConcurrentOperationCount(1);
}

bool LocalDBManager::containsNewCloudSyncMediaItemId(const UUID& id) const {
    std::lock_guard lock(newCloudSyncMediaItemIdsMutex_);
    return std::find(newCloudSyncMediaItemIds_.begin(), newCloudSyncMediaItemIds_.end(), id) !=
           newCloudSyncMediaItemIds_.end();
}

void LocalDBManager::appendNewCloudSyncMediaItemId(const UUID& id) {
    std::lock_guard lock(newCloudSyncMediaItemIdsMutex_);
    newCloudSyncMediaItemIds_.push_back(id);
}

void LocalDBManager::removeNewCloudSyncMediaItemId(const UUID& id) {
    std::lock_guard lock(newCloudSyncMediaItemIdsMutex_);
    std::erase(newCloudSyncMediaItemIds_, id);
}

NSPredicate LocalDBManager::visible(std::vector<NSPredicate> own) {
    std::vector<NSPredicate> parts{NSPredicate::equal("isEnable", true), NSPredicate::equal("isPrivacy", false)};
    parts.insert(parts.end(), own.begin(), own.end());
    return NSPredicate::andPredicate(std::move(parts));
}

NSError LocalDBManager::logged(const NSError& error, const std::string& failureText) {
    // The description is SQLite's message (tables and constraints, never row values).
    StoreLog::error(failureText + error.localizedDescription());
    return error;
}

Result<int64_t> LocalDBManager::countRecords(const NSFetchRequest& request, const std::string& failureText) {
    Result<int64_t> result{int64_t(0)};
    managedContext_->performAndWait([&] {
        result = managedContext_->count(request);
        if (!result) logged(result.error(), failureText);
    });
    return result;
}

Result<std::vector<NSDictionaryRow>> LocalDBManager::fetchDictionaryRows(const NSFetchRequest& request,
                                                                         const std::string& failureText) {
    Result<std::vector<NSDictionaryRow>> result{std::vector<NSDictionaryRow>{}};
    managedContext_->performAndWait([&] {
        result = managedContext_->fetchDictionaries(request);
        if (!result) logged(result.error(), failureText);
    });
    return result;
}

template <class Request>
static Result<NSBatchResult> runBatch(NSManagedObjectContext& context, const Request& request,
                                      const std::string& message, const std::string& failureText) {
    Result<NSBatchResult> result{NSBatchResult{}};
    context.performAndWait([&] {
        result = context.execute(request);
        if (!result) {
            StoreLog::error(failureText + result.error().localizedDescription());
            return;
        }
        StoreLog::info(message + std::to_string(result->count));
        context.refreshAllObjects();
    });
    return result;
}

Result<NSBatchResult> LocalDBManager::executeBatch(const NSBatchUpdateRequest& request, const std::string& message,
                                                   const std::string& failureText) {
    return runBatch(*managedContext_, request, message, failureText);
}

Result<NSBatchResult> LocalDBManager::executeBatch(const NSBatchDeleteRequest& request, const std::string& message,
                                                   const std::string& failureText) {
    return runBatch(*managedContext_, request, message, failureText);
}
