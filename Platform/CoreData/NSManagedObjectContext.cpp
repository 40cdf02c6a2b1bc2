/*
 * Maps rows of an SQLite database to live objects and runs the work on them one block at a time
 * per context. Attribute edits wait in the objects behind dirty flags until flush() writes them
 * into an open transaction, which the context's queries do before they read. Rows read back go
 * through a registry, so a row has one live object, and a generation counter per entity tells
 * objects when their cached values are stale. Write errors met on the way are kept until save(),
 * which either commits the whole transaction or rolls all of it back and returns the first error.
 */
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/ContextSelect.h"

#include "Platform/CoreData/SQLiteDatabase.h"
#include "Platform/Foundation/NSLog.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

using Storage = NSRelationshipDescription::Storage;

// ---------------------------------------------------------------------------
// The serial executor.

// The executors whose block runs on this thread outside their own thread (a waited block run
// in place), innermost first, each entry on the stack of the call that runs it. A plain
// pointer: a thread-local container is destroyed at exit before static objects, and a store
// that a static owns waits for its last block from its destructor.
struct InlineExecutor {
    // Serves as an identity: isOnQueue() compares the address and nothing reads through it.
    const void* executor;
    const InlineExecutor* outer;
};
thread_local const InlineExecutor* inlineExecutors = nullptr;

// A queue with one thread of its own, whose blocks run one at a time in the order they were
// pushed. The busy flag is the token for running a block: the thread takes it in run(), a waiting
// caller in claimIdle(). Context and thread share ownership of the executor, so it survives a
// context destroyed from inside one of its own blocks.
struct NSManagedObjectContext::Executor {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // A block runs, on the executor's thread or in place on a waiting caller's.
    bool busy = false;
    std::thread thread;
    std::thread::id threadID;

    void run() {
        while (true) {
            // Declared ahead of the lock at the end of the pass, so it is destroyed after that
            // lock is released. The block may hold the last reference to the context, whose
            // destructor locks this same mutex and would otherwise deadlock.
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                // Queued work also has to wait while busy is set, or it would run beside a block
                // that a caller runs in place. After a stop the remaining tasks are still run: the
                // loop ends when the queue is empty, not when stopping is set.
                wake.wait(lock, [&] { return !busy && (stopping || !tasks.empty()); });
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
                busy = true;
            }
            task();
            std::lock_guard lock(mutex);
            busy = false;
        }
    }
    // Claims the queue for a block run in place: nothing queued, nothing running.
    bool claimIdle() {
        std::lock_guard lock(mutex);
        // A non-empty queue refuses the claim even if nothing runs at the moment, as a waited
        // block must not overtake blocks pushed before it.
        if (busy || stopping || !tasks.empty()) return false;
        busy = true;
        return true;
    }
    void release() {
        bool waiting;
        {
            std::lock_guard lock(mutex);
            busy = false;
            // A wake-up sent while busy was set had no effect, since run() also waits for busy to
            // clear. It has to be repeated for a queued task or a stop, and the decision is taken
            // under the lock so that a push cannot slip in between unseen.
            waiting = stopping || !tasks.empty();
        }
        // The idle thread only has to look again when something was queued meanwhile: a
        // wake-up per waited block would cost a context switch on every read.
        if (waiting) wake.notify_one();
    }
    void push(std::function<void()> task) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }
};

// ---------------------------------------------------------------------------
// Context state, used only on the context's thread.

struct NSManagedObjectContext::Impl {
    NSManagedObjectContext* owner = nullptr;
    const NSManagedObjectModel* model = nullptr;
    // Null when no store was loaded; fetches and save() then answer with noStore().
    std::unique_ptr<SQLiteDatabase> db;
    NSError loadError;

    // Row objects by entity index and key.
    std::vector<std::unordered_map<int64_t, std::weak_ptr<NSManagedObject>>> registry;
    // Bumped when rows of the entity may have changed under their objects.
    std::vector<uint64_t> generation;
    // Objects inserted since the last save. The context keeps them alive only until their
    // row is written: from then on the row in the open transaction holds their values, and
    // a large import does not keep every object it made in memory until the save.
    std::vector<std::shared_ptr<NSManagedObject>> unwritten;  // insertion order, from firstUnwritten
    // Index of the oldest object still to be written. Entries before it were moved out and are
    // null, so loops must start here. With three inserted objects and one written it is 1, and the
    // list is not shifted until all are done.
    size_t firstUnwritten = 0;
    // Lets clearPendingState() reach the objects that are still alive, to end their state as new
    // ones or to cut them off after a rollback.
    std::vector<std::weak_ptr<NSManagedObject>> written;
    // Outlives the objects: when the object of a new row has died and the row is read again,
    // object() finds the key here and marks the replacement as inserted.
    std::vector<std::unordered_set<int64_t>> insertedKeys;    // by entity index
    // Strong references, so that an edit is not lost when the caller lets go of the object before
    // the next flush().
    std::vector<std::shared_ptr<NSManagedObject>> changed;    // objects with unwritten values
    // Kept alive so that rollbackAll() can register them again as existing rows.
    std::vector<std::shared_ptr<NSManagedObject>> deleted;    // since the last save
    Status pendingError;
    bool changes = false;
    // Holds the last position handed out, because takePosition() increments before it returns: a
    // stored 41 makes the next position 42.
    int64_t nextPosition = 0;
    bool positionLoaded = false;

    // Prefers the reason why loading failed over the general message, so that callers see the
    // cause.
    NSError noStore() const {
        if (!loadError.domain.empty()) return loadError;
        return NSError("NSCocoaErrorDomain", 134030, {{NSLocalizedDescriptionKey, "no persistent store is loaded"}});
    }

    // Keeps the first error and ignores later ones. An empty status means success, so a call's
    // result can be passed in unchecked.
    void remember(const Status& s) {
        if (s && !pendingError) pendingError = s;
    }

    // readTogether's read transaction is open and nothing has been written in it.
    bool sharedRead = false;

    // What prefetch() read is valid only in that unwritten read transaction (one snapshot): each
    // source row keeps the members of its relationships (a lookup on the row itself, where a
    // shared map missed the cache on every read), and the rows reached are held so that the
    // registry still finds them loaded.
    std::vector<std::shared_ptr<NSManagedObject>> prefetchOwners;
    std::vector<std::shared_ptr<NSManagedObject>> prefetchHeld;

    void dropPrefetched() {
        // Members may point back at their sources: the lists are cleared, not left to owners.
        for (const auto& o : prefetchOwners) o->prefetched_.clear();
        prefetchOwners.clear();
        prefetchHeld.clear();
    }
    ~Impl() { dropPrefetched(); }

    // The source's list for r, emptied (a second prefetch of the same relationship replaces it).
    std::vector<std::shared_ptr<NSManagedObject>>& prefetchedList(const std::shared_ptr<NSManagedObject>& o,
                                                                 const NSRelationshipDescription& r) {
        // An empty list of relationships means that the row is not among the owners yet, so each
        // owner is entered once per round. The reference returned stays valid until another
        // relationship is added to the same row; prefetch() therefore collects such references for
        // one relationship at a time.
        if (o->prefetched_.empty()) prefetchOwners.push_back(o);
        for (auto& [relationship, list] : o->prefetched_)
            if (relationship == &r) {
                list.clear();
                return list;
            }
        return o->prefetched_.emplace_back(&r, std::vector<std::shared_ptr<NSManagedObject>>{}).second;
    }

    // Ends readTogether's read transaction before a write: a write in it would be held back
    // until save() where it would otherwise commit at once, and its old snapshot would make the
    // write fail (SQLITE_BUSY_SNAPSHOT) once another connection has committed since.
    void endSharedRead() {
        dropPrefetched();
        if (!sharedRead) return;
        sharedRead = false;
        // exec() returns an error when it converts to true, so the ROLLBACK runs if the COMMIT
        // failed and no transaction is left open behind.
        if (db && db->inTransaction() && db->exec("COMMIT")) db->exec("ROLLBACK");
    }

    // Makes sure that a write transaction is open; later writes join it until it is committed or
    // rolled back. The shared read has to end before the test for an open transaction, or its read
    // transaction would be taken for the write one.
    Status begin() {
        if (!db) return noStore();
        endSharedRead();
        if (db->inTransaction()) return std::nullopt;
        return db->exec("BEGIN");
    }

    // Draws from one counter for all ordered relationships, so a later link sorts after an earlier
    // one in whichever list it lands. The stored value is read at first use and written back by
    // save() in the same transaction as the links.
    int64_t takePosition() {
        if (!positionLoaded && db) {
            auto v = db->scalar("SELECT value FROM lumora_meta WHERE key = 'position'");
            nextPosition = v ? sqlInteger(*v) : 0;
            positionLoaded = true;
        }
        return ++nextPosition;
    }

