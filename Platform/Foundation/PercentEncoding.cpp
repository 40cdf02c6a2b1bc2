/*
 * Converts text to and from %XX escapes. addingPercentEncoding() judges whole characters against
 * the caller's set, so it has to decode UTF-8 and can fail, while the path segment and unreserved
 * encoders judge single bytes and accept any input. Decoding works on bytes too and checks the
 * UTF-8 only at the end.
 */
#include "Platform/Foundation/PercentEncoding.h"

#include "Platform/Foundation/UTF8.h"

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr char kHex[] = "0123456789ABCDEF";
} // namespace

std::optional<std::string> addingPercentEncoding(std::string_view text, const CharacterSet& allowed) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Runs of allowed ASCII are copied whole: most text needs no escape at all.
        size_t run = i;
        // Bytes from 0x80 up are parts of longer characters and cannot be looked up singly, so
        // they end the run and go to the decoder below.
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 &&
               allowed.contains(static_cast<unsigned char>(text[run])))
            ++run;
        if (run != i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        size_t begin = i;
        // Moves i past the character, so begin to i covers its bytes: "é" outside the set is C3 A9
        // and becomes "%C3%A9".
        auto c = utf8::next(text, i);
        if (!c) return std::nullopt;
        if (allowed.contains(*c)) {
            out.append(text.substr(begin, i - begin));
            continue;
        }
        for (size_t k = begin; k < i; ++k) {
            unsigned char b = static_cast<unsigned char>(text[k]);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t percent = text.find('%', i);
        if (percent == std::string_view::npos) percent = text.size();
        out.append(text.substr(i, percent - i));
        if (percent == text.size()) break;
        // Both digits must exist before they are read: "%4" has size 2 and is refused, "%41" has
        // size 3 and gives "A".
        if (percent + 2 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[percent + 1]), lo = hexDigit(text[percent + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi << 4 | lo);
        i = percent + 3;
    }
    // Checked on the whole result because one character may span several escapes: "%C3%A9" is
    // valid, "%C3" alone is not.
    if (!utf8::valid(out)) return std::nullopt;
    return out;
}

std::string percentEncodedPathSegment(std::string_view text) {
    // ".." becomes "%2E%2E", while "a..b" keeps its dots. Empty text stays empty.
    bool dotsOnly = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                    std::string_view("-_~!$&'()*+,=:@").find(c) != std::string_view::npos ||
                    (b == '.' && !dotsOnly);
        if (kept) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string percentEncodedUnreserved(std::string_view text, std::string_view alsoKeep) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        // NUL is escaped even when `alsoKeep` contains it.
        bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || (c != '\0' && alsoKeep.find(c) != std::string_view::npos);
        if (kept) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}
