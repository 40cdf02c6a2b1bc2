#pragma once
// The text forms of dates and durations that lists, detail pages and the metadata readers share.
// "Current" locale, calendar and time zone are the device's at the time of the call. Each call
// makes its own formatter, so any thread may call.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateComponentsFormatter.h"

#include <optional>
#include <string>
#include <string_view>

// The date in the locale's medium style, the separator, then the time as "HH:mm".
std::string dateAndTimeString(const Date& date, std::string_view separator);
// The Gregorian year with Western digits ("2024"), in the current time zone.
std::string yearString(const Date& date);
// The number yearString writes.
int year(const Date& date);
// "yyyy-MM-dd" in the current locale, calendar and time zone.
std::string yearMonthDayString(const Date& date);
// A "yyyy-MM-dd" text read in the current locale, calendar and time zone; none when it does not
// match.
std::optional<Date> yearMonthDayDate(std::string_view text);
// "2024-05-01T23:30:00.000-0500" (or "...Z") as that instant's Gregorian "yyyy-MM-dd" in UTC,
// whatever the device's zone and calendar; none when it cannot be read (a bare date too).
std::optional<std::string> isoDateToYearMonthDay(std::string_view text);
// Seconds only below a minute; from a minute on, hours and minutes (seconds dropped). None
// when the formatter gives nothing (negative, infinite).
std::optional<std::string> durationString(TimeInterval seconds,
                                          DateComponentsFormatter::UnitsStyle unitsStyle);
