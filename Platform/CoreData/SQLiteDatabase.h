#pragma once
// One SQLite connection with a cache of prepared statements.
//
// Owned by one context and used only on that context's queue. Errors carry the
// SQLite message (which names tables and constraints, never row values) in the
// domain "NSSQLiteErrorDomain".

#include "Platform/CoreData/SQLValue.h"
#include "Platform/CoreData/SQLiteStatement.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

inline constexpr const char* NSSQLiteErrorDomain = "NSSQLiteErrorDomain";

using SQLRow = std::vector<SQLValue>;

class SQLiteDatabase {
public:
    static constexpr int kCheckpointFrames = 1000;       // SQLite's own automatic threshold
    static constexpr int kInlineCheckpointFrames = 8000;
    // Opens (creating when missing) the file, with foreign keys on, WAL
    // journaling and the text-folding function installed. The log is copied back into the file
    // on a thread of the connection's own once it passes kCheckpointFrames, and by the commit
    // itself only once it passes kInlineCheckpointFrames (the thread fell behind).
    static Result<std::unique_ptr<SQLiteDatabase>> open(const std::string& path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs one or more statements that take no parameters (schema, pragmas).
    Status exec(const std::string& sql);
    // Runs one statement with bound parameters; the number of changed rows.
    Result<int64_t> run(const std::string& sql, const std::vector<SQLValue>& params = {});
    // Runs a query and hands each row to `row`; stops early when it returns false.
    Status forEachRow(const std::string& sql, const std::vector<SQLValue>& params,
                      const std::function<bool(SQLiteStatement&)>& row);
    Result<std::vector<SQLRow>> query(const std::string& sql, const std::vector<SQLValue>& params = {});
    // The first column of the first row, NULL when there is none.
    Result<SQLValue> scalar(const std::string& sql, const std::vector<SQLValue>& params = {});

    int64_t lastInsertRowID() const;
    bool inTransaction() const;
    const std::string& path() const { return path_; }

    NSError lastError(const std::string& operation) const;

private:
    SQLiteDatabase(sqlite3* db, std::string path);
    // The cached statement for `sql`, ready to bind; one of its own in `nested` when the
    // cached one is still being stepped through further up the stack.
    Result<SQLiteStatement*> prepared(const std::string& sql, std::unique_ptr<SQLiteStatement>& nested);
    Result<std::unique_ptr<SQLiteStatement>> compile(const std::string& sql, unsigned flags);

    // Copies the log back into the file off the connection's thread (SQLiteDatabase.cpp).
    class Checkpointer;
    static int onCommit(void* self, sqlite3* db, const char* name, int frames);

    sqlite3* db_;
    std::string path_;
    std::unordered_map<std::string, std::unique_ptr<SQLiteStatement>> cache_;
    std::unique_ptr<Checkpointer> checkpointer_;
};