    // Builds an object with no row and no key. Values and flags have one slot per column;
    // attributes come first, so an attribute index is also a column index, while foreign keys and
    // positions use further slots. The context is referenced weakly, so objects held by callers do
    // not keep it alive.
    std::shared_ptr<NSManagedObject> make(const NSEntityDescription& e) {
        auto obj = e.instantiate ? e.instantiate() : std::make_shared<NSManagedObject>();
        obj->entity_ = &e;
        obj->context_ = owner->weak_from_this();
        obj->values_.assign(e.columns.size(), SQLValue{});
        obj->dirty_.assign(e.columns.size(), false);
        return obj;
    }

    // The row's object: the live one when there is one, else `spare` (an object of the entity
    // nobody holds any more, see lendable()) moved to this row, else a new one.
    std::shared_ptr<NSManagedObject> object(const NSEntityDescription& e, int64_t pk,
                                            std::shared_ptr<NSManagedObject>* spare = nullptr) {
        auto& map = registry[static_cast<size_t>(e.index)];
        std::shared_ptr<NSManagedObject> obj;
        if (spare && *spare && (*spare)->entity_ == &e) {
            auto found = map.find(pk);
            if (found != map.end()) {
                if (auto o = found->second.lock()) return o;
                map.erase(found);
            }
            obj = std::move(*spare);
            // Its registry entry moves with it; its values stay until takeRow writes over them.
            auto entry = map.extract(obj->pk_);
            // The object becomes another row here. Generation 0 never equals an entity's counter,
            // which starts at 1, so the values of the former row count as not loaded.
            obj->pk_ = pk;
            obj->loadedGeneration_ = 0;
            obj->oneToOneTarget_ = false;
            // The extracted entry already refers to this object, so changing its key is enough and
            // no new node is allocated. It can be missing when the former row was dropped from the
            // registry.
            if (entry) {
                entry.key() = pk;
                map.insert(std::move(entry));
            } else {
                map.emplace(pk, obj);
            }
        } else {
            // One lookup: a row read again after its object died reuses the entry.
            auto [it, added] = map.try_emplace(pk);
            if (!added)
                if (auto o = it->second.lock()) return o;
            obj = make(e);
            obj->pk_ = pk;
            // Registered before it is returned, so that a second lookup of the same key yields the
            // same object.
            it->second = obj;
        }
        const auto& keys = insertedKeys[static_cast<size_t>(e.index)];
        if (!keys.empty() && keys.count(pk)) {
            // A row inserted since the last save whose first object is gone: it is still new,
            // and other rows may already point at it.
            obj->inserted_ = true;
            obj->oneToOneTarget_ = true;
            written.push_back(obj);
        }
        return obj;
    }

    // Copies a result row into the object, leaving edited columns alone: an unwritten edit wins
    // over what the table holds. The query must list the entity's columns in model order from
    // firstColumn on, which is 1 after a row key and 2 after a source key and a row key.
    void takeRow(NSManagedObject& o, SQLiteStatement& s, int firstColumn) {
        for (size_t c = 0; c < o.values_.size(); ++c)
            if (!o.anyDirty_ || !o.dirty_[c]) s.columnInto(firstColumn + static_cast<int>(c), o.values_[c]);
        o.loadedGeneration_ = generation[static_cast<size_t>(o.entity_->index)];
    }

    // An object that only `held` refers to, with nothing of its own left to write or keep: the
    // next row of its entity may take it over (its storage, texts' buffers included). Nothing
    // outside the context keeps a weak reference to a row object, so none can see it change.
    static bool lendable(const std::shared_ptr<NSManagedObject>& held) {
        const NSManagedObject& o = *held;
        return held.use_count() == 1 && !o.anyDirty_ && !o.inserted_ && !o.deleted_ && o.prefetched_.empty();
    }

    // Reads the row again if the entity's counter has moved since the last load. An object loaded
    // at generation 1 reads its row once after invalidate() has made it 2, and then answers from
    // memory until the next change. An object with key 0 has no row to read.
    void ensureLoaded(const NSManagedObject& o) {
        if (o.pk_ == 0 || !db) return;
        uint64_t gen = generation[static_cast<size_t>(o.entity_->index)];
        if (o.loadedGeneration_ == gen) return;
        auto& obj = const_cast<NSManagedObject&>(o);
        bool found = false;
        // Returning false ends the statement after the one row that a key can match.
        db->forEachRow(o.entity_->selectByKeySQL, {o.pk_}, [&](SQLiteStatement& s) {
            takeRow(obj, s, 1);
            found = true;
            return false;
        });
        if (!found) {
            // The row is gone (batch delete): it reads as empty from now on.
            for (size_t c = 0; c < obj.values_.size(); ++c)
                if (!obj.dirty_[c]) obj.values_[c] = o.entity_->columns[c].numeric ? SQLValue(int64_t(0)) : SQLValue{};
            obj.loadedGeneration_ = gen;
        }
    }

    void markChanged(NSManagedObject& o) {
        changes = true;
        if (!o.anyDirty_) {
            o.anyDirty_ = true;
            // A new object without a key is already in unwritten, and its INSERT will carry every
            // column, so it is not listed a second time.
            if (o.pk_ != 0 || !o.inserted_) changed.push_back(o.shared_from_this());
        }
    }

    // Writes one object's row (insert or changed columns).
    Status write(NSManagedObject& o) {
        // Edits of a deleted object are dropped. deleteObject() relies on this when it sets the
        // flag before it flushes.
        if (o.deleted_) return std::nullopt;
        if (auto err = begin()) return err;
        const auto& e = *o.entity_;
        if (o.pk_ == 0) {
            // Unset numbers are stored as 0 and not as NULL, which matches what reading them
            // returns.
            for (size_t c = 0; c < e.columns.size(); ++c)
                if (e.columns[c].numeric && isNull(o.values_[c])) o.values_[c] = int64_t(0);
            auto r = db->run(e.insertSQL, o.values_);
            if (!r) return r.error();
            o.pk_ = db->lastInsertRowID();
            // The key exists from here on, so the object is entered in the registry and later
            // queries find it instead of making a second one. Its values are what was just
            // written, so it also counts as loaded.
            registry[static_cast<size_t>(e.index)][o.pk_] = o.shared_from_this();
            if (o.inserted_) insertedKeys[static_cast<size_t>(e.index)].insert(o.pk_);
            o.loadedGeneration_ = generation[static_cast<size_t>(e.index)];
        } else if (o.anyDirty_) {
            // Updates the edited columns alone, for example SET "x" = ?, "y" = ? for two of them.
            // Values are collected in the same loop as the names, so the placeholders match, and
            // the key goes last for the WHERE clause.
            std::string sets;
            std::vector<SQLValue> params;
            for (size_t c = 0; c < e.columns.size(); ++c) {
                if (!o.dirty_[c]) continue;
                sets += (sets.empty() ? "" : ", ") + quoted(e.columns[c].name) + " = ?";
                params.push_back(o.values_[c]);
            }
            params.push_back(o.pk_);
            auto r = db->run("UPDATE " + quoted(e.name) + " SET " + sets + " WHERE pk = ?", params);
            if (!r) return r.error();
        }
        // Reached on success only: after an error the object keeps its flags.
        std::fill(o.dirty_.begin(), o.dirty_.end(), false);
        o.anyDirty_ = false;
        return std::nullopt;
    }

    // Puts every pending value into SQL so that queries see it. Errors are
    // kept for save(), which then rolls back.
    // Inserted objects written later are in `changed`, so only the unwritten ones are
    // looked at here.
    void flush() {
        while (firstUnwritten < unwritten.size()) writeNextInserted();
        // An object listed here may have been written, rolled back or deleted since; the flag
        // check and write() pass over it.
        for (auto& o : changed)
            if (o->anyDirty_) remember(write(*o));
        changed.clear();
    }

    // A row key for `o`. New rows reach their tables in insertion order, so
    // that unsorted fetches list them in the order they were made.
    int64_t rowOf(NSManagedObject& o) {
        if (o.pk_ != 0 || o.deleted_) return o.pk_;
        // Writes older new objects first and stops at the one asked for. With A, B and C waiting,
        // asking for B writes A and B, and C stays in memory.
        while (firstUnwritten < unwritten.size())
            if (writeNextInserted() == &o) break;
        // Covers an object that still has no key after the loop. If this write fails too, 0 is
        // returned and the error waits for save().
        if (o.pk_ == 0) remember(write(o));
        return o.pk_;
    }

    // Writes the oldest unwritten inserted object and lets go of it; returns it.
    NSManagedObject* writeNextInserted() {
        // Moving the pointer out leaves a null entry behind, which is why firstUnwritten advances
        // in the same step.
        auto next = std::move(unwritten[firstUnwritten++]);
        if (next->pk_ == 0) remember(write(*next));
        written.push_back(next);
        if (firstUnwritten == unwritten.size()) {
            unwritten.clear();
            firstUnwritten = 0;
        }
        // The local reference ends here, so the object may be gone by the time the caller looks.
        // The pointer is for comparing addresses, as rowOf() does, and not for access.
        return next.get();
    }

