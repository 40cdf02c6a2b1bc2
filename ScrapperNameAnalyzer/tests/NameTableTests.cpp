/*
 * Runs the analyser over the shared table and compares each answer with its row, then checks the
 * kinds of the keys and the value type itself. The table comparison leans on that type's strict
 * equality: a year given as the text "2019" must not pass for the integer 2019. Each row gets a
 * new analyser, so no row depends on the one before.
 */
#include "NameTable.h"

#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <gtest/gtest.h>

namespace {

// Names the kind along with the value, since text and integer 2019 would otherwise read the same
// in a failure message.
std::string describe(const NamePartValue& v) {
    if (v.isText()) return "text \"" + v.text() + "\"";
    if (v.isInteger()) return "integer " + std::to_string(v.integer());
    if (v.isNumber()) return "number " + std::to_string(v.number());
    if (v.isFlag()) return v.flag() ? "flag true" : "flag false";
    return "text list";
}

TEST(NameTableTests, EveryRowGivesItsKeysWithTheirKinds) {
    auto rows = nameTable();
    // With few or no rows the loop would check little and still pass, so at least 51 must load.
    ASSERT_GT(rows.size(), 50u);
    for (const auto& row : rows) {
        // The name is cut to 80 bytes because a repeat in the table can make it very long.
        SCOPED_TRACE("NameTable.tsv:" + std::to_string(row.line) + " " + row.name.substr(0, 80) +
                     (row.note.empty() ? "" : " (" + row.note + ")"));
        NameParts parts = ScrapperNameAnalyzer().analyze(row.name, row.path);
        auto fileName = parts.find("file_name");
        // The iterator is dereferenced next, so a missing key has to end the test here; the checks
        // below only record a failure and go on to the other keys and rows.
        ASSERT_NE(fileName, parts.end());
        EXPECT_TRUE(fileName->second.isText());
        EXPECT_EQ(fileName->second.text(), row.fileName);
        for (const auto& [key, value] : row.expected) {
            auto found = parts.find(key);
            if (found == parts.end()) {
                ADD_FAILURE() << key << " missing, expected " << describe(value);
                continue;
            }
            EXPECT_EQ(found->second, value) << key << ": " << describe(found->second) << ", expected " << describe(value);
        }
        for (const auto& key : row.absent)
            if (auto found = parts.find(key); found != parts.end())
                ADD_FAILURE() << key << " should be absent, is " << describe(found->second);
        EXPECT_FALSE(parts.count("related_tmdb_tv_id"));
    }
}

// What the analyser promises of any text, beyond the table: the kinds of its keys.
TEST(NameTableTests, KeysKeepTheirKinds) {
    for (const auto& row : nameTable()) {
        NameParts parts = ScrapperNameAnalyzer().analyze(row.name, row.path);
        for (const char* key : {"title", "alternative_title", "resolution"}) {
            EXPECT_TRUE(!parts.count(key) || parts.at(key).isText()) << key << " of line " << row.line;
        }
        for (const char* key : {"year", "season", "episode", "tmdbid"}) {
            EXPECT_TRUE(!parts.count(key) || parts.at(key).isInteger()) << key << " of line " << row.line;
        }
        // A title that was not found has to be left out, not given as empty text.
        if (parts.count("title")) {
            EXPECT_FALSE(parts.at("title").text().empty()) << row.line;
        }
    }
}

TEST(NamePartValueTests, KindsAreToldApartExactly) {
    NamePartValue text("2019"), integer(2019), number(2019.0), flag(true), list(std::vector<std::string>{"a"});
    EXPECT_TRUE(text.isText());
    EXPECT_TRUE(integer.isInteger());
    EXPECT_TRUE(number.isNumber());
    EXPECT_TRUE(flag.isFlag());
    EXPECT_TRUE(list.isTextList());
    EXPECT_FALSE(text == integer);
    // The two are equal as numbers, yet differ because their kinds do.
    EXPECT_FALSE(integer == number);
    EXPECT_FALSE(integer == flag);
    // 2 to the power 40 does not fit in 32 bits, so storing it in a narrower integer would show
    // here.
    EXPECT_EQ(NamePartValue(int64_t(1) << 40).integer(), int64_t(1) << 40);
    // Asked for another kind, an accessor answers that kind's empty value.
    EXPECT_EQ(text.integer(), 0);
    EXPECT_EQ(integer.text(), "");
    EXPECT_TRUE(text.textList().empty());
}

} // namespace
