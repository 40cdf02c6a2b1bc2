/*
 * Checks that character sets work on whole Unicode characters and not just ASCII. The first test
 * covers membership in the ready-made sets, then inversion, editing and union. The second hands
 * such sets to the free functions that trim and split UTF-8 strings, where the treatment of empty
 * pieces matters most.
 */
#include "Platform/Foundation/CharacterSet.h"

#include <gtest/gtest.h>

namespace {

TEST(CharacterSetTests, MembershipBeyondAscii) {
    const auto& alnum = CharacterSet::alphanumerics();
    EXPECT_TRUE(alnum.contains(U'a'));
    EXPECT_TRUE(alnum.contains(U'中'));
    EXPECT_TRUE(alnum.contains(U'é'));
    EXPECT_TRUE(alnum.contains(U'٣'));  // Arabic-Indic digit
    EXPECT_FALSE(alnum.contains(U'-'));
    EXPECT_FALSE(alnum.contains(U'，'));
    EXPECT_TRUE(alnum.inverted().contains(U'，'));
    EXPECT_FALSE(alnum.inverted().contains(U'中'));
    EXPECT_TRUE(CharacterSet::whitespaces().contains(U'\u3000'));  // ideographic space
    // A line break is not in whitespaces(); only whitespacesAndNewlines() has it, so the choice of
    // set decides whether trimming removes it.
    EXPECT_FALSE(CharacterSet::whitespaces().contains(U'\n'));
    EXPECT_TRUE(CharacterSet::whitespacesAndNewlines().contains(U'\n'));
    EXPECT_TRUE(CharacterSet::punctuationCharacters().contains(U'。'));
    EXPECT_FALSE(CharacterSet::decimalDigits().contains(U'x'));

    // Each call returns a set, so edits chain. Taking out "b" and adding "z" must leave the
    // non-ASCII member in place.
    auto custom = CharacterSet::characters("ab中").removing("b").inserting("z");
    EXPECT_TRUE(custom.contains(U'a'));
    EXPECT_FALSE(custom.contains(U'b'));
    EXPECT_TRUE(custom.contains(U'中'));
    EXPECT_TRUE(custom.contains(U'z'));
    EXPECT_FALSE(custom.contains(U'文'));
    auto both = CharacterSet::decimalDigits().unioning(CharacterSet::characters("文"));
    EXPECT_TRUE(both.contains(U'7'));
    EXPECT_TRUE(both.contains(U'文'));
    EXPECT_FALSE(both.contains(U'中'));
    // Although é is a letter, it is not allowed as it stands in a URL query and needs
    // percent-encoding.
    EXPECT_FALSE(CharacterSet::urlQueryAllowed().contains(U'é'));
}

TEST(CharacterSetTests, TrimAndSplit) {
    EXPECT_EQ(trimmingCharacters("\u3000 Movie Title \n", CharacterSet::whitespacesAndNewlines()), "Movie Title");
    // Text made up entirely of trimmed characters ends up empty.
    EXPECT_EQ(trimmingCharacters("   ", CharacterSet::whitespaces()), "");
    EXPECT_EQ(trimmingCharacters("--中--", CharacterSet::characters("-")), "中");
    EXPECT_EQ(trimmingCharacters("中文", CharacterSet::characters("中")), "文");
    // Every character of the set separates on its own, so the two dots in "c..d" have an empty
    // piece between them, and it is kept.
    EXPECT_EQ(componentsSeparatedBy("a.b-c..d", CharacterSet::characters(".-")),
              (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(componentsSeparatedBy("Show.S01E02.1080p", CharacterSet::alphanumerics().inverted()),
              (std::vector<std::string>{"Show", "S01E02", "1080p"}));
    // A string separator matches as a whole, and one at the very end leaves a last empty piece.
    EXPECT_EQ(componentsSeparatedBy("a, b, ", ", "), (std::vector<std::string>{"a", "b", ""}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(componentsSeparatedBy("", ","), std::vector<std::string>{""});
}

} // namespace