    // Touches no object: each one finds out at its next read, through ensureLoaded(). Prefetched
    // lists have no such check and must go at once.
    void invalidate(const NSEntityDescription& e) {
        ++generation[static_cast<size_t>(e.index)];
        dropPrefetched();
    }
    void invalidateAll() {
        for (auto& g : generation) ++g;
        dropPrefetched();
    }

    const NSRelationshipDescription& relationship(const NSManagedObject& o, const std::string& name) {
        if (auto r = o.entity_->relationship(name)) return *r;
        throw std::invalid_argument("no relationship " + o.entity_->name + "." + name);
    }

    // Points o's foreign key at target (nullptr clears). `reposition` gives an
    // already linked row a fresh position.
    void linkForeignKey(NSManagedObject& o, const NSRelationshipDescription& r, NSManagedObject* target,
                        bool reposition) {
        // The current key is needed for the comparison below, so a stale row is read first.
        ensureLoaded(o);
        // rowOf() may write the target, and the new objects made before it, so that the key stored
        // here refers to a row that exists.
        SQLValue newValue = target ? SQLValue(rowOf(*target)) : SQLValue{};
        size_t col = static_cast<size_t>(r.column);
        bool same = o.values_[col] == newValue;
        // Linking a row again to where it already points changes nothing and keeps its place in an
        // ordered list. setToMany() passes reposition to move such a row to the end.
        if (same && !(reposition && target)) return;
        o.values_[col] = newValue;
        o.dirty_[col] = true;
        if (r.positionColumn >= 0) {
            o.values_[static_cast<size_t>(r.positionColumn)] = target ? takePosition() : 0;
            o.dirty_[static_cast<size_t>(r.positionColumn)] = true;
        }
        markChanged(o);
        if (target && r.inverse && !r.inverse->toMany) {
            // One-to-one: no other row may keep pointing at the target. A row new in
            // this context that nothing pointed at yet needs no search.
            bool pointedAt = !target->inserted_ || target->oneToOneTarget_;
            // Recorded on the first link, so the second one does search. A new row linked from X
            // needs no statement; when Y is linked to it afterwards, X has to let go.
            target->oneToOneTarget_ = true;
            if (!pointedAt) return;
            // Flushed first, so that o has a key to pass on and its new foreign key is in the
            // table before the statement that releases the other rows.
            flush();
            remember(begin());
            auto res = db->run(r.linkSQL, {newValue, o.pk_});
            if (!res) remember(res.error());
            // Another row of this entity may have lost its key in SQL, and its object must not go
            // on showing the old link.
            invalidate(*o.entity_);
        }
    }

    std::vector<std::shared_ptr<NSManagedObject>> members(const NSManagedObject& o, const NSRelationshipDescription& r) {
        std::vector<std::shared_ptr<NSManagedObject>> out;
        if (!db) return out;
        // Comes before the key test, because a new object gets its key in the flush.
        flush();
        if (o.pk_ == 0) return out;
        if (r.membersSQL.empty()) return out;
        if (sharedRead)
            for (const auto& [relationship, list] : o.prefetched_)
                if (relationship == &r) return list;
        // Reads keys alone. Values of a member that is not loaded yet are fetched at its first
        // attribute read, one query per row; prefetch() and membersOfEach() exist to avoid that on
        // long lists.
        db->forEachRow(r.membersSQL, {o.pk_}, [&](SQLiteStatement& s) {
            out.push_back(object(*r.destination, sqlInteger(s.column(0))));
            return true;
        });
        return out;
    }

    std::vector<SQLValue> distinctMemberValues(const NSManagedObject& o, const NSRelationshipDescription& r,
                                               const std::string& attribute) {
        // A misspelt attribute is rejected here, before its name becomes part of the statement's
        // text.
        const int column = r.destination->attributeIndex(attribute);
        if (column < 0) throw std::invalid_argument("no attribute " + r.destinationEntity + "." + attribute);
        std::vector<SQLValue> out;
        if (!db) return out;
        flush();
        if (o.pk_ == 0 || r.membersSQL.empty()) return out;
        if (sharedRead)
            for (const auto& [relationship, list] : o.prefetched_)
                if (relationship == &r) {
                    // Members were read already, so their cached values are compared in memory.
                    // The search through the results is linear, which suits an attribute with few
                    // distinct values.
                    for (const auto& member : list) {
                        SQLValue v = member->primitiveValue(column);
                        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
                    }
                    return out;
                }
        // The relationship's own member query becomes the subselect, so its placeholder is the one
        // parameter. DISTINCT treats NULLs as equal, so absent values give at most one entry.
        db->forEachRow("SELECT DISTINCT " + quoted(attribute) + " FROM " + quoted(r.destinationEntity) +
                           " WHERE pk IN (" + r.membersSQL + ")",
                       {o.pk_}, [&](SQLiteStatement& s) {
                           out.push_back(s.column(0));
                           return true;
                       });
        return out;
    }

    // Links target into o's to-many relationship, by foreign key or join row depending on the
    // storage. Entities are compared by address, so both objects must come from the same model.
    void add(NSManagedObject& o, const NSRelationshipDescription& r, NSManagedObject& target, bool reposition) {
        if (&target.entity() != r.destination)
            throw std::invalid_argument("wrong destination for " + o.entity_->name + "." + r.name);
        if (r.storage == Storage::inverseForeignKey) {
            // The key lives in the target's row, so the roles swap: adding a target to o means
            // pointing the target's key at o.
            linkForeignKey(target, *r.inverse, &o, reposition);
            return;
        }
        int64_t a = rowOf(o), b = rowOf(target);
        // Join rows store side a first. If o is on side b, with o as row 5 and target as row 9,
        // the pair is written as a = 9, b = 5.
        if (!r.joinSideA) std::swap(a, b);
        remember(begin());
        int64_t pos = takePosition();
        // The position is passed twice because each side has a position column of its own: the
        // link goes to the end of the list seen from either side.
        auto res = db->run(r.linkSQL, {a, b, pos, pos});
        if (!res) remember(res.error());
        changes = true;
    }

    void remove(NSManagedObject& o, const NSRelationshipDescription& r, NSManagedObject& target) {
        if (r.storage == Storage::inverseForeignKey) {
            ensureLoaded(target);
            // The key is cleared if it still points at o. A target that has moved to another owner
            // since must not be taken away from it.
            if (o.pk_ != 0 && target.values_[static_cast<size_t>(r.inverse->column)] == SQLValue(o.pk_))
                linkForeignKey(target, *r.inverse, nullptr, false);
            return;
        }
        // A join row needs both keys, so an object without one cannot be linked yet.
        if (o.pk_ == 0 || target.pk_ == 0) return;
        int64_t a = o.pk_, b = target.pk_;
        if (!r.joinSideA) std::swap(a, b);
        remember(begin());
        auto res = db->run(r.unlinkSQL, {a, b});
        if (!res) remember(res.error());
        changes = true;
    }

    // Ends a unit of work, after a commit as well as after a rollback; pendingRolledBack tells
    // which. After a commit new objects just stop being new. After a rollback, or without a row,
    // an object is marked deleted, taken out of the registry and detached from the context, since
    // there is nothing left that it could stand for.
    void clearPendingState() {
        auto settle = [&](NSManagedObject& o) {
            o.inserted_ = false;
            if (o.pk_ == 0 || pendingRolledBack) {
                o.deleted_ = true;
                registry[static_cast<size_t>(o.entity_->index)].erase(o.pk_);
                o.context_.reset();
            }
        };
        for (size_t i = firstUnwritten; i < unwritten.size(); ++i) settle(*unwritten[i]);
        for (auto& weak : written)
            if (auto o = weak.lock()) settle(*o);
        unwritten.clear();
        firstUnwritten = 0;
        written.clear();
        for (auto& keys : insertedKeys) keys.clear();
        changed.clear();
        deleted.clear();
        changes = false;
        pendingError.reset();
    }
    // Set by rollbackAll() for the length of its call to clearPendingState().
    bool pendingRolledBack = false;

    // Returns the context to the last committed state. The order matters: the transaction is
    // undone first, then edits are forgotten, deleted rows revived, new objects cut off, and
    // finally everything still alive is marked stale.
    void rollbackAll() {
        endSharedRead();
        if (db && db->inTransaction()) db->exec("ROLLBACK");
        // Changes that were never written are dropped with their objects' dirty flags.
        for (auto& map : registry)
            for (auto& [pk, weak] : map)
                if (auto o = weak.lock()) {
                    std::fill(o->dirty_.begin(), o->dirty_.end(), false);
                    o->anyDirty_ = false;
                }
        // Has to come before clearPendingState(), which empties this list. A row both inserted and
        // deleted since the last save is revived here for a moment and then marked deleted again
        // there, as its INSERT was undone as well.
        for (auto& o : deleted) {
            o->deleted_ = false;
            registry[static_cast<size_t>(o->entity_->index)][o->pk_] = o;
        }
        pendingRolledBack = true;
        clearPendingState();
        pendingRolledBack = false;
        // Positions drawn since the last save are void, so the counter is read again from the
        // table at its next use.
        positionLoaded = false;
        invalidateAll();
    }
};

