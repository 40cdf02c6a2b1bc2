/*
 * Does date arithmetic and splits dates into components through ICU's Gregorian calendar. Each
 * operation builds its own ICU calendar from the stored time zone and locale, so calls share no
 * mutable ICU state. Conversions happen at the edges: seconds to ICU's milliseconds, one-based
 * months to zero-based ones, and nanoseconds to milliseconds. The day functions are built on the
 * component functions.
 */
#include "Platform/Foundation/Calendar.h"

#include "Platform/Foundation/ICUSupport.h"

#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace {

UCalendarDateFields field(CalendarComponent c) {
    switch (c) {
    case CalendarComponent::era: return UCAL_ERA;
    case CalendarComponent::year: return UCAL_YEAR;
    case CalendarComponent::month: return UCAL_MONTH;
    case CalendarComponent::day: return UCAL_DATE;
    case CalendarComponent::hour: return UCAL_HOUR_OF_DAY;
    case CalendarComponent::minute: return UCAL_MINUTE;
    case CalendarComponent::second: return UCAL_SECOND;
    case CalendarComponent::weekday: return UCAL_DAY_OF_WEEK;
    // ICU's finest field is the millisecond, so callers scale by 1,000,000 themselves.
    case CalendarComponent::nanosecond: return UCAL_MILLISECOND;
    }
    return UCAL_DATE;
}

std::unique_ptr<icu::Calendar> make(const TimeZone& zone, const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icusupport::fromUTF8(zone.identifier())), icusupport::locale(locale.identifier()),
        status);
    if (U_FAILURE(status)) return nullptr;
    // Lenient mode carries out-of-range fields over: month 13 of 2024 becomes January 2025.
    cal->setLenient(true);
    return cal;
}

} // namespace

Calendar Calendar::current() { return Calendar(TimeZone::current(), Locale::current()); }

Calendar::Calendar(TimeZone timeZone, Locale locale) : timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

std::optional<Date> Calendar::date(CalendarComponent byAdding, int value, const Date& to) const {
    auto cal = make(timeZone_, locale_);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(to.secondsSince1970 * 1000.0, status);
    if (byAdding == CalendarComponent::nanosecond) {
        // Integer division drops what is below a millisecond: 1,500,000 adds 1 ms, 999,999 adds
        // nothing.
        cal->add(UCAL_MILLISECOND, value / 1000000, status);
    } else if (byAdding == CalendarComponent::weekday) {
        cal->add(UCAL_DATE, value, status);
    } else {
        // ICU pins the day when the target month is shorter: 31 January plus one month gives the
        // last day of February.
        cal->add(field(byAdding), value, status);
    }
    // ICU calls do nothing once the status holds a failure, so this check covers setTime as well.
    if (U_FAILURE(status)) return std::nullopt;
    UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date(result / 1000.0);
}

std::optional<Date> Calendar::date(const DateComponents& from) const {
    auto cal = make(timeZone_, locale_);
    if (!cal) return std::nullopt;
    // Without this, fields not set below would keep the current time's values.
    cal->clear();
    // Absent parts default to the start of their range, so a year of 2024 alone means 1 January
    // 2024, 00:00. The weekday is not read.
    cal->set(from.year.value_or(1), from.month.value_or(1) - 1, from.day.value_or(1), from.hour.value_or(0),
             from.minute.value_or(0), from.second.value_or(0));
    cal->set(UCAL_MILLISECOND, from.nanosecond.value_or(0) / 1000000);
    UErrorCode status = U_ZERO_ERROR;
    UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date(result / 1000.0);
}

int Calendar::component(CalendarComponent component, const Date& from) const {
    auto cal = make(timeZone_, locale_);
    // Zero stands for a calendar that could not be made.
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(from.secondsSince1970 * 1000.0, status);
    int v = cal->get(field(component), status);
    if (component == CalendarComponent::month) return v + 1;
    // At most 999 × 1,000,000, which fits in an int.
    if (component == CalendarComponent::nanosecond) return v * 1000000;
    return v;
}

DateComponents Calendar::dateComponents(const Date& from) const {
    DateComponents c;
    c.year = component(CalendarComponent::year, from);
    c.month = component(CalendarComponent::month, from);
    c.day = component(CalendarComponent::day, from);
    c.hour = component(CalendarComponent::hour, from);
    c.minute = component(CalendarComponent::minute, from);
    c.second = component(CalendarComponent::second, from);
    c.weekday = component(CalendarComponent::weekday, from);
    c.nanosecond = component(CalendarComponent::nanosecond, from);
    return c;
}

// Rebuilds the date from year, month and day alone, letting the time parts default to zero in this
// calendar's zone. If that fails, the given date comes back unchanged.
Date Calendar::startOfDay(const Date& date) const {
    auto c = dateComponents(date);
    DateComponents day;
    day.year = c.year;
    day.month = c.month;
    day.day = c.day;
    return this->date(day).value_or(date);
}

bool Calendar::isDate(const Date& a, const Date& inSameDayAs) const {
    // Compares local midnights, not elapsed time: 23:30 and 00:10 the next morning are 40 minutes
    // apart, yet differ.
    return startOfDay(a) == startOfDay(inSameDayAs);
}
