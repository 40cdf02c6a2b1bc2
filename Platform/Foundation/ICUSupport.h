#pragma once
// Conversions between our value types and ICU's (internal).

#include <string>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace icusupport {

inline icu::UnicodeString fromUTF8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

inline std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// "zh-Hans_CN" and "zh_Hans_CN" both name the same ICU locale.
inline icu::Locale locale(std::string_view identifier) {
    std::string id(identifier);
    for (char& c : id)
        if (c == '-') c = '_';
    return icu::Locale(id.c_str());
}

} // namespace icusupport
