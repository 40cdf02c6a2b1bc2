#pragma once
// Lenient reads of the Aliyun drive's JSON answers: a missing key or a value of another JSON
// type counts as absent, never as an error.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSON.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace AliyunJSON {

// The body as JSON; a discarded value when there is none or it does not parse.
inline nlohmann::json parse(const std::optional<Data>& body) {
    if (!body) return nlohmann::json(nlohmann::json::value_t::discarded);
    return JSONSerialization::parsed(*body);
}

inline std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

inline std::optional<std::string> nonEmptyText(const nlohmann::json& object, const char* key) {
    auto value = text(object, key);
    return value && !value->empty() ? value : std::nullopt;
}

// A JSON integer that fits T.
template <class T = int> std::optional<T> integer(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) {
        auto value = found->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(value);
    }
    auto value = found->get<int64_t>();
    if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(value);
}

inline std::optional<bool> boolean(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

} // namespace AliyunJSON
