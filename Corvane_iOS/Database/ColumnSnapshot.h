#pragma once
// Snapshots read straight from a statement's columns, for reads of many rows that need no row
// object per row. Each kind is read as the row object's typed accessor reads its cached value.
// Runs inside a block on the store's context.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/CoreData/SQLiteStatement.h"

#include <string>
#include <vector>

namespace EntityRows {

template <class Kind> struct ColumnRead;
// Texts are read in place: one copy, into the snapshot.
template <> struct ColumnRead<EntityField::String> {
    static std::optional<std::string> read(const SQLiteStatement& s, int i) {
        auto text = s.columnText(i);
        return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
    }
};
template <> struct ColumnRead<EntityField::UUID> {
    static std::optional<UUID> read(const SQLiteStatement& s, int i) {
        auto text = s.columnText(i);
        return text ? UUID::fromString(*text) : std::nullopt;
    }
};
template <> struct ColumnRead<EntityField::URI> {
    static std::optional<URL> read(const SQLiteStatement& s, int i) {
        auto text = s.columnText(i);
        return text ? URL::string(*text) : std::nullopt;
    }
};
template <> struct ColumnRead<EntityField::Date> {
    static auto read(const SQLiteStatement& s, int i) { return sqlDate(s.column(i)); }
};
template <> struct ColumnRead<EntityField::Integer16> {
    static int16_t read(const SQLiteStatement& s, int i) {
        return static_cast<int16_t>(sqlInteger(s.column(i)));
    }
};
template <> struct ColumnRead<EntityField::Integer32> {
    static int32_t read(const SQLiteStatement& s, int i) {
        return static_cast<int32_t>(sqlInteger(s.column(i)));
    }
};
template <> struct ColumnRead<EntityField::Integer64> {
    static int64_t read(const SQLiteStatement& s, int i) { return sqlInteger(s.column(i)); }
};
template <> struct ColumnRead<EntityField::Double> {
    static double read(const SQLiteStatement& s, int i) { return sqlDouble(s.column(i)); }
};
template <> struct ColumnRead<EntityField::Boolean> {
    static bool read(const SQLiteStatement& s, int i) { return sqlBool(s.column(i)); }
};

// Snapshot<Row>: the column names of a row's field list, and the copy of its columns from
// `first` on into a snapshot `r`, both in the list's order. Defined per row kind with
// CORVANE_COLUMN_SNAPSHOT where it is read.
template <class Row> struct Snapshot;

#define CORVANE_COLUMN_NAME(name, Name, Kind, Role) columns.push_back(#name);
#define CORVANE_COLUMN_READ(name, Name, Kind, Role)                                                          \
    r.name = ColumnRead<EntityField::Kind>::read(s, first + column++);

#define CORVANE_COLUMN_SNAPSHOT(Row, FIELDS)                                                                 \
    template <> struct Snapshot<Row> {                                                                       \
        static std::vector<std::string> columnNames() {                                                      \
            std::vector<std::string> columns;                                                                \
            FIELDS(CORVANE_COLUMN_NAME)                                                                      \
            return columns;                                                                                  \
        }                                                                                                    \
        static void read(Row& r, const SQLiteStatement& s, int first) {                                      \
            int column = 0;                                                                                  \
            FIELDS(CORVANE_COLUMN_READ)                                                                      \
        }                                                                                                    \
    };

} // namespace EntityRows
