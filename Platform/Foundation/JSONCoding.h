#pragma once
// A strict record codec over nlohmann::json: exact keys, absent optionals left out (never null),
// null read as no value, and typed decoding errors. Each record says its fields once, in a
// `jsonFields` table, and both directions are made from it.
//
//   struct Sort { std::string item; std::optional<std::string> order; };
//   inline auto jsonFields(const Sort*) {
//       return std::tuple{JSONCoding::field("item", &Sort::item), JSONCoding::field("order", &Sort::order)};
//   }
//   JSON_CODABLE_RECORD(Sort)
//
// A non-optional member is required (key missing: keyNotFound; null: valueNotFound); an optional
// member may be missing or null. A Boolean is never a number and an integer is a whole number in
// the 64-bit range: anything else is a typeMismatch. Dates are numbers of seconds since
// 2001-01-01 UTC, as the models write theirs.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/NSError.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace JSONCoding {

inline constexpr const char* ErrorDomain = "Lumora.JSONDecoding";
enum ErrorCode : long { typeMismatch = 1, valueNotFound = 2, keyNotFound = 3, dataCorrupted = 4 };

// Thrown inside the codec only; the entry points below turn it into an NSError.
struct Failure : std::runtime_error {
    ErrorCode code;
    Failure(ErrorCode code, const std::string& message) : std::runtime_error(message), code(code) {}
};

[[noreturn]] inline void fail(ErrorCode code, const std::string& message) { throw Failure(code, message); }

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T> struct IsStringMap<std::map<std::string, T>> : std::true_type {};

template <class T> void read(const nlohmann::json& j, T& out);

template <class T> void readInteger(const nlohmann::json& j, T& out) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) fail(typeMismatch, "integer out of range");
            out = static_cast<T>(u);
        } else {
            out = static_cast<T>(j.get<int64_t>());
        }
        return;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
            out = static_cast<T>(static_cast<int64_t>(d));
            return;
        }
    }
    fail(typeMismatch, "expected an integer");
}

template <class T> void read(const nlohmann::json& j, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) fail(typeMismatch, "expected a Boolean");
        out = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        readInteger(j, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) fail(typeMismatch, "expected a number");
        out = j.get<T>();
    } else if constexpr (std::is_same_v<T, Date>) {
        if (!j.is_number() || j.is_boolean()) fail(typeMismatch, "expected a date");
        out = Date::fromTimeIntervalSinceReferenceDate(j.get<double>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) fail(typeMismatch, "expected a string");
        out = j.get<std::string>();
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
        } else {
            typename T::value_type v{};
            read(j, v);
            out = std::move(v);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) fail(typeMismatch, "expected an array");
        out.clear();
        for (const auto& e : j) {
            if (e.is_null()) fail(valueNotFound, "null inside an array");
            typename T::value_type v{};
            read(e, v);
            out.push_back(std::move(v));
        }
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object()) fail(typeMismatch, "expected an object");
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_null()) fail(valueNotFound, "null value for \"" + it.key() + "\"");
            typename T::mapped_type v{};
            read(*it, v);
            out.emplace(it.key(), std::move(v));
        }
    } else {
        from_json(j, out); // a record or an enum with its own form
    }
}

template <class T> void write(nlohmann::json& j, const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (value) write(j, *value);
        else j = nullptr;
    } else if constexpr (IsVector<T>::value) {
        j = nlohmann::json::array();
        for (const auto& e : value) {
            nlohmann::json item;
            write(item, e);
            j.push_back(std::move(item));
        }
    } else if constexpr (IsStringMap<T>::value) {
        j = nlohmann::json::object();
        for (const auto& [k, v] : value) write(j[k], v);
    } else if constexpr (std::is_same_v<T, Date>) {
        j = value.timeIntervalSinceReferenceDate();
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        j = value;
    } else {
        to_json(j, value);
    }
}

template <class R, class M> struct Field {
    const char* key;
    M R::*member;
};
template <class R, class M> constexpr Field<R, M> field(const char* key, M R::*member) { return {key, member}; }

template <class R, class... M> void encodeFields(nlohmann::json& j, const R& record, const std::tuple<Field<R, M>...>& fields) {
    j = nlohmann::json::object();
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fl) {
                const auto& v = record.*(fl.member);
                if constexpr (IsOptional<std::decay_t<decltype(v)>>::value) {
                    if (!v) return;
                }
                write(j[fl.key], v);
            };
            (one(f), ...);
        },
        fields);
}

template <class R, class... M> void decodeFields(const nlohmann::json& j, R& record, const std::tuple<Field<R, M>...>& fields) {
    if (!j.is_object()) fail(typeMismatch, "expected an object");
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fl) {
                auto& v = record.*(fl.member);
                using V = std::decay_t<decltype(v)>;
                auto it = j.find(fl.key);
                if (it == j.end()) {
                    if constexpr (IsOptional<V>::value) {
                        v.reset();
                        return;
                    } else {
                        fail(keyNotFound, std::string("no value for key \"") + fl.key + "\"");
                    }
                }
                if constexpr (!IsOptional<V>::value) {
                    if (it->is_null()) fail(valueNotFound, std::string("null for key \"") + fl.key + "\"");
                }
                try {
                    read(*it, v);
                } catch (const Failure& e) {
                    throw Failure(e.code, std::string(fl.key) + ": " + e.what());
                }
            };
            (one(f), ...);
        },
        fields);
}

NSError makeError(long code, const std::string& message);

template <class T> Result<nlohmann::json> encode(const T& value) {
    try {
        nlohmann::json j;
        write(j, value);
        return j;
    } catch (const std::exception& e) {
        return makeError(dataCorrupted, e.what());
    }
}

template <class T> Result<T> decode(const nlohmann::json& j) {
    try {
        T value{};
        read(j, value);
        return value;
    } catch (const Failure& e) {
        return makeError(e.code, e.what());
    } catch (const std::exception& e) {
        return makeError(dataCorrupted, e.what());
    }
}

// Text that is no JSON, or nests past the shared bound, is dataCorrupted.
template <class T> Result<T> decode(std::string_view text) {
    auto j = JSONSerialization::parsed(text);
    if (j.is_discarded()) return makeError(dataCorrupted, "the data is not JSON");
    return decode<T>(j);
}

} // namespace JSONCoding

// Declares to_json/from_json for a record with a `jsonFields(const R*)` table in the same namespace.
#define JSON_CODABLE_RECORD(R)                                                                           \
    inline void to_json(nlohmann::json& j, const R& r) { JSONCoding::encodeFields(j, r, jsonFields(&r)); } \
    inline void from_json(const nlohmann::json& j, R& r) { JSONCoding::decodeFields(j, r, jsonFields(&r)); }
