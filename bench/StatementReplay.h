#pragma once
// The store's statements recorded as its connection steps them, with their bound values
// (SQLite's statement trace), and replayed in the same order on a plain connection to the same
// file: the C API side of the home screen benchmarks. Include it in one source of a program
// only: it stands its own sqlite3_open_v2 before SQLite's (the program needs ENABLE_EXPORTS).

#include "Platform/CoreData/TextFolding.h"
#include "bench/SQLiteValue.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline std::mutex recordedMutex;
inline std::vector<std::string> recorded;
inline std::atomic<bool> recording{false};
inline size_t skippedWrites = 0;

inline int traceStatement(unsigned type, void*, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT || !recording.load()) return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    char* expanded = sqlite3_expanded_sql(stmt);
    if (!expanded) return 0;
    std::string sql(expanded);
    sqlite3_free(expanded);
    std::lock_guard lock(recordedMutex);
    if (sqlite3_stmt_readonly(stmt))
        recorded.push_back(std::move(sql));
    else
        ++skippedWrites;
    return 0;
}

// The statements recorded so far, the record emptied.
inline std::vector<std::string> takeRecorded() {
    std::lock_guard lock(recordedMutex);
    return std::exchange(recorded, {});
}

} // namespace bench

// Every connection this process opens gets the statement trace (only the store's is open while
// recording): the store's own SQL, with its bound values, is what the C API side replays.
extern "C" int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    using Open = int (*)(const char*, sqlite3**, int, const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
    int rc = real(filename, db, flags, vfs);
    if (rc == SQLITE_OK && *db) sqlite3_trace_v2(*db, SQLITE_TRACE_STMT, bench::traceStatement, nullptr);
    return rc;
}

namespace bench {

class Replay {
public:
    Replay(const std::string& path, const std::vector<std::string>& statements) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        // The trace is for the store's connection only.
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        // The store's folding function, which its case-insensitive conditions call.
        registerTextFolding(db_);
        for (const auto& sql : statements) {
            auto& stmt = prepared_[sql];
            if (!stmt && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
                             SQLITE_OK) {
                std::fprintf(stderr, "bench: prepare failed: %s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
                std::abort();
            }
            order_.push_back(stmt);
        }
    }
    ~Replay() {
        for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    // Rows read.
    size_t run() {
        size_t rows = 0;
        std::vector<SQLiteValue> row;
        for (auto* stmt : order_) {
            sqlite3_reset(stmt);
            int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                row.clear();
                for (int c = 0; c < columns; ++c) row.push_back(columnValue(stmt, c));
                ++rows;
            }
        }
        return rows;
    }
    size_t statements() const { return order_.size(); }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> prepared_;
    std::vector<sqlite3_stmt*> order_;
};

} // namespace bench
