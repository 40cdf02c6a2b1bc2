#pragma once
// The job of a cast or crew credit. The library's credit records store it as its raw text.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

enum class CreditJob { Director, Producer, Writer, Novel, Cast, GuestStar };

// Exact, case-sensitive match of "director", "producer", "writer", "novel", "cast" or
// "guest star".
std::optional<CreditJob> CreditJobFromRawValue(std::string_view raw);
std::string rawValue(CreditJob job);
// The display text, from the "MediaItemDetail.Cast.Job." keys of the string tables.
std::string localizedTitle(CreditJob job);
// Coded as the raw text; decoding another text fails.
void to_json(nlohmann::json& j, CreditJob value);
void from_json(const nlohmann::json& j, CreditJob& value);
