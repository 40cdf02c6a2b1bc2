#include "Corvane_iOS/App/Foundation/DateTexts.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <charconv>

namespace {

// A fresh formatter: the current locale and time zone unless set otherwise.
DateFormatter formatter(std::string pattern) {
    DateFormatter f;
    f.setDateFormat(std::move(pattern));
    return f;
}

} // namespace

std::string dateAndTimeString(const Date& date, std::string_view separator) {
    DateFormatter day;
    day.setDateStyle(DateFormatter::Style::mediumStyle);
    day.setTimeStyle(DateFormatter::Style::none);
    return day.string(date) + std::string(separator) + formatter("HH:mm").string(date);
}

std::string yearString(const Date& date) {
    DateFormatter f = formatter("yyyy");
    f.setLocale(Locale("en_US"));
    return f.string(date);
}

int year(const Date& date) {
    std::string text = yearString(date);
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string yearMonthDayString(const Date& date) {
    return formatter("yyyy-MM-dd").string(date);
}

std::optional<Date> yearMonthDayDate(std::string_view text) {
    return formatter("yyyy-MM-dd").date(text);
}

std::optional<std::string> isoDateToYearMonthDay(std::string_view text) {
    // Made once per thread, not per date: a scan reads several dates of every metadata answer,
    // and making the formatters cost more than reading with them. Neither follows the device's
    // locale or zone, so a kept one reads as a new one would.
    thread_local const DateFormatter reader = [] {
        DateFormatter f = formatter("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
        f.setLocale(Locale("en_US_POSIX"));
        f.setTimeZone(TimeZone::gmt());
        return f;
    }();
    // TMDB's dates are days written as UTC midnight: read in the device's zone they fell a day
    // early west of UTC, and another calendar gave another year.
    thread_local const DateFormatter day = [] {
        DateFormatter f = formatter("yyyy-MM-dd");
        f.setLocale(Locale("en_US_POSIX"));
        f.setTimeZone(TimeZone::gmt());
        return f;
    }();
    auto date = reader.date(text);
    if (!date) return std::nullopt;
    return day.string(*date);
}

std::optional<std::string> durationString(TimeInterval seconds,
                                          DateComponentsFormatter::UnitsStyle unitsStyle) {
    DateComponentsFormatter f;
    f.unitsStyle = unitsStyle;
    f.allowedUnits = seconds < 60 ? DateComponentsFormatter::second
                                  : DateComponentsFormatter::hour | DateComponentsFormatter::minute;
    return f.string(seconds);
}
