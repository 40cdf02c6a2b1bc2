#include "Corvane_iOS/App/Foundation/NumberTexts.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// printf's "%.Nf" without its dependence on LC_NUMERIC.
std::string fixed(double value, int decimals) {
    std::array<char, 400> buffer;
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                decimals);
    return std::string(buffer.data(), result.ptr);
}

// The shortest decimal that reads back as the same number, never in exponent form.
std::string shortest(double value) {
    std::array<char, 400> buffer;
    auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

// The whole text as one number by strtod's rules in the C locale; none when anything is left
// over or the text starts with white space (which strtod would skip).
std::optional<double> wholeNumber(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string copy(text);
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale);
    if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<double> typedValue(std::string_view text, char suffix, int decimals) {
    if (text.empty()) return std::nullopt;
    if (std::tolower(static_cast<unsigned char>(text.back())) == suffix) text.remove_suffix(1);
    auto value = wholeNumber(text);
    if (!value) return std::nullopt;
    return wholeNumber(fixed(*value, decimals));
}

} // namespace

std::string playbackRateString(double rate) {
    std::string text = fixed(rate, 2);
    if (!text.empty() && text.back() == '0') text.pop_back();
    return text + "x";
}

std::optional<double> playbackRateValue(std::string_view text) {
    return typedValue(text, 'x', 2);
}

std::string signedSecondsString(double seconds) {
    if (seconds > 0.01) return "+" + fixed(seconds, 1) + "s";
    if (seconds < -0.01) return "-" + fixed(std::fabs(seconds), 1) + "s";
    return "0s";
}

std::optional<double> secondsValue(std::string_view text) {
    return typedValue(text, 's', 1);
}

std::string percentString(double fraction) {
    double value = fraction * 100;
    if (value < 0.1) return fixed(value, 2) + "%";
    if (value < 1) return fixed(value, 1) + "%";
    // Rounded as a double, so a NaN or a value beyond any integer is written, not trapped on.
    return fixed(std::round(value), 0) + "%";
}

std::string oneDecimalString(double value) {
    return fixed(value, 1);
}

std::string compactDecimalString(double value) {
    double rounded = std::round(value * 1000) / 1000;
    if (rounded == 0) rounded = 0; // no "-0"
    return shortest(rounded);
}

std::string byteCountString(int64_t count) {
    if (count <= 999) return std::to_string(count) + " B";
    // The unit by whole powers of 1000, counted in integers: near 10^18 a count turned into a
    // double rounds up to the next power and would take the larger unit.
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    int power = 0;
    int64_t divisor = 1;
    while (power < 6 && count / divisor >= 1000) {
        divisor *= 1000;
        ++power;
    }
    double value = static_cast<double>(count) / static_cast<double>(divisor);
    if (power < 3) return fixed(value, 1) + units[power - 1];
    double twoDecimals = *wholeNumber(fixed(value, 2));
    return shortest(twoDecimals) + units[power - 1];
}
