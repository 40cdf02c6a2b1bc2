// The stored text of the subtitle colours: written capped and in the shortest form, read back
// only when every piece is a number and there are three or four of them.

#include "Corvane_iOS/App/Foundation/ColorComponents.h"

#include <gtest/gtest.h>

TEST(ColorText, WritesEachComponentCappedAndShortest) {
    EXPECT_EQ(componentString(UIColor::white()), "1.0/1.0/1.0/1.0");
    EXPECT_EQ(componentString(UIColor(0.25, 0.1, 0, 0.5)), "0.25/0.1/0.0/0.5");
    EXPECT_EQ(componentString(UIColor(1.2, 1, 1, 3)), "1.0/1.0/1.0/1.0") << "extended values are capped at 1";
}

TEST(ColorText, ReadsThreeOrFourNumbersOnly) {
    struct Case {
        std::string text;
        std::optional<UIColor> color;
    };
    for (const auto& c : std::vector<Case>{{"1.0/0.5/0.0/0.25", UIColor(1, 0.5, 0, 0.25)},
                                           {"0.2/0.4/0.6", UIColor(0.2, 0.4, 0.6, 1)},
                                           {"1/0/0/1", UIColor(1, 0, 0, 1)},
                                           {"1.0/1.0", std::nullopt},
                                           {"1.0/1.0/1.0/1.0/1.0", std::nullopt},
                                           {"1.0//1.0/1.0", std::nullopt},
                                           {"red", std::nullopt},
                                           {"", std::nullopt},
                                           {"1.0/0.5x/0.0", std::nullopt},
                                           {"nan/0/0", std::nullopt}}) {
        auto read = colorWithComponentString(c.text);
        ASSERT_EQ(read.has_value(), c.color.has_value()) << c.text;
        if (read) EXPECT_EQ(read->description(), c.color->description()) << c.text;
    }
    // What is written reads back the same.
    UIColor odd(0.1 + 0.2, 1.0 / 3, 0.7, 0.05);
    EXPECT_EQ(colorWithComponentString(componentString(odd))->description(), odd.description());
}
