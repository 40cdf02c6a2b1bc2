#include "KZPlayerCore/UI/ColorCoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned component(double v) {
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<UIColor> UIColorFromAssColor(std::string_view text) {
    if (text.substr(0, 2) == "&H") text.remove_prefix(2);
    if (!text.empty() && text.back() == '&') text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    // An optional "0x" as a hexadecimal scanner reads it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0)
        text.remove_prefix(2);
    // Only the low 32 bits of the number count, so longer runs of digits simply wrap.
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) break;
        value = (value << 4) | static_cast<unsigned>(d);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return UIColorFromABGR(static_cast<int64_t>(value));
}

UIColor UIColorFromABGR(int64_t abgr) {
    const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(abgr) & 0xFFFFFFFFu);
    return UIColor((v & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0,
                   1 - ((v >> 24) & 0xFF) / 255.0);
}

std::string colorRawValue(const UIColor& color) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", component(color.red), component(color.green),
                  component(color.blue), component(color.alpha));
    return buf;
}

UIColor colorFromRawValue(std::string_view raw) {
    if (raw.size() != 9 || raw[0] != '#') return UIColor::clear();
    unsigned parts[4];
    for (int i = 0; i < 4; ++i) {
        int hi = hexDigit(raw[1 + 2 * i]), lo = hexDigit(raw[2 + 2 * i]);
        if (hi < 0 || lo < 0) return UIColor::clear();
        parts[i] = static_cast<unsigned>(hi * 16 + lo);
    }
    return UIColor(parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, parts[3] / 255.0);
}
