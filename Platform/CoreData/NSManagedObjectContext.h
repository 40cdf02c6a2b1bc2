#pragma once
// The one private-queue context of a store: a serial executor with its own
// thread and the store connection used on it.
//
// - perform() queues a block; blocks run one at a time in FIFO order.
// - performAndWait() runs a block and returns when it has run: in place, on
//   the caller's thread, when nothing is queued or running (no hand-over to
//   the context's thread), else on the context's thread after the queued
//   blocks. Called from a block of this context it runs at once, so nested
//   waited calls never deadlock.
// - Every other member must be called from inside a block.
//
// Unsaved work lives in one open SQLite transaction: queries see it, save()
// commits it, and a failed save rolls everything back to the last save and
// reports the error, so the next save starts clean.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SQLiteDatabase;

class NSManagedObjectContext : public std::enable_shared_from_this<NSManagedObjectContext> {
public:
    // `database` may be null (the store failed to load): every query and save then fails.
    static std::shared_ptr<NSManagedObjectContext> make(std::shared_ptr<const NSManagedObjectModel> model,
                                                        std::unique_ptr<SQLiteDatabase> database,
                                                        NSError loadError = {});
    ~NSManagedObjectContext();
    NSManagedObjectContext(const NSManagedObjectContext&) = delete;
    NSManagedObjectContext& operator=(const NSManagedObjectContext&) = delete;

    void perform(std::function<void()> block);
    void performAndWait(const std::function<void()>& block);
    // Runs `block` on the context's queue (waiting for it, as performAndWait does) inside one
    // read transaction, so that its many small reads (row faults of a long list) share one
    // snapshot and one lock instead of each taking their own. The first write in the block ends
    // that transaction: from there on writes behave as they do outside (saved by save(), batch
    // requests committed at once) and start from the newest state of the file.
    void readTogether(const std::function<void()>& block);
    // True on the context's own thread, and inside a block run in place.
    bool isOnQueue() const;
    // Names the context in its log lines. Any thread.
    std::string name() const;
    void setName(std::string name);

    const NSManagedObjectModel& model() const { return *model_; }

    // A new row object of the entity, inserted into this context.
    std::shared_ptr<NSManagedObject> insertNewObject(const std::string& entityName);
    template <class T>
    std::shared_ptr<T> insertNew() {
        return std::static_pointer_cast<T>(insertNewObject(T::entityName));
    }
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);

    Result<std::vector<std::shared_ptr<NSManagedObject>>> fetch(const NSFetchRequest& request);
    // The same rows handed to `each` one at a time as they are read, so that objects nobody
    // keeps are freed at once; stops early when `each` returns false. `each` may use the
    // context, the same query included.
    Status fetchEach(const NSFetchRequest& request,
                     const std::function<bool(const std::shared_ptr<NSManagedObject>&)>& each);
    template <class T>
    Result<std::vector<std::shared_ptr<T>>> fetchAs(const NSFetchRequest& request) {
        auto rows = fetch(request);
        if (!rows) return rows.error();
        std::vector<std::shared_ptr<T>> out;
        out.reserve(rows->size());
        for (auto& r : *rows)
            if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(t));
        return out;
    }
    // The members of one to-many relationship of every object in `sources`, each list in the
    // relationship's order, read in one query with their rows loaded (instead of a query per
    // source and another per member). Sources not yet written have no members.
    Result<std::vector<std::vector<std::shared_ptr<NSManagedObject>>>>
    membersOfEach(const std::vector<std::shared_ptr<NSManagedObject>>& sources, const std::string& relationship);
    // Inside readTogether: reads, for all of `objects` (of one entity) at once, the rows along each
    // key path ("movieInfo.collection.movies"), one query per relationship, so that following
    // those relationships afterwards reads nothing more. What it read serves until the block
    // ends or anything is written; outside readTogether it reads nothing.
    Status prefetch(const std::vector<std::shared_ptr<NSManagedObject>>& objects,
                    const std::vector<std::string>& keyPaths);
    Result<std::vector<NSDictionaryRow>> fetchDictionaries(const NSFetchRequest& request);
    Result<int64_t> count(const NSFetchRequest& request);

    Result<NSBatchResult> execute(const NSBatchUpdateRequest& request);
    Result<NSBatchResult> execute(const NSBatchDeleteRequest& request);
    Result<NSBatchResult> execute(const NSBatchInsertRequest& request);

    bool hasChanges() const;
    // Commits pending work; on failure rolls it back and returns the error.
    Status save();
    // Drops every unsaved change.
    void rollback();
    // Row objects re-read their rows on next access (pending changes kept).
    void refreshAllObjects();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    NSManagedObjectContext() = default;
    std::shared_ptr<const NSManagedObjectModel> model_;
    std::unique_ptr<Impl> impl_;
    struct Executor;
    std::shared_ptr<Executor> executor_;
    mutable std::mutex nameMutex_;
    std::string name_;
};
