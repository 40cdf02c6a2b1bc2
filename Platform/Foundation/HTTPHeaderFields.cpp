/*
 * Looks up, adds, replaces and removes header fields in one vector, comparing names without regard
 * to ASCII case. Lookups by name are linear scans through find, and the adding functions here go
 * through emplace, which searches before it adds. Iterators and references point into the vector,
 * so they do not survive an addition that makes it grow or an erase at or before their place.
 */
#include "Platform/Foundation/HTTPHeaderFields.h"

#include <algorithm>

namespace {
// Independent of the locale; bytes from 0x80 up pass unchanged.
char lowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool headerNameEquals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<value_type> fields) {
    for (const auto& [name, value] : fields)
        emplace(name, value);
}

HTTPHeaderFields::iterator HTTPHeaderFields::find(std::string_view name) {
    return std::ranges::find_if(fields_,
                                [&](const value_type& field) { return headerNameEquals(field.first, name); });
}

HTTPHeaderFields::const_iterator HTTPHeaderFields::find(std::string_view name) const {
    return std::ranges::find_if(fields_,
                                [&](const value_type& field) { return headerNameEquals(field.first, name); });
}

std::string& HTTPHeaderFields::operator[](std::string_view name) {
    return emplace(std::string(name), std::string()).first->second;
}

std::pair<HTTPHeaderFields::iterator, bool> HTTPHeaderFields::emplace(std::string name, std::string value) {
    if (auto it = find(name); it != end()) return {it, false};
    fields_.emplace_back(std::move(name), std::move(value));
    return {std::prev(fields_.end()), true};
}

std::pair<HTTPHeaderFields::iterator, bool> HTTPHeaderFields::insert_or_assign(std::string name,
                                                                               std::string value) {
    // The value is copied here, not moved, because the next line still needs it when the name was
    // already there.
    auto [it, added] = emplace(std::move(name), value);
    if (!added) it->second = std::move(value);
    return {it, added};
}

// Removes the first match only; append can have put the same name in twice.
std::size_t HTTPHeaderFields::erase(std::string_view name) {
    auto it = find(name);
    if (it == end()) return 0;
    fields_.erase(it);
    return 1;
}

std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view field) {
    auto it = fields.find(field);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}
