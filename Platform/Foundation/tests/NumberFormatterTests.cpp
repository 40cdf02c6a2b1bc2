/*
 * Checks the text made from numbers and byte counts, and the numbers read back from text, mostly
 * through tables of inputs and expected results. Each formatter gets its locale explicitly, so the
 * expected separators don't hang on a default. Settings are plain fields that take effect on the
 * next call, which lets some tests change one formatter between checks.
 */
#include "Platform/Foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(NumberFormatterTests, StylesAndLocales) {
    struct Case {
        NumberFormatter::Style style;
        const char* locale;
        double value;
        const char* text;
    };
    using S = NumberFormatter::Style;
    // Percent multiplies by 100 before rounding, so 0.256 becomes 25.6 and then 26%. The none
    // style drops both the fraction and the grouping.
    const Case cases[] = {
        {S::decimal, "en_US", 1234567.891, "1,234,567.891"},
        {S::decimal, "de_DE", 1234567.891, "1.234.567,891"},
        {S::none, "en_US", 1234.4, "1234"},
        {S::percent, "en_US", 0.256, "26%"},
        {S::spellOut, "en_US", 42, "forty-two"},
        {S::ordinal, "en_US", 2, "2nd"},
    };
    for (const auto& c : cases) {
        NumberFormatter f;
        f.numberStyle = c.style;
        f.locale = Locale(c.locale);
        EXPECT_EQ(f.string(c.value), c.text) << c.text;
    }
    NumberFormatter two;
    two.numberStyle = S::decimal;
    two.locale = Locale("en_US");
    two.minimumFractionDigits = 2;
    two.maximumFractionDigits = 2;
    // Pads on the left: 3.14159 is cut to two fraction digits, 3.14, and then filled to 03.14.
    two.minimumIntegerDigits = 2;
    EXPECT_EQ(two.string(3.14159), "03.14");
    two.usesGroupingSeparator = false;
    // The minimum of two fraction digits still holds for a whole number, hence the .00.
    EXPECT_EQ(two.string(int64_t(12345)), "12345.00");
}

TEST(NumberFormatterTests, ParsesWholeTextOnly) {
    NumberFormatter f;
    f.numberStyle = NumberFormatter::Style::decimal;
    f.locale = Locale("en_US");
    EXPECT_EQ(f.number("1,234.5"), 1234.5);
    EXPECT_EQ(f.number("-7"), -7.0);
    // A leading number is not enough: the result is empty, not 12. These checks test whether there
    // is a value, so a parsed 0 would count as one.
    EXPECT_FALSE(f.number("12abc"));
    EXPECT_FALSE(f.number(""));
    f.locale = Locale("de_DE");
    // In German the dot groups and the comma marks the fraction, the reverse of the English text
    // above.
    EXPECT_EQ(f.number("1.234,5"), 1234.5);
}

