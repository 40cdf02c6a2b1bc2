#pragma once
// HTTP header fields keyed case-insensitively (ASCII), as HTTP defines them.
// Iteration is in case-insensitive name order; a name keeps the spelling it was
// first set with.

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using HTTPHeaderFields = std::map<std::string, std::string, CaseInsensitiveLess>;

// The value for `field`, or nullopt.
std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view field);