// ---------------------------------------------------------------------------

std::shared_ptr<NSManagedObjectContext> NSManagedObjectContext::make(std::shared_ptr<const NSManagedObjectModel> model,
                                                                     std::unique_ptr<SQLiteDatabase> database,
                                                                     NSError loadError) {
    std::shared_ptr<NSManagedObjectContext> ctx(new NSManagedObjectContext());
    ctx->model_ = std::move(model);
    ctx->impl_ = std::make_unique<Impl>();
    ctx->impl_->owner = ctx.get();
    ctx->impl_->model = ctx->model_.get();
    ctx->impl_->db = std::move(database);
    ctx->impl_->loadError = std::move(loadError);
    ctx->impl_->registry.resize(ctx->model_->entities().size());
    ctx->impl_->insertedKeys.resize(ctx->model_->entities().size());
    // Starts at 1 because 0 is an object's mark for "not loaded".
    ctx->impl_->generation.assign(ctx->model_->entities().size(), 1);
    // The thread holds a reference to the executor and none to the context; otherwise the context
    // could never be destroyed while its thread runs. The thread's id is stored before the context
    // is handed out, so no block can ask for it too early.
    auto executor = std::make_shared<Executor>();
    executor->thread = std::thread([executor] { executor->run(); });
    executor->threadID = executor->thread.get_id();
    ctx->executor_ = executor;
    return ctx;
}

// Stops the executor and waits for its thread, then discards whatever was not saved. The mutex
// must be free at this point, which run() ensures by destroying a task after releasing its lock.
NSManagedObjectContext::~NSManagedObjectContext() {
    if (!executor_) return;
    {
        std::lock_guard lock(executor_->mutex);
        executor_->stopping = true;
    }
    executor_->wake.notify_all();
    // A thread cannot join itself. It is detached instead, and its own reference keeps the
    // executor valid until run() returns.
    if (std::this_thread::get_id() == executor_->threadID) {
        // Released from inside one of its own blocks: the thread ends on its own.
        executor_->thread.detach();
    } else {
        executor_->thread.join();
    }
    if (impl_ && impl_->db && impl_->db->inTransaction()) impl_->db->exec("ROLLBACK");
}

std::string NSManagedObjectContext::name() const {
    std::lock_guard lock(nameMutex_);
    return name_;
}

void NSManagedObjectContext::setName(std::string name) {
    std::lock_guard lock(nameMutex_);
    name_ = std::move(name);
}

bool NSManagedObjectContext::isOnQueue() const {
    // True on the executor's thread and also on a caller's thread that runs a waited block in
    // place. The whole chain is searched: a block of context A may wait for one of context B that
    // calls A again, and A is then the outer entry.
    if (std::this_thread::get_id() == executor_->threadID) return true;
    for (const InlineExecutor* e = inlineExecutors; e; e = e->outer)
        if (e->executor == executor_.get()) return true;
    return false;
}

void NSManagedObjectContext::perform(std::function<void()> block) {
    // The block keeps the context alive until it has run.
    auto self = shared_from_this();
    // The block is queued even if the caller is on the queue already, so it runs after the current
    // block and not inside it.
    executor_->push([self, block = std::move(block)] {
        // Nobody waits for this block: what it threw is logged, as nothing else would see it.
        try {
            block();
        } catch (const std::exception& e) {
            NSLog("[NSManagedObjectContext " + self->name() + "] a performed block threw: " + e.what());
        } catch (...) {
            NSLog("[NSManagedObjectContext " + self->name() +
                  "] a performed block threw a non-standard exception");
        }
    });
}

// Gives the reads of a block one snapshot of the database and allows prefetch() to keep its
// results for that long. A write inside the block ends the shared read early through begin(), and
// the rest of the block runs without it. If BEGIN fails or no store is loaded, the block still
// runs, without a shared snapshot.
void NSManagedObjectContext::readTogether(const std::function<void()>& block) {
    if (!isOnQueue()) {
        performAndWait([&] { readTogether(block); });
        return;
    }
    auto& im = impl();
    // Inside a transaction already (pending writes, or an outer readTogether): that one serves.
    if (!im.db || im.db->inTransaction() || im.db->exec("BEGIN")) {
        block();
        return;
    }
    im.sharedRead = true;
    // Ends the read transaction when the block throws, too. If a write has already ended it, the
    // transaction open by then belongs to that write and is left for save().
    struct End {
        Impl& im;
        ~End() { im.endSharedRead(); }
    } end{im};
    block();
}

void NSManagedObjectContext::performAndWait(const std::function<void()>& block) {
    // Queueing from inside the queue and waiting would never return, as the block would wait
    // behind its own caller.
    if (isOnQueue()) {
        block();
        return;
    }
    // An idle queue runs the block here, in its turn, sparing two thread hand-overs per call.
    if (executor_->claimIdle()) {
        auto self = shared_from_this();
        InlineExecutor entry{executor_.get(), inlineExecutors};
        inlineExecutors = &entry;
        // Locals are destroyed in reverse order, so this runs first, also after an exception: it
        // restores the thread's chain and frees the queue while the entry and the context still
        // exist.
        struct Release {
            Executor& executor;
            const InlineExecutor* outer;
            ~Release() {
                inlineExecutors = outer;
                executor.release();
            }
        } release{*executor_, entry.outer};
        block();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because this call does not return before the block has run. An
    // exception travels through the promise and is thrown again to the waiting caller by get().
    executor_->push([&] {
        try {
            block();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

// Makes the object in memory only. It gets its row, and with it a key, when a query, a link or
// save() needs it; until then the unwritten list keeps it alive. An unknown entity name throws.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::insertNewObject(const std::string& entityName) {
    const auto* e = model_->entity(entityName);
    if (!e) throw std::invalid_argument("no entity " + entityName);
    auto obj = impl_->make(*e);
    for (size_t c = 0; c < e->columns.size(); ++c)
        if (e->columns[c].numeric) obj->values_[c] = int64_t(0);
    obj->inserted_ = true;
    impl_->unwritten.push_back(obj);
    impl_->changes = true;
    return obj;
}

void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object || object->deleted_) return;
    auto& im = *impl_;
    // Set before the flush below, so that write() skips this object: edits to a row about to go
    // need not reach SQL.
    object->deleted_ = true;
    im.changes = true;
    // Without a key there is no row: the object just leaves the unwritten list. The search starts
    // at firstUnwritten, past the entries already moved out.
    if (object->pk_ == 0) {
        auto& list = im.unwritten;
        auto from = list.begin() + static_cast<std::ptrdiff_t>(im.firstUnwritten);
        list.erase(std::remove(from, list.end(), object), list.end());
        if (im.firstUnwritten == list.size()) {
            list.clear();
            im.firstUnwritten = 0;
        }
        return;
    }
    im.flush();
    im.remember(im.begin());
    if (im.db) {
        auto r = im.db->run("DELETE FROM " + quoted(object->entity_->name) + " WHERE pk = ?", {object->pk_});
        if (!r) im.remember(r.error());
    }
    im.registry[static_cast<size_t>(object->entity_->index)].erase(object->pk_);
    // Held so that rollbackAll() can put the same object back in the registry if the deletion is
    // undone.
    im.deleted.push_back(object);
    // Foreign keys of other rows may have been cleared.
    im.invalidateAll();
}

namespace {

// The parts of a SELECT over a table with the alias t. Parameters follow the text: those of the
// condition first, then limit and offset, so order must come after where in the statement.
struct SelectParts {
    std::string where;
    std::string order;
    std::vector<SQLValue> params;
};

Result<SelectParts> selectParts(const NSEntityDescription& e, const NSFetchRequest& request) {
    SelectParts parts;
    if (request.predicate) {
        auto c = request.predicate->compile(e, "t");
        if (!c) return c.error();
        parts.where = " WHERE " + c->sql;
        parts.params = std::move(c->params);
    }
    parts.order = " ORDER BY ";
    for (const auto& sd : request.sortDescriptors) {
        auto expr = sqlExpressionForKeyPath(e, "t", sd.key);
        if (!expr) return expr.error();
        parts.order += *expr + (sd.ascending ? " ASC, " : " DESC, ");
    }
    // The row key ends every sort, which gives equal rows a fixed order and makes paging by offset
    // repeatable.
    parts.order += "t.pk";
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        parts.order += " LIMIT ? OFFSET ?";
        // SQLite accepts OFFSET only after a LIMIT and reads a negative limit as none. A request
        // with limit 0 and offset 20 therefore binds -1 and 20.
        parts.params.push_back(request.fetchLimit > 0 ? int64_t(request.fetchLimit) : int64_t(-1));
        parts.params.push_back(int64_t(request.fetchOffset));
    }
    return parts;
}

NSError unknownEntity(const std::string& name) {
    return NSError("NSCocoaErrorDomain", 134060, {{NSLocalizedDescriptionKey, "no entity named " + name}});
}

}  // namespace

// Streams the rows of a request to a callback, one object at a time, until it returns false. A
// callback that wants to keep a row must copy the shared pointer: a row held by a plain reference
// or raw pointer may turn into the next row.
Status NSManagedObjectContext::fetchEach(const NSFetchRequest& request,
                                         const std::function<bool(const std::shared_ptr<NSManagedObject>&)>& each) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    im.flush();
    auto parts = selectParts(*e, request);
    if (!parts) return parts.error();
    std::string sql = e->selectSQL + parts->where + parts->order;
    // A row handed on and let go lends its object to the next row: a long read then makes one
    // object, not one per row, and refills its values in place.
    std::shared_ptr<NSManagedObject> spare;
    return im.db->forEachRow(sql, parts->params, [&](SQLiteStatement& s) {
        auto obj = im.object(*e, sqlInteger(s.column(0)), &spare);
        im.takeRow(*obj, s, 1);
        const bool more = each(obj);
        // Checked after the callback, when a reference count of one shows that it kept nothing. An
        // object that was kept, edited or deleted is not lent.
        if (Impl::lendable(obj)) spare = std::move(obj);
        return more;
    });
}

