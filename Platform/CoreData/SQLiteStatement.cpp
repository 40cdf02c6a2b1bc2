/*
 * Drives a prepared statement through its runs, moving values between SQLValue and SQLite's own
 * types. A run goes bindAll, step until it returns false, then reset; error() tells a finished run
 * from a failed one. Blobs come back as strings of the same bytes, since SQLValue has no kind for
 * them.
 */
#include "Platform/CoreData/SQLiteStatement.h"

#include "Platform/CoreData/SQLiteDatabase.h"

#include <sqlite3.h>

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(stmt_); }

void SQLiteStatement::bindAll(const std::vector<SQLValue>& params) {
    sqlite3_clear_bindings(stmt_);
    // SQLite counts parameters from 1. A placeholder past the end of the list stays NULL after the
    // clear above.
    for (size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i + 1), params[i]);
}

void SQLiteStatement::bind(int index, const SQLValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The text branch passes its byte count, so a text holding a zero byte is bound whole.
            if constexpr (std::is_same_v<T, std::monostate>) sqlite3_bind_null(stmt_, index);
            else if constexpr (std::is_same_v<T, int64_t>) sqlite3_bind_int64(stmt_, index, v);
            else if constexpr (std::is_same_v<T, double>) sqlite3_bind_double(stmt_, index, v);
            else sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        },
        value);
}

bool SQLiteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // A statement can be run again, so a failure left from an earlier run must not show after
        // this one.
        error_.reset();
        return false;
    }
    error_ = NSError(NSSQLiteErrorDomain, sqlite3_extended_errcode(db_),
                     {{NSLocalizedDescriptionKey, sqlite3_errmsg(db_)}});
    return false;
}

// sqlite3_reset returns the last step's failure again; step has already kept it in error_, which
// stays as it is here.
void SQLiteStatement::reset() { sqlite3_reset(stmt_); }

int SQLiteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string SQLiteStatement::columnName(int i) const {
    const char* name = sqlite3_column_name(stmt_, i);
    return name ? name : "";
}

SQLValue SQLiteStatement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return int64_t(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // An empty blob comes back as a null pointer, which std::string must not be given, hence
        // the "" below.
        auto text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    default: return SQLValue{};
    }
}

std::optional<std::string_view> SQLiteStatement::columnText(int i) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::nullopt;
    auto text = static_cast<const char*>(sqlite3_value_blob(value));
    auto size = static_cast<size_t>(sqlite3_value_bytes(value));
    // An empty text or blob is a present, empty view; nullopt is left for NULL and numbers.
    return text ? std::string_view(text, size) : std::string_view();
}

void SQLiteStatement::columnInto(int i, SQLValue& into) const {
    // One call into the statement for the value, then plain reads of it: column_type and
    // column_blob would each look the column up again. The value is used on the connection's
    // one thread before the next step, which is what the unprotected form needs.
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: into = int64_t(sqlite3_value_int64(value)); return;
    case SQLITE_FLOAT: into = sqlite3_value_double(value); return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        auto text = static_cast<const char*>(sqlite3_value_blob(value));
        auto size = static_cast<size_t>(sqlite3_value_bytes(value));
        if (!text) text = "";
        // assign keeps the capacity, so a scan reusing one SQLValue allocates only when a text
        // outgrows it.
        if (auto* kept = std::get_if<std::string>(&into)) kept->assign(text, size);
        else into.emplace<std::string>(text, size);
        return;
    }
    default: into = std::monostate{};
    }
}
