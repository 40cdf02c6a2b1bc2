/*
 * Pins the naming rules, mostly through a table of rules, items and expected names, with separate
 * tests for splitting, widths, preview, input filtering, name checks and mode changes. Small
 * builders set a rule's fields directly, and one loop passes each case's items to newFileName with
 * their position as the index, so the order of items within a case decides their numbers. The
 * regular expression cases run the real engine, including its time limit. No test changes state
 * that another one reads.
 */
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Mode = BatchRenameModeType;
using Position = BatchRenameNamePositionType;

// One rule applied to a whole batch. `items` and `expected` run in parallel, and an item's place
// in the list is the index it is numbered by.
struct Case {
    const char* what;
    BatchRenameRule rule;
    std::vector<std::pair<std::string, bool>> items;  // name, is a folder
    std::vector<std::string> expected;
};

// Leaves the mode alone because a fresh rule already starts in the add mode.
BatchRenameRule add(std::string text, Position position) {
    BatchRenameRule r;
    r.addText = std::move(text);
    r.namePositionType = position;
    return r;
}

BatchRenameRule replace(std::string query, std::string with) {
    BatchRenameRule r;
    // The mode is assigned directly rather than through changeMode, which would also reset texts
    // and position.
    r.renameModeType = Mode::alernate;
    r.queryText = std::move(query);
    r.replaceText = std::move(with);
    return r;
}

// Start and width stay texts, as the user types them, so cases can pass empty, oversized or
// zero-led input.
BatchRenameRule numbering(std::string custom, Position position, std::string start, std::string length) {
    BatchRenameRule r;
    r.renameModeType = Mode::formatting;
    r.namePositionType = position;
    r.customFormatText = std::move(custom);
    r.startIndexText = std::move(start);
    r.fixedLengthText = std::move(length);
    return r;
}

// `tmpl` goes into the same field that literal replacement uses; only here does "$1" stand for a
// group.
BatchRenameRule regex(std::string pattern, std::string tmpl) {
    BatchRenameRule r;
    r.renameModeType = Mode::regularExpression;
    r.regexText = std::move(pattern);
    r.replaceText = std::move(tmpl);
    return r;
}

