#pragma once
// JSON reading and writing over nlohmann::json, with NSError instead of
// exceptions (NSCocoaErrorDomain, NSPropertyListReadCorruptError).
//
// Every read of JSON from outside the program (answers, stored files, records, resources)
// goes through here. nlohmann parses and frees without recursion, but copying, comparing,
// writing and decoding a value recurse once per level: a read nested deeper than
// maximumDepth fails, so that no such value ever reaches that code.

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class JSONSerialization {
public:
    static constexpr int maximumDepth = 512;

    static Result<nlohmann::json> jsonObject(const Data& data);
    static Result<nlohmann::json> jsonObject(std::string_view text);
    // An answer whose top-level object holds a list of many entries (a page of a listing):
    // only its first maximumItems entries of the array member `key` (of the top-level array
    // when `key` is empty) are built, the others are read past and counted in leftOut, so
    // that an answer far longer than asked for costs no more memory than one as long as
    // allowed.
    struct ListBound {
        std::string_view key;
        std::size_t maximumItems = 0;
        std::size_t leftOut = 0;
    };
    static Result<nlohmann::json> jsonObject(const Data& data, ListBound& list);
    // The same read for callers that test is_discarded(): a discarded value when the text is
    // no JSON or nests too deep.
    template <class Json = nlohmann::json> static Json parsed(std::string_view text);
    static nlohmann::json parsed(const Data& data);
    // For readers that fail by exception: bad syntax throws nlohmann's parse_error, nesting
    // too deep a std::runtime_error.
    static nlohmann::json parseOrThrow(std::string_view text);
    // The member `key` of an object when it holds a T (a whole number in T's range for integer
    // types); none when it is absent or of another type. nlohmann's value() throws there.
    template <class T> static std::optional<T> member(const nlohmann::json& object, std::string_view key);
    // Why a jsonObject() read failed, for a log line: no part of the text is in it.
    static std::string failureReason(const NSError& error);
    // Pretty output is indented by two spaces; keys keep nlohmann's (sorted) order.
    // Invalid UTF-8 in strings is an error.
    static Result<Data> data(const nlohmann::json& object, bool prettyPrinted = false);

    // Parses with the depth bound; tooDeep tells a refusal from bad syntax. With
    // allowExceptions, bad syntax throws nlohmann's parse_error, as nlohmann::json::parse does.
    template <class Json>
    static Json boundedParse(std::string_view text, bool allowExceptions, bool& tooDeep,
                             ListBound* list = nullptr);
};

template <class Json>
Json JSONSerialization::boundedParse(std::string_view text, bool allowExceptions, bool& tooDeep,
                                     ListBound* list) {
    using Event = typename Json::parse_event_t;
    tooDeep = false;
    // The bounded list's state: its key seen last among the top object's keys, then open.
    bool listKeyed = false, listOpen = false;
    std::size_t listed = 0;
    // The callback sees the number of open containers; past the bound the container is
    // discarded, and so is everything inside it, so the partial value stays shallow.
    auto refuse = [&](int depth, Event event, Json& parsed) {
        bool opens = event == Event::object_start || event == Event::array_start;
        if (opens && depth >= maximumDepth) {
            tooDeep = true;
            return false;
        }
        if (!list) return true;
        // An empty key bounds a top-level array instead, whose entries sit one level up.
        const int entryDepth = list->key.empty() ? 1 : 2;
        if (list->key.empty() && depth == 0 && event == Event::array_start) listOpen = true;
        if (depth == 1 && event == Event::key)
            listKeyed =
                parsed.is_string() && parsed.template get_ref<const typename Json::string_t&>() == list->key;
        if (depth == 1 && event == Event::array_start && listKeyed) listOpen = true;
        if (depth == entryDepth - 1 && event == Event::array_end) listOpen = false;
        // An entry of the list begins: a container opening or a plain value at its level.
        if (listOpen && depth == entryDepth && (opens || event == Event::value) &&
            ++listed > list->maximumItems) {
            ++list->leftOut;
            return false;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), refuse, allowExceptions);
    if (tooDeep) return Json(Json::value_t::discarded);
    return value;
}

template <class Json> Json JSONSerialization::parsed(std::string_view text) {
    bool tooDeep = false;
    return boundedParse<Json>(text, false, tooDeep);
}

template <class T>
std::optional<T> JSONSerialization::member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    const nlohmann::json& value = *found;
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<T>::max()))
                return std::nullopt;
        } else if (value.is_number_integer()) {
            auto whole = value.get<std::int64_t>();
            if (whole < 0 && !std::is_signed_v<T>) return std::nullopt;
            if constexpr (std::is_signed_v<T>)
                if (whole < std::int64_t(std::numeric_limits<T>::min()) ||
                    whole > std::int64_t(std::numeric_limits<T>::max()))
                    return std::nullopt;
        } else {
            return std::nullopt;
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return std::nullopt;
    } else {
        static_assert(std::is_same_v<T, nlohmann::json>, "member<T>: a JSON scalar type or nlohmann::json");
    }
    return value.get<T>();
}
