#include "KZPlayerCore/Core/CurrentLanguage.h"
#include "KZPlayerCore/Core/Geometry.h"
#include "KZPlayerCore/Core/TimeType.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

TEST(TimeText, StylesIncludingLongHours) {
    struct Row {
        int64_t seconds;
        const char *min, *hour, *minOrHour, *millisecond;
    };
    const Row rows[] = {
        {0, "00:00", "0:00:00", "00:00", "00:00.00"},
        {59, "00:59", "0:00:59", "00:59", "00:59.00"},
        {3599, "59:59", "0:59:59", "59:59", "59:59.00"},
        {3600, "60:00", "1:00:00", "1:00:00", "1:00:00.00"},
        {3725, "62:05", "1:02:05", "1:02:05", "1:02:05.00"},
        // 60 hours are 60 hours, not zero.
        {216000, "3600:00", "60:00:00", "60:00:00", "60:00:00.00"},
        {216000 + 61, "3601:01", "60:01:01", "60:01:01", "60:01:01.00"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(toString(r.seconds, TimeType::min), r.min);
        EXPECT_EQ(toString(r.seconds, TimeType::hour), r.hour);
        EXPECT_EQ(toString(r.seconds, TimeType::minOrHour), r.minOrHour);
        EXPECT_EQ(toString(r.seconds, TimeType::millisecond), r.millisecond);
    }
}

TEST(Geometry, ConvertFitsAndCentresTheSourceArea) {
    EXPECT_EQ(convert({1920, 1080}, CGRect(0, 0, 1920, 1080), {960, 960}), CGRect(0, 210, 960, 540));
    EXPECT_EQ(convert({1000, 1000}, CGRect(100, 100, 10, 20), {500, 1000}), CGRect(50, 300, 5, 10));
    CGRect r(1, 2, 3, 4);
    EXPECT_EQ(convert({0, 1080}, r, {960, 960}), r);
    EXPECT_EQ(convert({1920, 1080}, r, {960, 0}), r);
    EXPECT_EQ(CGSizeUnity, (CGSize{1, 1}));
}

TEST(Geometry, AspectFitSize) {
    struct Row {
        CGSize container, ratio, expected;
    };
    const Row rows[] = {
        {{1000, 1000}, {1920, 1080}, {1000, 562}},
        {{1000, 100}, {1920, 1080}, {177, 100}},
        {{1000, 0}, {1920, 1080}, {0, 0}},
        {{640, 480}, {0, 1080}, {640, 480}},
        {{640, 480}, {1920, 0}, {640, 480}},
    };
    for (const auto& r : rows) EXPECT_EQ(aspectFitSize(r.container, r.ratio), r.expected);
}

TEST(Geometry, BoundingRectReadsNegativeSizesInStandardForm) {
    EXPECT_EQ(boundingRect({}), CGRect::zero());
    EXPECT_EQ(boundingRect({CGRect(0, 0, 10, 10), CGRect(5, 5, 10, 10)}), CGRect(0, 0, 15, 15));
    EXPECT_EQ(boundingRect({CGRect(10, 10, -5, -5), CGRect(20, 0, 1, 1)}), CGRect(5, 0, 16, 10));
}

TEST(Geometry, FitRectNeverEnlargesAndSitsOnTheBottom) {
    EXPECT_EQ(fitRect({100, 50}, {400, 400}), CGRect(150, 350, 100, 50));
    EXPECT_EQ(fitRect({800, 400}, {400, 400}), CGRect(0, 200, 400, 200));
}

TEST(CurrentLanguage, NamesTheLocaleInItself) {
    Locale::setCurrent(Locale("en_US"));
    EXPECT_EQ(currentLanguage(), "English");
    EXPECT_EQ(currentLanguageRegion(), "United States");
    Locale::setCurrent(Locale("de"));
    EXPECT_EQ(currentLanguage(), "Deutsch");
    EXPECT_FALSE(currentLanguageRegion());
    Locale::setCurrent(std::nullopt);
}