Result<std::vector<std::shared_ptr<NSManagedObject>>> NSManagedObjectContext::fetch(const NSFetchRequest& request) {
    std::vector<std::shared_ptr<NSManagedObject>> out;
    auto status = fetchEach(request, [&](const std::shared_ptr<NSManagedObject>& obj) {
        // The copy raises the reference count, so fetchEach() does not reuse this object and each
        // row gets its own.
        out.push_back(obj);
        return true;
    });
    if (status) return *status;
    return out;
}

// Turns the source objects into row keys and leaves the reading to membersOfEachKey(). The result
// has one list per source in the same order. All sources must be of the first one's entity, as the
// keys are looked up in a single table.
Result<std::vector<std::vector<std::shared_ptr<NSManagedObject>>>>
NSManagedObjectContext::membersOfEach(const std::vector<std::shared_ptr<NSManagedObject>>& sources,
                                      const std::string& relationship) {
    if (sources.empty()) return std::vector<std::vector<std::shared_ptr<NSManagedObject>>>{};
    if (!impl_->db) return impl_->noStore();
    if (!sources.front())
        return NSError("NSCocoaErrorDomain", 134060, {{NSLocalizedDescriptionKey, "a source row is missing"}});
    const NSEntityDescription& e = *sources.front()->entity_;
    // Written first: a new source gets its key there.
    impl_->flush();
    std::vector<int64_t> keys;
    keys.reserve(sources.size());
    for (const auto& s : sources) {
        if (!s || s->entity_ != &e)
            return NSError(
                "NSCocoaErrorDomain", 134060,
                {{NSLocalizedDescriptionKey, "a source row is missing or not of entity " + e.name}});
        keys.push_back(s->pk_);
    }
    return membersOfEachKey(*this, e, keys, relationship);
}

Result<std::vector<std::vector<std::shared_ptr<NSManagedObject>>>>
membersOfEachKey(NSManagedObjectContext& context, const NSEntityDescription& e,
                 const std::vector<int64_t>& sourceKeys, const std::string& relationship) {
    auto& im = context.impl();
    std::vector<std::vector<std::shared_ptr<NSManagedObject>>> out(sourceKeys.size());
    if (sourceKeys.empty()) return out;
    if (!im.db) return im.noStore();
    const auto* r = e.relationship(relationship);
    // Relationships stored as a foreign key in the source's own row are to-one and have no list to
    // read.
    if (!r || !r->toMany || r->storage == Storage::foreignKey)
        return NSError("NSCocoaErrorDomain", 134060,
                       {{NSLocalizedDescriptionKey, "no to-many relationship " + e.name + "." + relationship}});
    im.flush();
    // A source may be listed twice; every listing gets the members. The listings sorted by key
    // find a row's sources by a search: no map of thousands of nodes and lists to make and free.
    std::vector<std::pair<int64_t, size_t>> slots;
    slots.reserve(sourceKeys.size());
    for (size_t i = 0; i < sourceKeys.size(); ++i)
        if (sourceKeys[i] != 0) slots.emplace_back(sourceKeys[i], i);
    if (slots.empty()) return out;
    std::sort(slots.begin(), slots.end());
    size_t distinct = 0;
    for (size_t i = 0; i < slots.size(); ++i)
        if (i == 0 || slots[i].first != slots[i - 1].first) ++distinct;
    // The range is used when the span is less than twice the number of distinct keys. Keys 3, 4
    // and 7 span 4, which is below 6, and are read as 3 to 7; keys 3 and 7 alone span 4, not below
    // 4, and are passed as the list [3,7].
    const int64_t lowest = slots.front().first, highest = slots.back().first;
    // Sources that fill most of their key range (all playlists, say) are read as that range:
    // a list of thousands of keys costs SQLite an index built of them before the first row,
    // while the range reads at most about as many other sources' members again, skipped here.
    const bool asRange = uint64_t(highest - lowest) < 2 * uint64_t(distinct);
    std::string keys;
    if (!asRange) {
        keys = "[";
        for (size_t i = 0; i < slots.size(); ++i)
            if (i == 0 || slots[i].first != slots[i - 1].first)
                keys += (keys.size() > 1 ? "," : "") + std::to_string(slots[i].first);
        keys += "]";
    }
    const NSEntityDescription& d = *r->destination;
    std::string columns = "t.pk";
    for (const auto& c : d.columns) columns += ", t." + quoted(c.name);
    std::string sql;
    if (r->storage == Storage::joinTable) {
        // Positions are drawn from one counter, so ordering by them keeps each list's order.
        std::string mine = r->joinSideA ? "a" : "b", theirs = r->joinSideA ? "b" : "a";
        const std::string key = "j." + mine;
        // The source key comes first in each row, then the member's key and its columns. One query
        // can so serve all sources, and the loop below tells their rows apart.
        sql = "SELECT " + key + ", " + columns + " FROM " + quoted(r->joinTable) + " j JOIN " +
              quoted(d.name) + " t ON t.pk = j." + theirs + " WHERE " + key +
              (asRange ? " BETWEEN ? AND ?" : " IN (SELECT value FROM json_each(?))") + " ORDER BY j." +
              mine + "_pos, j." + theirs;
    } else {
        // The members carry the source's key themselves, so no join is needed. Without a position
        // column the row key alone decides the order.
        const auto& inv = *r->inverse;
        const std::string key = "t." + quoted(inv.name);
        sql = "SELECT " + key + ", " + columns + " FROM " + quoted(d.name) + " t WHERE " + key +
              (asRange ? " BETWEEN ? AND ?" : " IN (SELECT value FROM json_each(?))") + " ORDER BY " +
              (inv.positionColumn >= 0 ? "t." + quoted(inv.name + "_pos") + ", " : std::string()) + "t.pk";
    }
    std::vector<SQLValue> arguments;
    if (asRange)
        arguments = {lowest, highest};
    else
        arguments = {keys};
    auto status = im.db->forEachRow(sql, arguments, [&](SQLiteStatement& s) {
        const int64_t source = sqlInteger(s.column(0));
        // Index 0 is the smallest possible second part, so the search lands on the first listing
        // of this source. Keys inside the range that nobody asked for are skipped by the next
        // line.
        auto listed = std::lower_bound(slots.begin(), slots.end(), std::pair<int64_t, size_t>{source, 0});
        if (listed == slots.end() || listed->first != source) return true;
        auto member = im.object(d, sqlInteger(s.column(1)));
        im.takeRow(*member, s, 2);
        for (; listed != slots.end() && listed->first == source; ++listed)
            out[listed->second].push_back(member);
        return true;
    });
    if (status) return *status;
    return out;
}

