/*
 * Pins down dates, time zones and the two kinds of formatter against one fixed moment, so that
 * results don't depend on when or where the tests run. Pattern and style formatters get an
 * explicit zone and locale before use. The clock and the current zone are process-wide settings,
 * so a test that replaces one puts it back before it ends.
 */
#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>

namespace {

// 2024-03-05 14:07:09 UTC, a Tuesday.
constexpr Date kMoment(1709647629.0);

TEST(DateTests, ReferenceDateAndArithmetic) {
    // The reference date is 2001-01-01 00:00:00 UTC, which lies 978307200 seconds after the 1970
    // epoch.
    EXPECT_EQ(Date::fromTimeIntervalSinceReferenceDate(0).timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(kMoment.timeIntervalSinceReferenceDate(), 1709647629.0 - 978307200.0);
    // Halves are exact in binary floating point, so the sums and differences here can be compared
    // with plain equality.
    Date later = kMoment + 90.5;
    EXPECT_EQ(later - kMoment, 90.5);
    EXPECT_EQ(later.timeIntervalSince(kMoment), 90.5);
    EXPECT_LT(kMoment, later);
    EXPECT_EQ(later - 90.5, kMoment);
    EXPECT_LT(Date::distantPast(), Date());
    EXPECT_LT(Date::now(), Date::distantFuture());
    EXPECT_EQ(kMoment.description(), "2024-03-05 14:07:09 +0000");
}

TEST(DateTests, NowCanBeReplacedForTests) {
    Date::setNowProvider([] { return 1000.0; });
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1000.0);
    EXPECT_EQ(Date(1010).timeIntervalSinceNow(), 10.0);
    // Without this reset, later tests in the same process would still be told that it is second
    // 1000.
    Date::setNowProvider(nullptr);
    // Back on the wall clock: after 2020 and moving.
    EXPECT_GT(Date::now().timeIntervalSince1970(), 1577836800.0);
}

TEST(DateTests, TimeZonesByIdentifierAndOffset) {
    auto shanghai = TimeZone::withIdentifier("Asia/Shanghai");
    ASSERT_TRUE(shanghai);
    EXPECT_EQ(shanghai->secondsFromGMT(kMoment), 8 * 3600);
    auto berlin = *TimeZone::withIdentifier("Europe/Berlin");
    // On 5 March Berlin is still on winter time, one hour east; the July date below must give two.
    // The offset therefore depends on the date passed in, not on the zone alone.
    EXPECT_EQ(berlin.secondsFromGMT(kMoment), 3600);
    EXPECT_EQ(berlin.secondsFromGMT(Date(1720000000)), 7200);  // July: summer time
    EXPECT_TRUE(berlin.isDaylightSavingTime(Date(1720000000)));
    EXPECT_FALSE(TimeZone::withIdentifier("Mars/Olympus"));
    // Half-hour offsets count too: five and a half hours west is -19800 seconds. Twenty hours is
    // outside the range that is accepted.
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(-5 * 3600 - 1800)->secondsFromGMT(kMoment), -5 * 3600 - 1800);
    EXPECT_FALSE(TimeZone::fromSecondsFromGMT(20 * 3600));
    TimeZone::setCurrent(berlin);
    EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");
    TimeZone::setCurrent(std::nullopt);
}

TEST(DateFormatterTests, PatternsInFixedZoneAndLocale) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        const char* text;
        Date parsed;  // what the text reads back as: fields missing from it are at their start
    };
    // The German text has no year, so it reads as 5 March 1970: 63 days of 86400 seconds are
    // 5443200, less the hour by which Berlin is ahead. That day was a Thursday, so the "Dienstag"
    // in the text doesn't decide the date. The Chinese text has no time and reads as midnight in
    // Shanghai, which is 16:00 UTC on 4 March.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "Asia/Shanghai", "2024-03-05 22:07:09", kMoment},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "GMT", "2024-03-05T14:07:09+0000", kMoment},
        {"EEEE d MMMM", "de_DE", "Europe/Berlin", "Dienstag 5 März", Date(5443200 - 3600)},  // year 1970
        {"EEE, dd MMM yyyy HH:mm:ss zzz", "en_US_POSIX", "GMT", "Tue, 05 Mar 2024 14:07:09 GMT", kMoment},
        {"yyyy年M月d日 EEEE", "zh_CN", "Asia/Shanghai", "2024年3月5日 星期二", Date(1709568000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A new formatter per row keeps one row's pattern, locale or zone from reaching the next.
        DateFormatter f;
        f.setDateFormat(c.pattern);
        f.setLocale(Locale(c.locale));
        f.setTimeZone(*TimeZone::withIdentifier(c.zone));
        EXPECT_EQ(f.string(kMoment), c.text);
        EXPECT_EQ(f.date(c.text), c.parsed);
    }
}

