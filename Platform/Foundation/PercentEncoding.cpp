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
        size_t begin = i;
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
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi << 4 | lo);
        i += 2;
    }
    if (!utf8::valid(out)) return std::nullopt;
    return out;
}
