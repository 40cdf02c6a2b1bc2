#pragma once
// The shared shape of the media-server enums: each case has one exact raw word, which is both
// the wire value and the stored value. One table per enum; lookups, listing and the JSON form
// are made from it.

#include "Platform/Foundation/JSONCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class E, std::size_t N> struct RawValueTable {
    std::array<std::pair<E, std::string_view>, N> entries;

    std::string name(E value) const {
        for (const auto& [e, raw] : entries)
            if (e == value) return std::string(raw);
        return {};
    }
    // Whole-string, case-sensitive match.
    std::optional<E> find(std::string_view raw) const {
        for (const auto& [e, r] : entries)
            if (r == raw) return e;
        return std::nullopt;
    }
    std::vector<E> all() const {
        std::vector<E> out;
        for (const auto& entry : entries) out.push_back(entry.first);
        return out;
    }
    void write(nlohmann::json& j, E value) const { j = name(value); }
    void read(const nlohmann::json& j, E& out, const char* enumName) const {
        if (!j.is_string()) JSONCoding::fail(JSONCoding::typeMismatch, std::string(enumName) + ": expected a string");
        auto found = find(j.get_ref<const std::string&>());
        if (!found)
            JSONCoding::fail(JSONCoding::dataCorrupted,
                             std::string(enumName) + ": no case for \"" + j.get<std::string>() + "\"");
        out = *found;
    }
};

// Declares rawValue, <E>FromRawValue and the JSON form of a string-backed enum.
#define MEDIA_SERVER_RAW_ENUM(E)                                 \
    std::string rawValue(E value);                               \
    std::optional<E> E##FromRawValue(std::string_view raw);      \
    void to_json(nlohmann::json& j, E value);                    \
    void from_json(const nlohmann::json& j, E& value);

#define MEDIA_SERVER_RAW_ENUM_DEFINE(E, table)                                             \
    std::string rawValue(E value) { return table.name(value); }                            \
    std::optional<E> E##FromRawValue(std::string_view raw) { return table.find(raw); }     \
    void to_json(nlohmann::json& j, E value) { table.write(j, value); }                    \
    void from_json(const nlohmann::json& j, E& value) { table.read(j, value, #E); }
