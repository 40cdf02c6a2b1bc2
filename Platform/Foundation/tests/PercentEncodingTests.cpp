// Unreserved percent-encoding: what stays, what is escaped, and the bytes a caller keeps.

#include "Platform/Foundation/PercentEncoding.h"

#include <gtest/gtest.h>

TEST(PercentEncodedUnreserved, EscapesEverythingButUnreserved) {
    struct Case {
        std::string text;
        std::string alsoKeep;
        std::string expected;
    } cases[] = {
        {"Az09-_.~", "", "Az09-_.~"},
        {"a+b&c=d#e%f", "", "a%2Bb%26c%3Dd%23e%25f"},
        {"two words/?", "", "two%20words%2F%3F"},
        {"Am\xC3\xA9lie", "", "Am%C3%A9lie"},
        {std::string("a\0b", 3), "", "a%00b"},
        {"", "", ""},
        // Kept bytes pass; a NUL in the text is still escaped when the keep list is given.
        {":/timeline?x", "/:", ":/timeline%3Fx"},
        {std::string("\0/", 2), "/", "%00/"},
        // Invalid UTF-8 is escaped byte by byte rather than refused.
        {"\xFF\xFE", "", "%FF%FE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentEncodedUnreserved(c.text, c.alsoKeep), c.expected) << c.expected;
}

TEST(PercentEncodedUnreserved, RoundTripsThroughDecoding) {
    for (std::string text : {"a+b&c=d", "100% #1", "Am\xC3\xA9lie & co"})
        EXPECT_EQ(removingPercentEncoding(percentEncodedUnreserved(text)), text);
}
