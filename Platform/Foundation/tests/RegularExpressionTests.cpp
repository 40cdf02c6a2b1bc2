#include "Platform/Foundation/RegularExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RegularExpressionTests, GroupsAreByteRangesOfTheUtf8Text) {
    RegularExpression episode(R"(第(\d+)集|[Ss](\d{1,2})[Ee](\d{1,3}))");
    std::string text = "庆余年 第05集 and Show.S01E12";
    auto all = episode.matches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text(text), "第05集");
    EXPECT_EQ(all[0].text(text, 1), "05");
    EXPECT_FALSE(all[0].range(2).found());
    EXPECT_EQ(all[1].text(text, 2), "01");
    EXPECT_EQ(all[1].text(text, 3), "12");
    EXPECT_EQ(all[1].range().location, text.find("S01E12"));

    auto later = episode.firstMatch(text, all[0].range().end());
    ASSERT_TRUE(later);
    EXPECT_EQ(later->text(text), "S01E12");
    EXPECT_FALSE(episode.firstMatch("nothing here"));
    EXPECT_FALSE(episode.firstMatch(text, text.size() + 1));
}

TEST(RegularExpressionTests, OptionsAndInvalidPatterns) {
    EXPECT_TRUE(RegularExpression("season", RegularExpression::caseInsensitive).hasMatch("SEASON 2"));
    EXPECT_FALSE(RegularExpression("season").hasMatch("SEASON 2"));

    RegularExpression broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.error().empty());
    EXPECT_FALSE(broken.hasMatch("(unclosed"));
    EXPECT_TRUE(broken.matches("(unclosed").empty());
    EXPECT_FALSE(broken.replacingMatches("x", "y"));
}

TEST(RegularExpressionTests, ReplacingUsesTheTemplateAndKeepsTextOnFailure) {
    RegularExpression swap(R"((\w+)-(\w+))");
    EXPECT_EQ(swap.replacingMatches("ab-cd 中-文", "$2_$1"), "cd_ab 文_中");
    EXPECT_FALSE(swap.replacingMatches("ab-cd", "$9"));  // no such group
}

// A pattern that backtracks exponentially on a near miss ends at the time limit instead of
// holding the caller.
TEST(RegularExpressionTests, RunawayMatchEndsAtTheTimeLimit) {
    RegularExpression runaway("^(a+)+$", 0, 5);
    std::string text(40, 'a');
    text += 'b';
    bool timedOut = false;
    EXPECT_FALSE(runaway.firstMatch(text, 0, &timedOut));
    EXPECT_TRUE(timedOut);
    timedOut = false;
    EXPECT_TRUE(runaway.matches(text, SIZE_MAX, &timedOut).empty());
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(runaway.replacingMatches(text, "x"));
    EXPECT_TRUE(runaway.firstMatch("aaaa", 0, &timedOut));
    EXPECT_FALSE(timedOut);
}

// One compiled expression, many threads each with matchers of their own.
TEST(RegularExpressionTests, OneExpressionSharedByThreads) {
    const RegularExpression year(R"(\b(19|20)\d{2}\b)");
    std::vector<std::thread> threads;
    std::vector<int> counts(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                std::string text = "Movie " + std::to_string(1950 + (i + t) % 70) + " 1080p 2160p";
                counts[t] += int(year.matches(text).size());
            }
        });
    for (auto& thread : threads) thread.join();
    for (int count : counts) EXPECT_EQ(count, 300);
}

} // namespace
