#pragma once
// One value as SQLite stores it: NULL, integer, real or text. Row objects,
// predicates and batch requests carry their values in this form; the typed
// helpers below convert the platform values to and from it.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

using SQLValue = std::variant<std::monostate, int64_t, double, std::string>;

inline bool isNull(const SQLValue& v) { return std::holds_alternative<std::monostate>(v); }

// Typed views of a stored value; a NULL or a value of another kind gives the
// empty form (0, false, nullopt). Numbers convert between integer and real.
int64_t sqlInteger(const SQLValue& v);
double sqlDouble(const SQLValue& v);
inline bool sqlBool(const SQLValue& v) { return sqlInteger(v) != 0; }
std::optional<std::string> sqlText(const SQLValue& v);
std::optional<UUID> sqlUUID(const SQLValue& v);
std::optional<URL> sqlURL(const SQLValue& v);
std::optional<Date> sqlDate(const SQLValue& v);

// Stored forms: UUIDs as their upper-case text, URLs as their absolute text,
// dates as seconds since 1970.
inline SQLValue toSQL(int64_t v) { return v; }
inline SQLValue toSQL(int v) { return int64_t(v); }
inline SQLValue toSQL(bool v) { return int64_t(v ? 1 : 0); }
inline SQLValue toSQL(double v) { return v; }
inline SQLValue toSQL(const char* v) { return std::string(v); }
inline SQLValue toSQL(std::string v) { return v; }
inline SQLValue toSQL(const UUID& v) { return v.uuidString(); }
inline SQLValue toSQL(const URL& v) { return v.absoluteString(); }
inline SQLValue toSQL(const Date& v) { return v.timeIntervalSince1970(); }
template <class T>
SQLValue toSQL(const std::optional<T>& v) {
    return v ? toSQL(*v) : SQLValue{};
}