// Walks the key paths step by step and reads each step for all of its sources together. A prefix
// shared by several paths is read once: "a.b" and "a.c" read a, then b and c from the objects it
// reached. The results are used by toOne() and members() as long as the shared read lasts.
Status NSManagedObjectContext::prefetch(const std::vector<std::shared_ptr<NSManagedObject>>& objects,
                                        const std::vector<std::string>& keyPaths) {
    auto& im = *impl_;
    if (!im.db) return im.noStore();
    im.flush();
    // Outside an unwritten shared read nothing could be kept: the reads would be wasted.
    if (!im.sharedRead) return std::nullopt;
    auto keysOf = [](const std::vector<int64_t>& keys) {
        std::string json = "[";
        for (int64_t k : keys) json += (json.size() > 1 ? "," : "") + std::to_string(k);
        return json + "]";
    };
    // The objects reached by each key path prefix, distinct, each with its row loaded.
    std::unordered_map<std::string, std::vector<std::shared_ptr<NSManagedObject>>> levels;
    // Missing objects and those without a row are passed over, as there is nothing to read for
    // them.
    for (const auto& o : objects)
        if (o && o->pk_ != 0) levels[""].push_back(o);
    for (const auto& path : keyPaths) {
        std::string prefix;
        size_t start = 0;
        // The condition includes the size so that the last name is handled as well. For "a.b"
        // start goes 0, 2, 4, and 4 ends the loop.
        while (start <= path.size()) {
            size_t dot = path.find('.', start);
            if (dot == std::string::npos) dot = path.size();
            const std::string name = path.substr(start, dot - start);
            const std::string next = prefix.empty() ? name : prefix + "." + name;
            start = dot + 1;
            if (levels.count(next)) {
                prefix = next;
                continue;
            }
            auto& sources = levels[prefix];
            std::vector<std::shared_ptr<NSManagedObject>> reached;
            if (!sources.empty()) {
                // The first source stands for the level: all objects passed in are taken to be of
                // one entity.
                const NSEntityDescription& e = *sources.front()->entity_;
                const auto* r = e.relationship(name);
                if (!r)
                    return NSError("NSCocoaErrorDomain", 134060,
                                   {{NSLocalizedDescriptionKey, "no relationship " + e.name + "." + name}});
                const NSEntityDescription& d = *r->destination;
                const uint64_t gen = im.generation[static_cast<size_t>(d.index)];
                std::unordered_set<int64_t> seen;
                // A to-one key is already in the source's row, so no list is stored. It is enough
                // to load the targets and hold them, because toOne() finds them through the
                // registry.
                if (r->storage == Storage::foreignKey) {
                    std::vector<int64_t> missing;
                    for (const auto& o : sources) {
                        im.ensureLoaded(*o);
                        const SQLValue& key = o->values_[static_cast<size_t>(r->column)];
                        // Sources often share a target: ten rows pointing at the same one add it
                        // once.
                        if (isNull(key) || !seen.insert(sqlInteger(key)).second) continue;
                        auto target = im.object(d, sqlInteger(key));
                        if (target->loadedGeneration_ != gen) missing.push_back(target->pk_);
                        reached.push_back(std::move(target));
                    }
                    if (!missing.empty()) {
                        auto status = im.db->forEachRow(
                            d.selectSQL + " WHERE t.pk IN (SELECT value FROM json_each(?))", {keysOf(missing)},
                            [&](SQLiteStatement& s) {
                                // Finds the object made above, which reached still holds, and
                                // fills it in place.
                                im.takeRow(*im.object(d, sqlInteger(s.column(0))), s, 1);
                                return true;
                            });
                        if (status) return status;
                    }
                } else {
                    std::vector<int64_t> keys;
                    // No members is an answer too: every source gets its list.
                    std::unordered_map<int64_t, std::vector<std::shared_ptr<NSManagedObject>>*> listOf;
                    listOf.reserve(sources.size());
                    for (const auto& o : sources) {
                        keys.push_back(o->pk_);
                        // Pointers into the rows' own lists let the loop below append without a
                        // second lookup on the object. A source listed twice shares one list,
                        // which stays correct since the query returns each link once.
                        listOf[o->pk_] = &im.prefetchedList(o, *r);
                    }
                    std::string sql;
                    // The same order as the relationship's own read. Only the keys are ordered:
                    // a sorter holding every member's whole row costs more than the rows' own
                    // read, and members already loaded need no second one.
                    if (r->storage == Storage::joinTable) {
                        std::string mine = r->joinSideA ? "a" : "b", theirs = r->joinSideA ? "b" : "a";
                        sql = "SELECT j." + mine + ", t.pk FROM " + quoted(r->joinTable) + " j JOIN " + quoted(d.name) +
                              " t ON t.pk = j." + theirs + " WHERE j." + mine +
                              " IN (SELECT value FROM json_each(?)) ORDER BY j." + mine + "_pos, j." + theirs;
                    } else {
                        const auto& inv = *r->inverse;
                        sql = "SELECT t." + quoted(inv.name) + ", t.pk FROM " + quoted(d.name) + " t WHERE t." +
                              quoted(inv.name) + " IN (SELECT value FROM json_each(?)) ORDER BY " +
                              (inv.positionColumn >= 0 ? "t." + quoted(inv.name + "_pos") + ", " : std::string()) +
                              "t.pk";
                    }
                    std::vector<int64_t> missing;
                    auto status = im.db->forEachRow(sql, {keysOf(keys)}, [&](SQLiteStatement& s) {
                        auto member = im.object(d, sqlInteger(s.column(1)));
                        if (auto list = listOf.find(sqlInteger(s.column(0))); list != listOf.end())
                            list->second->push_back(member);
                        // A member of several lists is appended to each of them but loaded and
                        // passed on once.
                        if (seen.insert(member->pk_).second) {
                            if (member->loadedGeneration_ != gen) missing.push_back(member->pk_);
                            reached.push_back(std::move(member));
                        }
                        return true;
                    });
                    if (status) return status;
                    if (!missing.empty()) {
                        status = im.db->forEachRow(
                            d.selectSQL + " WHERE t.pk IN (SELECT value FROM json_each(?))", {keysOf(missing)},
                            [&](SQLiteStatement& s) {
                                im.takeRow(*im.object(d, sqlInteger(s.column(0))), s, 1);
                                return true;
                            });
                        if (status) return status;
                    }
                }
                im.prefetchHeld.insert(im.prefetchHeld.end(), reached.begin(), reached.end());
            }
            // Recorded even when nothing was reached, so that another path with this prefix does
            // not read it again.
            levels[next] = std::move(reached);
            prefix = next;
        }
    }
    return std::nullopt;
}

Result<std::vector<NSDictionaryRow>> NSManagedObjectContext::fetchDictionaries(const NSFetchRequest& request) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    im.flush();
    std::vector<std::string> names = request.propertiesToFetch;
    if (names.empty())
        for (const auto& a : e->attributes) names.push_back(a.name);
    std::string columns;
    for (const auto& name : names) {
        // Rejects an unknown name up front. The distinct branch below builds the same expressions
        // again and relies on this check when it uses them untested.
        auto expr = sqlExpressionForKeyPath(*e, "t", name);
        if (!expr) return expr.error();
        columns += (columns.empty() ? "" : ", ") + *expr;
    }
    auto parts = selectParts(*e, request);
    if (!parts) return parts.error();
    std::string sql;
    if (request.returnsDistinctResults) {
        // Distinct rows, each in the position of its first occurrence.
        std::string cols;
        for (size_t i = 0; i < names.size(); ++i) cols += (i ? ", c" : "c") + std::to_string(i);
        std::string inner;
        for (size_t i = 0; i < names.size(); ++i) {
            auto expr = sqlExpressionForKeyPath(*e, "t", names[i]);
            inner += (i ? ", " : "") + *expr + " AS c" + std::to_string(i);
        }
        std::string order = parts->order;
        std::string limit;
        // The limit moves to the outer query, where it counts distinct rows and not the rows
        // before grouping. It stays last in the text, so the order of the parameters still fits.
        if (auto p = order.find(" LIMIT "); p != std::string::npos) {
            limit = order.substr(p);
            order = order.substr(0, p);
        }
        // Sorted rows A, B, A are numbered 1, 2, 3; grouping leaves A with 1 and B with 2, which
        // gives A, B.
        sql = "SELECT " + cols + " FROM (SELECT " + inner + ", row_number() OVER (" + order.substr(1) +
              ") AS rn FROM " + quoted(e->name) + " t" + parts->where + ") GROUP BY " + cols + " ORDER BY min(rn)" +
              limit;
    } else {
        sql = "SELECT " + columns + " FROM " + quoted(e->name) + " t" + parts->where + parts->order;
    }
    std::vector<NSDictionaryRow> out;
    auto status = im.db->forEachRow(sql, parts->params, [&](SQLiteStatement& s) {
        NSDictionaryRow row;
        for (size_t i = 0; i < names.size(); ++i) {
            SQLValue v = s.column(static_cast<int>(i));
            if (!isNull(v)) row.emplace(names[i], std::move(v));
        }
        out.push_back(std::move(row));
        return true;
    });
    if (status) return *status;
    return out;
}

// Meant for reading: no write transaction is opened here and the context is not marked as changed.
Status selectEach(NSManagedObjectContext& context, const std::string& sql, const std::vector<SQLValue>& params,
                  const std::function<bool(SQLiteStatement&)>& row) {
    auto& im = context.impl();
    if (!im.db) return im.noStore();
    im.flush();
    return im.db->forEachRow(sql, params, row);
}

