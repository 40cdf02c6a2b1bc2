#include "Platform/CoreData/SQLiteDatabase.h"

#include <cerrno>
#include <cstring>

#include "Platform/CoreData/TextFolding.h"
#include "Platform/Foundation/ContainerFile.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

// A commit that takes the log past the threshold would otherwise copy every page back and sync
// both files before its caller goes on, while every other block on the store's context waits
// behind it. The copy goes to a connection of its own on its own thread instead (a passive
// checkpoint: it never blocks the writer, and the writer's later commits go on meanwhile).
class SQLiteDatabase::Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Until no copy is under way: the commit hook's own copy would otherwise find the lock
    // taken and copy nothing.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return !copying_; });
    }

    // Called from the commit hook: never waits for a copy under way.
    void request() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            requested_ = true;
            // Started at the first use: a connection that never fills its log costs no thread.
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "lumora.wal");
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        // The log is opened by a first read; a checkpoint alone would find none.
        if (db) sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return requested_ || stopping_; });
            if (stopping_) break;
            requested_ = false;
            copying_ = true;
            lock.unlock();
            // One pass per request: frames committed meanwhile wait for the next commit's (a
            // pass more would sync both files again while the writer goes on). Without a
            // connection the commits' own bound still holds the log's size.
            if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            copying_ = false;
            idle_.notify_all();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    bool requested_ = false;
    bool copying_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

int SQLiteDatabase::onCommit(void* self, sqlite3* db, const char* name, int frames) {
    auto& checkpointer = *static_cast<SQLiteDatabase*>(self)->checkpointer_;
    if (frames >= kInlineCheckpointFrames) {
        checkpointer.waitIdle();
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (frames >= kCheckpointFrames)
        checkpointer.request();
    return SQLITE_OK;
}

Result<std::unique_ptr<SQLiteDatabase>> SQLiteDatabase::open(const std::string& path) {
    // SQLite follows links, and makes its journals beside what a link names: links planted in
    // the store's place are set aside first, and one planted after that is refused.
    ContainerFile::setAsideLinksOfDatabase(path);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(
        path.c_str(), &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        NSError error(NSSQLiteErrorDomain, rc,
                      {{NSLocalizedDescriptionKey, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)},
                       {NSFilePathErrorKey, path}});
        sqlite3_close_v2(raw);
        return error;
    }
    std::unique_ptr<SQLiteDatabase> db(new SQLiteDatabase(raw, path));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    registerTextFolding(raw);
    // A file that is not a database fails here, on the first read.
    if (auto err = db->exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                 "PRAGMA mmap_size = 268435456;"))
        return *err;
    db->checkpointer_ = std::make_unique<Checkpointer>(path);
    // Takes the place of SQLite's automatic checkpoint (the same threshold).
    sqlite3_wal_hook(raw, &SQLiteDatabase::onCommit, db.get());
    return db;
}

SQLiteDatabase::SQLiteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SQLiteDatabase::~SQLiteDatabase() {
    // The checkpointer's connection closes first: closing the last connection copies what is
    // left of the log and removes it, as before.
    sqlite3_wal_hook(db_, nullptr, nullptr);
    checkpointer_.reset();
    cache_.clear();
    sqlite3_close_v2(db_);
}

namespace {

// SQLite's sentence, or the system's where it says more: SQLite reports a full disk as
// "database or disk is full" and keeps no errno for it, and an I/O error without its cause.
std::string reasonOf(sqlite3* db, int code, const char* message) {
    if ((code & 0xff) == SQLITE_FULL) return std::strerror(ENOSPC);
    std::string reason = message ? message : sqlite3_errstr(code);
    if ((code & 0xff) == SQLITE_IOERR)
        if (int cause = sqlite3_system_errno(db)) reason += std::string(" (") + std::strerror(cause) + ")";
    return reason;
}

} // namespace

NSError SQLiteDatabase::lastError(const std::string& operation) const {
    const int code = sqlite3_extended_errcode(db_);
    return NSError(
        NSSQLiteErrorDomain, code,
        {{NSLocalizedDescriptionKey, operation + ": " + reasonOf(db_, code, sqlite3_errmsg(db_))}});
}

Status SQLiteDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return std::nullopt;
    const int code = sqlite3_extended_errcode(db_);
    NSError error(NSSQLiteErrorDomain, code, {{NSLocalizedDescriptionKey, reasonOf(db_, code, message)}});
    sqlite3_free(message);
    return error;
}

Result<std::unique_ptr<SQLiteStatement>> SQLiteDatabase::compile(const std::string& sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, nullptr) != SQLITE_OK)
        return lastError("prepare");
    return std::make_unique<SQLiteStatement>(db_, stmt);
}

Result<SQLiteStatement*> SQLiteDatabase::prepared(const std::string& sql, std::unique_ptr<SQLiteStatement>& nested) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        if (!sqlite3_stmt_busy(it->second->handle())) {
            it->second->reset();
            return it->second.get();
        }
        // A caller further out is still stepping through this query (a row handler ran it
        // again): resetting it would cut that run short, so this run gets its own statement.
        auto own = compile(sql, 0);
        if (!own) return own.error();
        nested = std::move(*own);
        return nested.get();
    }
    auto owned = compile(sql, SQLITE_PREPARE_PERSISTENT);
    if (!owned) return owned.error();
    SQLiteStatement* raw = owned->get();
    // Statements with long IN lists or generated text would grow the cache without bound.
    // The ones still being stepped through stay.
    if (cache_.size() > 512)
        std::erase_if(cache_, [](const auto& entry) { return !sqlite3_stmt_busy(entry.second->handle()); });
    cache_.emplace(sql, std::move(*owned));
    return raw;
}

Result<int64_t> SQLiteDatabase::run(const std::string& sql, const std::vector<SQLValue>& params) {
    std::unique_ptr<SQLiteStatement> nested;
    auto stmt = prepared(sql, nested);
    if (!stmt) return stmt.error();
    (*stmt)->bindAll(params);
    while ((*stmt)->step()) {
    }
    auto error = (*stmt)->error();
    (*stmt)->reset();
    if (error) return *error;
    return int64_t(sqlite3_changes64(db_));
}

Status SQLiteDatabase::forEachRow(const std::string& sql, const std::vector<SQLValue>& params,
                                  const std::function<bool(SQLiteStatement&)>& row) {
    std::unique_ptr<SQLiteStatement> nested;
    auto stmt = prepared(sql, nested);
    if (!stmt) return stmt.error();
    SQLiteStatement& s = **stmt;
    s.bindAll(params);
    bool more = true;
    while (more && s.step()) more = row(s);
    Status error = more ? s.error() : std::nullopt;
    s.reset();
    return error;
}

Result<std::vector<SQLRow>> SQLiteDatabase::query(const std::string& sql, const std::vector<SQLValue>& params) {
    std::vector<SQLRow> rows;
    auto status = forEachRow(sql, params, [&](SQLiteStatement& s) {
        SQLRow row;
        int n = s.columnCount();
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(s.column(i));
        rows.push_back(std::move(row));
        return true;
    });
    if (status) return *status;
    return rows;
}

Result<SQLValue> SQLiteDatabase::scalar(const std::string& sql, const std::vector<SQLValue>& params) {
    SQLValue value;
    auto status = forEachRow(sql, params, [&](SQLiteStatement& s) {
        value = s.column(0);
        return false;
    });
    if (status) return *status;
    return value;
}

int64_t SQLiteDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

bool SQLiteDatabase::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
