#include "Platform/Foundation/HTTPHeaderFields.h"

#include <algorithm>

namespace {
char lowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerASCII(x) < lowerASCII(y); });
}

std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view field) {
    auto it = fields.find(field);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}
