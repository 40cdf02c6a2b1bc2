/*
 * Holds one property value as a variant of five kinds. The constructors choose the kind from the
 * argument's type, and the accessors give null or nothing when the kind asked for does not fit.
 */
#pragma once
// The property values of format-description extensions and buffer attachments: texts,
// numbers, bytes and nested dictionaries, keyed by the platform's constant texts.
// Plain values; a nested dictionary is shared read-only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Declared first because the dictionary alias names it; the variant then holds a pointer to the
// map, which keeps the recursive type finite.
struct CFValue;
using CFDictionary = std::map<std::string, CFValue>;

struct CFValue {
    using Data = std::vector<uint8_t>;
    std::variant<std::string, int64_t, double, Data, std::shared_ptr<const CFDictionary>> value;

    // A default value is the integer 0, not an empty state.
    CFValue() : value(int64_t{0}) {}
    // Without this overload a literal would be ambiguous between the two text constructors. The
    // pointer must not be null.
    CFValue(const char* text) : value(std::string(text)) {}
    CFValue(std::string text) : value(std::move(text)) {}
    CFValue(std::string_view text) : value(std::string(text)) {}
    CFValue(int v) : value(int64_t{v}) {}
    CFValue(int64_t v) : value(v) {}
    CFValue(uint32_t v) : value(int64_t{v}) {}
    CFValue(double v) : value(v) {}
    CFValue(Data bytes) : value(std::move(bytes)) {}
    CFValue(CFDictionary dictionary) : value(std::make_shared<const CFDictionary>(std::move(dictionary))) {}

    const std::string* text() const { return std::get_if<std::string>(&value); }
    // A double is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    std::optional<int64_t> integer() const {
        if (auto v = std::get_if<int64_t>(&value)) return *v;
        if (auto d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
        return std::nullopt;
    }
    // Integers beyond 2^53 may be rounded here.
    std::optional<double> number() const {
        if (auto v = std::get_if<int64_t>(&value)) return static_cast<double>(*v);
        if (auto d = std::get_if<double>(&value)) return *d;
        return std::nullopt;
    }
    const Data* data() const { return std::get_if<Data>(&value); }
    const CFDictionary* dictionary() const {
        auto d = std::get_if<std::shared_ptr<const CFDictionary>>(&value);
        return d && *d ? d->get() : nullptr;
    }

    bool operator==(const CFValue& other) const;
};

// Dictionaries are compared by content, since the variant alone would compare their shared
// pointers by address. Other kinds must match exactly: integer 1 differs from double 1.0.
inline bool CFValue::operator==(const CFValue& other) const {
    if (dictionary() && other.dictionary()) return *dictionary() == *other.dictionary();
    return value == other.value;
}
