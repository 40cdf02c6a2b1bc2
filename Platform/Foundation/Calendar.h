#pragma once
// Gregorian calendar arithmetic in a time zone (ICU). A value; thread-safe.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <optional>

enum class CalendarComponent { era, year, month, day, hour, minute, second, weekday, nanosecond };

struct DateComponents {
    std::optional<int> year, month, day, hour, minute, second, weekday, nanosecond;
};

class Calendar {
public:
    // The device's: Gregorian, current time zone and locale.
    static Calendar current();
    // Gregorian with the given zone and locale.
    Calendar(TimeZone timeZone, Locale locale = Locale());

    const TimeZone& timeZone() const { return timeZone_; }
    const Locale& locale() const { return locale_; }

    // Calendar arithmetic ("one month after Jan 31" is Feb 29/28); nullopt
    // when the result cannot be represented.
    std::optional<Date> date(CalendarComponent byAdding, int value, const Date& to) const;
    // A date from components (missing ones at their start); nullopt when out of range.
    std::optional<Date> date(const DateComponents& from) const;
    int component(CalendarComponent component, const Date& from) const;
    DateComponents dateComponents(const Date& from) const;
    Date startOfDay(const Date& date) const;
    bool isDate(const Date& a, const Date& inSameDayAs) const;

private:
    TimeZone timeZone_;
    Locale locale_;
};
