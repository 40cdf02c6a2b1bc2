/*
 * Turns seconds into clock text, hex text into a colour, and builds the number format for the
 * panels' seconds. The functions are independent and share no state. Unusable input raises no
 * error: an unrepresentable time reads as 0, and a hex text of an unexpected length gets a fixed
 * colour.
 */
#include "KZPlayerUI/ViewUtilities.h"

#include "Platform/Foundation/NumberFormatter.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>

std::string formatTime(float seconds) {
    // Times beyond the 64-bit range are not ones a player shows; they read as 0.
    double truncated = std::trunc(static_cast<double>(seconds));
    // The range test must come before the cast, because converting NaN, an infinity or an
    // out-of-range double to int64_t is undefined. 3725.9 becomes 3725 and prints as "1:02:05".
    int64_t s = std::isfinite(truncated) && std::fabs(truncated) < 9.2e18 ? static_cast<int64_t>(truncated) : 0;
    int64_t minutes = (s % 3600) / 60;
    int64_t secs = s % 60;
    char text[64];
    // Negative times land here too: -75 gives "-1:-15", since both the quotient and the remainder
    // keep the sign.
    if (s < 3600)
        std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600, minutes, secs);
    return text;
}

UIColor colorFromHex(std::string_view hex) {
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    while (!hex.empty() && !alnum(hex.front())) hex.remove_prefix(1);
    while (!hex.empty() && !alnum(hex.back())) hex.remove_suffix(1);
    // Digits are read up to the first that is not hex; the trimmed length picks the layout.
    uint64_t value = 0;
    for (char c : hex) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                : -1;
        // The length still counts the unread characters: "12G" stops at 0x12 but keeps the
        // three-digit layout, giving red 0, green 17 and blue 34.
        if (digit < 0) break;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    uint64_t a = 255, r = 255, g = 255, b = 0;
    switch (hex.size()) {
    case 3:
        // Times 17 repeats the digit, so F becomes 255 and 8 becomes 0x88.
        r = (value >> 8) * 17, g = ((value >> 4) & 0xF) * 17, b = (value & 0xF) * 17;
        break;
    case 6:
        r = value >> 16, g = (value >> 8) & 0xFF, b = value & 0xFF;
        break;
    case 8:
        a = value >> 24, r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
        break;
    default:
        a = 1, r = 1, g = 1, b = 0;
        break;
    }
    return UIColor(double(r) / 255, double(g) / 255, double(b) / 255, double(a) / 255);
}

std::shared_ptr<NumberFormatter> panelSecondsFormatter() {
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->numberStyle = NumberFormatter::Style::decimal;
    formatter->minimumFractionDigits = 0;
    formatter->maximumFractionDigits = 1;
    formatter->isLenient = true;
    return formatter;
}