const std::vector<Case>& cases() {
    // Built once, on the first call, so the returned reference stays valid. Two cases need care
    // when edited. The 40 letters followed by "b" can never match "^(a+)+$", yet the ways to split
    // them double with each letter, so only the time limit ends the search. The name with the
    // clapper emoji holds a character of four UTF-8 bytes but two UTF-16 units, so a length
    // counted in the wrong unit would put "$" in the wrong place.
    static const std::vector<Case> all = {
        {"add before keeps the extension and suits folders", add("[HD] ", Position::before),
         {{"Movie.mkv", false}, {"Extras", true}}, {"[HD] Movie.mkv", "[HD] Extras"}},
        {"add after goes before the last extension", add("_v2", Position::after),
         {{"Movie.mkv", false}, {"archive.tar.gz", false}, {"README", false}, {".profile", false}, {"Season 1", true}},
         {"Movie_v2.mkv", "archive.tar_v2.gz", "README_v2.", ".profile_v2.", "Season 1_v2"}},
        {"add after on a folder with a dot keeps its whole name", add("_x", Position::after),
         {{"Season.01", true}, {"ends.", false}}, {"Season.01_x", "ends._x."}},
        {"replace is literal, case-sensitive and reaches the extension", replace("720p", "1080p"),
         {{"Show.720p.720p.mkv", false}, {"Movie.HD.mkv", false}}, {"Show.1080p.1080p.mkv", "Movie.HD.mkv"}},
        {"replace changes the extension too", replace("mkv", "mp4"), {{"a.mkv", false}}, {"a.mp4"}},
        {"replace occurrences do not overlap", replace("aa", "b"), {{"aaa.txt", false}}, {"ba.txt"}},
        {"empty query changes nothing", replace("", "x"), {{"a.mkv", false}}, {"a.mkv"}},
        {"empty replacement deletes", replace(".720p", ""), {{"Show.720p.mkv", false}}, {"Show.mkv"}},
        {"numbering after", numbering("Episode ", Position::after, "1", "2"),
         {{"a.mkv", false}, {"b.mkv", false}, {"c.srt", false}}, {"Episode 01.mkv", "Episode 02.mkv", "Episode 03.srt"}},
        {"numbering before", numbering("Episode ", Position::before, "1", "2"),
         {{"a.mkv", false}, {"b.mkv", false}, {"c.srt", false}}, {"01Episode .mkv", "02Episode .mkv", "03Episode .srt"}},
        {"numbering start 9 width 3", numbering("E", Position::after, "9", "3"), {{"a.mkv", false}, {"b.mkv", false}},
         {"E009.mkv", "E010.mkv"}},
        {"numbering empty start counts from 0", numbering("E", Position::after, "", "2"), {{"a.mkv", false}}, {"E00.mkv"}},
        {"numbering empty width has no padding", numbering("E", Position::after, "1", ""),
         {{"a.mkv", false}, {"b.mkv", false}}, {"E1.mkv", "E2.mkv"}},
        {"numbering wider than the width is printed in full", numbering("E", Position::after, "100", "2"),
         {{"a.mkv", false}}, {"E100.mkv"}},
        {"numbering a name without extension gains a final dot", numbering("Part", Position::after, "1", "2"),
         {{"notes", false}}, {"Part01."}},
        {"numbering width with leading zeros reads as its value", numbering("E", Position::after, "1", "003"),
         {{"a.mkv", false}}, {"E001.mkv"}},
        {"numbering start beyond 64 bits counts from 0", numbering("E", Position::after, "99999999999999999999", "1"),
         {{"a.mkv", false}, {"b.mkv", false}}, {"E0.mkv", "E1.mkv"}},
        {"numbering past the largest 64-bit start does not wrap",
         numbering("E", Position::after, "9223372036854775807", "1"), {{"a.mkv", false}, {"b.mkv", false}},
         {"E9223372036854775807.mkv", "E9223372036854775808.mkv"}},
        {"regex groups, case-insensitive, extension untouched", regex("s(\\d+)e(\\d+)", "Season $1 Episode $2"),
         {{"Show.S01E02.1080p.mkv", false}}, {"Show.Season 01 Episode 02.1080p.mkv"}},
        {"regex that does not compile leaves the name", regex("(", "x"), {{"Show.S01.mkv", false}, {"a", false}},
         {"Show.S01.mkv", "a."}},
        {"regex that runs away on a near miss stops at its time limit and leaves the name",
         regex("^(a+)+$", "x"), {{std::string(40, 'a') + "b.mkv", false}}, {std::string(40, 'a') + "b.mkv"}},
        {"regex backslash makes the dollar literal", regex("price", "\\$5"), {{"price.txt", false}}, {"$5.txt"}},
        {"regex never searches the extension", regex("mkv", "mp4"), {{"mkv.mkv", false}}, {"mp4.mkv"}},
        {"regex reaches the end of a base with astral characters", regex("b$", "B"),
         {{"\xF0\x9F\x8E\xAC a\xCC\x81 b.mkv", false}}, {"\xF0\x9F\x8E\xAC a\xCC\x81 B.mkv"}},
    };
    return all;
}

