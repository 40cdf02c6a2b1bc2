#include "Corvane_iOS/Database/LocalDBManager.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"

LocalDBManager& LocalDBManager::shared() {
    static LocalDBManager manager(std::make_unique<CoreDataStack>(AppConstants::coreDataModelName));
    return manager;
}

LocalDBManager::LocalDBManager(std::unique_ptr<CoreDataStack> stack)
    : getMediaThumbnailOperationQueue(OperationQueue::make()),
      saveCloudMediaItemToLocalQueue(AppConstants::makeSaveCloudMediaItemToLocalQueue()),
      clearDirtyPrivacyFolderQueue(AppConstants::makeClearDirtyPrivacyFolderQueue()),
      newCloudSyncMediaItemIds(ThreadSafeArray<UUID>::make()),
      updateHomeUIDebouncer(CXDebouncer::make(1.0, DispatchQueue::main())),
      coreDataStack_(std::move(stack)) {
    // Opening the store here means it is open once the service exists.
    managedContext_ = coreDataStack_->backgroundContext();
    AppConstants::configureGetMediaThumbnailOperationQueue(*getMediaThumbnailOperationQueue);
}

NSPredicate LocalDBManager::visible(std::vector<NSPredicate> own) {
    std::vector<NSPredicate> parts{NSPredicate::equal("isEnable", true), NSPredicate::equal("isPrivacy", false)};
    parts.insert(parts.end(), own.begin(), own.end());
    return NSPredicate::andPredicate(std::move(parts));
}

NSError LocalDBManager::logged(const NSError& error, const std::string& failureText) {
    // The description is SQLite's message (tables and constraints, never row values).
    CXLogger::error(failureText + error.localizedDescription());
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
            CXLogger::error(failureText + result.error().localizedDescription());
            return;
        }
        CXLogger::info(message + std::to_string(result->count));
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