Status fetchAttributesEach(NSManagedObjectContext& context, const NSFetchRequest& request,
                           const std::vector<std::string>& attributes,
                           const std::function<bool(SQLiteStatement&)>& row) {
    auto& im = context.impl();
    const auto* e = context.model().entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    // Only the model's names reach the statement's text.
    std::string columns = "t.pk";
    for (const auto& name : attributes) {
        // Accepts attributes of the entity itself, so a key path through a relationship is an
        // error here, unlike in fetchDictionaries().
        if (!e->attribute(name))
            return NSError("NSCocoaErrorDomain", 134060,
                           {{NSLocalizedDescriptionKey, "no attribute " + e->name + "." + name}});
        columns += ", t." + quoted(name);
    }
    im.flush();
    auto parts = selectParts(*e, request);
    if (!parts) return parts.error();
    const std::string sql = "SELECT " + columns + " FROM " + quoted(e->name) + " t" + parts->where + parts->order;
    return im.db->forEachRow(sql, parts->params, row);
}

std::vector<SQLValue> distinctMemberValues(const NSManagedObject& object, const std::string& relationship,
                                           const std::string& attribute) {
    // An object whose context is gone, or that a rollback detached, has no members to read.
    auto context = object.managedObjectContext();
    if (!context) return {};
    auto& im = context->impl();
    const auto& r = im.relationship(object, relationship);
    if (!r.toMany) throw std::invalid_argument(relationship + " is to-one");
    return im.distinctMemberValues(object, r, attribute);
}

Result<int64_t> NSManagedObjectContext::count(const NSFetchRequest& request) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    // Equal rows count once here, which a plain count(*) cannot tell. The fetch applies limit and
    // offset already, so its size is the answer.
    if (request.resultType == NSFetchRequestResultType::dictionaryResultType && request.returnsDistinctResults) {
        auto rows = fetchDictionaries(request);
        if (!rows) return rows.error();
        return int64_t(rows->size());
    }
    im.flush();
    std::vector<SQLValue> params;
    std::string where;
    if (request.predicate) {
        auto c = request.predicate->compile(*e, "t");
        if (!c) return c.error();
        where = " WHERE " + c->sql;
        params = std::move(c->params);
    }
    auto v = im.db->scalar("SELECT count(*) FROM " + quoted(e->name) + " t" + where, params);
    if (!v) return v.error();
    // Limit and offset are applied by arithmetic, since they would act on the single result row of
    // count(*). Ten matches with offset 4 and limit 5 give 6, then 5; offset 12 gives -2, which
    // becomes 0.
    int64_t n = sqlInteger(*v) - int64_t(request.fetchOffset);
    if (n < 0) n = 0;
    if (request.fetchLimit > 0) n = std::min<int64_t>(n, int64_t(request.fetchLimit));
    return n;
}

namespace {

// Brings a value into the form its attribute stores, for single edits and batch requests alike.
// Texts and other non-numeric values pass through unchanged, and a missing number becomes 0.
SQLValue fitted(const NSAttributeDescription& a, SQLValue v) {
    if (!isNumeric(a.type)) return v;
    if (isNull(v)) return int64_t(0);
    // Limits a number to the given bounds: 40000 becomes 32767 for Integer16. Fractions are cut
    // off, so 3.9 is stored as 3.
    auto clamp = [&](int64_t lo, int64_t hi) -> SQLValue {
        if (std::holds_alternative<double>(v)) {
            double d = std::get<double>(v);
            // NaN is the one value that differs from itself. It has to be caught before the clamp,
            // which would pass it through to an integer conversion without a defined result.
            if (d != d) return int64_t(0);
            d = std::clamp(d, double(lo), double(hi));
            return int64_t(d);
        }
        return std::clamp(sqlInteger(v), lo, hi);
    };
    switch (a.type) {
    case NSAttributeType::Integer16: return clamp(INT16_MIN, INT16_MAX);
    case NSAttributeType::Integer32: return clamp(INT32_MIN, INT32_MAX);
    case NSAttributeType::Integer64: return clamp(INT64_MIN, INT64_MAX);
    case NSAttributeType::Boolean: return int64_t(sqlDouble(v) != 0 ? 1 : 0);
    case NSAttributeType::Double: return sqlDouble(v);
    default: return v;
    }
}

}  // namespace

Result<NSBatchResult> NSManagedObjectContext::execute(const NSBatchUpdateRequest& request) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    im.flush();
    // Needed even if the flush wrote nothing, or the update would run inside the open read
    // transaction and not commit at once.
    im.endSharedRead();
    std::string sets;
    std::vector<SQLValue> params;
    for (const auto& [key, value] : request.propertiesToUpdate) {
        const auto* a = e->attribute(key);
        if (!a)
            return NSError("NSCocoaErrorDomain", 134060,
                           {{NSLocalizedDescriptionKey, "no attribute " + key + " in entity " + e->name}});
        sets += (sets.empty() ? "" : ", ") + quoted(key) + " = ?";
        params.push_back(fitted(*a, value));
    }
    // An UPDATE without assignments is not valid SQL, so an empty request succeeds with a count of
    // 0.
    if (sets.empty()) return NSBatchResult{};
    std::string where;
    if (request.predicate) {
        auto c = request.predicate->compile(*e, "t");
        if (!c) return c.error();
        where = " WHERE " + c->sql;
        params.insert(params.end(), c->params.begin(), c->params.end());
    }
    NSBatchResult result;
    // The table gets the alias t because the condition was compiled for it. Parameters are the new
    // values first and then those of the condition, as in the text.
    std::string update = "UPDATE " + quoted(e->name) + " AS t SET " + sets + where;
    if (request.resultType != NSBatchRequestResultType::objectIDsResultType) {
        // RETURNING makes SQLite collect every changed key before it writes a row; the count
        // alone needs none of them.
        auto changed = im.db->run(update, params);
        if (!changed) return changed.error();
        result.count = *changed;
        return result;
    }
    auto status = im.db->forEachRow(update + " RETURNING pk", params, [&](SQLiteStatement& s) {
        ++result.count;
        result.objectIDs.push_back({e, sqlInteger(s.column(0))});
        return true;
    });
    if (status) return *status;
    return result;
}

Result<NSBatchResult> NSManagedObjectContext::execute(const NSBatchDeleteRequest& request) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.fetchRequest.entityName);
    if (!e) return unknownEntity(request.fetchRequest.entityName);
    if (!im.db) return im.noStore();
    im.flush();
    im.endSharedRead();
    auto parts = selectParts(*e, request.fetchRequest);
    if (!parts) return parts.error();
    // The rows are chosen in a subselect so that sort order, limit and offset take part: a limit
    // of 100 deletes the first 100 rows of that order.
    std::string sql = "DELETE FROM " + quoted(e->name) + " WHERE pk IN (SELECT t.pk FROM " + quoted(e->name) + " t" +
                      parts->where + parts->order + ") RETURNING pk";
    NSBatchResult result;
    std::vector<int64_t> gone;
    auto status = im.db->forEachRow(sql, parts->params, [&](SQLiteStatement& s) {
        gone.push_back(sqlInteger(s.column(0)));
        return true;
    });
    if (status) return *status;
    result.count = int64_t(gone.size());
    auto& map = im.registry[static_cast<size_t>(e->index)];
    // Live objects of deleted rows are marked, so later edits to them are ignored, and their
    // registry entries go, so that a lookup no longer finds them.
    for (int64_t pk : gone) {
        if (request.resultType == NSBatchRequestResultType::objectIDsResultType) result.objectIDs.push_back({e, pk});
        auto it = map.find(pk);
        if (it == map.end()) continue;
        if (auto o = it->second.lock()) o->deleted_ = true;
        map.erase(it);
    }
    return result;
}

