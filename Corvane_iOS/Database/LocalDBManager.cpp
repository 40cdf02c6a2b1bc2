#include "Corvane_iOS/Database/LocalDBManager.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"

LocalDBManager& LocalDBManager::shared() {
    // Lives as long as the process: queues and threads that may still hold work for it are gone
    // by the time static objects are destroyed, so its clean-up would run against freed state.
    static LocalDBManager* manager = [] {
        auto* made = new LocalDBManager(std::make_unique<CoreDataStack>(AppConstants::coreDataModelName));
        // The play records' builder reads the episode's TMDB id from the library's show.
        PlayableMediaItem::setShowReader([made](const std::optional<UUID>& id) -> std::optional<MediaItemTVInfo> {
            auto show = made->fetchTVInfo(id);
            if (!show || !*show) return std::nullopt;
            return std::move(**show);
        });
        return made;
    }();
    return *manager;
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

LocalDBManager::~LocalDBManager() {
    {
        std::unique_lock lock(detachedWorkMutex_);
        closing_ = true;
        detachedWorkDone_.wait(lock, [&] { return detachedWork_ == 0; });
    }
    // Queued blocks use the manager: they run before it goes. A block may queue one more (the
    // clean-up after a delete), hence a few rounds.
    if (managedContext_)
        for (int round = 0; round < 3; ++round)
            managedContext_->performAndWait([] {});
}

bool LocalDBManager::beginDetachedWork() {
    std::lock_guard lock(detachedWorkMutex_);
    if (closing_) return false;
    ++detachedWork_;
    return true;
}

void LocalDBManager::endDetachedWork() {
    std::lock_guard lock(detachedWorkMutex_);
    if (--detachedWork_ == 0) detachedWorkDone_.notify_all();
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
