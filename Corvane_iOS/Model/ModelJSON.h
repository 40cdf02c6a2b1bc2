#pragma once
// Non-throwing entry points for writing and reading the model's records as JSON text.
// Inside, the per-record to_json/from_json throw nlohmann exceptions; these turn them into
// an NSError so nothing escapes to callers.

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/NSError.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

inline constexpr const char* ModelJSONErrorDomain = "Lumora.ModelJSON";
enum ModelJSONErrorCode : long { ModelJSONCannotWrite = 1, ModelJSONCannotRead = 2 };

namespace ModelJSON {

NSError makeError(long code, const std::string& what);

template <class T> Result<nlohmann::json> encodeValue(const T& value) {
    try {
        nlohmann::json j = value;
        return j;
    } catch (const std::exception& e) {
        return makeError(ModelJSONCannotWrite, e.what());
    }
}

template <class T> Result<std::string> encode(const T& value) {
    auto j = encodeValue(value);
    if (!j) return j.error();
    return j->dump();
}

template <class T> Result<T> decodeValue(const nlohmann::json& j) {
    try {
        return j.get<T>();
    } catch (const std::exception& e) {
        return makeError(ModelJSONCannotRead, e.what());
    }
}

template <class T> Result<T> decode(std::string_view text) {
    try {
        return decodeValue<T>(JSONSerialization::parseOrThrow(text));
    } catch (const std::exception& e) {
        return makeError(ModelJSONCannotRead, e.what());
    }
}

} // namespace ModelJSON
