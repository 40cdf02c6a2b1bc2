/*
 * Each reader asks the variant for the kinds it can use and falls back to an empty result, so a
 * mismatched value never throws as std::get would.
 */
#include "Platform/CoreData/SQLValue.h"

int64_t sqlInteger(const SQLValue& v) {
    if (auto i = std::get_if<int64_t>(&v)) return *i;
    // The cast drops the fraction: 2.9 gives 2.
    if (auto d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
    return 0;
}

double sqlDouble(const SQLValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}

std::optional<std::string> sqlText(const SQLValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return std::nullopt;
}

std::optional<UUID> sqlUUID(const SQLValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return UUID::fromString(*s);
    return std::nullopt;
}

std::optional<URL> sqlURL(const SQLValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return URL::string(*s);
    return std::nullopt;
}

std::optional<Date> sqlDate(const SQLValue& v) {
    // Text is turned away first because sqlDouble would read it as 0 and give a date.
    if (isNull(v) || std::holds_alternative<std::string>(v)) return std::nullopt;
    return Date(sqlDouble(v));
}
