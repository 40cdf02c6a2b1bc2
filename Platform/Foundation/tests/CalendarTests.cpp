/*
 * Checks calendar arithmetic in named time zones and the wording of durations. The calendar tests
 * build their moments from UTC text through iso(), let a Calendar for one zone work on them, and
 * compare the outcome as UTC again, so the machine's own zone plays no part. The duration test
 * runs a table of styles, units and locales through DateComponentsFormatter and then tries input
 * that has no text.
 */
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/DateFormatter.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The result is dereferenced unchecked, so pass only text that the formatter can parse.
Date iso(const char* text) { return *ISO8601DateFormatter().date(text); }

TEST(CalendarTests, AddsCalendarUnitsNotFixedSeconds) {
    Calendar berlin(*TimeZone::withIdentifier("Europe/Berlin"));
    ISO8601DateFormatter out;
    struct Case {
        const char* from;
        CalendarComponent unit;
        int value;
        const char* to;
    };
    // Month and year steps keep the day of the month, cut to the last day that exists: January 31
    // plus one month is February 29 in 2024 but February 28 in 2023. A day step keeps the local
    // time: 12:00Z on March 30 is 13:00 in Berlin at UTC+1, and 13:00 the next day at UTC+2 is
    // 11:00Z. The 24-hour step counts elapsed time and stays at 12:00Z.
    const Case cases[] = {
        {"2024-01-31T12:00:00Z", CalendarComponent::month, 1, "2024-02-29T12:00:00Z"},
        {"2023-01-31T12:00:00Z", CalendarComponent::month, 1, "2023-02-28T12:00:00Z"},
        {"2024-02-29T12:00:00Z", CalendarComponent::year, -20, "2004-02-29T12:00:00Z"},
        // Across the spring change one day is 23 hours long.
        {"2024-03-30T12:00:00Z", CalendarComponent::day, 1, "2024-03-31T11:00:00Z"},
        {"2024-03-30T12:00:00Z", CalendarComponent::hour, 24, "2024-03-31T12:00:00Z"},
        {"2024-03-05T14:07:09Z", CalendarComponent::day, -7, "2024-02-27T14:07:09Z"},
    };
    for (const auto& c : cases) {
        auto result = berlin.date(c.unit, c.value, iso(c.from));
        ASSERT_TRUE(result) << c.from;
        EXPECT_EQ(out.string(*result), c.to) << c.from;
    }
}

TEST(CalendarTests, ComponentsAndStartOfDay) {
    Calendar shanghai(*TimeZone::withIdentifier("Asia/Shanghai"));
    Date moment = iso("2024-03-05T20:07:09Z");  // already March 6 in Shanghai
    auto c = shanghai.dateComponents(moment);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 6);
    EXPECT_EQ(c.hour, 4);
    EXPECT_EQ(c.weekday, 4);  // Sunday is 1
    // Midnight of March 6 in Shanghai, at UTC+8, is 16:00Z on March 5. That local day ends just
    // before 16:00Z on March 6, which is why the two checks below differ by one second.
    EXPECT_EQ(shanghai.startOfDay(moment), iso("2024-03-05T16:00:00Z"));
    EXPECT_TRUE(shanghai.isDate(moment, iso("2024-03-06T15:59:59Z")));
    EXPECT_FALSE(shanghai.isDate(moment, iso("2024-03-06T16:00:00Z")));
    DateComponents parts;
    parts.year = 1800;
    parts.month = 1;
    parts.day = 1;
    // Fields left unset count as midnight. From 1800 to 1970 there are 170 years of 365 days plus
    // 41 leap days (1900 has none), so 62,091 days of 86,400 seconds before 1970.
    EXPECT_EQ(Calendar(TimeZone::gmt()).date(parts), Date(-5364662400.0));
}

TEST(DateComponentsFormatterTests, DurationTexts) {
    using S = DateComponentsFormatter::UnitsStyle;
    using U = DateComponentsFormatter::Units;
    struct Case {
        double seconds;
        S style;
        unsigned units;
        const char* locale;
        const char* text;
    };
    // Units that are zero are left out (7200 gives "2 hours"), but when all are zero the smallest
    // one stays, as in "0 minutes". The positional style always keeps minutes and pads what
    // follows the first number: 3909 is 3600 + 5 * 60 + 9, so "1:05:09", while 9 gives "0:09".
    const Case cases[] = {
        {59, S::full, U::second, "en_US", "59 seconds"},
        {1, S::full, U::second, "en_US", "1 second"},
        {90, S::full, U::hour | U::minute, "en_US", "1 minute"},  // seconds dropped, not rounded
        {5400, S::full, U::hour | U::minute, "en_US", "1 hour, 30 minutes"},
        {7200, S::full, U::hour | U::minute, "en_US", "2 hours"},
        {30, S::full, U::hour | U::minute, "en_US", "0 minutes"},
        {5400, S::full, U::hour | U::minute, "zh_CN", "1小时30分钟"},
        {5400, S::abbreviated, U::hour | U::minute, "en_US", "1h 30m"},
        {5400, S::shortStyle, U::hour | U::minute, "en_US", "1 hr, 30 min"},
        {3909, S::positional, U::hour | U::minute | U::second, "en_US", "1:05:09"},
        {309, S::positional, U::hour | U::minute | U::second, "en_US", "5:09"},
        {9, S::positional, U::hour | U::minute | U::second, "en_US", "0:09"},
    };
    for (const auto& c : cases) {
        DateComponentsFormatter f;
        f.unitsStyle = c.style;
        f.allowedUnits = c.units;
        f.locale = Locale(c.locale);
        // Compared as an optional, so a missing text fails the check instead of being
        // dereferenced.
        EXPECT_EQ(f.string(c.seconds), std::optional<std::string>(c.text)) << c.seconds << " " << c.locale;
    }
    DateComponentsFormatter f;
    // A negative duration, NaN and an empty set of units each give no text at all.
    EXPECT_FALSE(f.string(-1));
    EXPECT_FALSE(f.string(NAN));
    f.allowedUnits = 0;
    EXPECT_FALSE(f.string(10));
}

} // namespace
