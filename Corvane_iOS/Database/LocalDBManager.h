#pragma once
// The library store service: every read and write of the library database
// goes through the one shared instance.
//
// Store calls follow one pattern: the work runs as a block on managedContext
// (performAndWait, or perform for writes that report nothing); rows never
// leave the block, only records made from them do. A waited call made from
// inside another block runs at once. A failing fetch, count or save is logged
// with the call's failure text and reported to the caller as an error, so a
// caller that inserts on "not found" can tell absence from failure; callers
// that only need the empty value take `.ok() ? value : empty`.

#include "Corvane_iOS/App/Foundation/CXDebouncer.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FileSourceEntity;
class MediaItemEntity;
struct FileSource;
struct MediaItem;
struct MediaItemTVInfo;

class LocalDBManager {
public:
    static LocalDBManager& shared();
    // A service over its own stack (tests and benchmarks); the app uses shared().
    explicit LocalDBManager(std::unique_ptr<CoreDataStack> stack);

    const std::shared_ptr<NSManagedObjectContext>& managedContext() const { return managedContext_; }
    CoreDataStack& coreDataStack() { return *coreDataStack_; }

    // Thumbnail grabs, one at a time at background quality of service.
    const std::shared_ptr<OperationQueue> getMediaThumbnailOperationQueue;
    // Media items arriving in cloud records are saved here (concurrent).
    const std::shared_ptr<DispatchQueue> saveCloudMediaItemToLocalQueue;
    // Clean-up of stale privacy folders (serial, background).
    const std::shared_ptr<DispatchQueue> clearDirtyPrivacyFolderQueue;

    // Ids of media items that cloud records are adding right now; an incoming
    // item already listed is skipped.
    const std::shared_ptr<ThreadSafeArray<UUID>> newCloudSyncMediaItemIds;
    // Coalesces the home-screen refreshes of the cloud-record writers (1 s, main
    // queue); call debounce() on the main thread.
    const std::shared_ptr<CXDebouncer> updateHomeUIDebouncer;

    // ---- The query pattern -------------------------------------------------

    // isEnable == true AND isPrivacy == false, first, then the read's own conditions.
    static NSPredicate visible(std::vector<NSPredicate> own = {});

    // Fetches rows and converts each (on the context's queue); rows that give
    // no record are left out. On failure logs "<failureText><description>".
    template <class Record>
    Result<std::vector<Record>> fetchRecords(const NSFetchRequest& request, const std::string& failureText,
                                             const std::function<std::optional<Record>(NSManagedObject&)>& convert) {
        Result<std::vector<Record>> result{std::vector<Record>{}};
        managedContext_->performAndWait([&] {
            auto rows = managedContext_->fetch(request);
            if (!rows) {
                result = logged(rows.error(), failureText);
                return;
            }
            for (auto& row : *rows)
                if (auto record = convert(*row)) result->push_back(std::move(*record));
        });
        return result;
    }

    // The first row's record; nullopt when there is none (not a failure).
    template <class Record>
    Result<std::optional<Record>> fetchFirstRecord(NSFetchRequest request, const std::string& failureText,
                                                   const std::function<std::optional<Record>(NSManagedObject&)>& convert) {
        request.fetchLimit = 1;
        auto list = fetchRecords<Record>(request, failureText, convert);
        if (!list) return list.error();
        if (list->empty()) return std::optional<Record>{};
        return std::optional<Record>(std::move(list->front()));
    }

    Result<int64_t> countRecords(const NSFetchRequest& request, const std::string& failureText);
    Result<std::vector<NSDictionaryRow>> fetchDictionaryRows(const NSFetchRequest& request,
                                                             const std::string& failureText);

    // Batch writes log their outcome: "<message><count>" at info level on
    // success, "<failureText><description>" at error level on failure. The
    // context's row objects are refreshed afterwards.
    Result<NSBatchResult> executeBatch(const NSBatchUpdateRequest& request, const std::string& message,
                                       const std::string& failureText);
    Result<NSBatchResult> executeBatch(const NSBatchDeleteRequest& request, const std::string& message,
                                       const std::string& failureText);

    // ---- Lookups by id ----------------------------------------------------------
    // Each waits on the context; absent when nothing matches (not a failure). A failed fetch
    // is logged with the lookup's failure text and returned as the error.

    // The row with this id; with onlyEnabled, only an enabled one. Use it inside a block on
    // the context.
    Result<std::shared_ptr<FileSourceEntity>> fetchFileSourceEntity(const UUID& id, bool onlyEnabled);
    // The source with this id, enabled or not.
    Result<std::optional<FileSource>> fetchFileSource(const UUID& id);
    // The row with this id; with onlyVisible, only an enabled, non-private one.
    Result<std::shared_ptr<MediaItemEntity>> fetchMediaItemEntity(const UUID& id, bool onlyVisible);
    Result<std::optional<MediaItem>> fetchMediaItem(const UUID& id, bool onlyVisible);
    // The show stored under this id; no id gives none without touching the store.
    Result<std::optional<MediaItemTVInfo>> fetchTVInfo(const std::optional<UUID>& id);

    // ---- Thumbnails ------------------------------------------------------------
    // Queues the thumbnail grab of a newly saved item read from `fileAccessURL` (tokens bare,
    // without the scheme word) on getMediaThumbnailOperationQueue, and logs when that queue
    // runs empty.
    void getThumbnailOperation(const MediaItem& mediaItem, const URL& fileAccessURL,
                               const std::optional<std::string>& basicAccessToken,
                               const std::optional<std::string>& bearerAccessToken);

private:
    static NSError logged(const NSError& error, const std::string& failureText);

    std::unique_ptr<CoreDataStack> coreDataStack_;
    std::shared_ptr<NSManagedObjectContext> managedContext_;
    std::mutex thumbnailObservationMutex_;
    std::optional<uint64_t> thumbnailQueueObservation_;
};
