/*
 * Scans text one UTF-8 scalar at a time, either rewriting control characters as visible escapes or
 * wrapping the whole text in an isolate; both share isBidiControl.
 */
#include "Platform/Foundation/ControlCharacters.h"

#include "Platform/Foundation/UTF8.h"

#include <cstdio>

namespace ControlCharacters {

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char code[16];
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        auto c = utf8::next(text, i);
        if (!c) {
            // The unsigned char cast keeps a byte such as 0xFF from being sign-extended and
            // printed as FFFFFFFF.
            std::snprintf(code, sizeof code, "\\x%02X", unsigned(static_cast<unsigned char>(text[at])));
            out += code;
            // Scanning resumes one byte on, so valid text after a bad byte is still read.
            i = at + 1;
        } else if (*c < 0x20 || *c == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", unsigned(*c));
            out += code;
        } else if ((*c >= 0x80 && *c <= 0x9F) || isBidiControl(*c)) {
            std::snprintf(code, sizeof code, "\\u{%04X}", unsigned(*c));
            out += code;
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

std::string bidiIsolated(std::string_view text) {
    bool holdsControl = false;
    // Stops at the first control found, since one is enough to need the isolate.
    for (size_t i = 0; i < text.size() && !holdsControl;) {
        auto c = utf8::next(text, i);
        if (!c)
            ++i;
        else
            holdsControl = isBidiControl(*c);
    }
    if (!holdsControl) return std::string(text);
    // FSI ... PDI: the isolate's end also ends every embedding and override left open inside.
    return "\u2068" + std::string(text) + "\u2069";
}

} // namespace ControlCharacters
