/*
 * Pins down the exact texts the app shows for numbers, sizes, resolutions, dates and durations,
 * and the values it reads back from typed text. Most number tests walk a table of inputs and
 * expected texts, with rows placed at rounding ties and unit limits. Locale and time zone are
 * process-wide settings, so whatever a test overrides has to be cleared again; the date tests
 * leave that to their fixture, which pins New York and US English around each test.
 */
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <limits>

namespace {

// Rates keep one or two decimals, seconds exactly one with a sign. Exact ties go to the even
// digit: 1.25 gives "+1.2s" and 0.75 gives "+0.8s". Delays up to 0.01 either way read "0s", while
// 0.011 is past that limit and keeps its sign as "+0.0s".
TEST(NumberTexts, SpeedsAndDelays) {
    struct Case {
        double value;
        const char* rate;
        const char* seconds;
    } cases[] = {
        {1.0, "1.0x", "+1.0s"},    {1.5, "1.5x", "+1.5s"},      {1.25, "1.25x", "+1.2s"},
        {2, "2.0x", "+2.0s"},      {0.75, "0.75x", "+0.8s"},    {0.005, "0.01x", "0s"},
        {-0.01, "-0.01x", "0s"},   {0.05, "0.05x", "+0.1s"},    {-1.5, "-1.5x", "-1.5s"},
        {0.011, "0.01x", "+0.0s"}, {-0.011, "-0.01x", "-0.0s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playbackRateString(c.value), c.rate) << c.value;
        EXPECT_EQ(signedSecondsString(c.value), c.seconds) << c.value;
    }
}

TEST(NumberTexts, TypedSpeedsAndSecondsReadBack) {
    struct Case {
        const char* text;
        std::optional<double> rate;
        std::optional<double> seconds;
    } cases[] = {
        {"1.25x", 1.25, std::nullopt},
        {"1.25X", 1.25, std::nullopt},
        {"1.25", 1.25, 1.2},
        {"1.257", 1.26, 1.3},
        {"x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 1.25x", std::nullopt, std::nullopt},
        {"1.25 x", std::nullopt, std::nullopt},
        {"1.2.5x", std::nullopt, std::nullopt},
        {"+0.5s", std::nullopt, 0.5},
        {"-3", -3.0, -3.0},
        {"2S", std::nullopt, 2.0},
        {"1e1x", 10.0, std::nullopt},
        {"0.5xx", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playbackRateValue(c.text), c.rate) << '"' << c.text << '"';
        EXPECT_EQ(secondsValue(c.text), c.seconds) << '"' << c.text << '"';
    }
}

TEST(NumberTexts, FormsDoNotFollowTheUserLocale) {
    // A comma-decimal locale must not leak into texts that fields read back.
    Locale::setCurrent(Locale("de_DE"));
    EXPECT_EQ(playbackRateString(1.5), "1.5x");
    // 2.25 is exact in binary, so this is a true tie and goes to the even digit, 2.2.
    EXPECT_EQ(oneDecimalString(2.25), "2.2");
    EXPECT_EQ(byteCountString(2500000000), "2.5GB");
    EXPECT_EQ(secondsValue("0.5s"), 0.5);
    Locale::setCurrent(std::nullopt);
}

// Small shares keep decimals so that they don't all read as zero: 0.0005 is "0.05%" and 0.005 is
// "0.5%". Larger ones are whole numbers, so 0.999 already shows "100%". Zero and negative
// fractions get two decimals.
TEST(NumberTexts, Percentages) {
    struct Case {
        double fraction;
        const char* text;
    } cases[] = {
        {0.0005, "0.05%"}, {0.005, "0.5%"}, {0.5, "50%"},      {1, "100%"},  {0.999, "100%"},
        {0.0125, "1%"},    {0.015, "2%"},   {-0.5, "-50.00%"}, {0, "0.00%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentString(c.fraction), c.text) << c.fraction;
    // A progress divided by a zero length must not bring the screen down.
    EXPECT_EQ(percentString(std::numeric_limits<double>::quiet_NaN()), "nan%");
    EXPECT_EQ(percentString(std::numeric_limits<double>::infinity()), "inf%");
    // The percentage is 1e30, far outside the 64-bit integer range, so the text can't be made by
    // way of such an integer. The digits are those of the double nearest to 1e30.
    EXPECT_EQ(percentString(1e28), "1000000000000000019884624838656%");
}

// At most three decimals, with trailing zeros dropped and no exponent even at 1e15. A value that
// rounds to zero loses its minus sign here, unlike in oneDecimalString, where -0.04 gives "-0.0".
TEST(NumberTexts, CompactDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {48.0, "48"},       {44.1, "44.1"}, {22.05, "22.05"}, {0.0005, "0.001"}, {-0.0005, "-0.001"},
        {1.23449, "1.234"}, {96, "96"},     {0.0004, "0"},    {-0.0004, "0"},    {1e15, "1000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactDecimalString(c.value), c.text) << c.value;
    EXPECT_EQ(oneDecimalString(0.25), "0.2");
    EXPECT_EQ(oneDecimalString(-0.04), "-0.0");
}

// Units step by 1000 and are chosen before rounding, so 999999 stays in KB and reads "1000.0KB".
// KB and MB always show one decimal; from GB on there are up to two, with trailing zeros dropped,
// as in "2.5GB" and "1GB". Negative counts stay in plain bytes.
TEST(NumberTexts, ByteCounts) {
    struct Case {
        int64_t count;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {-5000, "-5000 B"},
        {1000, "1.0KB"},
        {1500, "1.5KB"},
        {999999, "1000.0KB"},
        {1000000, "1.0MB"},
        {1500000, "1.5MB"},
        {999999999, "1000.0MB"},
        {1000000000, "1GB"},
        {2500000000, "2.5GB"},
        {2345678901, "2.35GB"},
        {999999999999, "1000GB"},
        {1000000000000, "1TB"},
        {1000000000000000, "1PB"},
        {999999999999999999, "1000PB"},
        {1000000000000000000, "1EB"},
        {std::numeric_limits<int64_t>::max(), "9.22EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(byteCountString(c.count), c.text) << c.count;
}

// The smaller side is rounded up to the next step: 721 is already "1080p", and 3840x1600 is "4K"
// because 1600 exceeds the 1440 of "2K". Portrait and landscape therefore agree, and a zero or
// negative side gives no label.
TEST(NumberTexts, ResolutionLabelsBySmallerSide) {
    struct Case {
        double width, height;
        std::optional<std::string> label;
    } cases[] = {
        {1920, 1080, "1080p"},       {2560, 1440, "2K"}, {3840, 1600, "4K"}, {0, 1080, std::nullopt},
        {-1920, 1080, std::nullopt}, {320, 240, "240p"}, {640, 360, "360p"}, {1080, 1920, "1080p"},
        {1280, 721, "1080p"},        {3840, 2160, "4K"}, {7680, 4320, "8K"}, {854, 480, "480p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoResolutionLabel(c.width, c.height), c.label) << c.width << "x" << c.height;
}

class DateTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimeZone::setCurrent(TimeZone::withIdentifier("America/New_York"));
        Locale::setCurrent(Locale("en_US"));
    }
    // Runs even when a fatal assertion ends the test body early, so the overrides don't reach
    // other tests.
    void TearDown() override {
        TimeZone::setCurrent(std::nullopt);
        Locale::setCurrent(std::nullopt);
    }
    // 2024-03-05 00:30:00 UTC: still March 4th in New York.
    static constexpr Date justAfterMidnightUTC{1709598600};
};

TEST_F(DateTextsTest, DaysFollowTheDeviceTimeZone) {
    EXPECT_EQ(yearMonthDayString(justAfterMidnightUTC), "2024-03-04");
    // TMDB's days are UTC midnights: they keep their day west of UTC.
    EXPECT_EQ(isoDateToYearMonthDay("2024-03-05T00:00:00.000Z"), "2024-03-05");
    EXPECT_EQ(isoDateToYearMonthDay("2024-03-05T00:30:00.000+0000"), "2024-03-05");
    // The day is taken in UTC, not in the offset written in the text: 23:30 at -0500 is 04:30 UTC
    // on the 5th.
    EXPECT_EQ(isoDateToYearMonthDay("2024-03-04T23:30:00.000-0500"), "2024-03-05");
    // The Buddhist calendar would count this year as 2567; the result must stay Gregorian.
    Locale::setCurrent(Locale("th_TH@calendar=buddhist"));
    EXPECT_EQ(isoDateToYearMonthDay("2024-03-05T00:00:00.000Z"), "2024-03-05");
    Locale::setCurrent(Locale("en_US"));
    // Milliseconds and a zone are both required, and nothing may follow them. Impossible dates are
    // refused rather than rolled over, so February 30 does not turn into March 1.
    for (const char* bad : {"2024-03-05", "2024-03-05T00:30:00Z", "yesterday", "", "2024-02-30T00:00:00.000Z",
                            "2023-02-29T00:00:00.000Z", "2024-13-01T00:00:00.000Z", "2024-03-05T24:30:00.000Z",
                            "0000-00-00T00:00:00.000Z", "2024-03-05T00:00:00.000Z trailing"})
        EXPECT_EQ(isoDateToYearMonthDay(bad), std::nullopt) << bad;
    EXPECT_EQ(isoDateToYearMonthDay("2024-02-29T00:00:00.000Z"), "2024-02-29") << "a leap day";
    // 01:00 at +0530 is 19:30 UTC on the previous day.
    EXPECT_EQ(isoDateToYearMonthDay("2024-03-05T01:00:00.000+0530"), "2024-03-04");
    // Read on many threads at once, each reading its own dates, the days stay as above.
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&wrong, t] {
            // Each thread has its own day, from 2024-03-01 to 2024-03-04, so a result leaking from
            // one thread to another shows up as a mismatch.
            const std::string day = "2024-03-0" + std::to_string(t + 1);
            for (int i = 0; i < 200; ++i)
                if (isoDateToYearMonthDay(day + "T00:00:00.000Z") != day ||
                    isoDateToYearMonthDay("2024-02-30T00:00:00.000Z"))
                    ++wrong;
        });
    // Joining first makes the count final, and keeps the threads from outliving the counter they
    // refer to.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);

    auto day = yearMonthDayDate("2024-03-04");
    // Stops the test here if nothing was parsed, because the next line dereferences the value.
    ASSERT_TRUE(day);
    EXPECT_EQ(day->timeIntervalSince1970(), 1709528400) << "local midnight, 05:00 UTC";
    EXPECT_EQ(yearMonthDayDate("2024-3-4x"), std::nullopt);
    EXPECT_EQ(yearMonthDayDate("4 March 2024"), std::nullopt);
}

TEST_F(DateTextsTest, YearsAreGregorianWithWesternDigits) {
    // New Year's Eve in New York is already the next year in UTC.
    Date newYearsEve(1704069000); // 2024-01-01 00:30 UTC
    EXPECT_EQ(yearString(newYearsEve), "2023");
    EXPECT_EQ(year(newYearsEve), 2023);
    // This locale may write numbers in Arabic-Indic digits; the year must not follow it.
    Locale::setCurrent(Locale("ar_EG"));
    EXPECT_EQ(yearString(justAfterMidnightUTC), "2024");
    EXPECT_EQ(year(justAfterMidnightUTC), 2024);
}

// New York is five hours behind UTC on these dates, so 19:00 becomes 14:00 and 00:30 becomes 19:30
// on the day before. US English normally uses a 12-hour clock, so the 24-hour form has to be
// forced. The separator is inserted as given, even a newline.
TEST_F(DateTextsTest, DateAndTimeUsesMediumDateAnd24HourTime) {
    EXPECT_EQ(dateAndTimeString(Date(1709665200), " · "), "Mar 5, 2024 · 14:00"); // 19:00 UTC
    EXPECT_EQ(dateAndTimeString(justAfterMidnightUTC, "\n"), "Mar 4, 2024\n19:30");
}

// Seconds are cut off, not rounded: 90 gives "1m", and 3725, which is 1 h 2 min 5 s, gives "1h
// 2m". Negative and infinite lengths have no text.
TEST_F(DateTextsTest, DurationsDropSecondsFromAMinuteOn) {
    using Style = DateComponentsFormatter::UnitsStyle;
    EXPECT_EQ(durationString(59, Style::positional), "59");
    EXPECT_EQ(durationString(59, Style::abbreviated), "59s");
    EXPECT_EQ(durationString(90, Style::abbreviated), "1m");
    EXPECT_EQ(durationString(3725, Style::abbreviated), "1h 2m");
    EXPECT_EQ(durationString(3725, Style::full), "1 hour, 2 minutes");
    EXPECT_EQ(durationString(-1, Style::abbreviated), std::nullopt);
    EXPECT_EQ(durationString(std::numeric_limits<double>::infinity(), Style::full), std::nullopt);
}

} // namespace