TEST(NumberFormatterTests, LenientReadingTakesWhatAPersonTypes) {
    NumberFormatter f;
    f.numberStyle = NumberFormatter::Style::decimal;
    f.locale = Locale("en_US");
    struct Case {
        const char* text;
        std::optional<double> strict, lenient;
    };
    // Only the first row differs between the modes: lenient reading forgives spaces around a
    // number, but not letters after it or a blank text.
    for (const auto& c : std::vector<Case>{{" 12 ", std::nullopt, 12.0},
                                           {"750", 750.0, 750.0},
                                           {"1234.5", 1234.5, 1234.5},
                                           {"-5", -5.0, -5.0},
                                           {"12abc", std::nullopt, std::nullopt},
                                           {"  ", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.text);
        // Set on every pass, since the formatter is shared and the previous row left it lenient.
        f.isLenient = false;
        EXPECT_EQ(f.number(c.text), c.strict);
        f.isLenient = true;
        EXPECT_EQ(f.number(c.text), c.lenient);
    }
}

TEST(ByteCountFormatterTests, FileSizesLikeThePlatform) {
    using C = ByteCountFormatter::CountStyle;
    struct Case {
        int64_t bytes;
        C style;
        const char* text;
    };
    // File sizes step by 1000, memory and binary by 1024, so 1023 stays in bytes under binary.
    // Kilobytes show no fraction, megabytes up to one digit and larger units up to two: 12345
    // gives 12 KB, 2250000000 gives 2.25 GB. A negative count picks its unit by size and keeps its
    // sign.
    const Case cases[] = {
        {0, C::file, "Zero KB"},
        {1, C::file, "1 byte"},
        {532, C::file, "532 bytes"},
        {1000, C::file, "1 KB"},
        {12345, C::file, "12 KB"},
        {999999, C::file, "1 MB"},      // rounds up into the next unit
        {1500000, C::file, "1.5 MB"},
        {1000000, C::file, "1 MB"},
        {2250000000, C::file, "2.25 GB"},
        {1234567890123, C::file, "1.23 TB"},
        {1048576, C::memory, "1 MB"},
        {1023, C::binary, "1,023 bytes"},
        {-2048, C::memory, "-2 KB"},
    };
    for (const auto& c : cases) {
        ByteCountFormatter f;
        f.countStyle = c.style;
        f.locale = Locale("en_US");
        EXPECT_EQ(f.string(c.bytes), c.text) << c.bytes;
    }
    ByteCountFormatter german;
    german.locale = Locale("de_DE");
    // Also shows that the default style steps by 1000: by 1024 this would be about 1.43 and read
    // 1,4.
    EXPECT_EQ(german.string(1500000), "1,5 MB");
}

TEST(ByteCountFormatterTests, PaddedFractionDigitsKeepTheirZeros) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Padding fills up to the digits a unit allows and never adds precision: 1.54 MB still rounds
    // to 1.5, while 2.5 GB becomes 2.50.
    const Case cases[] = {
        {0, "Zero KB"},
        {532, "532 bytes"},
        {2048, "2 KB"},            // kilobytes have no fraction digits to pad
        {1000000, "1.0 MB"},
        {1540000, "1.5 MB"},
        {2500000000, "2.50 GB"},
        {3000000000000, "3.00 TB"},
    };
    for (const auto& c : cases) {
        ByteCountFormatter f;
        f.zeroPadsFractionDigits = true;
        f.locale = Locale("en_US");
        EXPECT_EQ(f.string(c.bytes), c.text) << c.bytes;
    }
}

TEST(ByteCountFormatterTests, AllowedUnitsKeepTheTextWithinThem) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Kilobytes and megabytes only, decimal: a download speed.
    const Case cases[] = {
        {0, "Zero KB"},
        {250, "0 KB"},      // no bytes: under a kilobyte reads as whole kilobytes
        {600, "1 KB"},
        {250000, "250 KB"},
        {999999, "1 MB"},
        {2500000, "2.5 MB"},
        {7300000000, "7,300 MB"}, // no gigabytes
    };
    for (const auto& c : cases) {
        ByteCountFormatter f;
        f.countStyle = ByteCountFormatter::CountStyle::decimal;
        // Units combine as bit flags. A count beyond the largest allowed unit stays in it, so
        // 7300000000 is 7,300 MB, and one below the smallest is rounded there: 250 gives 0 KB, 600
        // gives 1 KB.
        f.allowedUnits = ByteCountFormatter::useKB | ByteCountFormatter::useMB;
        f.locale = Locale("en_US");
        EXPECT_EQ(f.string(c.bytes), c.text) << c.bytes;
    }
    ByteCountFormatter megabytes;
    megabytes.allowedUnits = ByteCountFormatter::useMB;
    megabytes.locale = Locale("en_US");
    // With megabytes alone, 0.26 rounds to 0.3 instead of falling back to 260 KB.
    EXPECT_EQ(megabytes.string(260000), "0.3 MB");
}

} // namespace