Result<NSBatchResult> NSManagedObjectContext::execute(const NSBatchInsertRequest& request) {
    auto& im = *impl_;
    const auto* e = model_->entity(request.entityName);
    if (!e) return unknownEntity(request.entityName);
    if (!im.db) return im.noStore();
    im.flush();
    im.endSharedRead();
    // Has to be read before begin(), which opens a transaction if there is none. With one already
    // open the new rows belong to the context's pending work and land with its next save().
    bool ownTransaction = !im.db->inTransaction();
    if (auto err = im.begin()) return *err;
    NSBatchResult result;
    for (const auto& row : request.objects) {
        std::string names, marks;
        std::vector<SQLValue> params;
        for (const auto& [key, value] : row) {
            const auto* a = e->attribute(key);
            if (!a) {
                // Undoes the rows of this request if the transaction is its own. Otherwise it is
                // left open, as a rollback would throw away the context's other unsaved changes.
                if (ownTransaction) im.db->exec("ROLLBACK");
                return NSError("NSCocoaErrorDomain", 134060,
                               {{NSLocalizedDescriptionKey, "no attribute " + key + " in entity " + e->name}});
            }
            names += (names.empty() ? "" : ", ") + quoted(key);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(fitted(*a, value));
        }
        // A row without any values needs its own form, since empty parentheses are not accepted by
        // SQLite.
        std::string sql = names.empty() ? "INSERT INTO " + quoted(e->name) + " DEFAULT VALUES"
                                        : "INSERT INTO " + quoted(e->name) + " (" + names + ") VALUES (" + marks + ")";
        auto r = im.db->run(sql, params);
        if (!r) {
            if (ownTransaction) im.db->exec("ROLLBACK");
            return r.error();
        }
        ++result.count;
        if (request.resultType == NSBatchRequestResultType::objectIDsResultType)
            result.objectIDs.push_back({e, im.db->lastInsertRowID()});
    }
    // Makes the rows durable at once. If the commit fails the transaction is rolled back, so that
    // later calls do not find it still open and join it.
    if (ownTransaction)
        if (auto err = im.db->exec("COMMIT")) {
            im.db->exec("ROLLBACK");
            return *err;
        }
    return result;
}

bool NSManagedObjectContext::hasChanges() const { return impl_->changes; }

// Commits everything written since the last save, or nothing. Any failure, whether met now or
// remembered from an earlier write, rolls the whole unit back, and new objects are then detached
// from the context.
Status NSManagedObjectContext::save() {
    auto& im = *impl_;
    if (!im.db) return im.noStore();
    im.flush();
    // Comes before the test below, which would take an open read transaction for pending work.
    im.endSharedRead();
    if (!im.changes && !im.pendingError && !im.db->inTransaction()) return std::nullopt;
    if (im.pendingError) {
        // Copied first, because rollbackAll() clears the stored error.
        Status error = im.pendingError;
        im.rollbackAll();
        return error;
    }
    if (auto err = im.begin()) return err;
    if (im.positionLoaded) {
        // Part of the same transaction as the links that used the positions, so the stored counter
        // cannot fall behind them.
        auto r = im.db->run("INSERT OR REPLACE INTO lumora_meta (key, value) VALUES ('position', ?)", {im.nextPosition});
        if (!r) {
            im.rollbackAll();
            return r.error();
        }
    }
    if (auto err = im.db->exec("COMMIT")) {
        im.rollbackAll();
        return err;
    }
    im.clearPendingState();
    return std::nullopt;
}

void NSManagedObjectContext::rollback() { impl_->rollbackAll(); }

// Objects read their rows again at the next access. Edits not written yet survive, as takeRow()
// leaves dirty columns alone.
void NSManagedObjectContext::refreshAllObjects() { impl_->invalidateAll(); }

// ---------------------------------------------------------------------------
// Row object members that need the context.

bool NSManagedObject::hasChanges() const { return inserted_ || deleted_ || anyDirty_; }

SQLValue NSManagedObject::primitiveValue(int i) const { return loadedValue(i); }

const SQLValue& NSManagedObject::loadedValue(int i) const {
    // Shared by all calls, so that an unknown index can return a reference that stays valid.
    static const SQLValue none;
    if (i < 0 || static_cast<size_t>(i) >= entity_->attributes.size()) return none;
    // Without a context the values cached last are returned as they are.
    if (auto ctx = context_.lock()) ctx->impl().ensureLoaded(*this);
    return values_[static_cast<size_t>(i)];
}

void NSManagedObject::setPrimitiveValue(int i, SQLValue value) {
    // The bound is the number of attributes, not of columns, so foreign keys and positions cannot
    // be changed this way and bypass the upkeep of the inverse side.
    if (i < 0 || static_cast<size_t>(i) >= entity_->attributes.size() || deleted_) return;
    auto ctx = context_.lock();
    if (!ctx) return;
    ctx->impl().ensureLoaded(*this);
    SQLValue v = fitted(entity_->attributes[static_cast<size_t>(i)], std::move(value));
    // Compared after fitting, so assigning 40000 to an Integer16 that holds 32767 is no change and
    // causes no write. The row was loaded just before, or the comparison could use a stale value.
    if (values_[static_cast<size_t>(i)] == v && !inserted_) return;
    values_[static_cast<size_t>(i)] = std::move(v);
    dirty_[static_cast<size_t>(i)] = true;
    ctx->impl().markChanged(*this);
}

SQLValue NSManagedObject::value(const std::string& key) const { return primitiveValue(entity_->attributeIndex(key)); }

void NSManagedObject::setValue(const std::string& key, SQLValue v) {
    setPrimitiveValue(entity_->attributeIndex(key), std::move(v));
}

std::shared_ptr<NSManagedObject> NSManagedObject::toOne(const std::string& name) const {
    auto ctx = context_.lock();
    if (!ctx) return nullptr;
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (r.toMany) throw std::invalid_argument(name + " is to-many");
    if (r.storage == Storage::foreignKey) {
        im.ensureLoaded(*this);
        const SQLValue& key = values_[static_cast<size_t>(r.column)];
        if (isNull(key)) return nullptr;
        // The target may not be loaded yet; its values are read when first asked for.
        return im.object(*r.destination, sqlInteger(key));
    }
    auto found = im.members(*this, r);
    return found.empty() ? nullptr : found.front();
}

void NSManagedObject::setToOne(const std::string& name, const std::shared_ptr<NSManagedObject>& target) {
    auto ctx = context_.lock();
    if (!ctx || deleted_) return;
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (r.toMany) throw std::invalid_argument(name + " is to-many");
    if (target && &target->entity() != r.destination) throw std::invalid_argument("wrong destination for " + name);
    if (r.storage == Storage::foreignKey) {
        im.linkForeignKey(*this, r, target.get(), false);
        return;
    }
    // The other side of a one-to-one owns the key.
    im.flush();
    // The row that pointed here so far is released directly in SQL, without looking up its object.
    // The invalidation then makes a live object of that row notice, and only after that is the new
    // target linked.
    if (pk_ != 0) {
        im.remember(im.begin());
        auto res = im.db->run("UPDATE " + quoted(r.destinationEntity) + " SET " + quoted(r.inverseName) +
                                  " = NULL WHERE " + quoted(r.inverseName) + " = ?",
                              {pk_});
        if (!res) im.remember(res.error());
        im.invalidate(*r.destination);
        im.changes = true;
    }
    if (target) im.linkForeignKey(*target, *r.inverse, this, false);
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObject::toMany(const std::string& name) const {
    auto ctx = context_.lock();
    if (!ctx) return {};
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (!r.toMany) throw std::invalid_argument(name + " is to-one");
    return im.members(*this, r);
}

// Builds the member list to count it, so a prefetched relationship answers without a query.
int64_t NSManagedObject::countOf(const std::string& name) const { return int64_t(toMany(name).size()); }

void NSManagedObject::addToMany(const std::string& name, const std::shared_ptr<NSManagedObject>& target) {
    auto ctx = context_.lock();
    if (!ctx || !target || deleted_) return;
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (!r.toMany) throw std::invalid_argument(name + " is to-one");
    // Passing false keeps the place of a row that is already linked through a foreign key.
    im.add(*this, r, *target, false);
}

void NSManagedObject::addToMany(const std::string& name, const std::vector<std::shared_ptr<NSManagedObject>>& targets) {
    for (const auto& t : targets) addToMany(name, t);
}

void NSManagedObject::removeFromMany(const std::string& name, const std::shared_ptr<NSManagedObject>& target) {
    auto ctx = context_.lock();
    if (!ctx || !target) return;
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (!r.toMany) throw std::invalid_argument(name + " is to-one");
    im.remove(*this, r, *target);
}

void NSManagedObject::setToMany(const std::string& name, const std::vector<std::shared_ptr<NSManagedObject>>& targets) {
    auto ctx = context_.lock();
    if (!ctx || deleted_) return;
    auto& im = ctx->impl();
    const auto& r = im.relationship(*this, name);
    if (!r.toMany) throw std::invalid_argument(name + " is to-one");
    // Drops the members missing from the new list. members() returns a copy, so removing links
    // during the loop does not disturb it.
    for (const auto& current : im.members(*this, r))
        if (std::find(targets.begin(), targets.end(), current) == targets.end()) im.remove(*this, r, *current);
    if (r.storage == Storage::joinTable && pk_ != 0) {
        // Re-adding in the given order gives the list's order.
        for (const auto& t : targets)
            if (t) im.remove(*this, r, *t);
    }
    // Positions are drawn in list order. Going from A, B, C to C, A removes B above, then gives C
    // the next position and A the one after it. Rows linked by foreign key move without being
    // unlinked first, because reposition is true.
    for (const auto& t : targets)
        if (t) im.add(*this, r, *t, true);
}
