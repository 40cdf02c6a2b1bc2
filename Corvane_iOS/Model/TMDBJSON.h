#pragma once
// The value kinds the TMDB readers accept. A value of another kind counts as missing: an integer
// is an integral JSON number (5.0 and true are not), a list of one kind is missing as a whole
// when one element is of another kind, and a number is never read as text.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TMDBJSON {

using json = nlohmann::json;

// The value under `key`; nullptr when `dict` is no object or has no such key.
const json* value(const json& dict, const char* key);
bool has(const json& dict, const char* key);
std::optional<std::string> text(const json& dict, const char* key);
// Only signed 64-bit values: a larger unsigned number is no integer here.
std::optional<int64_t> integer(const json& value);
std::optional<int64_t> integer(const json& dict, const char* key);
// Any JSON number; 0 when missing.
double number(const json& dict, const char* key);
bool boolean(const json& dict, const char* key);
// The object under `key`; nullptr when missing or of another kind.
const json* object(const json& dict, const char* key);
// The list under `key` when every element is an object; nullptr otherwise.
const json* listOfObjects(const json& dict, const char* key);
std::optional<std::vector<std::string>> listOfTexts(const json& dict, const char* key);
std::optional<std::vector<int64_t>> listOfIntegers(const json& dict, const char* key);
// A "yyyy-MM-dd'T'HH:mm:ss.SSSZ" text as "yyyy-MM-dd"; anything else gives none.
std::optional<std::string> date(const json& dict, const char* key);
// `first` when it is text, else `second`.
std::optional<std::string> textOr(const json& dict, const char* first, const char* second);

std::string lowercased(std::string_view text);

} // namespace TMDBJSON
