#include "ArdoFileProvider/Web/RFCDate.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

const std::array<std::string, 6>& patterns() {
    static const std::array<std::string, 6> all = {
        "EEE',' dd' 'MMM' 'yy HH':'mm':'ss z",      "EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z",
        "EEE',' dd' 'MMM' 'yyyy HH':'mm':'ss z",    "yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZZZ",
        "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'SSSZZZZZ", "EEE MMM d HH':'mm':'ss yyyy",
    };
    return all;
}

const Locale& posixLocale() {
    static const Locale locale("en_US_POSIX");
    return locale;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(std::string_view text, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::optional<Date> civilDate(int year, int month, int day, int hour, int minute, int second) {
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    return Date(double(daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second));
}

// The two shapes servers send almost always, read without a formatter: "Sun, 06 Nov 1994
// 08:49:37 GMT" and "1994-11-06T08:49:37Z". Anything else goes to the formatters.
std::optional<Date> commonDate(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (text.size() == 29 && text.substr(3, 2) == ", " && text.substr(25) == " GMT" && text[7] == ' ' &&
        text[11] == ' ' && text[16] == ' ' && text[19] == ':' && text[22] == ':') {
        static const std::string_view days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (std::find(std::begin(days), std::end(days), text.substr(0, 3)) == std::end(days)) return std::nullopt;
        auto found = std::find(std::begin(months), std::end(months), text.substr(8, 3));
        if (found == std::end(months)) return std::nullopt;
        month = int(found - std::begin(months)) + 1;
        if (!digits(text, 5, 2, day) || !digits(text, 12, 4, year) || !digits(text, 17, 2, hour) ||
            !digits(text, 20, 2, minute) || !digits(text, 23, 2, second))
            return std::nullopt;
        return civilDate(year, month, day, hour, minute, second);
    }
    if (text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
        text[16] == ':' && text[19] == 'Z') {
        if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
            !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
            return std::nullopt;
        return civilDate(year, month, day, hour, minute, second);
    }
    return std::nullopt;
}

// Servers' dates are short; anything longer is no date and is not parsed at all.
constexpr size_t kMaximumDateLength = 128;
// Digits past nanoseconds say nothing a Date keeps, and ICU must not see a long run of them.
constexpr size_t kMaximumFractionDigits = 9;

// The text with its fraction of a second cut to kMaximumFractionDigits; none when it has no
// longer one.
std::optional<std::string> withShortFraction(std::string_view text) {
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end - dot - 1 <= kMaximumFractionDigits) return std::nullopt;
    std::string cut(text.substr(0, dot + 1 + kMaximumFractionDigits));
    cut += text.substr(end);
    return cut;
}

} // namespace

const std::string& rawValue(RFCStandards standard) {
    return patterns()[static_cast<size_t>(standard)];
}

std::optional<RFCStandards> rfcStandard(std::string_view pattern) {
    for (size_t i = 0; i < patterns().size(); ++i)
        if (patterns()[i] == pattern) return static_cast<RFCStandards>(i);
    return std::nullopt;
}

std::optional<Date> dateFromRFCString(std::string_view text) {
    if (text.size() > kMaximumDateLength) return std::nullopt;
    if (auto date = commonDate(text)) return date;
    std::optional<std::string> shortened = withShortFraction(text);
    if (shortened) text = *shortened;
    // Listings read thousands of dates: each thread keeps its formatters, as making one
    // costs far more than a parse.
    struct Formatters {
        std::vector<DateFormatter> inOrder;
        Formatters() {
            for (auto standard : {RFCStandards::rfc822, RFCStandards::rfc850, RFCStandards::asctime,
                                  RFCStandards::rfc3339, RFCStandards::rfc3339Extended}) {
                DateFormatter& formatter = inOrder.emplace_back();
                formatter.setLocale(posixLocale());
                formatter.setTimeZone(TimeZone::gmt());
                formatter.setDateFormat(rawValue(standard));
            }
        }
    };
    thread_local Formatters formatters;
    for (auto& formatter : formatters.inOrder)
        if (auto date = formatter.date(text)) return date;
    return std::nullopt;
}
