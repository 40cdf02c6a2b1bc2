#pragma once
// A column of a SQLite row of any type, as the store benchmark copies a whole table out to
// write it again.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>

using SQLiteValue = std::variant<std::monostate, int64_t, double, std::string>;

inline SQLiteValue columnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return int64_t(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        auto bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
        return std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(s, i)));
    }
    default:
        return {};
    }
}