TEST(BatchRenameRule, NewNamesFollowTheRule) {
    for (const auto& c : cases()) {
        // Stops the test at a case with lists of unequal length, since the loop below would
        // otherwise read past the end of `expected`.
        ASSERT_EQ(c.items.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(c.rule.newFileName(c.items[i].first, c.items[i].second, i), c.expected[i]) << c.what << " #" << i;
    }
}

// Covers both sides of each boundary: no dot, only a leading dot, a final dot, several dots and
// the empty name. In ".." the last dot is also the final character, so the name stays whole.
TEST(BatchRenameRule, TheNameSplitFollowsPathExtensionRules) {
    struct Split {
        const char* name;
        const char* base;
        const char* extension;
    };
    for (auto s : {Split{"Movie.mkv", "Movie", "mkv"}, Split{"archive.tar.gz", "archive.tar", "gz"},
                   Split{".profile", ".profile", ""}, Split{"README", "README", ""}, Split{"ends.", "ends.", ""},
                   Split{"..", "..", ""}, Split{"", "", ""}}) {
        auto parts = BatchRename::splitName(s.name);
        EXPECT_EQ(parts.base, s.base) << s.name;
        EXPECT_EQ(parts.extension, s.extension) << s.name;
    }
}

TEST(BatchRenameRule, NumberWidthIsCappedAtWhatAFileNameHolds) {
    // The width text has 32 digits, more than 64 bits can hold, so this also shows that reading it
    // does not overflow on the way to the cap.
    auto rule = numbering("E", Position::after, "1", "99999999999999999999999999999999");
    EXPECT_EQ(rule.numberWidth(), BatchRename::maxFixedLength);
    std::string name = rule.newFileName("a.mkv", false, 0);
    // One byte for "E", 255 for the padded number and four for ".mkv".
    EXPECT_EQ(name.size(), 1 + 255 + 4u);
    // The tail shows that the padding stands before the number: the last digits are still "01".
    EXPECT_EQ(name.substr(name.size() - 6), "01.mkv");
    // Only digits make a width: other text can never become a format of its own.
    rule.fixedLengthText = "s%n";
    // "s%n" has no leading digit, so the width is 0 and the number 1 prints without padding.
    EXPECT_EQ(rule.newFileName("a.mkv", false, 0), "E1.mkv");
}

TEST(BatchRenameRule, PreviewShowsTheNewNameButNotForNumberingWithoutText) {
    auto rule = numbering("", Position::after, "1", "2");
    // The two calls differ on purpose: without custom text the preview keeps the old name, while
    // newFileName still numbers the item.
    EXPECT_EQ(rule.previewText("a.mkv", false, 0), "a.mkv");
    EXPECT_EQ(rule.newFileName("a.mkv", false, 0), "01.mkv");
    rule.customFormatText = "Ep";
    EXPECT_EQ(rule.previewText("a.mkv", false, 2), rule.newFileName("a.mkv", false, 2));
    // Index 2 on top of the default-like start of 1 gives 3, padded to "03".
    EXPECT_EQ(rule.previewText("a.mkv", false, 2), "Ep03.mkv");
}

TEST(BatchRenameRule, InputFilterTakesOnlyDigitsInTheNumberRows) {
    using T = BatchRenameTextType;
    struct Edit {
        T type;
        const char* inserted;
        bool accepted;
    };
    // The number rows refuse a space and a minus sign as well as letters, and take an empty
    // insertion, which is a deletion. Text rows take even "/" and an unfinished pattern, as those
    // are dealt with later, by the name check and by the regular expression fallback.
    for (auto e : {Edit{T::startIndex, "1", true}, Edit{T::startIndex, "a", false}, Edit{T::fixedLength, "12", true},
                   Edit{T::fixedLength, " 3", false}, Edit{T::fixedLength, "", true}, Edit{T::startIndex, "-1", false},
                   Edit{T::addText, "a/b ", true}, Edit{T::regularExpression, "(", true}, Edit{T::query, "x", true}})
        EXPECT_EQ(BatchRename::acceptsInput(e.type, e.inserted), e.accepted) << static_cast<int>(e.type) << " " << e.inserted;
}

// Checks the first and last raw values and their outer neighbours, so a change to the enum without
// a change to the bounds shows up here.
TEST(BatchRenameRule, TextTypesExistOnlyForTheirRawValues) {
    EXPECT_EQ(BatchRename::textType(0), BatchRenameTextType::addText);
    EXPECT_EQ(BatchRename::textType(6), BatchRenameTextType::regularExpression);
    EXPECT_FALSE(BatchRename::textType(7));
    EXPECT_FALSE(BatchRename::textType(-1));
    EXPECT_EQ(BatchRename::placeholder(BatchRenameTextType::startIndex), "0");
    EXPECT_EQ(BatchRename::placeholder(BatchRenameTextType::fixedLength), "2");
}

TEST(BatchRenameRule, HiddenAndUnsafeNames) {
    // The dot comes from the added text, not from the old name: "_backup.mkv" becomes
    // "._backup.mkv", so the hidden test has to run on the new name.
    EXPECT_TRUE(BatchRename::isHiddenName(add(".", Position::before).newFileName("_backup.mkv", false, 0)));
    EXPECT_FALSE(BatchRename::isHiddenName("a.mkv"));
    for (const char* bad : {"", ".", "..", "a/b.mkv", "/", "../up"})
        EXPECT_FALSE(BatchRename::isAcceptableFileName(bad)) << bad;
    // The explicit length of 3 keeps the NUL and the "b"; built from the literal alone, the string
    // would end at "a" and be acceptable.
    EXPECT_FALSE(BatchRename::isAcceptableFileName(std::string("a\0b", 3)));
    // Only the exact names "." and ".." are refused, so three dots, a leading dot or two dots
    // inside a name all pass.
    for (const char* good : {"a.mkv", "...", ".hidden", "a..b", "名前.mkv"})
        EXPECT_TRUE(BatchRename::isAcceptableFileName(good)) << good;
}

TEST(BatchRenameRule, CanonicallyEquivalentNamesClash) {
    // The first name holds "é" as one character, the second as "e" plus a combining accent. The
    // bytes differ, but both normalize to the same text.
    EXPECT_TRUE(BatchRename::sameName("Caf\xC3\xA9.mkv", "Cafe\xCC\x81.mkv"));
    EXPECT_FALSE(BatchRename::sameName("a.mkv", "A.mkv"));
}

TEST(BatchRenameRule, ModeChangeClearsTheTextsAndSetsThePosition) {
    // Every field starts away from its default, so a text that changeMode forgot to reset would be
    // noticed.
    BatchRenameRule rule = add("x", Position::after);
    rule.queryText = "q", rule.replaceText = "r", rule.regexText = "re", rule.customFormatText = "c";
    rule.startIndexText = "5", rule.fixedLengthText = "7";
    int assignments = 0;
    EXPECT_TRUE(rule.changeMode(Mode::formatting, [&] { ++assignments; }));
    // One call for each cleared text and one for each of the two number fields put back.
    EXPECT_EQ(assignments, 7);
    EXPECT_TRUE(rule.isEmpty());
    // Needs its own check because isEmpty does not look at the replacement.
    EXPECT_EQ(rule.replaceText, "");
    EXPECT_EQ(rule.startIndexText, "1");
    EXPECT_EQ(rule.fixedLengthText, "2");
    // The rule was already set to this position before the change, so this line shows that
    // numbering keeps or sets it, not which of the two.
    EXPECT_EQ(rule.namePositionType, Position::after);
    rule.namePositionType = Position::before;
    rule.customFormatText = "keep";
    // Choosing the current mode again must leave the user's input alone, hence the custom text set
    // just before.
    EXPECT_FALSE(rule.changeMode(Mode::formatting, [&] { ++assignments; }));
    EXPECT_EQ(rule.customFormatText, "keep");
    EXPECT_TRUE(rule.changeMode(Mode::regularExpression, [] {}));
    EXPECT_EQ(rule.namePositionType, Position::before);  // kept by the two modes without a position
    // Moves the position off the value that the add mode sets, so the last check can only pass if
    // changeMode assigns it.
    rule.namePositionType = Position::after;
    EXPECT_TRUE(rule.changeMode(Mode::add, [] {}));
    EXPECT_EQ(rule.namePositionType, Position::before);
}

} // namespace
