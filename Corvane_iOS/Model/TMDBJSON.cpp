/*
 * Reads typed values out of JSON so that a missing key or a wrong kind gives none, null, false or
 * 0 instead of an exception. The keyed readers all go through value(), directly or by way of
 * text(), and check the kind before converting. Returned pointers point into the caller's document
 * and last only as long as it stays alive and unchanged.
 */
#include "Corvane_iOS/Model/TMDBJSON.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"

#include <cctype>
#include <limits>

namespace TMDBJSON {

const json* value(const json& dict, const char* key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

// A key holding JSON null counts as present here, while the typed readers treat it as missing.
bool has(const json& dict, const char* key) {
    return value(dict, key) != nullptr;
}

std::optional<std::string> text(const json& dict, const char* key) {
    const json* v = value(dict, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<int64_t> integer(const json& v) {
    // Tested first because is_number_integer() is also true for unsigned values:
    // 9223372036854775808 would otherwise come out negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

std::optional<int64_t> integer(const json& dict, const char* key) {
    const json* v = value(dict, key);
    return v ? integer(*v) : std::nullopt;
}

double number(const json& dict, const char* key) {
    const json* v = value(dict, key);
    return v && v->is_number() ? v->get<double>() : 0;
}

bool boolean(const json& dict, const char* key) {
    const json* v = value(dict, key);
    return v && v->is_boolean() && v->get<bool>();
}

const json* object(const json& dict, const char* key) {
    const json* v = value(dict, key);
    return v && v->is_object() ? v : nullptr;
}

const json* listOfObjects(const json& dict, const char* key) {
    const json* v = value(dict, key);
    if (!v || !v->is_array()) return nullptr;
    // An empty array passes and is returned, so callers must check for it before taking front().
    for (const auto& element : *v)
        if (!element.is_object()) return nullptr;
    return v;
}

std::optional<std::vector<std::string>> listOfTexts(const json& dict, const char* key) {
    const json* v = value(dict, key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& element : *v) {
        // One wrong element voids the list: ["US", 5] gives none, while [] gives an empty list.
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::optional<std::vector<int64_t>> listOfIntegers(const json& dict, const char* key) {
    const json* v = value(dict, key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<int64_t> list;
    for (const auto& element : *v) {
        auto n = integer(element);
        if (!n) return std::nullopt;
        list.push_back(*n);
    }
    return list;
}

std::optional<std::string> date(const json& dict, const char* key) {
    auto raw = text(dict, key);
    return raw ? isoDateToYearMonthDay(*raw) : std::nullopt;
}

// An empty text under `first` still wins; `second` is tried only when `first` is missing or not
// text.
std::optional<std::string> textOr(const json& dict, const char* first, const char* second) {
    if (auto t = text(dict, first)) return t;
    return text(dict, second);
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    // std::tolower needs a value in the unsigned char range; where char is signed, a UTF-8 byte
    // above 127 would reach it as a negative number.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace TMDBJSON