TEST(DateFormatterTests, StylesFollowTheLocale) {
    DateFormatter f;
    f.setTimeZone(*TimeZone::withIdentifier("Asia/Shanghai"));
    f.setLocale(Locale("zh_CN"));
    f.setDateStyle(DateFormatter::Style::longStyle);
    EXPECT_EQ(f.string(kMoment), "2024年3月5日");
    // The date style is not set again: changing the locale alone must change the text.
    f.setLocale(Locale("en_US"));
    EXPECT_EQ(f.string(kMoment), "March 5, 2024");
    f.setDateStyle(DateFormatter::Style::none);
    EXPECT_EQ(f.string(kMoment), "");  // nothing asked, nothing shown
    // The template only names the wanted fields; their order and punctuation come from the locale,
    // here month first with a comma.
    f.setLocalizedDateFormatFromTemplate("yMMMd");
    EXPECT_EQ(f.string(kMoment), "Mar 5, 2024");
}

TEST(DateFormatterTests, ParsingNeedsTheWholeText) {
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    f.setLocale(Locale("en_US_POSIX"));
    f.setTimeZone(TimeZone::gmt());
    // These cover empty text, text that stops short or runs on, words, and fields out of range,
    // which must not roll over into a later date.
    for (const char* bad : {"", "2024-03-05", "2024-03-05 14:07:09 trailing", "yesterday", "2024-13-45 99:99:99"})
        EXPECT_FALSE(f.date(bad)) << bad;
}

TEST(DateFormatterTests, ALongFractionIsRefusedNotParsed) {
    // ICU divides by a power of ten that has wrapped to zero once a fraction has 35 digits.
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ");
    f.setLocale(Locale("en_US_POSIX"));
    f.setTimeZone(TimeZone::gmt());
    ASSERT_TRUE(f.date("2024-03-05T14:07:09.250Z"));
    EXPECT_DOUBLE_EQ(f.date("2024-03-05T14:07:09.250Z")->timeIntervalSince1970(), 1709647629.25);
    const std::string forty(40, '1');
    // Forty Arabic-Indic ones, each two bytes in UTF-8. The limit has to see them as digits too,
    // not only ASCII 0 to 9.
    const std::string arabicIndic = [] {
        std::string digits;
        for (int i = 0; i < 40; ++i) digits += "\u0661";
        return digits;
    }();
    // The 35 nines sit exactly on the first length at which the division goes wrong. On failure
    // the printed size is in bytes, so the Arabic-Indic case shows 80.
    for (const std::string& fraction : {forty, std::string(35, '9'), arabicIndic})
        EXPECT_FALSE(f.date("2024-03-05T14:07:09." + fraction + "Z")) << fraction.size();
}

TEST(ISO8601DateFormatterTests, FormatsAndParses) {
    ISO8601DateFormatter iso;
    EXPECT_EQ(iso.string(kMoment), "2024-03-05T14:07:09Z");
    EXPECT_EQ(iso.date("2024-03-05T14:07:09Z"), kMoment);
    EXPECT_EQ(iso.date("2024-03-05T22:07:09+08:00"), kMoment);
    // An offset without a colon is read too: 09:37:09 plus 4 hours 30 is 14:07:09 UTC.
    EXPECT_EQ(iso.date("2024-03-05T09:37:09-0430"), kMoment);
    EXPECT_FALSE(iso.date("2024-03-05T14:07:09.250Z"));  // fractions only when asked for
    // A day the month doesn't have is refused, not carried into March. The leap day of 2024 below
    // shows that the check knows the year.
    EXPECT_FALSE(iso.date("2024-02-30T00:00:00Z"));
    EXPECT_FALSE(iso.date("2024-03-05"));
    EXPECT_FALSE(iso.date("2024-03-05T14:07:09"));
    EXPECT_FALSE(iso.date("2024-03-05T14:07:09Zjunk"));
    EXPECT_EQ(iso.date("2024-02-29T00:00:00Z"), Date(1709164800));

    iso.timeZone = *TimeZone::withIdentifier("Asia/Shanghai");
    EXPECT_EQ(iso.string(kMoment), "2024-03-05T22:07:09+08:00");

    ISO8601DateFormatter fractional;
    fractional.formatOptions = ISO8601DateFormatter::withInternetDateTime | ISO8601DateFormatter::withFractionalSeconds;
    EXPECT_EQ(fractional.string(kMoment + 0.25), "2024-03-05T14:07:09.250Z");
    // 0.9996 rounds to 1000 milliseconds, so it must carry into the seconds, 09 to 10, and not
    // print as ".1000" or ".000" on the old second.
    EXPECT_EQ(fractional.string(kMoment + 0.9996), "2024-03-05T14:07:10.000Z");
    EXPECT_EQ(fractional.date("2024-03-05T14:07:09.25Z"), kMoment + 0.25);
    // With the option set the fraction is required, not merely allowed.
    EXPECT_FALSE(fractional.date("2024-03-05T14:07:09Z"));
    // Before 1970 the split must round down: -0.5 is second -1 plus 500 milliseconds, not second 0
    // with a negative fraction.
    EXPECT_EQ(fractional.string(Date(-0.5)), "1969-12-31T23:59:59.500Z");

    ISO8601DateFormatter dateOnly;
    dateOnly.formatOptions = ISO8601DateFormatter::withFullDate;
    EXPECT_EQ(dateOnly.string(kMoment), "2024-03-05");
    // A date alone reads as midnight UTC, which is 50829 seconds (14:07:09) before kMoment.
    EXPECT_EQ(dateOnly.date("2024-03-05"), Date(1709596800));
}

} // namespace
