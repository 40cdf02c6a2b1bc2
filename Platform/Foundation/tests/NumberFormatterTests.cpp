#include "Platform/Foundation/NumberFormatter.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFormatterTests, StylesAndLocales) {
    struct Case {
        NumberFormatter::Style style;
        const char* locale;
        double value;
        const char* text;
    };
    using S = NumberFormatter::Style;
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
    two.minimumIntegerDigits = 2;
    EXPECT_EQ(two.string(3.14159), "03.14");
    two.usesGroupingSeparator = false;
    EXPECT_EQ(two.string(int64_t(12345)), "12345.00");
}

TEST(NumberFormatterTests, ParsesWholeTextOnly) {
    NumberFormatter f;
    f.numberStyle = NumberFormatter::Style::decimal;
    f.locale = Locale("en_US");
    EXPECT_EQ(f.number("1,234.5"), 1234.5);
    EXPECT_EQ(f.number("-7"), -7.0);
    EXPECT_FALSE(f.number("12abc"));
    EXPECT_FALSE(f.number(""));
    f.locale = Locale("de_DE");
    EXPECT_EQ(f.number("1.234,5"), 1234.5);
}

TEST(ByteCountFormatterTests, FileSizesLikeThePlatform) {
    using C = ByteCountFormatter::CountStyle;
    struct Case {
        int64_t bytes;
        C style;
        const char* text;
    };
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
    EXPECT_EQ(german.string(1500000), "1,5 MB");
}

} // namespace
