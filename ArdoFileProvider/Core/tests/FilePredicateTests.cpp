/*
 * Parses predicate format strings, evaluates them against one fixed set of file attributes and
 * compares the verdicts. format() gives either a predicate or an error, so the parsing tests look
 * at ok() first. The last test builds a predicate from a key path, an operator and an option, with
 * no parsing.
 */
#include "ArdoFileProvider/Core/FilePredicate.h"

#include <gtest/gtest.h>

namespace {

// The accent and capitals in the name matter to the cases: [c] lets é match É, and [cd] lets a
// plain e match it too.
ResourceValues sample() {
    return ResourceValues{{"name", std::string("Élan Vital 2.mkv")},
                          {"fileSize", int64_t(2048)},
                          {"isDirectory", false},
                          {"modifiedDate", Date(1000)},
                          {"url", *URL::string("file:///m/a.mkv")}};
}

} // namespace

TEST(FilePredicate, FormatsEvaluateOnAttributes) {
    // A key that is not there counts as nil: it equals nil and differs from 3, but it neither
    // equals 3 nor begins with 'a'. Whole and floating numbers compare by value, so 2048 equals
    // 2048.0.
    struct Case {
        const char* format;
        // Used up from left to right by %K and %@: the %K case takes "fileSize" as the key and
        // then 2048 as the value.
        std::vector<ResourceValue> args;
        bool expected;
    } cases[] = {
        {"name BEGINSWITH[c] %@", {std::string("élan")}, true},
        {"name BEGINSWITH %@", {std::string("élan")}, false},
        {"name BEGINSWITH[cd] 'elan'", {}, true},
        {"name ENDSWITH '.mkv'", {}, true},
        {"name CONTAINS[c] \"VITAL\"", {}, true},
        {"name LIKE[c] '*vital ?.mkv'", {}, true},
        {"name LIKE '*.avi'", {}, false},
        {"fileSize > 1000 AND fileSize <= 2048", {}, true},
        {"fileSize == 2048.0", {}, true},
        {"fileSize >= %@", {int64_t(4096)}, false},
        {"isDirectory == NO", {}, true},
        {"isDirectory == YES || fileSize < 0", {}, false},
        {"NOT isDirectory == TRUE", {}, true},
        {"!(fileSize != 2048)", {}, true},
        {"missing == nil", {}, true},
        {"missing != 3", {}, true},
        {"missing == 3", {}, false},
        {"missing BEGINSWITH 'a'", {}, false},
        {"%K == %@", {std::string("fileSize"), int64_t(2048)}, true},
        {"modifiedDate < %@", {Date(2000)}, true},
        {"url CONTAINS 'a.mkv'", {}, true},
        {"TRUEPREDICATE", {}, true},
        {"(name ENDSWITH 'x' OR fileSize = 2048) AND NOT FALSEPREDICATE", {}, true},
    };
    for (const auto& c : cases) {
        auto predicate = FilePredicate::format(c.format, c.args);
        ASSERT_TRUE(predicate.ok()) << c.format << ": " << predicate.error().localizedDescription();
        EXPECT_EQ(predicate->evaluate(sample()), c.expected) << c.format;
    }
}

TEST(FilePredicate, BadFormatsAreErrors) {
    // In order: operand missing, unknown operator, parenthesis left open, text left over, no
    // argument for %@, quote left open, unknown option, empty format.
    for (const char* format : {"name BEGINSWITH", "name ~~ 3", "(name == 'a'", "name == 'a' trailing",
                               "name == %@", "name == 'open", "name BEGINSWITH[x] 'a'", ""}) {
        auto predicate = FilePredicate::format(format);
        EXPECT_FALSE(predicate.ok()) << format;
    }
}

TEST(FilePredicate, BuiltInCode) {
    auto prefix = FilePredicate::keyPath("name", FilePredicate::Operator::beginsWith, std::string("abc"),
                                         FilePredicate::caseInsensitive);
    EXPECT_TRUE(prefix.evaluate({{"name", std::string("ABCD.mkv")}}));
    EXPECT_TRUE(prefix.evaluate({{"name", std::string("abc")}}));
    EXPECT_FALSE(prefix.evaluate({{"name", std::string("xabc")}}));
    EXPECT_FALSE(prefix.evaluate({{"name", std::string("ab")}}));
    // A number is not turned into text for a string operator; the answer is plainly false.
    EXPECT_FALSE(prefix.evaluate({{"name", int64_t(5)}}));
}
