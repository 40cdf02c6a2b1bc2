#pragma once
// The keyed coding shared by every record of the model. Internal to the model's sources.
//  - required fields are always written and must be present (not null) on reading;
//  - optional fields are written only when present; a missing key or a null reads as absent;
//  - values are read strictly: a wrong kind fails the whole record, nothing is defaulted;
//  - UUIDs upper-case text (read in any case), dates as seconds since 2001-01-01 UTC,
//    URLs as their absolute text; a double that is not finite cannot be written.
// Failures throw ModelCodingError, which ModelJSON turns into an NSError at the border.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

struct ModelCodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace ModelCoding {

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

[[noreturn]] inline void fail(const std::string& what) {
    throw ModelCodingError(what);
}

inline nlohmann::json writeDouble(double v) {
    if (!std::isfinite(v)) fail("a double that is not finite cannot be written");
    return v;
}

template <class T> nlohmann::json writeValue(const T& v) {
    if constexpr (std::is_same_v<T, UUID>) {
        return v.uuidString();
    } else if constexpr (std::is_same_v<T, Date>) {
        return writeDouble(v.timeIntervalSinceReferenceDate());
    } else if constexpr (std::is_same_v<T, URL>) {
        return v.absoluteString();
    } else if constexpr (std::is_same_v<T, double>) {
        return writeDouble(v);
    } else if constexpr (IsVector<T>::value) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& e : v)
            array.push_back(writeValue(e));
        return array;
    } else {
        nlohmann::json j = v; // bool, integers, strings, enums and records by their to_json
        return j;
    }
}

inline int64_t readInt64(const nlohmann::json& j) {
    if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<int64_t>();
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fail("integer out of range");
        return static_cast<int64_t>(u);
    }
    if (j.is_number_float()) {
        // An integral float ("3.0") is still an integer; a fraction is not.
        double d = j.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
    }
    fail("expected an integer");
}

template <class T> T readValue(const nlohmann::json& j) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) fail("expected a flag");
        return j.get<bool>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return readInt64(j);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!j.is_number()) fail("expected a number");
        return j.get<double>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) fail("expected a text");
        return j.get<std::string>();
    } else if constexpr (std::is_same_v<T, UUID>) {
        if (!j.is_string()) fail("expected a UUID text");
        auto u = UUID::fromString(j.get<std::string>());
        if (!u) fail("not a UUID: " + j.get<std::string>());
        return *u;
    } else if constexpr (std::is_same_v<T, Date>) {
        if (!j.is_number()) fail("expected a date number");
        return Date::fromTimeIntervalSinceReferenceDate(j.get<double>());
    } else if constexpr (std::is_same_v<T, URL>) {
        if (!j.is_string()) fail("expected a URL text");
        auto u = URL::string(j.get<std::string>());
        if (!u) fail("not a URL: " + j.get<std::string>());
        return *u;
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) fail("expected an array");
        T out;
        out.reserve(j.size());
        for (const auto& e : j)
            out.push_back(readValue<typename T::value_type>(e));
        return out;
    } else {
        if constexpr (std::is_class_v<T>) {
            if (!j.is_object()) fail("expected an object");
        }
        T out{};
        from_json(j, out);
        return out;
    }
}

template <class T> void put(nlohmann::json& j, const char* key, const T& value) {
    j[key] = writeValue(value);
}

template <class T> void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = writeValue(*value);
}

template <class T> void get(const nlohmann::json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) fail(std::string("missing key \"") + key + "\"");
    try {
        out = readValue<T>(*it);
    } catch (const ModelCodingError& e) {
        fail(std::string("\"") + key + "\": " + e.what());
    }
}

template <class T> void get(const nlohmann::json& j, const char* key, std::optional<T>& out) {
    out.reset();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    try {
        out = readValue<T>(*it);
    } catch (const ModelCodingError& e) {
        fail(std::string("\"") + key + "\": " + e.what());
    }
}

inline void requireObject(const nlohmann::json& j) {
    if (!j.is_object()) fail("expected an object");
}

} // namespace ModelCoding
