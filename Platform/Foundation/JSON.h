#pragma once
// JSON reading and writing over nlohmann::json, with NSError instead of
// exceptions (NSCocoaErrorDomain, NSPropertyListReadCorruptError). Texts are scanned by
// simdjson where it takes them (JSONEvents.h); the values and refusals are nlohmann's.
//
// Every read of JSON from outside the program (answers, stored files, records, resources)
// goes through here. nlohmann parses and frees without recursion, but copying, comparing,
// writing and decoding a value recurse once per level: a read nested deeper than
// maximumDepth fails, so that no such value ever reaches that code.

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSONEvents.h"
#include "Platform/Foundation/NSError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

namespace json_detail {
// Builds the value from nlohmann's SAX events, as its own DOM parser does, but refuses a
// container past the depth bound and reads past list entries beyond their bound. nlohmann's
// callback parser does both too, but scans the parent container at each container's end,
// which makes a long array quadratic.
template <class Json> class BoundedBuilder {
public:
    using String = typename Json::string_t;
    BoundedBuilder(bool allowExceptions, JSONSerialization::ListBound* list)
        : allowExceptions_(allowExceptions), list_(list) {}

    bool tooDeep = false;
    bool failed = false;
    Json root;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(typename Json::number_integer_t v) { return value(v); }
    bool number_unsigned(typename Json::number_unsigned_t v) { return value(v); }
    bool number_float(typename Json::number_float_t v, const String&) { return value(v); }
    bool string(String& v) { return value(std::move(v)); }
    bool binary(typename Json::binary_t& v) { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(false); }
    bool end_array() { return close(true); }
    bool key(String& name) {
        if (skipped_) return true;
        if (list_ && open_.size() == 1) listKeyed_ = name == list_->key;
        slot_ = &(*open_.back())[name];
        return true;
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& error) {
        failed = true;
        if (allowExceptions_) throw error;
        return false;
    }

private:
    // The entries of a bounded list sit one level below it: in the top-level array when the
    // list has no key, else in the top object's member array.
    std::size_t entryDepth() const { return list_->key.empty() ? 1 : 2; }

    // Whether the entry beginning at the current depth is one past the list's bound.
    bool pastListBound() {
        if (!list_ || !listOpen_ || open_.size() != entryDepth()) return false;
        if (++listed_ <= list_->maximumItems) return false;
        ++list_->leftOut;
        return true;
    }

    Json* place(Json&& made) {
        if (open_.empty()) {
            root = std::move(made);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(made));
            return &parent.back();
        }
        *slot_ = std::move(made);
        return slot_;
    }

    bool value(Json&& made) {
        if (skipped_ || pastListBound()) return true;
        place(std::move(made));
        return true;
    }

    bool open(typename Json::value_t type) {
        if (open_.size() + skipped_ >= std::size_t(JSONSerialization::maximumDepth)) {
            tooDeep = true;
            return false;
        }
        if (skipped_ || pastListBound()) {
            ++skipped_;
            return true;
        }
        const bool topArray = open_.empty() && type == Json::value_t::array;
        open_.push_back(place(Json(type)));
        if (list_ && type == Json::value_t::array &&
            ((list_->key.empty() && topArray) || (!list_->key.empty() && open_.size() == 2 && listKeyed_)))
            listOpen_ = true;
        return true;
    }

    bool close(bool array) {
        if (skipped_) {
            --skipped_;
            return true;
        }
        if (array && list_ && open_.size() == entryDepth()) listOpen_ = false;
        open_.pop_back();
        return true;
    }

    bool allowExceptions_;
    JSONSerialization::ListBound* list_;
    std::vector<Json*> open_; // the containers being built, outermost first
    Json* slot_ = nullptr;    // the member the next value of an object goes to
    std::size_t skipped_ = 0; // open containers inside a left-out list entry
    bool listKeyed_ = false, listOpen_ = false;
    std::size_t listed_ = 0;
};
} // namespace json_detail

template <class Json>
Json JSONSerialization::boundedParse(std::string_view text, bool allowExceptions, bool& tooDeep,
                                     ListBound* list) {
    json_detail::BoundedBuilder<Json> builder(allowExceptions, list);
    const bool read = JSONEvents::saxParse<Json>(text, &builder);
    tooDeep = builder.tooDeep;
    if (!read || builder.failed || tooDeep) return Json(Json::value_t::discarded);
    return std::move(builder.root);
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
