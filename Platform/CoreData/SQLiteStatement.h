#pragma once
// One prepared SQLite statement. Values only ever reach SQL through bind();
// statement text is built from the model's names, never from input.
// Not thread-safe: owned by the connection's one context queue.

#include "Platform/CoreData/SQLValue.h"
#include "Platform/Foundation/NSError.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // Binds parameters 1...n in order, after clearing earlier bindings. Text
    // is not copied: the values must outlive the steps of this run.
    void bindAll(const std::vector<SQLValue>& params);
    void bind(int index, const SQLValue& value);

    // True when a row is ready; false when done or failed (see error()).
    bool step();
    // Ready for another run; bindings are kept until bindAll.
    void reset();

    int columnCount() const;
    std::string columnName(int i) const;
    SQLValue column(int i) const;
    // The same value written over `into`: a text over a text reuses its buffer.
    void columnInto(int i, SQLValue& into) const;
    // A text or blob value read in place, for rows read many at a time: valid until the next
    // step or reset. None for any other kind.
    std::optional<std::string_view> columnText(int i) const;

    // The error of the last failed step, if any.
    const Status& error() const { return error_; }

    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    Status error_;
};
